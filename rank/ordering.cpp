#include "rank/ordering.h"

#include <span>
#include <utility>

#include "core/extended.h"

namespace pairstat {
namespace {

// The quartile at position p of w: w[t] at a whole position, else the
// interpolation between w[t] and w[t + 1] with stored weights.
TStoredReal QuartileAt(const Extended& p, const TWorkArray& w) {
  // The fraction of p is 0, 0.25, 0.5 or 0.75; 0.1 only tells whole from not.
  static const Extended kWholeTolerance = Extended::FromDecimal("0.1");
  const Extended t = Trunc(p);
  const long slot = t.ToLong();
  if (Abs(p - t) < kWholeTolerance) return w[slot];
  const TStoredReal b(p - t);
  const TStoredReal a((t + 1) - p);
  return TStoredReal(Extended(a) * w[slot] + Extended(b) * w[slot + 1]);
}

}  // namespace

void SortPairsBy(TRecordTable& table, int n, Key key) {
  if (n < 2) return;
  const std::span<TPairRecord> slots = table.Slots(1, n);  // slots i and j below: 1 ≤ i < j ≤ n
  TStoredReal TPairRecord::*const field = key == Key::X ? &TPairRecord::X : &TPairRecord::Y;
  for (std::size_t i = 0; i + 1 < slots.size(); ++i) {
    std::size_t m = i;
    // key(m), held while m stays: nothing moves during the search, and a
    // reload through m would chain every comparison to the one before.
    TStoredReal smallest = slots[m].*field;
    for (std::size_t j = i + 1; j < slots.size(); ++j) {
      if (smallest > slots[j].*field) {
        m = j;
        smallest = slots[j].*field;
      }
    }
    if (m > i) std::swap(slots[i], slots[m]);
  }
}

TFiveNumbers FiveNumberSummary(const TRecordTable& table, int n, Key key) {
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
  const TQuartiles quartiles = Quartiles(n, w);
  summary.first_quartile = quartiles.first;
  summary.third_quartile = quartiles.third;
  return summary;
}

TQuartiles Quartiles(int n, TWorkArray w) {
  const TStoredReal first = QuartileAt(n * Extended(0.25) + Extended(0.5), w);
  const TStoredReal third = QuartileAt((3 * n) * Extended(0.25) + Extended(0.5), w);
  return {first, third};
}

}  // namespace pairstat
