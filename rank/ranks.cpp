#include "rank/ranks.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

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

// |a − b| ≤ tol × (|a| + |b|) as TiedWith evaluates it.
inline bool WithinTolerance(TStoredReal a, TStoredReal b) {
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
  return WithinTieTolerance(a, b);  // the exact test, for the pairs the doubles leave open
}

}  // namespace

bool TiedWith(const TRecordTable& table, int n, Key key, int s, int j) {
  if (j >= n) return false;
  return WithinTolerance(KeyOf(table[s], key), KeyOf(table[j + 1], key));
}

void AssignAverageRanks(TRecordTable& table, int n, Key key) {
  if (n < 1 || n > SlotLimit) {
    // Slot 1 alone, or a count past the table: slot by checked slot.
    int s = 1;
    do {
      int e = s;
      while (TiedWith(table, n, key, s, e)) e = e + 1;
      const TStoredReal rank = HalfOf(s + e);  // (s + e) × 0.5
      for (int i = s; i <= e; ++i) RankOf(table[i], key) = rank;
      s = e + 1;
    } while (s <= n);
    return;
  }
  // The same steps over slots 1..n, checked once: position p below is slot
  // p + 1, so the group s..e of positions is ranked (s + e + 2) × 0.5.
  const std::span<TPairRecord> slots = table.Slots(1, n);
  TStoredReal TPairRecord::*const field = key == Key::X ? &TPairRecord::X : &TPairRecord::Y;
  TStoredReal TPairRecord::*const rank_field = key == Key::X ? &TPairRecord::RankX : &TPairRecord::RankY;
  const std::size_t size = slots.size();
  std::size_t s = 0;
  do {
    std::size_t e = s;
    while (e + 1 < size && WithinTolerance(slots[s].*field, slots[e + 1].*field)) ++e;
    const TStoredReal rank = HalfOf(static_cast<int>(s + e + 2));
    for (std::size_t i = s; i <= e; ++i) slots[i].*rank_field = rank;
    s = e + 1;
  } while (s < size);
}

namespace {

// 2 × rank − (n + 1): the rank's distance from the mean rank (n + 1) / 2, in
// halves. A rank is a whole or half number in 1..n, as AssignAverageRanks
// writes it; any other value is no position in the table: the range failure.
long HalvesFromMean(TStoredReal rank, int n) {
  const double twice = 2 * rank.value();
  if (!(twice >= 2 && twice <= 2.0 * n)) throw RunFailure(FailureKind::kRange);
  // Within 2..2n the conversion is exact for a whole number, and drops the
  // fraction of any other.
  const long whole = static_cast<long>(twice);
  if (static_cast<double>(whole) != twice) throw RunFailure(FailureKind::kRange);
  return whole - (n + 1);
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
  if (n >= 1) {
    // Both ends checked, and so every slot between them.
    (void)table[n];
    for (const TPairRecord& record : std::span(&table[1], static_cast<std::size_t>(n))) {
      const long dx2 = HalvesFromMean(record.RankX, n);
      const long dy2 = HalvesFromMean(record.RankY, n);
      pxy += dx2 * dy2;
      pxx += dx2 * dx2;
      pyy += dy2 * dy2;
    }
  }
  // A whole number of quarters below 2^30 over 4 is exact, in 64 bits and
  // as a stored value.
  const TStoredReal sxy(Extended(static_cast<int>(pxy)) / Extended(4));
  const TStoredReal sxx(Extended(static_cast<int>(pxx)) / Extended(4));
  const TStoredReal syy(Extended(static_cast<int>(pyy)) / Extended(4));
  return TStoredReal(Extended(sxy) / Sqrt(Extended(sxx) * syy));
}

}  // namespace pairstat
