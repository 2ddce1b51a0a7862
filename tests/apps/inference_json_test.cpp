// pairstat --json on data files, parsed back: every figure against the one R
// gives for the same stored values, the names, and the report left as a run
// without --json writes it.
#include "apps/inference_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/deliverables.h"
#include "tests/support/run_callbacks.h"
#include "tests/support/temp_folder.h"

namespace pairstat {
namespace {

using Json = nlohmann::json;
using testing_support::QuietCallbacks;

const std::string kFolder = std::string(PAIRSTAT_SOURCE_DIR) + "/tests/apps/inference/";
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();  // R's NA: the figure is null
constexpr double kInf = std::numeric_limits<double>::infinity();

// What R gives for a data file. Every value in the files is a whole number,
// a half, a quarter or an eighth, so R reads the doubles the program stores.
// Made with R 4.2, for each FILE:
//   d <- read.table(FILE, skip = 3, nrows = length(readLines(FILE)) - 4); x <- d$V1; y <- d$V2; n <- length(x)
//   p <- cor.test(x, y); p$statistic; p$p.value; p$conf.int
//   co <- coef(lm(y ~ x)); summary(lm(y ~ x))$r.squared
//   s <- cor.test(x, y, method = "spearman"); rho <- s$estimate; s$statistic; s$p.value
//   tanh(atanh(rho) + c(-1, 1) * qnorm(0.975) * sqrt((1 + rho^2 / 2) / (n - 3)))
// printed with options(digits = 17). Where |r| = 1, R's own r (from its
// sums, not stored) is 1 − 2e-16 for line-falling, so its t of −8.2e7 and p
// of 4e-24 are rounding: the program's r is exactly −1, t is infinite (null)
// and p is 0, as R itself gives for line.
struct RFigures {
  const char* file;
  int n;
  // cor.test(x, y) and lm(y ~ x)
  double t, p, lower, upper, intercept, slope, r_squared;
  // cor.test(x, y, method = "spearman") and the Bonett–Wright interval
  double s, rank_p, rank_lower, rank_upper;
  bool ties;
};

// clang-format off
const RFigures kRFigures[] = {
    {"three", 3, 1.1547005383792512, 0.45437105165700997, kNone, kNone, 0.49999999999999861, 1.0000000000000004,
     0.57142857142857151, 2, 1, kNone, kNone, false},
    {"four-falling", 4, -3.6760957550096509, 0.06668251763497636, -0.9986321496275159, 0.26960613614722967,
     11.865384615384615, -2.2582417582417582, 0.87108152288818663, 18, 0.33333333333333331, -0.99754336027753976,
     0.81881630497149083, false},
    {"nine", 9, 3.4803200982593721, 0.010261827199344644, 0.27999481401092802, 0.95519654193101755,
     1.2916666666666679, 0.97499999999999976, 0.63375000000000015, 19.999999999999996, 0.0082671957671957667,
     0.26382214135742565, 0.97202117881204642, false},
    {"nine-ties", 9, 6.2513750371975476, 0.00042358792442113562, 0.66116586092209884, 0.98351822204646555,
     1.4946996466431102, 0.85335689045936391, 0.84808925533307156, 9.6192705832335381, 0.00044366889174923861,
     0.56043498244350554, 0.98769830351907417, true},
    {"ten", 10, -4.7594525732865636, 0.0014278053317896826, -0.96627464022291754, -0.50144109079683907,
     10.233333333333331, -0.83333333333333282, 0.73900892185316591, 308, 0.0026814151710388718,
     -0.97517915731017779, -0.42246766591624552, false},
    {"ten-ties", 10, 8.5416937963863901, 2.7167897829439639e-05, 0.79465489376495291, 0.98824890355943928,
     0.20986920332936912, 0.98870392390011919, 0.9011864211816375, 7.0634816706057535, 1.3951817946891993e-05,
     0.76853173759072191, 0.99271599657687815, true},
    {"line", 6, kInf, 0, 1, 1, 1.0000000000000004, 2, 1, 0, 0.0027777777777777779, 1, 1, false},
    {"line-falling", 5, -kInf, 0, -1, -0.99999999999999645, 5.9999999999999982, -2, 1, 39.999999999999993,
     0.016666666666666666, -1, -0.99999999999999334, false},
    {"many", 999, 9.3435507991502558, 5.9137141546011221e-20, 0.22569867055418591, 0.33979457076220276,
     -165.17583055490348, 0.14774481494450514, 0.080514419639060142, 120621112, 1.477877513402482e-18,
     0.21463849931991089, 0.33153150461922881, false},
};
// clang-format on

// Cases are named by their file in the test's output.
void PrintTo(const RFigures& figures, std::ostream* out) { *out << figures.file; }

Json Parsed(JsonProgram program, const std::string& file, const std::optional<std::string>& report = std::nullopt) {
  QuietCallbacks quiet;
  return Json::parse(RunToJson(program, kFolder + file + ".dat", report, quiet));
}

// A JSON figure against R's: null for NA and for an infinite t; otherwise
// within 1e-9 of R's, relative (absolute for R's 0).
void ExpectFigure(const Json& figure, double expected, const char* what) {
  SCOPED_TRACE(what);
  if (std::isnan(expected) || std::isinf(expected)) {
    EXPECT_TRUE(figure.is_null()) << figure;
    return;
  }
  ASSERT_TRUE(figure.is_number()) << figure;
  const double got = figure.get<double>();
  EXPECT_LE(std::fabs(got - expected), 1e-9 * std::fabs(expected) + (expected == 0 ? 1e-300 : 0))
      << "got " << got << ", R " << expected;
}

class InferenceJsonAgainstR : public testing::TestWithParam<RFigures> {};

TEST_P(InferenceJsonAgainstR, MomentpairFiguresAreRs) {
  const RFigures& r = GetParam();
  const Json j = Parsed(JsonProgram::kMomentpair, r.file);
  EXPECT_EQ(j["program"], "momentpair");
  EXPECT_EQ(j["n"], r.n);
  ExpectFigure(j["test"]["statistic"], r.t, "t");
  ExpectFigure(j["test"]["p_value"], r.p, "p");
  if (r.n >= 3) {
    EXPECT_EQ(j["test"]["df"], r.n - 2);
  }
  if (std::isnan(r.lower)) {
    EXPECT_TRUE(j["interval"].is_null());
  } else {
    EXPECT_EQ(j["interval"]["level"], 0.95);
    ExpectFigure(j["interval"]["lower"], r.lower, "lower");
    ExpectFigure(j["interval"]["upper"], r.upper, "upper");
  }
  ExpectFigure(j["regression"]["intercept"], r.intercept, "intercept");
  ExpectFigure(j["regression"]["slope"], r.slope, "slope");
  ExpectFigure(j["regression"]["r_squared"], r.r_squared, "r squared");
  EXPECT_FALSE(j.contains("exact_p_value"));
}

TEST_P(InferenceJsonAgainstR, RankpairFiguresAreRs) {
  const RFigures& r = GetParam();
  const Json j = Parsed(JsonProgram::kRankpair, r.file);
  EXPECT_EQ(j["program"], "rankpair");
  EXPECT_EQ(j["n"], r.n);
  EXPECT_EQ(j["test"]["ties"], r.ties);
  ExpectFigure(j["test"]["statistic"], r.s, "S");
  ExpectFigure(j["test"]["p_value"], r.rank_p, "p");
  // The exact null distribution for n ≤ 9 without ties; the Edgeworth series
  // and the t approximation are not.
  EXPECT_EQ(j["test"]["exact"], !r.ties && r.n <= 9);
  EXPECT_EQ(j["test"]["df"].is_null(), !r.ties);
  if (std::isnan(r.rank_lower)) {
    EXPECT_TRUE(j["interval"].is_null());
  } else {
    ExpectFigure(j["interval"]["lower"], r.rank_lower, "lower");
    ExpectFigure(j["interval"]["upper"], r.rank_upper, "upper");
  }
  EXPECT_EQ(j["exact_p_value"].is_null(), r.n > 9);
  EXPECT_FALSE(j.contains("regression"));
}

INSTANTIATE_TEST_SUITE_P(DataFiles, InferenceJsonAgainstR, testing::ValuesIn(kRFigures),
                         [](const testing::TestParamInfo<RFigures>& param) {
                           std::string name = param.param.file;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

// Data sets where the report's rounded r, means and SDs would mislead the
// figures, against the exact statistics of the stored pairs: exact lines
// whose stored r is off 1, points off a line whose stored r is exactly 1, a
// column of one value whose stored mean is inexact, y = x with its first two
// values swapped (S = 2), a p below the smallest normal double. The figures
// are reference_model.figures (exact rational sums, 80-digit decimals), made
// in tests/apps for each FILE with
//   python3 -c 'import reference_model as m; print(m.figures("moment", open("inference/FILE.dat", "rb").read()))'
// and "rank" for the rank figures. Where R's sums are exact it agrees
// (cor.test as above gives exact-line t = -Inf, p = 0, interval [-1, -1]);
// elsewhere R's r is rounded and so are its figures: stored-one t 5240321.87
// (p 1.2148e-7), subnormal-p p 1.159e-315.
struct ExactFigures {
  const char* file;
  JsonProgram program;
  double statistic, t, p, lower, upper, intercept, slope, r_squared;
};

constexpr JsonProgram kMoment = JsonProgram::kMomentpair;
constexpr JsonProgram kRank = JsonProgram::kRankpair;

// clang-format off
const ExactFigures kExactFigures[] = {
    {"exact-line", kMoment, -kInf, -kInf, 0, -1, -1, 2, -1, 1},
    {"exact-line", kRank, 40, kNone, 0.016666666666666666, -1, -1, kNone, kNone, kNone},
    {"exact-line-rising", kMoment, kInf, kInf, 0, 1, 1, -5, 2, 1},
    {"stored-one", kMoment, 5236067.533567057, 5236067.533567057, 1.2158356787538952e-07, kNone, kNone,
     -1.8877438693757111, 2.0006642309326454, 0.99999999999996347},
    {"stored-one", kRank, 0, kNone, 0.33333333333333331, kNone, kNone, kNone, kNone, kNone},
    {"constant", kMoment, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone},
    {"swapped-100", kMoment, 2020.6067158522005, 2020.6067158522005, 3.4480658729191537e-228, 0.9999821319874751,
     0.99999193930128516, 0.00060606060606060606, 0.99998799879987998, 0.99997599774378876},
    {"swapped-100", kRank, 2, kNone, 0, 0.99998046007787189, 0.99999262900875863, kNone, kNone, kNone},
    {"swapped-999", kRank, 2, kNone, 0, 0.99999998598634998, 0.99999998966241332, kNone, kNone, kNone},
    {"swapped-999", kMoment, 203511.9750831631, 203511.9750831631, 0, 0.99999998637213183, 0.99999998936977363,
     6.0180420901863784e-06, 0.99999998796391587, 0.99999997592783174},
    {"subnormal-p", kMoment, 92405759.75, 92405759.75, 5.5328307452175563e-316, 0.99999999999999534,
     0.99999999999999856, 6.3578287760416666e-08, 0.99999999729454092, 0.99999999999999489},
};
// clang-format on

void PrintTo(const ExactFigures& figures, std::ostream* out) { *out << figures.file; }

class InferenceJsonExact : public testing::TestWithParam<ExactFigures> {};

// A subnormal figure holds fewer digits: within a few of its units.
void ExpectTiny(const Json& figure, double expected) {
  ASSERT_TRUE(figure.is_number()) << figure;
  EXPECT_GT(figure.get<double>(), 0);
  EXPECT_LE(std::fabs(figure.get<double>() - expected),
            1e-9 * expected + 4 * std::numeric_limits<double>::denorm_min());
}

TEST_P(InferenceJsonExact, FiguresAreThoseOfTheStoredPairs) {
  const ExactFigures& e = GetParam();
  const Json j = Parsed(e.program, e.file);
  const Json& test = j["test"];
  ExpectFigure(test["statistic"], e.statistic, "statistic");
  ExpectFigure(test["t"], e.t, "t");
  if (e.p != 0 && e.p < std::numeric_limits<double>::min()) {
    ExpectTiny(test["p_value"], e.p);
  } else {
    ExpectFigure(test["p_value"], e.p, "p");
  }
  if (std::isnan(e.lower)) {
    EXPECT_TRUE(j["interval"].is_null()) << j["interval"];
  } else {
    ExpectFigure(j["interval"]["lower"], e.lower, "lower");
    ExpectFigure(j["interval"]["upper"], e.upper, "upper");
  }
  if (e.program == kRank) return;
  if (std::isnan(e.slope)) {
    EXPECT_TRUE(j["regression"].is_null()) << j["regression"];
  } else {
    ExpectFigure(j["regression"]["intercept"], e.intercept, "intercept");
    ExpectFigure(j["regression"]["slope"], e.slope, "slope");
    ExpectFigure(j["regression"]["r_squared"], e.r_squared, "r squared");
  }
}

INSTANTIATE_TEST_SUITE_P(DataFiles, InferenceJsonExact, testing::ValuesIn(kExactFigures),
                         [](const testing::TestParamInfo<ExactFigures>& param) {
                           std::string name =
                               std::string(param.param.file) + (param.param.program == kRank ? "_rank" : "_moment");
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

// Whatever the pairs, r, ρ, every bound and r² stay within [−1, 1] (and r² ≥ 0),
// and each figure left out says why in a note.
TEST(InferenceJson, FiguresStayInsideTheirRangesAndNotesSayWhy) {
  for (const char* file : {"exact-line", "exact-line-rising", "stored-one", "swapped-999", "subnormal-p", "line"}) {
    for (const JsonProgram program : {kMoment, kRank}) {
      SCOPED_TRACE(std::string(file) + (program == kRank ? " rank" : " moment"));
      const Json j = Parsed(program, file);
      if (!j["interval"].is_null()) {
        EXPECT_GE(j["interval"]["lower"].get<double>(), -1);
        EXPECT_LE(j["interval"]["upper"].get<double>(), 1);
        EXPECT_LE(j["interval"]["lower"].get<double>(), j["interval"]["upper"].get<double>());
      }
      if (program == kMoment) {
        EXPECT_GE(j["regression"]["r_squared"].get<double>(), 0);
        EXPECT_LE(j["regression"]["r_squared"].get<double>(), 1);
      }
      if (j["test"]["statistic"].is_null() && program == kMoment) {
        EXPECT_NE(j["notes"].dump().find("一直線"), std::string::npos) << j["notes"];
      }
    }
  }
  const Json constant = Parsed(kMoment, "constant");
  ASSERT_EQ(constant["notes"].size(), 1u);
  EXPECT_EQ(constant["notes"][0], "X と Y の値がすべて等しいため、検定、信頼区間、回帰直線はありません");
  EXPECT_TRUE(constant["test"]["df"].is_null());
}

// `exact` is true only for a p counted over the n! orders, and `method`
// says which computation gave the p.
TEST(InferenceJson, ExactAndMethodSayHowThePWasFound) {
  struct Case {
    const char* file;
    JsonProgram program;
    bool exact;
    const char* method;
  };
  const Case cases[] = {
      {"nine", kRank, true, "Spearman's rank correlation rho, exact count of all n! orders"},
      {"ten", kRank, false, "Spearman's rank correlation rho, Edgeworth series for S (AS 89)"},
      {"nine-ties", kRank, false, "Spearman's rank correlation rho, Student's t with n - 2 degrees of freedom"},
      {"nine", kMoment, false, "Pearson's product-moment correlation, Student's t with n - 2 degrees of freedom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Json j = Parsed(c.program, c.file);
    EXPECT_EQ(j["test"]["exact"], c.exact);
    EXPECT_EQ(j["test"]["method"], c.method);
  }
  // With ties the t and df the p comes from, R's
  //   rho <- cor(rank(x), rank(y)); rho * sqrt(7 / (1 - rho^2))
  // for nine-ties (rho = 0.91983941180638717).
  const Json tied = Parsed(kRank, "nine-ties");
  EXPECT_EQ(tied["test"]["df"], 7);
  ExpectFigure(tied["test"]["t"], 6.2036620971072933, "t");
  EXPECT_TRUE(Parsed(kRank, "nine")["test"]["t"].is_null());
}

// Without ties and for n ≤ 9 the exact permutation p is the two tails of S's
// exact distribution that R counts too: the same figure, reached by counting
// |T| rather than S.
TEST(InferenceJson, ExactPermutationPWithoutTiesIsRsExactP) {
  for (const char* file : {"three", "four-falling", "nine", "line", "line-falling"}) {
    SCOPED_TRACE(file);
    const Json j = Parsed(JsonProgram::kRankpair, file);
    EXPECT_DOUBLE_EQ(j["exact_p_value"].get<double>(), j["test"]["p_value"].get<double>());
  }
}

std::set<std::string> Names(const Json& object) {
  std::set<std::string> names;
  for (const auto& item : object.items()) names.insert(item.key());
  return names;
}

TEST(InferenceJson, NamesAreTheFixedOnesInTheirOrder) {
  const Json rank = Parsed(JsonProgram::kRankpair, "nine-ties");
  QuietCallbacks quiet;
  const auto ordered =
      nlohmann::ordered_json::parse(RunToJson(JsonProgram::kRankpair, kFolder + "nine-ties.dat", std::nullopt, quiet));
  std::vector<std::string> order;
  for (const auto& item : ordered.items()) order.push_back(item.key());
  EXPECT_EQ(order, (std::vector<std::string>{"program", "data", "report", "n", "x", "y", "coefficient", "test",
                                             "interval", "exact_p_value", "notes"}));
  const std::set<std::string> five_numbers = {"minimum", "first_quartile", "median", "third_quartile", "maximum"};
  EXPECT_EQ(Names(rank["x"]), five_numbers);
  EXPECT_EQ(Names(rank["y"]), five_numbers);
  const std::set<std::string> test_names = {"method", "statistic", "t", "df", "p_value", "exact", "ties"};
  EXPECT_EQ(Names(rank["test"]), test_names);
  EXPECT_EQ(Names(rank["interval"]), (std::set<std::string>{"level", "lower", "upper", "method"}));
  ASSERT_TRUE(rank["notes"].is_array());
  for (const Json& note : rank["notes"]) EXPECT_TRUE(note.is_string());

  const Json moment = Parsed(JsonProgram::kMomentpair, "three");
  EXPECT_EQ(Names(moment), (std::set<std::string>{"program", "data", "report", "n", "x", "y", "coefficient", "test",
                                                  "interval", "regression", "notes"}));
  const std::set<std::string> moments = {"mean", "unbiased_sd", "unbiased_variance", "sd", "variance"};
  EXPECT_EQ(Names(moment["x"]), moments);
  EXPECT_EQ(Names(moment["y"]), moments);
  EXPECT_EQ(Names(moment["test"]), test_names);
  EXPECT_TRUE(moment["test"]["ties"].is_null());
  EXPECT_EQ(Names(moment["regression"]), (std::set<std::string>{"intercept", "slope", "r_squared"}));
  // n = 3: no interval, and a note says why.
  EXPECT_TRUE(moment["interval"].is_null());
  EXPECT_EQ(moment["notes"].size(), 1u);
}

// The statistics are the report's own stored values: the example's median
// of X, 168, and its minimum, stored as 155.89999999990687.
TEST(InferenceJson, StoredValuesReadBackToTheSameDouble) {
  QuietCallbacks quiet;
  const std::string text =
      RunToJson(JsonProgram::kRankpair, std::string(PAIRSTAT_SOURCE_DIR) + "/examples/sample.txt", std::nullopt, quiet);
  const Json j = Json::parse(text);
  EXPECT_EQ(j["x"]["median"].get<double>(), 168.0);
  EXPECT_EQ(j["x"]["minimum"].get<double>(), TStoredReal::Round(155.9).value());
  // The shortest text: 17 digits only where 16 would read back otherwise.
  EXPECT_NE(text.find("\"median\": 168,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"minimum\": 155.89999999990687,"), std::string::npos) << text;
}

class InferenceJsonReport : public testing_support::TempFolder {};

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// With a report named, the report is the one a run without --json writes;
// without one, nothing is written.
TEST_F(InferenceJsonReport, WritesTheSameReportOrNone) {
  for (const JsonProgram program : {JsonProgram::kRankpair, JsonProgram::kMomentpair}) {
    const std::string plain = Path("plain.txt"), beside = Path("beside.txt");
    QuietCallbacks quiet;
    const std::string data = kFolder + "nine-ties.dat";
    if (program == JsonProgram::kRankpair) {
      RunRankpair(data, plain, quiet);
    } else {
      RunMomentpair(data, plain, quiet);
    }
    const Json j = Json::parse(RunToJson(program, data, beside, quiet));
    EXPECT_EQ(j["report"], beside);
    EXPECT_EQ(Bytes(beside), Bytes(plain));
    EXPECT_FALSE(Bytes(plain).empty());
    const std::size_t before =
        std::distance(std::filesystem::directory_iterator(Path("")), std::filesystem::directory_iterator());
    EXPECT_TRUE(Json::parse(RunToJson(program, data, std::nullopt, quiet))["report"].is_null());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("")), std::filesystem::directory_iterator()),
              static_cast<std::ptrdiff_t>(before));
  }
}

// Data cut short by its end value while the file holds more pairs: the
// run's warning is the last note, in its one-line form, and comes back too.
TEST(InferenceJson, RunWarningsAreAmongTheNotes) {
  QuietCallbacks quiet;
  std::vector<FileNote> warnings;
  const std::string data = kFolder + "cut-short.dat";
  const Json j = Json::parse(RunToJson(JsonProgram::kRankpair, data, std::nullopt, quiet, &warnings));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(j["n"], 4);
  ASSERT_FALSE(j["notes"].empty());
  EXPECT_EQ(j["notes"].back(), WarningLine(warnings[0]));
  EXPECT_NE(j["notes"].back().get<std::string>().find("cut-short.dat:8: "), std::string::npos) << j["notes"];
}

// A data file named in Shift_JIS (not UTF-8): the object still parses, each
// bad byte shown as U+FFFD.
TEST_F(InferenceJsonReport, NameThatIsNotUtf8StaysValidJson) {
  const std::string name = Path("\x83\x66\x81\x5B\x83\x5E.dat");  // "データ" in code page 932
  std::filesystem::copy_file(kFolder + "three.dat", name);
  QuietCallbacks quiet;
  const Json j = Json::parse(RunToJson(JsonProgram::kRankpair, name, std::nullopt, quiet));
  const std::string data = j["data"];
  EXPECT_NE(data.find("\xEF\xBF\xBD"), std::string::npos) << data;
  EXPECT_EQ(j["n"], 3);
}

}  // namespace
}  // namespace pairstat
