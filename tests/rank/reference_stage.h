#pragma once

#include <array>
#include <span>
#include <utility>

#include "core/extended.h"
#include "core/pair_table.h"
#include "rank/ordering.h"
#include "rank/ranks.h"

// rankpair's ordering, tie test and coefficient written out step by step,
// with no shortcut: the references the product's faster forms are checked
// (and benchmarked) against.
namespace pairstat::testing_support {

// The selection sort: for i = 1..n−1, m = i; for j = i+1..n, if
// key(m) > key(j) then m = j; if m > i, exchange the records of slots i and
// m. n(n − 1)/2 comparisons.
inline void LiteralSortPairsBy(TRecordTable& table, int n, Key key) {
  if (n < 2) return;
  const std::span<TPairRecord> slots = table.Slots(1, n);
  TStoredReal TPairRecord::*const field = key == Key::X ? &TPairRecord::X : &TPairRecord::Y;
  for (std::size_t i = 0; i + 1 < slots.size(); ++i) {
    std::size_t m = i;
    for (std::size_t j = i + 1; j < slots.size(); ++j) {
      if (slots[m].*field > slots[j].*field) m = j;
    }
    if (m > i) std::swap(slots[i], slots[m]);
  }
}

// |a − b| ≤ tol × (|a| + |b|), all in 64 bits, tol the 64-bit value nearest
// to 1e-6.
inline bool LiteralWithinTolerance(TStoredReal a, TStoredReal b) {
  const Extended first = a;
  const Extended next = b;
  return Abs(first - next) <= Extended::FromDecimal("1e-6") * (Abs(first) + Abs(next));
}

// The three sums in 64 bits, each stored after every addition.
inline TStoredReal LiteralRankCorrelation(const TRecordTable& table, int n) {
  const TStoredReal m((n + 1) * Extended(0.5));
  TStoredReal sxy;
  TStoredReal sxx;
  TStoredReal syy;
  for (int i = 1; i <= n; ++i) {
    const Extended dx = Extended(table[i].RankX) - m;
    const Extended dy = Extended(table[i].RankY) - m;
    sxy = TStoredReal(sxy + dx * dy);
    sxx = TStoredReal(sxx + Square(dx));
    syy = TStoredReal(syy + Square(dy));
  }
  return TStoredReal(sxy / Sqrt(Extended(sxx) * syy));
}

// Average ranks with the tie test above.
inline void LiteralAssignAverageRanks(TRecordTable& table, int n, Key key) {
  const auto tied = [&](int s, int j) {
    return j < n && LiteralWithinTolerance(KeyOf(table[s], key), KeyOf(table[j + 1], key));
  };
  int s = 1;
  do {
    int e = s;
    while (tied(s, e)) e = e + 1;
    const TStoredReal rank((s + e) * Extended(0.5));
    for (int i = s; i <= e; ++i) (key == Key::X ? table[i].RankX : table[i].RankY) = rank;
    s = e + 1;
  } while (s <= n);
}

// The quartile work array: stored values in slots 1..SlotLimit, every slot
// number checked (outside, the range failure).
class TWorkArray {
 public:
  TStoredReal& operator[](long slot) { return slots_[CheckedSlot(slot) - 1]; }
  TStoredReal operator[](long slot) const { return slots_[CheckedSlot(slot) - 1]; }

 private:
  std::array<TStoredReal, SlotLimit> slots_{};
};

// The five-number summary as written: the minimum, the maximum, the median,
// then the quartiles from a work array, each at p = n × 0.25 + 0.5 or
// (3n) × 0.25 + 0.5 in 64 bits: w[t] where |p − t| < 0.1, else
// TStoredReal(a × w[t] + b × w[t + 1]) with the stored weights
// b = TStoredReal(p − t), a = TStoredReal((t + 1) − p).
inline TFiveNumbers LiteralFiveNumberSummary(const TRecordTable& table, int n, Key key) {
  TFiveNumbers summary;
  summary.minimum = KeyOf(table[1], key);
  summary.maximum = KeyOf(table[n], key);
  if (n % 2 == 1) {
    summary.median = KeyOf(table[n / 2 + 1], key);
  } else {
    summary.median = TStoredReal((Extended(KeyOf(table[n / 2], key)) + KeyOf(table[n / 2 + 1], key)) * Extended(0.5));
  }
  TWorkArray w;
  for (int i = 1; i <= n; ++i) w[i] = KeyOf(table[i], key);
  const auto at = [&w](const Extended& p) {
    const Extended t = Trunc(p);
    const long slot = t.ToLong();
    if (Abs(p - t) < Extended::FromDecimal("0.1")) return w[slot];
    const TStoredReal b(p - t);
    const TStoredReal a((t + 1) - p);
    return TStoredReal(Extended(a) * w[slot] + Extended(b) * w[slot + 1]);
  };
  summary.first_quartile = at(n * Extended(0.25) + Extended(0.5));
  summary.third_quartile = at((3 * n) * Extended(0.25) + Extended(0.5));
  return summary;
}

// rankpair's whole stage from the pieces above.
inline ReportValues LiteralRankStage(TRecordTable& table, int n) {
  LiteralSortPairsBy(table, n, Key::X);
  const TFiveNumbers x = LiteralFiveNumberSummary(table, n, Key::X);
  LiteralAssignAverageRanks(table, n, Key::X);
  LiteralSortPairsBy(table, n, Key::Y);
  const TFiveNumbers y = LiteralFiveNumberSummary(table, n, Key::Y);
  LiteralAssignAverageRanks(table, n, Key::Y);
  return ReportValues{{x.minimum, x.first_quartile, x.median, x.third_quartile, x.maximum},
                      {y.minimum, y.first_quartile, y.median, y.third_quartile, y.maximum},
                      LiteralRankCorrelation(table, n)};
}

}  // namespace pairstat::testing_support
