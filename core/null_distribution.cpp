#include "core/null_distribution.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <stdexcept>

#include <boost/math/distributions/normal.hpp>


namespace pairstat {

// Counted over states: which of the equal-valued groups of d are used how
// often (a mixed-radix number), the first Σ used values of c (taken in the
// order of increasing |c|, which keeps the early sums narrow) already paired.
// Each state keeps the count of every partial sum in a dense row; one layer
// of states (the same Σ used) is alive at a time.
CrossProductCounts::CrossProductCounts(std::span<const int> c, std::span<const int> d) {
  const std::size_t n = c.size();
  if (d.size() != n || n > static_cast<std::size_t>(kCountedOrderLimit)) {
    throw std::invalid_argument("CrossProductCounts: sizes");
  }
  std::vector<int> xs(c.begin(), c.end());
  std::sort(xs.begin(), xs.end(), [](int a, int b) { return std::abs(a) < std::abs(b); });
  std::vector<int> ys(d.begin(), d.end());
  std::sort(ys.begin(), ys.end());
  std::vector<int> value;  // the distinct values of d
  std::vector<int> size;   // how many of each
  for (const int y : ys) {
    if (value.empty() || value.back() != y) {
      value.push_back(y);
      size.push_back(0);
    }
    ++size.back();
  }
  const std::size_t groups = value.size();
  std::vector<int> stride(groups + 1, 1);
  for (std::size_t g = 0; g < groups; ++g) stride[g + 1] = stride[g] * (size[g] + 1);
  const int states = stride[groups];
  int widest = 0;
  for (const int y : ys) widest = std::max(widest, std::abs(y));

  // bound[i]: the largest |partial sum| after the first i values of c.
  std::vector<long> bound(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) bound[i + 1] = bound[i] + static_cast<long>(std::abs(xs[i])) * widest;

  // The states of each layer, by their number.
  std::vector<std::vector<int>> layer(n + 1);
  for (int code = 0; code < states; ++code) {
    int used = 0;
    for (std::size_t g = 0; g < groups; ++g) used += code / stride[g] % (size[g] + 1);
    layer[static_cast<std::size_t>(used)].push_back(code);
  }
  std::vector<int> place(static_cast<std::size_t>(states), 0);  // a state's row in its layer

  std::vector<std::uint32_t> now(1, 1), next;  // 12! and less fit 32 bits; n ≤ 9 here
  for (std::size_t i = 0; i < n; ++i) {
    const long width = 2 * bound[i] + 1, next_width = 2 * bound[i + 1] + 1;
    const std::vector<int>& from = layer[i];
    const std::vector<int>& to = layer[i + 1];
    for (std::size_t k = 0; k < to.size(); ++k) place[static_cast<std::size_t>(to[k])] = static_cast<int>(k);
    next.assign(to.size() * static_cast<std::size_t>(next_width), 0);
    for (std::size_t k = 0; k < from.size(); ++k) {
      const int code = from[k];
      const std::uint32_t* row = now.data() + k * static_cast<std::size_t>(width);
      for (std::size_t g = 0; g < groups; ++g) {
        const int left = size[g] - code / stride[g] % (size[g] + 1);
        if (left == 0) continue;
        const auto ways = static_cast<std::uint32_t>(left);
        const long shift = static_cast<long>(xs[i]) * value[g] + bound[i + 1] - bound[i];
        std::uint32_t* out = next.data() + static_cast<std::size_t>(place[static_cast<std::size_t>(code + stride[g])]) *
                                               static_cast<std::size_t>(next_width) +
                             static_cast<std::size_t>(shift);
        for (long j = 0; j < width; ++j) out[j] += row[j] * ways;
      }
    }
    now.swap(next);
  }
  lowest_ = -bound[n];
  counts_.assign(now.begin(), now.end());
  orders_ = std::accumulate(counts_.begin(), counts_.end(), std::uint64_t{0});
}

std::uint64_t CrossProductCounts::AtLeast(long t) const {
  const long first = std::max(t - lowest_, 0L);
  if (first >= static_cast<long>(counts_.size())) return 0;
  return std::accumulate(counts_.begin() + first, counts_.end(), std::uint64_t{0});
}

std::uint64_t CrossProductCounts::AtMost(long t) const {
  const long last = std::min(t - lowest_, static_cast<long>(counts_.size()) - 1);
  if (last < 0) return 0;
  return std::accumulate(counts_.begin(), counts_.begin() + last + 1, std::uint64_t{0});
}

double CrossProductCounts::ShareAtLeastAsFar(long t) const {
  const long far = std::labs(t);
  const std::uint64_t count = far == 0 ? orders_ : AtLeast(far) + AtMost(-far);
  return static_cast<double>(count) / static_cast<double>(orders_);
}

double EdgeworthTail(int n, double s, bool upper) {
  constexpr double c1 = 0.2274, c2 = 0.2531, c3 = 0.1745, c4 = 0.0758, c5 = 0.1033, c6 = 0.3932, c7 = 0.0879,
                   c8 = 0.0151, c9 = 0.0072, c10 = 0.0831, c11 = 0.0131, c12 = 4.6e-4;
  const double b = 1.0 / n;
  const double x = (6.0 * (s - 1.0) * b / (static_cast<double>(n) * n - 1.0) - 1.0) *
                   std::sqrt(1.0 / b - 1.0);
  const double y = x * x;
  const double u =
      x * b *
      (c1 + b * (c2 + c3 * b) +
       y * (-c4 + b * (c5 + c6 * b) - y * b * (c7 + c8 * b - y * (c9 - c10 * b + y * b * (c11 - c12 * y))))) *
      std::exp(-y / 2.0);
  // 1 − (Q(x) + u) as Φ(x) − u: far below the mean, where Q(x) is all but
  // 1, the difference keeps its digits.
  const boost::math::normal_distribution<double> normal;
  const double tail = upper ? boost::math::cdf(boost::math::complement(normal, x)) + u : boost::math::cdf(normal, x) - u;
  return std::clamp(tail, 0.0, 1.0);
}

}  // namespace pairstat
