#include "stats/inference.h"

#include <gmp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "core/big_integer.h"
#include "core/run_failure.h"
#include "stats/boost_math.h"
#include "stats/null_distribution.h"

namespace pairstat {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kLevel = 0.95;

// log I_x(a, b) for x well below 1 by the series
// I_x(a, b) = xᵃ (1 − x)ᵇ / (a B(a, b)) × Σₖ (a + b)ₖ / (a + 1)ₖ × xᵏ,
// whose terms are all positive: for a tail below the smallest normal double,
// which the double evaluation of I loses to underflow.
double LogSmallBeta(double a, double b, double x) {
  double sum = 1, term = 1;
  for (int k = 0; k < 100000 && term > 1e-17 * sum; ++k) {
    term *= (a + b + k) / (a + 1 + k) * x;
    sum += term;
  }
  // B(a, b) itself stays far inside a double's range here (b = 1/2: about
  // √(π/a)), so its logarithm needs no log-gamma.
  return a * std::log(x) + b * std::log1p(-x) - std::log(a) - std::log(boost::math::beta(a, b)) + std::log(sum);
}

// Two-sided p of Student's t with `df` degrees of freedom (df ≥ 1) for the
// t = r √(df / (1 − r²)) of a correlation, given r² and 1 − r² each to a
// double's precision (neither taken from the other): p = I_{1−r²}(df/2, 1/2),
// or 1 − I_{r²}(1/2, df/2) where r² is the smaller. p is 0 only for
// 1 − r² = 0, and below the smallest normal double it is given as a
// subnormal one rather than lost.
double TwoSidedT(int df, double r_squared, double one_less) {
  if (one_less <= 0) return 0;
  const double a = df / 2.0;
  if (r_squared < 0.5) return boost::math::ibetac(0.5, a, r_squared);
  const double p = boost::math::ibeta(a, 0.5, one_less);
  if (p >= std::numeric_limits<double>::min()) return p;
  return std::exp(LogSmallBeta(a, 0.5, one_less));
}

// tanh(atanh r ± h) with h = z₀.₉₇₅ × se, as (r ± tanh h)/(1 ± r tanh h), the
// same by the addition rule of tanh, kept within [−1, 1]; at r = ±1 the
// interval shrinks to ±1.
IntervalFigures FisherInterval(double r, double standard_error, const char* method) {
  IntervalFigures interval{.level = kLevel, .lower = r, .upper = r, .method = method};
  if (std::fabs(r) < 1) {
    const double h =
        std::tanh(boost::math::quantile(boost::math::normal_distribution<double>(), (1 + kLevel) / 2) * standard_error);
    interval.lower = std::clamp((r - h) / (1 - r * h), -1.0, 1.0);
    interval.upper = std::clamp((r + h) / (1 + r * h), -1.0, 1.0);
  }
  return interval;
}

// A rank as a doubled, centred whole number: 2 × rank − (n + 1) (a rank is
// a whole or half number, so its double is exact).
int Centred(TStoredReal rank, int n) { return static_cast<int>(2 * rank.value()) - (n + 1); }

// p / q × 2^shift as the nearest double but for a unit in the last place or
// two; 0 for p = 0 (q ≠ 0).
double Ratio(mpz_srcptr p, mpz_srcptr q, long shift = 0) {
  if (mpz_sgn(p) == 0) return 0;
  long p_exponent = 0, q_exponent = 0;
  const double p_part = mpz_get_d_2exp(&p_exponent, p), q_part = mpz_get_d_2exp(&q_exponent, q);
  return std::ldexp(p_part / q_part, static_cast<int>(p_exponent - q_exponent + shift));
}

// A stored value v = m × 2^e with m a whole number below 2^40 in size (the
// 40-bit mantissa of its double), as (m, e); m = 0 for v = 0.
struct Scaled {
  std::int64_t mantissa = 0;
  int exponent = 0;
};
Scaled Split(double v) {
  if (v == 0) return {};
  // A stored value is a normal double whose 13 lowest mantissa bits are 0.
  constexpr int kFractionBits = 52, kBias = 1023;
  constexpr int kDropped = kFractionBits + 1 - TStoredReal::kMantissaBits;
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const auto mantissa = static_cast<std::int64_t>(
      ((bits & ((std::uint64_t{1} << kFractionBits) - 1)) | (std::uint64_t{1} << kFractionBits)) >> kDropped);
  const int exponent = static_cast<int>(bits >> kFractionBits & 0x7FF) - kBias - kFractionBits + kDropped;
  return {.mantissa = v < 0 ? -mantissa : mantissa, .exponent = exponent};
}

// The sums of the pairs as exact whole numbers, each column scaled by 2^−low
// (X = x / 2^low_x, low_x the least exponent of Split among the nonzero x):
// with the sums Sx, Sy, Sxx, Syy, Sxy of X, Y, X², Y², XY, spread_x =
// n Sxx − Sx² (n² times the sum of squared deviations, in X's scale),
// spread_y likewise, cross = n Sxy − Sx Sy, and line = spread_x spread_y −
// cross², which is 0 exactly when the points lie on one line (Cauchy–Schwarz).
struct PairSums {
  int low_x = 0, low_y = 0;
  BigInteger sum_x, sum_y, spread_x, spread_y, cross, line;
};

// The lowest and highest exponent of Split among a column's nonzero values,
// read off the doubles' bits: every stored value is a normal double whose
// mantissa is a 40-bit whole number times a power of two, so its magnitude's
// bits order as its exponent does. A zero's bits, 0, less one are the
// largest: no zero is the least.
struct ExponentSpan {
  static constexpr std::uint64_t kMagnitude = ~std::uint64_t{0} >> 1;
  std::uint64_t least = ~std::uint64_t{0}, most = 0;  // magnitude bits less one, magnitude bits
  void Add(double v) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v) & kMagnitude;
    least = std::min(least, bits - 1);
    most = std::max(most, bits);
  }
  static int ExponentOf(std::uint64_t bits) {
    constexpr int kFractionBits = 52, kBias = 1023;
    return static_cast<int>(bits >> kFractionBits) - kBias - (TStoredReal::kMantissaBits - 1);
  }
  bool Empty() const { return most == 0; }
  int Low() const { return Empty() ? 0 : ExponentOf(least + 1); }
  // Whether every scaled value m × 2^(e − low) of n < 2^10 values stays
  // below 2^58 in size, so that n of their products sum below 2^126.
  bool Narrow(std::size_t n) const {
    constexpr int kNarrowBits = 58;
    return n < 1024 && (Empty() || ExponentOf(most) - Low() <= kNarrowBits - TStoredReal::kMantissaBits);
  }
};

// A 64-bit whole number into `out`, also where a long has 32 bits (wasm32,
// i686): as its upper half (the floor of v / 2³², which a long holds) times
// 2³² plus its lower half.
void SetInt64(mpz_ptr out, std::int64_t value) {
  constexpr int kHalf = 32;
  mpz_set_si(out, static_cast<long>(value >> kHalf));
  mpz_mul_2exp(out, out, kHalf);
  mpz_add_ui(out, out, static_cast<unsigned long>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu));
}

// The 128-bit sums where the compiler has 128-bit integers (every 64-bit
// target); elsewhere every column takes GMP's integers (BigSums).
#ifdef __SIZEOF_INT128__
__extension__ typedef __int128 Wide;            // NOLINT(modernize-use-using): __extension__ takes no alias
__extension__ typedef unsigned __int128 UWide;  // NOLINT(modernize-use-using)

// A 128-bit two's complement value into `out`, also where a long has 32
// bits (wasm32 has 128-bit integers and a 32-bit long): its upper 64 bits,
// the floor of v / 2⁶⁴, by SetInt64, then its lower 64 bits shifted in
// 32 at a time, each of which an unsigned long holds.
void SetWide(mpz_ptr out, Wide value) {
  constexpr int kHalf = 64, kQuarter = 32;
  const auto low_bits = static_cast<std::uint64_t>(static_cast<UWide>(value));
  SetInt64(out, static_cast<std::int64_t>(value >> kHalf));
  for (const int shift : {kQuarter, 0}) {
    mpz_mul_2exp(out, out, kQuarter);
    mpz_add_ui(out, out, static_cast<unsigned long>(low_bits >> shift & 0xFFFFFFFFu));
  }
}

// The sums of X, Y, X², Y², XY when each scaled value stays below 2^58 in
// size (ExponentSpan::Narrow), in 128 bits, which is all a run's data
// usually needs.
void NarrowSums(const std::vector<StoredPair>& pairs, const PairSums& s, mpz_ptr sums[5]) {
  // Scaling by a power of two and converting are exact for these values.
  const double scale_x = std::ldexp(1.0, -s.low_x), scale_y = std::ldexp(1.0, -s.low_y);
  Wide sum_x = 0, sum_y = 0, xx = 0, yy = 0, xy = 0;
  for (const StoredPair& pair : pairs) {
    const auto x = static_cast<std::int64_t>(pair.x.value() * scale_x),
               y = static_cast<std::int64_t>(pair.y.value() * scale_y);
    sum_x += x;
    sum_y += y;
    xx += static_cast<Wide>(x) * x;
    yy += static_cast<Wide>(y) * y;
    xy += static_cast<Wide>(x) * y;
  }
  SetWide(sums[0], sum_x);
  SetWide(sums[1], sum_y);
  SetWide(sums[2], xx);
  SetWide(sums[3], yy);
  SetWide(sums[4], xy);
}
#endif

// The same sums in GMP's integers, for columns whose values span more.
void BigSums(const std::vector<StoredPair>& pairs, const PairSums& s, mpz_ptr sums[5]) {
  BigInteger x, y;
  for (const StoredPair& pair : pairs) {
    const Scaled sx = Split(pair.x.value()), sy = Split(pair.y.value());
    SetInt64(x.get(), sx.mantissa);
    if (sx.mantissa != 0) mpz_mul_2exp(x.get(), x.get(), static_cast<mp_bitcnt_t>(sx.exponent - s.low_x));
    SetInt64(y.get(), sy.mantissa);
    if (sy.mantissa != 0) mpz_mul_2exp(y.get(), y.get(), static_cast<mp_bitcnt_t>(sy.exponent - s.low_y));
    mpz_add(sums[0], sums[0], x.get());
    mpz_add(sums[1], sums[1], y.get());
    mpz_addmul(sums[2], x.get(), x.get());
    mpz_addmul(sums[3], y.get(), y.get());
    mpz_addmul(sums[4], x.get(), y.get());
  }
}

void SumPairs(const std::vector<StoredPair>& pairs, PairSums& s) {
  ExponentSpan span_x, span_y;
  for (const StoredPair& pair : pairs) {
    span_x.Add(pair.x.value());
    span_y.Add(pair.y.value());
  }
  s.low_x = span_x.Low();
  s.low_y = span_y.Low();
  BigInteger xx, yy, xy;
  mpz_ptr sums[5] = {s.sum_x.get(), s.sum_y.get(), xx.get(), yy.get(), xy.get()};
#ifdef __SIZEOF_INT128__
  if (span_x.Narrow(pairs.size()) && span_y.Narrow(pairs.size())) {
    NarrowSums(pairs, s, sums);
  } else {
    BigSums(pairs, s, sums);
  }
#else
  BigSums(pairs, s, sums);
#endif
  const auto n = static_cast<unsigned long>(pairs.size());
  mpz_mul_ui(s.spread_x.get(), xx.get(), n);
  mpz_submul(s.spread_x.get(), s.sum_x.get(), s.sum_x.get());
  mpz_mul_ui(s.spread_y.get(), yy.get(), n);
  mpz_submul(s.spread_y.get(), s.sum_y.get(), s.sum_y.get());
  mpz_mul_ui(s.cross.get(), xy.get(), n);
  mpz_submul(s.cross.get(), s.sum_x.get(), s.sum_y.get());
  mpz_mul(s.line.get(), s.spread_x.get(), s.spread_y.get());
  mpz_submul(s.line.get(), s.cross.get(), s.cross.get());
}

// The test of ρ without ties, from S = Σ d² (`s`): twice the smaller tail of
// S's null distribution at s, counted over the n! orders when `counted`
// holds their tails, else by AS 89's Edgeworth series; `at_mean` for T = 0.
void RankTestWithoutTies(int n, std::int64_t s, bool at_mean, const std::optional<OrderTails>& counted, TestFigures& test) {
  const double cube = static_cast<double>(n) * n * n - n;
  const bool upper = static_cast<double>(s) > cube / 6;
  double tail = 0;
  if (counted) {
    // S ≥ s exactly when T ≤ (n³ − n)/3 − 2s = T₀, and S ≤ s when T ≥ T₀.
    const std::uint64_t count = upper ? counted->at_most : counted->at_least;
    tail = at_mean ? 1 : static_cast<double>(count) / static_cast<double>(counted->orders);
    test.method = "Spearman's rank correlation rho, exact count of all n! orders";
    test.exact = true;
  } else {
    tail = upper ? EdgeworthTail(n, static_cast<double>(s), true) : EdgeworthTail(n, static_cast<double>(s + 2), false);
    test.method = "Spearman's rank correlation rho, Edgeworth series for S (AS 89)";
  }
  test.p_value = std::min(1.0, 2 * tail);
}

// S = (n³ − n)(1 − ρ)/6 with ρ = T/√P (T the cross product of the centred
// ranks, P = Σc² Σd²); without ties the whole number Σ d² = ((n³ − n)/3 − T)/2.
double RankS(int n, std::int64_t cross, std::int64_t product, bool ties) {
  const std::int64_t cube = static_cast<std::int64_t>(n) * n * n - n;
  // Both divisions are exact: n³ − n is a multiple of 6 and Σc² − T even.
  const std::int64_t whole = (cube / 3 - cross) / 2;
  if (!ties) return static_cast<double>(whole);
  const double root = std::sqrt(static_cast<double>(product));
  // 1 − ρ without cancellation: (√P − T)/√P = (P − T²)/(P + T√P) for T > 0.
  const double one_less = cross > 0 ? static_cast<double>(product - cross * cross) /
                                          (static_cast<double>(product) + static_cast<double>(cross) * root)
                                    : 1 - static_cast<double>(cross) / root;
  return static_cast<double>(cube) * one_less / 6;
}

// The test of ρ with ties: Student's t = T √((n − 2) / (P − T²)) with
// n − 2 degrees of freedom, T the cross product of the centred ranks and P
// = Σc² Σd² (T² ≤ P, both below 1.2e17), ρ = T/√P; t = ±∞ at |ρ| = 1.
void RankTestWithTies(int n, std::int64_t cross, std::int64_t product, double rho, InferenceFigures& f) {
  const int df = n - 2;  // ties leave at least three pairs: two would make a column of one group
  const std::int64_t off_line = product - cross * cross;
  f.test.method = "Spearman's rank correlation rho, Student's t with n - 2 degrees of freedom";
  f.test.df = df;
  f.test.t_statistic =
      off_line == 0 ? rho * kInfinity : static_cast<double>(cross) * std::sqrt(df / static_cast<double>(off_line));
  f.test.p_value = TwoSidedT(df, rho * rho, static_cast<double>(off_line) / static_cast<double>(product));
  f.notes.emplace_back("同順位があるため、p 値は t 近似 (自由度 n − 2) です");
  if (off_line == 0) f.notes.emplace_back("|ρ| = 1 のため、t は無限大です");
}

// The ranks of a run as doubled, centred whole numbers (Centred), with their
// sums of squares and their cross product T. The sums stay whole: (n³ − n)/3
// ≤ 3.3e8 for n ≤ 999.
struct CentredRanks {
  std::vector<int> c, d;
  std::int64_t sum_cc = 0, sum_dd = 0, cross = 0;
  explicit CentredRanks(const std::vector<StoredPair>& ranks)
      : c(ranks.size()), d(ranks.size()) {
    const int n = static_cast<int>(ranks.size());
    for (std::size_t i = 0; i < ranks.size(); ++i) {
      c[i] = Centred(ranks[i].x, n);
      d[i] = Centred(ranks[i].y, n);
      sum_cc += static_cast<std::int64_t>(c[i]) * c[i];
      sum_dd += static_cast<std::int64_t>(d[i]) * d[i];
      cross += static_cast<std::int64_t>(c[i]) * d[i];
    }
  }
};

// The interval of ρ (n ≥ 4) and the exact permutation p from the counted
// tails (n ≤ 9; 1 `at_mean`, T = 0), or the notes that say why not.
void RankIntervalAndCount(double rho, bool at_mean, const std::optional<OrderTails>& counted, InferenceFigures& f) {
  const int n = f.n;
  if (n >= 4) {
    f.interval = FisherInterval(rho, std::sqrt((1 + rho * rho / 2) / (n - 3)),
                                "Fisher's z with the Bonett-Wright standard error");
  } else {
    f.notes.emplace_back("n が 4 未満のため、信頼区間はありません");
  }
  if (counted) {
    f.exact_p_value =
        at_mean ? 1 : static_cast<double>(counted->at_least + counted->at_most) / static_cast<double>(counted->orders);
  } else {
    f.notes.emplace_back("n が 9 を超えるため、正確な並べ替え p 値は数えません");
  }
}

// The least-squares line of the pairs whose sums are `s`: slope = cross /
// spread_x, and intercept = (Sy spread_x − cross Sx) / (n spread_x), each
// back in its column's scale.
RegressionFigures Line(const PairSums& s, int n, double r_squared) {
  BigInteger top, bottom;
  mpz_mul(top.get(), s.sum_y.get(), s.spread_x.get());
  mpz_submul(top.get(), s.cross.get(), s.sum_x.get());
  mpz_mul_ui(bottom.get(), s.spread_x.get(), static_cast<unsigned long>(n));
  return RegressionFigures{
      .intercept = Ratio(top.get(), bottom.get(), s.low_y),
      .slope = Ratio(s.cross.get(), s.spread_x.get(), static_cast<long>(s.low_y) - s.low_x),
      .r_squared = r_squared,
  };
}

}  // namespace

InferenceFigures RankInference(const RunResult& result) {
  InferenceFigures f;
  const int n = static_cast<int>(result.ranks.size());
  f.n = n;
  f.coefficient = result.values.coefficient.value();
  const CentredRanks ranks(result.ranks);
  const std::vector<int>&c = ranks.c, &d = ranks.d;
  const std::int64_t sum_cc = ranks.sum_cc, sum_dd = ranks.sum_dd, cross = ranks.cross;
  // Averaging ranks lowers their sum of squares, so 1..n has the largest.
  const std::int64_t untied = (static_cast<std::int64_t>(n) * n * n - n) / 3;
  const bool ties = sum_cc != untied || sum_dd != untied;
  f.test.ties = ties;
  if (sum_cc == 0 || sum_dd == 0) {
    // One tie group in a column, which the run itself refuses.
    f.test.statistic = f.test.p_value = kNaN;
    f.notes.emplace_back("順位がすべて等しい列があるため、検定と信頼区間はありません");
    return f;
  }
  // ρ of the ranks as R's cor.test takes it: T over √(Σc² Σd²), whole
  // numbers below 1.2e17, so in 64 bits.
  const std::int64_t product = sum_cc * sum_dd;
  const double rho = std::clamp(static_cast<double>(cross) / std::sqrt(static_cast<double>(product)), -1.0, 1.0);
  f.test.statistic = RankS(n, cross, product, ties);
  // The orders at least as far out as the observed T on either side; at
  // T = 0 that is every order (and S is at its mean: p = 1 either way).
  std::optional<OrderTails> counted;
  const std::int64_t far = cross < 0 ? -cross : cross;
  if (n <= kCountedOrderLimit) {
    // |T| ≤ (n³ − n)/3 ≤ 240 here, well inside a long.
    const auto tail = static_cast<long>(far);
    counted = far == 0 ? OrderTails{} : CountOrderTails(c, d, tail, -tail);
  }
  if (!ties) {
    RankTestWithoutTies(n, (untied - cross) / 2, far == 0, counted, f.test);
  } else {
    RankTestWithTies(n, cross, product, rho, f);
  }
  RankIntervalAndCount(rho, far == 0, counted, f);
  for (const FileNote& warning : result.warnings) f.notes.push_back(WarningLine(warning));
  return f;
}

InferenceFigures MomentInference(const RunResult& result) {
  InferenceFigures f;
  const int n = static_cast<int>(result.pairs.size());
  f.n = n;
  f.coefficient = result.values.coefficient.value();
  f.test.method = "Pearson's product-moment correlation, Student's t with n - 2 degrees of freedom";
  f.test.statistic = f.test.p_value = kNaN;
  PairSums s;
  SumPairs(result.pairs, s);
  const bool flat_x = mpz_sgn(s.spread_x.get()) == 0, flat_y = mpz_sgn(s.spread_y.get()) == 0;
  if (flat_x || flat_y) {
    f.notes.emplace_back(std::string(flat_x && flat_y ? "X と Y"
                                     : flat_x         ? "X"
                                                      : "Y") +
                         " の値がすべて等しいため、検定、信頼区間、回帰直線はありません");
    for (const FileNote& warning : result.warnings) f.notes.push_back(WarningLine(warning));
    return f;
  }
  BigInteger product, square;
  mpz_mul(product.get(), s.spread_x.get(), s.spread_y.get());
  mpz_mul(square.get(), s.cross.get(), s.cross.get());
  const double r_squared = std::min(1.0, Ratio(square.get(), product.get()));
  const double r = std::copysign(std::sqrt(r_squared), mpz_sgn(s.cross.get()));
  const bool on_line = mpz_sgn(s.line.get()) == 0;
  if (n >= 3) {
    const int df = n - 2;
    f.test.df = df;
    f.test.statistic = on_line ? r * kInfinity : std::copysign(std::sqrt(df * Ratio(square.get(), s.line.get())), r);
    f.test.t_statistic = f.test.statistic;
    f.test.p_value = TwoSidedT(df, r_squared, Ratio(s.line.get(), product.get()));
    if (on_line) f.notes.emplace_back("点がすべて一直線上にあるため (|r| = 1)、t は無限大です");
  } else {
    f.notes.emplace_back("n が 3 未満のため、検定はありません");
  }
  if (n >= 4) {
    f.interval = FisherInterval(r, 1 / std::sqrt(n - 3.0), "Fisher's z");
  } else {
    f.notes.emplace_back("n が 4 未満のため、信頼区間はありません");
  }
  f.regression = Line(s, n, r_squared);
  for (const FileNote& warning : result.warnings) f.notes.push_back(WarningLine(warning));
  return f;
}

}  // namespace pairstat
