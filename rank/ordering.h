#pragma once

#include <array>

#include "core/pair_table.h"
#include "core/stored_real.h"

namespace pairstat {

// The field a table is ordered, summarised or ranked by.
enum class Key { X, Y };

inline TStoredReal KeyOf(const TPairRecord& record, Key key) { return key == Key::X ? record.X : record.Y; }

// Orders slots 1..n ascending by `key` with a selection sort's exchanges:
// for i = 1..n−1 the first smallest key of slots i..n is found with a
// strict comparison, and its record is exchanged whole with slot i unless it
// already is slot i. Records move whole, ranks included. Among equal keys
// the order is what these exchanges leave, not the input order.
// Example, keys (2 first, 2 second, 1): i = 1 exchanges slots 1 and 3, i = 2
// finds no smaller key, so the order is (1, 2 second, 2 first).
//
// How, without the n(n − 1)/2 comparisons: a radix sort gives the keys'
// ascending order, which the exchanges reach too, so distinct keys end where
// it puts them. Equal keys form a run in that order, which consecutive steps
// place. Each step takes the run's leftmost record still in slots i..n; the
// record it moves away from slot i has a greater key (had it the run's, it
// would be that leftmost and stay), so no record of the run moves before its
// own step, and the run's steps take its records in the order of the slots
// they hold when the run's first step comes. The steps are followed one by
// one, each moving the record it finds in slot i to the slot the chosen one
// leaves, and each run is ordered by its records' slots when its turn comes:
// n steps and a sort of each run of equal keys.
// Example, keys (2 first, 3, 2 second, 1): the step for 1 moves 2 first to
// slot 4, behind 2 second in slot 3, so the run of 2s takes 2 second first:
// (1, 2 second, 2 first, 3).
void SortPairsBy(TRecordTable& table, int n, Key key);

struct TFiveNumbers {
  TStoredReal minimum;
  TStoredReal first_quartile;
  TStoredReal median;
  TStoredReal third_quartile;
  TStoredReal maximum;
};

// The quartile work array: stored values in slots 1..SlotLimit, every slot
// number checked (outside, the range failure).
class TWorkArray {
 public:
  TStoredReal& operator[](long slot) { return slots_[CheckedSlot(slot) - 1]; }
  TStoredReal operator[](long slot) const { return slots_[CheckedSlot(slot) - 1]; }

 private:
  std::array<TStoredReal, SlotLimit> slots_{};
};

// The five-number summary of `key` over slots 1..n of a table that
// SortPairsBy(key) has just ordered. Reads the minimum k(1) first, then the
// maximum k(n), then the median: k(n/2 + 1) for odd n, for even n
// TStoredReal((k(n/2) + k(n/2 + 1)) × 0.5); then the quartiles as Quartiles
// takes them from a copy of k(1..n), read from the table itself.
// Examples: keys (1, 5) → 1, 1, 3, 5, 5; (1, 2, 3) → 1, 1.25, 2, 2.75, 3.
// n = 0 is the range failure at the maximum (slot 0), n = 1 at the first
// quartile.
TFiveNumbers FiveNumberSummary(const TRecordTable& table, int n, Key key);

struct TQuartiles {
  TStoredReal first;
  TStoredReal third;
};

// The quartiles of the ordered values w[1..n] (on its own copy of them). The
// first sits at position p = n × 0.25 + 0.5, the third at (3n) × 0.25 + 0.5,
// with 3n formed as an integer; p is evaluated in 64 bits and t is p
// truncated. A whole position (|p − t| < 0.1) gives w[t]; otherwise the stored
// weights b = TStoredReal(p − t) and a = TStoredReal((t + 1) − p) give
// TStoredReal(a × w[t] + b × w[t + 1]).
// Examples: n = 4, w = (1, 2, 3, 4) → 1.5, 3.5; n = 5, w = 1..5 → 1.75, 4.25.
// n = 1 asks for w[0]: the range failure.
TQuartiles Quartiles(int n, TWorkArray w);

}  // namespace pairstat
