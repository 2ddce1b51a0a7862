#include "apps/inference_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "apps/deliverables.h"
#include "core/file_access.h"

namespace pairstat {
namespace {

constexpr std::array<const char*, 5> kRankNames = {"minimum", "first_quartile", "median", "third_quartile", "maximum"};
constexpr std::array<const char*, 5> kMomentNames = {"mean", "unbiased_sd", "unbiased_variance", "sd", "variance"};

// The document written as it is read, two spaces a level: nlohmann/json
// escapes each text (and replaces bytes that are not UTF-8), std::to_chars
// writes each number as the shortest decimal that reads back to the same
// double (nlohmann's own numbers read back but are not always the shortest).
class JsonText {
 public:
  void Open(std::string_view name, char bracket) {
    Name(name);
    out_ += bracket;
    first_ = true;
    ++depth_;
  }
  void Close(char bracket) {
    --depth_;
    if (!first_) NewLine();
    out_ += bracket;
    first_ = false;
  }
  void Text(std::string_view name, std::string_view text) {
    Name(name);
    // Printable ASCII but for the quote and the backslash stands for itself,
    // as nlohmann/json would write it.
    const bool plain = std::all_of(text.begin(), text.end(),
                                   [](char ch) { return ch >= ' ' && ch <= '~' && ch != '"' && ch != '\\'; });
    if (plain) {
      out_ += '"';
      out_ += text;
      out_ += '"';
      return;
    }
    out_ += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  void Number(std::string_view name, double value) {
    Name(name);
    if (!std::isfinite(value)) {
      out_ += "null";
      return;
    }
    std::array<char, 32> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out_.append(digits.data(), written.ptr);
  }
  void Number(std::string_view name, const std::optional<double>& value) {
    if (value) {
      Number(name, *value);
    } else {
      Null(name);
    }
  }
  void Whole(std::string_view name, long value) {
    Name(name);
    out_ += std::to_string(value);
  }
  void Truth(std::string_view name, bool value) {
    Name(name);
    out_ += value ? "true" : "false";
  }
  void Null(std::string_view name) {
    Name(name);
    out_ += "null";
  }
  std::string Finished() {
    out_ += '\n';
    return std::move(out_);
  }

 private:
  // The separator, the indent and, inside an object, the quoted name.
  void Name(std::string_view name) {
    if (depth_ > 0) {
      if (!first_) out_ += ',';
      NewLine();
    }
    first_ = false;
    if (!name.empty()) {
      out_ += '"';
      out_ += name;
      out_ += "\": ";
    }
  }
  void NewLine() {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(2 * depth_), ' ');
  }

  std::string out_;
  int depth_ = 0;
  bool first_ = true;
};

void Column(JsonText& json, std::string_view name, const std::array<TStoredReal, 5>& values,
            const std::array<const char*, 5>& names) {
  json.Open(name, '{');
  for (std::size_t i = 0; i < names.size(); ++i) json.Number(names[i], values[i].value());
  json.Close('}');
}

// A report nobody asked for goes nowhere.
class Discarded final : public ReportSink {
 public:
  void Write(std::string_view) override {}
  void CloseReport() override {}
};

// The data from the disk; the report to the disk or nowhere.
class DataOnlyWhereAsked final : public FileSystem {
 public:
  explicit DataOnlyWhereAsked(bool write_report) : write_report_(write_report) {}
  std::unique_ptr<DataSource> OpenData(const std::string& path) override { return disk_.OpenData(path); }
  std::unique_ptr<ReportSink> CreateReport(const std::string& path) override {
    if (write_report_) return disk_.CreateReport(path);
    return std::make_unique<Discarded>();
  }

 private:
  DiskFileSystem disk_;
  bool write_report_;
};

}  // namespace

std::string InferenceJson(JsonProgram program, const std::string& data, const std::optional<std::string>& report,
                          const RunResult& result, const InferenceFigures& figures) {
  const bool rank = program == JsonProgram::kRankpair;
  const std::array<const char*, 5>& names = rank ? kRankNames : kMomentNames;
  JsonText json;
  json.Open("", '{');
  json.Text("program", rank ? "rankpair" : "momentpair");
  json.Text("data", data);
  if (report) {
    json.Text("report", *report);
  } else {
    json.Null("report");
  }
  json.Whole("n", figures.n);
  Column(json, "x", result.values.x, names);
  Column(json, "y", result.values.y, names);
  json.Number("coefficient", figures.coefficient);
  const TestFigures& test = figures.test;
  json.Open("test", '{');
  json.Text("method", test.method);
  json.Number("statistic", test.statistic);
  json.Number("t", test.t_statistic);
  if (test.df) {
    json.Whole("df", *test.df);
  } else {
    json.Null("df");
  }
  json.Number("p_value", test.p_value);
  json.Truth("exact", test.exact);
  if (test.ties) {
    json.Truth("ties", *test.ties);
  } else {
    json.Null("ties");
  }
  json.Close('}');
  if (figures.interval) {
    json.Open("interval", '{');
    json.Number("level", figures.interval->level);
    json.Number("lower", figures.interval->lower);
    json.Number("upper", figures.interval->upper);
    json.Text("method", figures.interval->method);
    json.Close('}');
  } else {
    json.Null("interval");
  }
  if (rank) {
    json.Number("exact_p_value", figures.exact_p_value);
  } else if (figures.regression) {
    json.Open("regression", '{');
    json.Number("intercept", figures.regression->intercept);
    json.Number("slope", figures.regression->slope);
    json.Number("r_squared", figures.regression->r_squared);
    json.Close('}');
  } else {
    json.Null("regression");
  }
  json.Open("notes", '[');
  for (const std::string& note : figures.notes) json.Text("", note);
  json.Close(']');
  json.Close('}');
  return json.Finished();
}

namespace {

// The caller's callbacks, for a run whose figures are all that is wanted of
// it beyond the report: rankpair's come from the ranks, momentpair's from
// the count of the pairs.
class FiguresOnly final : public RunCallbacks {
 public:
  FiguresOnly(RunCallbacks& callbacks, bool rank) : callbacks_(callbacks), rank_(rank) {}
  void ShowStatus(std::string_view text, bool at_once) override { callbacks_.ShowStatus(text, at_once); }
  void FocusExit() override { callbacks_.FocusExit(); }
  bool KeepsPairs() const override { return !rank_; }
  bool KeepsRanks() const override { return rank_; }

 private:
  RunCallbacks& callbacks_;
  bool rank_;
};

}  // namespace

std::string RunToJson(JsonProgram program, const std::string& data, const std::optional<std::string>& report,
                      RunCallbacks& caller, std::vector<FileNote>* warnings) {
  FiguresOnly callbacks(caller, program == JsonProgram::kRankpair);
  DataOnlyWhereAsked files(report.has_value());
  // Without a report the run still needs a name for it; it is never used.
  const std::string report_path = report.value_or("");
  const bool rank = program == JsonProgram::kRankpair;
  const RunResult result = rank ? Run(kRankpairDeliverable, files, data, report_path, callbacks)
                                : Run(kMomentpairDeliverable, files, data, report_path, callbacks);
  if (warnings != nullptr) *warnings = result.warnings;
  return InferenceJson(program, data, report, result, rank ? RankInference(result) : MomentInference(result));
}

}  // namespace pairstat
