#pragma once

#include "core/pair_table.h"
#include "core/stored_real.h"
#include "rank/ordering.h"

namespace pairstat {

// Whether k(j + 1) belongs to the tie group that starts at slot s: false when
// j ≥ n (slot j + 1 is then not read); otherwise
// |k(s) − k(j + 1)| ≤ tol × (|k(s)| + |k(j + 1)|), evaluated in 64 bits from
// the two stored values, with tol the 64-bit value nearest to 1e-6. Neither
// side is stored. The group is anchored at its first member s.
// Examples: 1e6 and 1e6 + 1 are tied; 1 and 1.000003 are not; two zeros are.
bool TiedWith(const TRecordTable& table, int n, Key key, int s, int j);

// Writes the rank of `key` (RankX for Key::X, RankY for Key::Y) into slots
// 1..n of a table that SortPairsBy(key) has ordered: each tie group s..e
// (e grown while TiedWith(s, e)) gets TStoredReal((s + e) × 0.5), and the
// next group starts at e + 1 while that is at most n. The first group is
// ranked before that test, so n = 0 still ranks slot 1 as 1.
// Examples: keys (1, 2, 2, 3) → 1, 2.5, 2.5, 4; (1, 1.0000015, 1.000003) →
// 1.5, 1.5, 3.
void AssignAverageRanks(TRecordTable& table, int n, Key key);

// The product-moment correlation of RankX and RankY over slots 1..n: with the
// stored mean rank m = TStoredReal((n + 1) × 0.5), the sums Sxy, Sxx, Syy of
// (RankX − m)(RankY − m), (RankX − m)², (RankY − m)² are each stored after
// every addition; rs = TStoredReal(Sxy / √(Sxx × Syy)), the product and its
// root in 64 bits. A column of equal ranks makes 0/0: the invalid-operation
// failure. The ranks are those AssignAverageRanks writes, whole or half
// numbers in 1..n; a rank that is not is the range failure.
// Examples: ranks (1, 1), (2, 2), (3, 3) → 1; (1, 1), (2, 3), (3, 2), (4, 4)
// → 0.8 as stored (0x1.999999999ap-1).
TStoredReal RankCorrelation(const TRecordTable& table, int n);

}  // namespace pairstat
