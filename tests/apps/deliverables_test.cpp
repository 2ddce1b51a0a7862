// Each deliverable's record run through the real Run on the in-memory file
// system, against the golden files the pairstat command is held to: every
// NAME.KIND.dat gives NAME.KIND.report byte for byte, or fails with the line
// kept in NAME.KIND.err.
#include "apps/deliverables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/csv_import.h"
#include "core/memory_files.h"
#include "tests/support/expect_failure.h"
#include "tests/support/run_callbacks.h"

namespace pairstat {
namespace {

namespace fs = std::filesystem;

using testing_support::Failure;
using testing_support::FailureOf;
using testing_support::RecordingCallbacks;

const fs::path kGolden = fs::path(PAIRSTAT_SOURCE_DIR) / "tests/apps/golden";

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The golden cases by name, "crossed.rank".
std::vector<std::string> GoldenCases() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kGolden)) {
    if (entry.path().extension() == ".dat") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the deliverable that `name`'s kind names, as pairstat would from the
// data file's folder.
std::optional<Failure> RunGolden(const std::string& name, MemoryFileSystem& files, RunResult& result) {
  files.Put(name + ".dat", Contents(kGolden / (name + ".dat")));
  RecordingCallbacks callbacks;
  return FailureOf([&] {
    result = name.ends_with(".rank") ? Run(kRankpairDeliverable, files, name + ".dat", "report.txt", callbacks)
                                     : Run(kMomentpairDeliverable, files, name + ".dat", "report.txt", callbacks);
  });
}

class DeliverablesGoldenRuns : public testing::TestWithParam<std::string> {};

TEST_P(DeliverablesGoldenRuns, WriteTheKeptReportOrFailWithTheKeptLine) {
  const std::string& name = GetParam();
  MemoryFileSystem files;
  RunResult result;
  const std::optional<Failure> failure = RunGolden(name, files, result);
  if (fs::exists(kGolden / (name + ".report"))) {
    ASSERT_FALSE(failure.has_value()) << testing::PrintToString(failure);
    EXPECT_EQ(files.File("report.txt"), Contents(kGolden / (name + ".report")));
  } else {
    ASSERT_TRUE(failure.has_value()) << "the run succeeded";
    EXPECT_EQ("pairstat: " + DisplayedMessage(failure->message()) + "\n", Contents(kGolden / (name + ".err")));
    EXPECT_EQ(files.Paths(), std::vector<std::string>{name + ".dat"}) << "a report was left behind";
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Golden, DeliverablesGoldenRuns, testing::ValuesIn(GoldenCases()), [](const testing::TestParamInfo<std::string>& golden_case) {
  std::string name = golden_case.param;
  const auto other = [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); };
  std::replace_if(name.begin(), name.end(), other, '_');
  return name;
});
// clang-format on

// What the window plots: the pairs in file order although the rank stage
// reordered the table by Y, and the values the body was written with.
TEST(RankpairDeliverable, LeavesThePairsInFileOrderAndTheReportedValues) {
  MemoryFileSystem files;
  RunResult result;
  ASSERT_EQ(RunGolden("crossed.rank", files, result), testing_support::kNoFailure);
  std::vector<std::pair<double, double>> pairs;
  for (const StoredPair& p : result.pairs) pairs.emplace_back(p.x.value(), p.y.value());
  EXPECT_EQ(pairs, (std::vector<std::pair<double, double>>{{1, 1}, {2, 3}, {3, 2}, {4, 4}}));
  EXPECT_EQ(result.values.x[1].value(), 1.5);
  EXPECT_EQ(result.values.y[3].value(), 3.5);
  EXPECT_EQ(result.values.coefficient, TStoredReal::Round(0.8));
}

// A spreadsheet's file made a data file gives the report that the same
// numbers typed by hand give, in either deliverable.
struct SpreadsheetCase {
  const char* name;
  std::string csv;
  CsvColumns columns;
  std::string typed;  // the same numbers as a user would type them
};

void PrintTo(const SpreadsheetCase& c, std::ostream* os) { *os << c.name; }

class DeliverablesImportedSpreadsheets : public testing::TestWithParam<SpreadsheetCase> {};

TEST_P(DeliverablesImportedSpreadsheets, ReportAsTheSameNumbersTypedByHand) {
  const SpreadsheetCase& c = GetParam();
  MemoryFileSystem files;
  files.Put("book.csv", c.csv);
  files.Put("typed.txt", c.typed);
  ImportCsvFile(files, "book.csv", "data.txt", c.columns);
  const std::string imported = files.File("data.txt");
  RecordingCallbacks callbacks;
  for (const bool rank : {true, false}) {
    // The report names its data file, so both are run under one name.
    const auto report = [&](const std::string& data) {
      files.Put("data.txt", data);
      if (rank) {
        pairstat::Run(kRankpairDeliverable, files, "data.txt", "report.txt", callbacks);
      } else {
        pairstat::Run(kMomentpairDeliverable, files, "data.txt", "report.txt", callbacks);
      }
      return files.File("report.txt");
    };
    EXPECT_EQ(report(imported), report(files.File("typed.txt"))) << (rank ? "rank" : "moment");
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Spreadsheets, DeliverablesImportedSpreadsheets,
    testing::Values(
        SpreadsheetCase{"header_quotes_bom",
                        "\xEF\xBB\xBF\"身長\",\"体重\"\r\n\"162.5\",55.2\r\n170.1,\"63.8\"\r\n158.0,51.7\r\n",
                        {},
                        "h\r\nh\r\n-99\r\n162.5 55.2\r\n170.1 63.8\r\n158.0 51.7\r\n-99\r\n"},
        SpreadsheetCase{"cp932_semicolon_decimal_comma",
                        "\x90\x67\x92\xB7;\x91\xCC\x8F\x64\n0,1;3,3\n0,7;2,9\n1,3;0,2\n",
                        {},
                        "h\r\nh\r\n-99\r\n0.1 3.3\r\n0.7 2.9\r\n1.3 0.2\r\n-99\r\n"},
        SpreadsheetCase{"empty_cells_and_na_skipped",
                        "id,x,y\n1,1e-3,7\n2,,8\n3,2.5e-3,NA\n4,4e-3,9.75\n5,1e-2,1\n",
                        {"x", "y"},
                        "h\r\nh\r\n-99\r\n1e-3 7\r\n4e-3 9.75\r\n1e-2 1\r\n-99\r\n"},
        SpreadsheetCase{"x_below_the_usual_end", "-150,3\n-120.25,1\n-99,2\n", {},
                        "h\r\nh\r\n-1000\r\n-150 3\r\n-120.25 1\r\n-99 2\r\n-1000\r\n"}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

}  // namespace
}  // namespace pairstat
