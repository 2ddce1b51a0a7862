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
  const std::set<std::string> test_names = {"method", "statistic", "df", "p_value", "exact", "ties"};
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
