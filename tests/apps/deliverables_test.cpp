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
#include <string>
#include <utility>
#include <vector>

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

class GoldenRuns : public testing::TestWithParam<std::string> {};

TEST_P(GoldenRuns, WriteTheKeptReportOrFailWithTheKeptLine) {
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

INSTANTIATE_TEST_SUITE_P(Golden, GoldenRuns, testing::ValuesIn(GoldenCases()), [](const testing::TestParamInfo<std::string>& golden_case) {
  std::string name = golden_case.param;
  const auto other = [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); };
  std::replace_if(name.begin(), name.end(), other, '_');
  return name;
});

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

}  // namespace
}  // namespace pairstat
