#include "rank/ranks.h"

#include <cmath>

#include "core/extended.h"

namespace pairstat {
namespace {

TStoredReal& RankOf(TPairRecord& record, Key key) { return key == Key::X ? record.RankX : record.RankY; }

}  // namespace

bool TiedWith(const TRecordTable& table, int n, Key key, int s, int j) {
  // 1 / 10^6 correctly rounded: the 64-bit value nearest 1e-6.
  static const Extended kTolerance = Extended(1) / Extended(1000000);
  if (j >= n) return false;
  const TStoredReal a = KeyOf(table[s], key);
  const TStoredReal b = KeyOf(table[j + 1], key);
  // Equal values differ by 0, which no tolerance is below.
  if (a == b) return true;
  // Far from the boundary the doubles decide: each side computed in doubles
  // is within 4 × 2^-53 of its exact value, in 64 bits within 4 × 2^-64, so
  // a margin of 1e-9 leaves the 64-bit comparison no other outcome. (Stored
  // values are at least 2^-129 in magnitude: nothing here comes near the
  // doubles' underflow.)
  const double difference = std::fabs(a.value() - b.value());
  const double tolerance = 1e-6 * (std::fabs(a.value()) + std::fabs(b.value()));
  if (difference > tolerance * (1 + 1e-9)) return false;
  if (difference < tolerance * (1 - 1e-9)) return true;
  const Extended first = a;
  const Extended next = b;
  return Abs(first - next) <= kTolerance * (Abs(first) + Abs(next));
}

void AssignAverageRanks(TRecordTable& table, int n, Key key) {
  int s = 1;
  do {
    int e = s;
    while (TiedWith(table, n, key, s, e)) e = e + 1;
    const TStoredReal rank((s + e) * Extended(0.5));
    for (int i = s; i <= e; ++i) RankOf(table[i], key) = rank;
    s = e + 1;
  } while (s <= n);
}

namespace {

// Whether `rank` is a whole or half number of magnitude at most SlotLimit,
// as every rank AssignAverageRanks writes is.
bool IsHalfRank(TStoredReal rank) {
  const double twice = 2 * rank.value();
  return std::fabs(rank.value()) <= SlotLimit && twice == static_cast<double>(static_cast<long>(twice));
}

}  // namespace

TStoredReal RankCorrelation(const TRecordTable& table, int n) {
  const TStoredReal m((n + 1) * Extended(0.5));
  TStoredReal sxy;
  TStoredReal sxx;
  TStoredReal syy;
  bool half_ranks = n >= 1 && n <= SlotLimit;
  for (int i = 1; half_ranks && i <= n; ++i) half_ranks = IsHalfRank(table[i].RankX) && IsHalfRank(table[i].RankY);
  if (half_ranks) {
    // In halves, rank − m is a whole number of at most 3001 and each product
    // a whole number of quarters; every partial sum, below 2^34 quarters,
    // stores exactly in 40 bits, as does every 64-bit sum before it. Summing
    // whole quarters gives the same stored sums, without a rounding to do.
    const long m2 = n + 1;
    long pxy = 0;
    long pxx = 0;
    long pyy = 0;
    for (int i = 1; i <= n; ++i) {
      const long dx2 = static_cast<long>(2 * table[i].RankX.value()) - m2;
      const long dy2 = static_cast<long>(2 * table[i].RankY.value()) - m2;
      pxy += dx2 * dy2;
      pxx += dx2 * dx2;
      pyy += dy2 * dy2;
    }
    sxy = TStoredReal::Round(static_cast<double>(pxy) / 4);
    sxx = TStoredReal::Round(static_cast<double>(pxx) / 4);
    syy = TStoredReal::Round(static_cast<double>(pyy) / 4);
  } else {
    for (int i = 1; i <= n; ++i) {
      const Extended dx = Extended(table[i].RankX) - m;
      const Extended dy = Extended(table[i].RankY) - m;
      sxy = TStoredReal(sxy + dx * dy);
      sxx = TStoredReal(sxx + Square(dx));
      syy = TStoredReal(syy + Square(dy));
    }
  }
  return TStoredReal(sxy / Sqrt(Extended(sxx) * syy));
}

}  // namespace pairstat
