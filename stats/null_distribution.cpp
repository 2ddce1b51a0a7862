#include "stats/null_distribution.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <stdexcept>

#include "stats/boost_math.h"

namespace pairstat {

namespace {

// The values of d as groups of equal values, and the states of their use:
// how often each group is used, as a mixed-radix number.
struct Groups {
  std::vector<int> value;  // rising
  std::vector<int> size;
  std::vector<int> stride;
  int states = 1;

  explicit Groups(std::span<const int> d) {
    std::vector<int> ys(d.begin(), d.end());
    std::sort(ys.begin(), ys.end());
    for (const int y : ys) {
      if (value.empty() || value.back() != y) {
        value.push_back(y);
        size.push_back(0);
      }
      ++size.back();
    }
    stride.assign(value.size() + 1, 1);
    for (std::size_t g = 0; g < value.size(); ++g) stride[g + 1] = stride[g] * (size[g] + 1);
    states = stride[value.size()];
  }
  int Used(int code, std::size_t g) const { return code / stride[g] % (size[g] + 1); }
  int Left(int code, std::size_t g) const { return size[g] - Used(code, g); }
};

// The greatest common divisor of the values' magnitudes; 0 for none but 0.
int GreatestCommonDivisor(const std::vector<int>& values) {
  int divisor = 0;
  for (const int v : values) divisor = std::gcd(divisor, std::abs(v));
  return divisor;
}

// Every order at once: the count of each partial sum p in a dense row per
// state, the values of c taken by increasing |c| (which keeps the early rows
// narrow), one layer of states (the same number used) alive at a time; then
// the two tails of the last row.
OrderTails EveryOrder(const std::vector<int>& c, const Groups& groups, long at_least, long at_most) {
  const std::size_t n = c.size();
  std::vector<int> xs = c;
  std::sort(xs.begin(), xs.end(), [](int a, int b) { return std::abs(a) < std::abs(b); });
  int widest = 0;
  for (const int v : groups.value) widest = std::max(widest, std::abs(v));
  // Every product c × d, and so every partial sum, is a multiple of `unit`
  // (4 for untied ranks of an odd n, whose doubled centred ranks are even):
  // the rows count in units, a quarter as wide there.
  const long unit = static_cast<long>(std::max(1, GreatestCommonDivisor(xs))) *
                    std::max(1, GreatestCommonDivisor(groups.value));
  std::vector<long> bound(n + 1, 0);  // the largest |partial sum| after k values, in units
  for (std::size_t k = 0; k < n; ++k) bound[k + 1] = bound[k] + static_cast<long>(std::abs(xs[k])) * widest / unit;
  std::vector<std::vector<int>> layer(n + 1);
  for (int code = 0; code < groups.states; ++code) {
    int used = 0;
    for (std::size_t g = 0; g < groups.value.size(); ++g) used += groups.Used(code, g);
    layer[static_cast<std::size_t>(used)].push_back(code);
  }
  std::vector<int> place(static_cast<std::size_t>(groups.states), 0);  // a state's row in its layer
  std::vector<std::uint32_t> now(1, 1), next;                          // counts stay below 9! here
  for (std::size_t k = 0; k < n; ++k) {
    const long width = 2 * bound[k] + 1, next_width = 2 * bound[k + 1] + 1;
    const std::vector<int>& to = layer[k + 1];
    for (std::size_t r = 0; r < to.size(); ++r) place[static_cast<std::size_t>(to[r])] = static_cast<int>(r);
    next.assign(to.size() * static_cast<std::size_t>(next_width), 0);
    for (std::size_t r = 0; r < layer[k].size(); ++r) {
      const int code = layer[k][r];
      const std::uint32_t* __restrict row = now.data() + r * static_cast<std::size_t>(width);
      for (std::size_t g = 0; g < groups.value.size(); ++g) {
        const int left = groups.Left(code, g);
        if (left == 0) continue;
        const auto ways = static_cast<std::uint32_t>(left);
        const long shift = static_cast<long>(xs[k]) * groups.value[g] / unit + bound[k + 1] - bound[k];
        std::uint32_t* __restrict out =
            next.data() +
            static_cast<std::size_t>(place[static_cast<std::size_t>(code + groups.stride[g])]) *
                static_cast<std::size_t>(next_width) +
            static_cast<std::size_t>(shift);
        for (long j = 0; j < width; ++j) out[j] += row[j] * ways;
      }
    }
    now.swap(next);
  }
  OrderTails tails;
  for (long j = 0; j < static_cast<long>(now.size()); ++j) {
    const long t = (j - bound[n]) * unit;
    tails.orders += now[j];
    if (t >= at_least) tails.at_least += now[j];
    if (t <= at_most) tails.at_most += now[j];
  }
  return tails;
}

}  // namespace

OrderTails CountOrderTails(std::span<const int> c, std::span<const int> d, long at_least, long at_most) {
  if (d.size() != c.size() || c.size() > static_cast<std::size_t>(kCountedOrderLimit) || at_most >= at_least) {
    throw std::invalid_argument("CountOrderTails: arguments");
  }
  return EveryOrder(std::vector<int>(c.begin(), c.end()), Groups(d), at_least, at_most);
}

double EdgeworthTail(int n, double s, bool upper) {
  constexpr double c1 = 0.2274, c2 = 0.2531, c3 = 0.1745, c4 = 0.0758, c5 = 0.1033, c6 = 0.3932, c7 = 0.0879,
                   c8 = 0.0151, c9 = 0.0072, c10 = 0.0831, c11 = 0.0131, c12 = 4.6e-4;
  const double b = 1.0 / n;
  const double x = (6.0 * (s - 1.0) * b / (static_cast<double>(n) * n - 1.0) - 1.0) * std::sqrt(1.0 / b - 1.0);
  const double y = x * x;
  const double u =
      x * b *
      (c1 + b * (c2 + c3 * b) +
       y * (-c4 + b * (c5 + c6 * b) - y * b * (c7 + c8 * b - y * (c9 - c10 * b + y * b * (c11 - c12 * y))))) *
      std::exp(-y / 2.0);
  // 1 − (Q(x) + u) as Φ(x) − u: far below the mean, where Q(x) is all but
  // 1, the difference keeps its digits.
  const boost::math::normal_distribution<double> normal;
  const double tail =
      upper ? boost::math::cdf(boost::math::complement(normal, x)) + u : boost::math::cdf(normal, x) - u;
  return std::clamp(tail, 0.0, 1.0);
}

}  // namespace pairstat
