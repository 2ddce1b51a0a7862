#pragma once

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

// The five-number summary of `key` over slots 1..n of a table that
// SortPairsBy(key) has just ordered. Reads the minimum k(1) first, then the
// maximum k(n), then the median: k(n/2 + 1) for odd n, for even n
// TStoredReal((k(n/2) + k(n/2 + 1)) × 0.5); then the quartiles. The first
// sits at position p = n × 0.25 + 0.5, the third at (3n) × 0.25 + 0.5, with
// 3n formed as an integer; p is evaluated in 64 bits and t is p truncated.
// A whole position (|p − t| < 0.1) gives k(t); otherwise the stored weights
// b = TStoredReal(p − t) and a = TStoredReal((t + 1) − p) give
// TStoredReal(a × k(t) + b × k(t + 1)).
// Examples: keys (1, 5) → 1, 1, 3, 5, 5; (1, 2, 3) → 1, 1.25, 2, 2.75, 3;
// (1, 2, 3, 4) → 1, 1.5, 2.5, 3.5, 4; 1..5 → 1, 1.75, 3, 4.25, 5.
// n = 0 is the range failure at the maximum (slot 0), n = 1 at the first
// quartile (p = 0.75 asks for slot 0).
TFiveNumbers FiveNumberSummary(const TRecordTable& table, int n, Key key);

}  // namespace pairstat
