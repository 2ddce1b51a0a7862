#include "stats/null_distribution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <vector>

namespace pairstat {
namespace {

// Average ranks of `values`, doubled and less n + 1: what a column of ranks
// with ties gives.
std::vector<int> CentredRanks(const std::vector<int>& values) {
  const int n = static_cast<int>(values.size());
  std::vector<int> order(values.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) { return values[a] < values[b]; });
  std::vector<int> centred(values.size());
  for (int s = 0; s < n;) {
    int e = s;
    while (e + 1 < n && values[order[e + 1]] == values[order[s]]) ++e;
    for (int i = s; i <= e; ++i) centred[order[i]] = (s + 1) + (e + 1) - (n + 1);  // 2 × (s + e)/2 − (n + 1)
    s = e + 1;
  }
  return centred;
}

// Every order of d, one by one.
std::map<long, std::uint64_t> BruteForce(const std::vector<int>& c, std::vector<int> d) {
  std::vector<int> index(d.size());
  std::iota(index.begin(), index.end(), 0);
  std::map<long, std::uint64_t> counts;
  do {
    long t = 0;
    for (std::size_t i = 0; i < c.size(); ++i) t += static_cast<long>(c[i]) * d[index[i]];
    ++counts[t];
  } while (std::next_permutation(index.begin(), index.end()));
  return counts;
}

TEST(CountOrderTails, EveryTailIsTheBruteForceCount) {
  std::mt19937 random(7);
  for (int n = 1; n <= kCountedOrderLimit; ++n) {
    // Distinct values, a few levels (ties in groups) and one column of ties.
    for (const int levels : {100, 3, n}) {
      std::uniform_int_distribution<int> value(1, levels);
      std::vector<int> x(n), y(n);
      for (int i = 0; i < n; ++i) {
        x[i] = levels == 100 ? i : value(random);
        y[i] = value(random);
      }
      if (levels == 100) std::shuffle(y.begin(), y.end(), random);
      const std::vector<int> c = CentredRanks(x), d = CentredRanks(y);
      SCOPED_TRACE(testing::Message() << "n = " << n << ", levels = " << levels);
      const std::map<long, std::uint64_t> brute = BruteForce(c, d);
      const auto count = [&](auto keep) {
        std::uint64_t total = 0;
        for (const auto& [t, orders] : brute) total += keep(t) ? orders : 0;
        return total;
      };
      const std::uint64_t orders = count([](long) { return true; });
      const long low = brute.begin()->first - 1, high = brute.rbegin()->first + 1;
      // Every split into two tails that meet, and the two tails at ±t as the
      // rank test asks for them.
      for (long t = low; t <= high; ++t) {
        const OrderTails meeting = CountOrderTails(c, d, t + 1, t);
        ASSERT_EQ(meeting.orders, orders);
        ASSERT_EQ(meeting.at_least, count([&](long v) { return v >= t + 1; })) << "t = " << t;
        ASSERT_EQ(meeting.at_most, count([&](long v) { return v <= t; })) << "t = " << t;
        if (t <= 0) continue;
        const OrderTails apart = CountOrderTails(c, d, t, -t);
        ASSERT_EQ(apart.at_least, count([&](long v) { return v >= t; })) << "t = " << t;
        ASSERT_EQ(apart.at_most, count([&](long v) { return v <= -t; })) << "t = " << t;
      }
    }
  }
}

TEST(CountOrderTails, RefusesWhatItDoesNotCount) {
  const std::vector<int> ten(10, 0), nine(9, 0);
  EXPECT_THROW(CountOrderTails(ten, ten, 1, 0), std::invalid_argument);
  EXPECT_THROW(CountOrderTails(nine, ten, 1, 0), std::invalid_argument);
  EXPECT_THROW(CountOrderTails(nine, nine, 0, 0), std::invalid_argument);
}

// AS 89's series against R's two-sided p for untied ranks (n ≥ 10), 2 × the
// tail on S's side of its mean (n³ − n)/6. Made with R 4.2:
//   set.seed(3); y <- sample(n)   (and further permutations, listed)
//   cor.test(1:n, y, method = "spearman")$p.value;  S = sum((1:n - y)^2)
TEST(EdgeworthTail, TwoSidedIsRs) {
  struct Case {
    int n;
    double s;
    double r_p;
  };
  // clang-format off
  const Case cases[] = {
      {10, 144, 0.7328868364131248},       // y = 5, 7, 4, 2, 3, 8, 9, 6, 10, 1
      {10, 96, 0.23241809825050344},       // y = 3, 1, 6, 9, 2, 7, 10, 5, 4, 8
      {12, 342, 0.54287352062982019},      // y = 9, 12, 8, 6, 2, 1, 4, 11, 3, 10, 5, 7
      {12, 190, 0.28669091424974558},      // y = 3, 2, 6, 10, 7, 1, 8, 11, 9, 12, 4, 5
      {20, 404, 0.00090920917491014346},   // y = 2, 9, 1, 6, 14, 7, 4, 15, 8, 13, 3, 5, 11, 10, 19, 18, 12, 17, 20, 16
      {20, 410, 0.0010099372551059204},    // y = 7, 12, 4, 1, 2, 11, 6, 13, 3, 8, 5, 9, 14, 19, 15, 20, 17, 10, 16, 18
      {50, 7626, 1.481641870272172e-06},   // y = a permutation of 1..50 with that S
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n = " << c.n << ", S = " << c.s);
    const bool upper = c.s > (static_cast<double>(c.n) * c.n * c.n - c.n) / 6;
    const double tail = upper ? EdgeworthTail(c.n, c.s, true) : EdgeworthTail(c.n, c.s + 2, false);
    EXPECT_NEAR(std::min(1.0, 2 * tail), c.r_p, 1e-9 * c.r_p);
  }
}

}  // namespace
}  // namespace pairstat
