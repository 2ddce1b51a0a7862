#include "rank/ranks.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/evaluation.h"
#include "core/extended.h"
#include "core/run_failure.h"

namespace pairstat {
namespace {

TStoredReal& RankOf(TPairRecord& record, Key key) { return key == Key::X ? record.RankX : record.RankY; }

// whole × 0.5 for 0 < whole < 2^40: exact in 64 bits and as a stored value,
// so TStoredReal(whole × Extended(0.5)) is this value, made without MPFR.
TStoredReal HalfOf(int whole) {
  const int shift = TStoredReal::kRoundingBits - static_cast<int>(std::bit_width(static_cast<unsigned>(whole)));
  return TStoredReal::FromTop41(false, static_cast<std::uint64_t>(whole) << shift, -1 - shift);
}

}  // namespace

bool TiedWith(const TRecordTable& table, int n, Key key, int s, int j) {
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
  // 1 / 10^6 correctly rounded: the 64-bit value nearest 1e-6, made the
  // first time a pair comes this near the boundary.
  static const Extended kTolerance = Extended(1) / Extended(1000000);
  const Extended first = a;
  const Extended next = b;
  return Abs(first - next) <= kTolerance * (Abs(first) + Abs(next));
}

void AssignAverageRanks(TRecordTable& table, int n, Key key) {
  int s = 1;
  do {
    int e = s;
    while (TiedWith(table, n, key, s, e)) e = e + 1;
    const TStoredReal rank = HalfOf(s + e);  // (s + e) × 0.5
    for (int i = s; i <= e; ++i) RankOf(table[i], key) = rank;
    s = e + 1;
  } while (s <= n);
}

namespace {

// 2 × rank − (n + 1): the rank's distance from the mean rank (n + 1) / 2, in
// halves. A rank is a whole or half number in 1..n, as AssignAverageRanks
// writes it; any other value is no position in the table: the range failure.
long HalvesFromMean(TStoredReal rank, int n) {
  const double twice = 2 * rank.value();
  if (!(twice >= 2 && twice <= 2.0 * n) || twice != std::floor(twice)) throw RunFailure(FailureKind::kRange);
  return static_cast<long>(twice) - (n + 1);
}

}  // namespace

TStoredReal RankCorrelation(const TRecordTable& table, int n) {
  // The sums are taken in whole quarters. With every rank in 1..n, rank − m
  // is a whole number of halves of magnitude at most n − 1, so each product
  // is a whole number of quarters of magnitude at most (n − 1)², and every
  // partial sum of Sxy, Sxx or Syy at most n (n − 1)² quarters: below
  // 1000 × 999² < 2^30 for the n ≤ 1000 of a table. (The ranks of a run, tie
  // groups sharing their mean rank, keep Sxx and Syy at most the sum for
  // distinct ranks, n (n² − 1) / 3 quarters, below 2^29.) Such a sum stores
  // exactly in 40 bits, as does every 64-bit sum before it, so storing after
  // every addition, as the definition asks, rounds nothing: the stored sums
  // are the whole quarters' sums.
  long pxy = 0;
  long pxx = 0;
  long pyy = 0;
  for (int i = 1; i <= n; ++i) {
    const long dx2 = HalvesFromMean(table[i].RankX, n);
    const long dy2 = HalvesFromMean(table[i].RankY, n);
    pxy += dx2 * dy2;
    pxx += dx2 * dx2;
    pyy += dy2 * dy2;
  }
  // Whole quarters below 2^30 are exact doubles, and stored values as they are.
  const TStoredReal sxy = TStoredReal::RoundBits(static_cast<double>(pxy) / 4);
  const TStoredReal sxx = TStoredReal::RoundBits(static_cast<double>(pxx) / 4);
  const TStoredReal syy = TStoredReal::RoundBits(static_cast<double>(pyy) / 4);
  return InEvaluationArithmetic([&]<class Real>() { return TStoredReal(Real(sxy) / Sqrt(Real(sxx) * syy)); });
}

}  // namespace pairstat
