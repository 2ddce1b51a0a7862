#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pairstat {

// The largest n whose n! orders are counted one by one (9! = 362 880).
inline constexpr int kCountedOrderLimit = 9;

// How many of the n! orders σ of `d` against `c` give each value of the
// cross product T = Σ c[i] × d[σ(i)]. With c and d the doubled ranks less
// n + 1 (whole numbers also for average ranks), T is four times the sum of
// the rank products about the mean rank, so ρ of an order is T over a root
// that no order changes: |ρ| ≥ |ρ₀| exactly when |T| ≥ |T₀|.
class CrossProductCounts {
 public:
  // Counts every order of `d` (n = its size, at most kCountedOrderLimit, and
  // the size of `c`). Equal values of d are told apart, so the counts add up
  // to n!.
  CrossProductCounts(std::span<const int> c, std::span<const int> d);

  std::uint64_t Orders() const { return orders_; }
  // How many orders give T ≥ t, and T ≤ t.
  std::uint64_t AtLeast(long t) const;
  std::uint64_t AtMost(long t) const;
  // The share of orders with |T| ≥ |t|.
  double ShareAtLeastAsFar(long t) const;

 private:
  long lowest_ = 0;                      // the T of counts_[0]
  std::vector<std::uint64_t> counts_;    // counts_[k]: orders with T = lowest_ + k
  std::uint64_t orders_ = 0;
};

// P(S ≥ s) for S = Σ d² of n ≥ 10 untied ranks under independence, by the
// Edgeworth series of Best and Roberts' algorithm AS 89, clamped to [0, 1];
// with `upper` false its complement P(S < s), computed as such so that a tail
// far below the mean keeps its digits. S is even, so P(S ≤ s) is the
// complement at s + 2.
double EdgeworthTail(int n, double s, bool upper);

}  // namespace pairstat
