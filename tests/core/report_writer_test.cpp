#include "core/report_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <random>

#include <string>
#include <vector>

#include "core/cp932.h"
#include "core/run_failure.h"
#include "tests/support/expect_failure.h"

namespace pairstat {
namespace {

// Keeps every chunk the writer hands over.
class RecordingSink final : public ByteSink {
 public:
  void Write(std::string_view bytes) override { chunks.emplace_back(bytes); }
  std::string All() const {
    std::string all;
    for (const std::string& chunk : chunks) all += chunk;
    return all;
  }
  std::vector<std::string> chunks;
};

// Every write fails as on a full disk.
class FullDiskSink final : public ByteSink {
 public:
  void Write(std::string_view) override { throw RunFailure(FailureKind::kFile, file_code::kDiskFull); }
};

// rankpair's statistics lines, each label 18 bytes in code page 932.
const BodyLayout kRankLayout{
    .x_labels = {"最小値(X)       = ", "第１四分位数(X) = ", "中央値(X)       = ", "第３四分位数(X) = ",
                 "最大値(X)       = "},
    .y_labels = {"最小値(Y)       = ", "第１四分位数(Y) = ", "中央値(Y)       = ", "第３四分位数(Y) = ",
                 "最大値(Y)       = "},
    .width = 15,
    .decimals = 2,
    .coefficient_label = "順位相関係数    = ",
    .coefficient_width = 18,
    .coefficient_decimals = 5,
};

TStoredReal Stored(double value) { return TStoredReal::Round(value); }

const ReportValues kValues{
    .x = {Stored(-0.004), Stored(0.0605), Stored(0.125), Stored(0.8125), Stored(1.5)},
    .y = {Stored(-2.5), Stored(8.75), Stored(20), Stored(61728404.5), Stored(123456789)},
    .coefficient = Stored(-0.5),
};

// Three pairs in slots 1..3; slot 4 holds the closing x, which is not listed.
TRecordTable ThreePairs() {
  TRecordTable table;
  table[1] = {.X = Stored(-0.004), .Y = Stored(123456789)};
  table[2] = {.X = Stored(0.125), .Y = Stored(-2.5)};
  table[3] = {.X = Stored(1.5), .Y = Stored(20)};
  table[4].X = Stored(-1);
  return table;
}

// Everything but the final Flush.
void WriteThreePairReport(ReportWriter& writer) {
  writer.WriteHead("/data/pairs.txt");
  writer.WriteListing(ThreePairs(), 3);
  writer.WriteBody(kRankLayout, kValues);
}

TEST(ReportWriter, WritesTheWholeReportInCodePage932) {
  RecordingSink sink;
  ReportWriter writer(sink);
  WriteThreePairReport(writer);
  writer.Flush();
  const std::string expected = ToCp932(
      "データファイル = /data/pairs.txt\r\n"
      "\r\n"
      "入力データ...\r\n"
      "(x[1], y[1]) = (    -0.00,123456789.00)\r\n"
      "(x[2], y[2]) = (     0.13,    -2.50)\r\n"
      "(x[3], y[3]) = (     1.50,    20.00)\r\n"
      "\r\n"
      "-------------------------------------\r\n"
      "\r\n"
      "最小値(X)       =           -0.00\r\n"
      "\r\n"
      "第１四分位数(X) =            0.06\r\n"
      "\r\n"
      "中央値(X)       =            0.13\r\n"
      "\r\n"
      "第３四分位数(X) =            0.81\r\n"
      "\r\n"
      "最大値(X)       =            1.50\r\n"
      "\r\n"
      "-------------------------------------\r\n"
      "\r\n"
      "最小値(Y)       =           -2.50\r\n"
      "\r\n"
      "第１四分位数(Y) =            8.75\r\n"
      "\r\n"
      "中央値(Y)       =           20.00\r\n"
      "\r\n"
      "第３四分位数(Y) =     61728404.50\r\n"
      "\r\n"
      "最大値(Y)       =    123456789.00\r\n"
      "\r\n"
      "\r\n"
      "=====================================\r\n"
      "\r\n"
      "順位相関係数    =           -0.50000\r\n");
  EXPECT_EQ(sink.All(), expected);
}

// n + 32 lines, each ended by CR LF (the last one too), and nothing after.
TEST(ReportWriter, ReportForNPairsHasNPlus32CrLfLines) {
  for (const int n : {0, 1, 7}) {
    TParallelTable table;
    for (int i = 1; i <= n; ++i) {
      table.X(i) = Stored(i);
      table.Y(i) = Stored(-i);
    }
    RecordingSink sink;
    ReportWriter writer(sink);
    writer.WriteHead("in.txt");
    writer.WriteListing(table, n);
    writer.WriteBody(kRankLayout, kValues);
    writer.Flush();
    const std::string bytes = sink.All();
    int lines = 0;
    for (std::size_t at = 0; (at = bytes.find_first_of("\r\n", at)) != std::string::npos; at += 2) {
      ASSERT_EQ(bytes.compare(at, 2, "\r\n"), 0) << "n = " << n << ": lone CR or LF at byte " << at;
      ++lines;
    }
    EXPECT_EQ(lines, n + 32) << "n = " << n;
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "n = " << n;
  }
}

// The listing of the first n pairs, for every n up to 300, against its lines
// as a reader of the report would put them together: fields of 9 to 13
// characters, indexes whose number of digits grows (9 to 10, 99 to 100), the
// last line ending at many offsets of the 128-byte buffer, on its last byte
// too, when all that is full must have gone out before Flush.
TEST(ReportWriter, ListingLinesStayWholeAcrossIndexCarriesAndBufferEnds) {
  constexpr int kPairs = 300;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> exponent(-3, 9);
  const auto value = [&] { return Stored((random() % 2 == 0 ? -1 : 1) * std::pow(10.0, exponent(random))); };
  TParallelTable table;
  for (int i = 1; i <= kPairs; ++i) {
    table.X(i) = value();
    table.Y(i) = value();
  }
  std::string expected = ToCp932("データファイル = in.txt\r\n\r\n入力データ...\r\n");
  int ending_on_the_last_byte = 0;
  for (int n = 1; n <= kPairs; ++n) {
    expected += "(x[" + std::to_string(n) + "], y[" + std::to_string(n) + "]) = (" + FormatFixed(table.X(n), 9, 2) +
                "," + FormatFixed(table.Y(n), 9, 2) + ")\r\n";
    if (expected.size() % 128 == 0) ++ending_on_the_last_byte;
    RecordingSink sink;
    ReportWriter writer(sink);
    writer.WriteHead("in.txt");
    writer.WriteListing(table, n);
    ASSERT_EQ(sink.chunks.size(), expected.size() / 128) << n << " pairs, before Flush";
    for (const std::string& chunk : sink.chunks) ASSERT_EQ(chunk.size(), 128u) << n << " pairs";
    writer.Flush();
    ASSERT_EQ(sink.All(), expected) << n << " pairs";
  }
  EXPECT_GT(ending_on_the_last_byte, 0) << "the values no longer make a listing end on a buffer's last byte";
}

TEST(ReportWriter, HeadWritesThePathWholeWithQuestionMarksForMissingCodes) {
  struct Case {
    std::string path;
    std::string written;
  };
  const std::string long_path = "/" + std::string(300, 'p');
  const std::vector<Case> cases = {
      {"/tmp/café.txt", "/tmp/caf?.txt"},  // é has no code in code page 932
      {"/tmp/😀.txt", "/tmp/?.txt"},        // one "?" for a 4-byte character
      {long_path, long_path},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    ReportWriter writer(sink);
    writer.WriteHead(c.path);
    writer.Flush();
    EXPECT_EQ(sink.All(), ToCp932("データファイル = ") + c.written + "\r\n") << c.path;
  }
}

TEST(ReportWriter, SinkGetsFull128ByteChunksAndTheRestAtFlush) {
  RecordingSink sink;
  ReportWriter writer(sink);
  WriteThreePairReport(writer);
  const std::vector<std::string> before_flush = sink.chunks;
  writer.Flush();
  ASSERT_EQ(sink.chunks.size(), before_flush.size() + 1);
  for (const std::string& chunk : before_flush) EXPECT_EQ(chunk.size(), 128u);
  EXPECT_GT(sink.chunks.back().size(), 0u);
  EXPECT_LT(sink.chunks.back().size(), 128u);
}

// Line 1 is 17 bytes of "データファイル = ", the path and CR LF: a 109-byte
// path makes it exactly 128.
TEST(ReportWriter, AWriteThatFillsTheBufferSendsItAtOnce) {
  struct Case {
    std::size_t path_bytes;
    std::vector<std::size_t> after_head;
    std::vector<std::size_t> after_flush;
  };
  const std::vector<Case> cases = {
      {108, {}, {127}},     // the line end alone sends nothing
      {109, {128}, {128}},  // filled exactly: sent, and Flush has nothing left
      {110, {128}, {128, 1}},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    ReportWriter writer(sink);
    writer.WriteHead(std::string(c.path_bytes, 'p'));
    std::vector<std::size_t> sizes;
    for (const std::string& chunk : sink.chunks) sizes.push_back(chunk.size());
    EXPECT_EQ(sizes, c.after_head) << c.path_bytes << "-byte path, after WriteHead";
    writer.Flush();
    sizes.clear();
    for (const std::string& chunk : sink.chunks) sizes.push_back(chunk.size());
    EXPECT_EQ(sizes, c.after_flush) << c.path_bytes << "-byte path, after Flush";
  }
}

// Runs WriteHead, WriteListing and Flush until one throws; for each call run,
// the file code of its RunFailure or 0 when it returned.
std::vector<int> CodesUntilFailure(const std::string& path, int n) {
  FullDiskSink sink;
  ReportWriter writer(sink);
  const TParallelTable table;
  const std::function<void()> steps[] = {
      [&] { writer.WriteHead(path); },
      [&] { writer.WriteListing(table, n); },
      [&] { writer.Flush(); },
  };
  std::vector<int> codes;
  for (const auto& step : steps) {
    const std::optional<testing_support::Failure> failure = testing_support::FailureOf(step);
    codes.push_back(failure ? failure->code : 0);
    if (failure) {
      EXPECT_EQ(failure->kind, FailureKind::kFile);
      break;
    }
  }
  return codes;
}

// Line 1 of "/d.txt" is 25 bytes, the listing's first two lines 17, each pair 38.
TEST(ReportWriter, AFailedWriteSurfacesFromTheCallThatSendsTheBuffer) {
  struct Case {
    std::string path;
    int n;
    std::vector<int> codes;
  };
  const int full = file_code::kDiskFull;
  const std::vector<Case> cases = {
      {"/d.txt", 2, {0, 0, full}},         // 118 bytes held until Flush
      {"/d.txt", 3, {0, full}},            // the third pair fills the buffer
      {std::string(109, 'p'), 0, {full}},  // line 1 fills it exactly
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodesUntilFailure(c.path, c.n), c.codes) << c.path.size() << "-byte path, " << c.n << " pairs";
  }
}

}  // namespace
}  // namespace pairstat
