#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pairstat {

// The largest n whose n! orders are counted one by one (9! = 362 880).
inline constexpr int kCountedOrderLimit = 9;

// How many of the n! orders σ of `d` against `c` give a cross product
// T = Σ c[i] × d[σ(i)] of at least `at_least`, and how many of at most
// `at_most` (at_most < at_least). With c and d the doubled ranks less n + 1
// (whole numbers also for average ranks), T is four times the sum of the rank
// products about the mean rank, so ρ of an order is T over a root that no
// order changes: |ρ| ≥ |ρ₀| exactly when |T| ≥ |T₀|. Equal values of d are
// told apart, so all orders add up to n!; n (the size of c and of d) is at
// most kCountedOrderLimit.
struct OrderTails {
  std::uint64_t at_least = 0;
  std::uint64_t at_most = 0;
  std::uint64_t orders = 0;
};
OrderTails CountOrderTails(std::span<const int> c, std::span<const int> d, long at_least, long at_most);

// P(S ≥ s) for S = Σ d² of n ≥ 10 untied ranks under independence, by the
// Edgeworth series of Best and Roberts' algorithm AS 89, clamped to [0, 1];
// with `upper` false its complement P(S < s), computed as such so that a tail
// far below the mean keeps its digits. S is even, so P(S ≤ s) is the
// complement at s + 2.
double EdgeworthTail(int n, double s, bool upper);

}  // namespace pairstat
