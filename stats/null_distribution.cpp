#include "stats/null_distribution.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <utility>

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
  std::vector<long> bound(n + 1, 0);  // the largest |partial sum| after k values
  for (std::size_t k = 0; k < n; ++k) bound[k + 1] = bound[k] + static_cast<long>(std::abs(xs[k])) * widest;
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
        const long shift = static_cast<long>(xs[k]) * groups.value[g] + bound[k + 1] - bound[k];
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
    const long t = j - bound[n];
    tails.orders += now[j];
    if (t >= at_least) tails.at_least += now[j];
    if (t <= at_most) tails.at_most += now[j];
  }
  return tails;
}

// The orders one prefix at a time, deepest first, the values of c taken by
// decreasing |c|. By the rearrangement inequality the rest of a prefix adds
// between its remaining values paired in opposite and in the same order; a
// prefix whose every completion falls in a tail is counted there at once with
// all its (n − k)! completions, and one whose every completion falls between
// the tails is dropped. Prefixes that reach the same state with the same sum
// are counted once. Far out in the tails few prefixes stay undecided; gives
// up (nullopt) after `budget` of them, where counting every order is cheaper.
class TailSearch {
 public:
  TailSearch(const std::vector<int>& c, const Groups& groups, long at_least, long at_most)
      : groups_(groups), at_least_(at_least), at_most_(at_most), n_(c.size()) {
    std::copy(c.begin(), c.end(), xs_.begin());
    std::sort(xs_.begin(), xs_.begin() + static_cast<long>(n_), [](int a, int b) { return std::abs(a) > std::abs(b); });
    completions_[n_] = 1;
    for (std::size_t k = n_; k-- > 0;) completions_[k] = completions_[k + 1] * static_cast<std::uint32_t>(n_ - k);
    for (std::size_t k = 0; k < n_; ++k) {
      std::copy(xs_.begin() + static_cast<long>(k), xs_.begin() + static_cast<long>(n_), rest_[k].begin());
      std::sort(rest_[k].begin(), rest_[k].begin() + static_cast<long>(n_ - k));
    }
    for (std::size_t g = 0; g < groups.value.size(); ++g) left_[g] = groups.size[g];
    spans_.resize(static_cast<std::size_t>(groups.states));
  }

  std::optional<OrderTails> Run(std::size_t budget) {
    budget_ = budget;
    Pair counts{0, 0};
    if (!Decided(0, 0, 0, counts)) counts = Count(0, 0, 0);
    if (gave_up_) return std::nullopt;
    const auto [upper, lower] = counts;
    return OrderTails{.at_least = upper, .at_most = lower, .orders = completions_[0]};
  }

 private:
  // What the unused values of d add to the values of c after k at least and
  // at most; known once `known` is set.
  struct Span {
    int least = 0, most = 0;
    bool known = false;
  };
  using Pair = std::pair<std::uint32_t, std::uint32_t>;  // below 9! = 362 880
  // A prefix already counted: its key (0 for a free slot) and its counts.
  struct Entry {
    std::uint32_t key = 0;
    Pair counts{0, 0};
  };

  const Span& SpanOf(int code, std::size_t k) {
    Span& span = spans_[static_cast<std::size_t>(code)];
    if (span.known) return span;
    const std::array<int, kCountedOrderLimit>& xs = rest_[k];
    std::array<int, kCountedOrderLimit> left{};  // the unused values of d, rising
    const std::size_t m = n_ - k;
    std::size_t i = 0;
    for (std::size_t g = 0; g < groups_.value.size(); ++g) {
      for (int u = left_[g]; u > 0; --u) left[i++] = groups_.value[g];
    }
    span = {0, 0, true};
    for (i = 0; i < m; ++i) {
      span.most += xs[i] * left[i];
      span.least += xs[i] * left[m - 1 - i];
    }
    return span;
  }

  // Whether every completion of the prefix falls in one tail or between
  // them, and if so its counts.
  bool Decided(std::size_t k, int code, long sum, Pair& counts) {
    const Span& span = SpanOf(code, k);
    if (sum + span.least >= at_least_) {
      counts = {completions_[k], 0};
    } else if (sum + span.most <= at_most_) {
      counts = {0, completions_[k]};
    } else if (sum + span.most < at_least_ && sum + span.least > at_most_) {
      counts = {0, 0};
    } else {
      return false;
    }
    return true;
  }

  // The counts of a prefix not decided.
  Pair Count(std::size_t k, int code, long sum) {
    if (gave_up_) return {0, 0};
    if (k + 2 == n_) {
      // Two values left: their two orders give the ends of the span.
      const Span& span = spans_[static_cast<std::size_t>(code)];
      Pair counts{0, 0};
      for (const long t : {sum + span.least, sum + span.most}) {
        counts.first += t >= at_least_ ? 1 : 0;
        counts.second += t <= at_most_ ? 1 : 0;
      }
      return counts;
    }
    // An open-addressed table of the prefixes already counted: the key is
    // the state (below 2⁹) and the sum (|sum| ≤ 9 × 8 × 8 < 2¹⁵).
    const std::uint32_t key =
        (static_cast<std::uint32_t>(code) << 16 | (static_cast<std::uint32_t>(sum) & 0xFFFFu)) + 1;
    if (const Entry& found = table_[SlotOf(key)]; found.key == key) return found.counts;
    if (++used_ > budget_) {
      gave_up_ = true;
      return {0, 0};
    }
    Pair total{0, 0};
    for (std::size_t g = 0; g < groups_.value.size(); ++g) {
      const int left = left_[g];
      if (left == 0) continue;
      left_[g] = left - 1;
      const int next = code + groups_.stride[g];
      const long next_sum = sum + static_cast<long>(xs_[k]) * groups_.value[g];
      Pair counts{0, 0};
      if (!Decided(k + 1, next, next_sum, counts)) counts = Count(k + 1, next, next_sum);
      left_[g] = left;
      const auto [upper, lower] = counts;
      total.first += upper * static_cast<std::uint32_t>(left);
      total.second += lower * static_cast<std::uint32_t>(left);
    }
    // The table may have changed while the completions were counted.
    if (2 * (stored_ + 1) > table_.size()) Grow();
    table_[SlotOf(key)] = {key, total};
    ++stored_;
    return total;
  }

  // The slot of `key` in the table, or the free slot where it would go.
  std::size_t SlotOf(std::uint32_t key) const {
    const std::size_t mask = table_.size() - 1;
    std::size_t slot = (key * 0x9E3779B1u) >> (32 - table_bits_);
    while (table_[slot].key != 0 && table_[slot].key != key) slot = (slot + 1) & mask;
    return slot;
  }

  // Doubles the table, which stays at most half full.
  void Grow() {
    const std::vector<Entry> old = std::move(table_);
    ++table_bits_;
    table_.assign(std::size_t{1} << table_bits_, Entry{});
    for (const Entry& entry : old) {
      if (entry.key != 0) table_[SlotOf(entry.key)] = entry;
    }
  }

  const Groups& groups_;
  long at_least_, at_most_;
  std::size_t n_;
  std::array<int, kCountedOrderLimit> xs_{};                                    // the values of c, by falling |c|
  std::array<std::uint32_t, kCountedOrderLimit + 1> completions_{};             // (n − k)!
  std::array<std::array<int, kCountedOrderLimit>, kCountedOrderLimit> rest_{};  // the values of c after k, rising
  std::array<int, kCountedOrderLimit> left_{};                                  // by group, the values of d unused
  std::vector<Span> spans_;                                                     // by state
  // Small at first: far out in the tails few prefixes are kept.
  int table_bits_ = 6;
  std::vector<Entry> table_ = std::vector<Entry>(std::size_t{1} << table_bits_);
  std::size_t stored_ = 0;
  std::size_t used_ = 0;
  std::size_t budget_ = 0;
  bool gave_up_ = false;
};

// Undecided prefixes the search may keep before counting every order wins.
constexpr std::size_t kSearchBudget = 500;

}  // namespace

OrderTails CountOrderTails(std::span<const int> c, std::span<const int> d, long at_least, long at_most) {
  if (d.size() != c.size() || c.size() > static_cast<std::size_t>(kCountedOrderLimit) || at_most >= at_least) {
    throw std::invalid_argument("CountOrderTails: arguments");
  }
  const std::vector<int> xs(c.begin(), c.end());
  const Groups groups(d);
  if (std::optional<OrderTails> found = TailSearch(xs, groups, at_least, at_most).Run(kSearchBudget)) return *found;
  return EveryOrder(xs, groups, at_least, at_most);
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
