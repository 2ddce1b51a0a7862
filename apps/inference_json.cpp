#include "apps/inference_json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "apps/deliverables.h"
#include "core/file_access.h"

namespace pairstat {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<const char*, 5> kRankNames = {"minimum", "first_quartile", "median", "third_quartile", "maximum"};
constexpr std::array<const char*, 5> kMomentNames = {"mean", "unbiased_sd", "unbiased_variance", "sd", "variance"};

Json Number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

Json Number(const std::optional<double>& value) { return value ? Number(*value) : Json(nullptr); }

Json Column(const std::array<TStoredReal, 5>& values, const std::array<const char*, 5>& names) {
  Json column = Json::object();
  for (std::size_t i = 0; i < names.size(); ++i) column[names[i]] = Number(values[i].value());
  return column;
}

void Write(const Json& value, std::string& out, int depth) {
  const auto indent = [&](int level) { out.append(static_cast<std::size_t>(2 * level), ' '); };
  if (value.is_object() || value.is_array()) {
    const bool object = value.is_object();
    if (value.empty()) {
      out += object ? "{}" : "[]";
      return;
    }
    out += object ? "{\n" : "[\n";
    bool first = true;
    for (auto item = value.begin(); item != value.end(); ++item) {
      if (!first) out += ",\n";
      first = false;
      indent(depth + 1);
      if (object) {
        out += Json(item.key()).dump(-1, ' ', false, Json::error_handler_t::replace);
        out += ": ";
      }
      Write(*item, out, depth + 1);
    }
    out += '\n';
    indent(depth);
    out += object ? '}' : ']';
  } else if (value.is_number_float()) {
    // The shortest decimal that reads back to the same double.
    std::array<char, 32> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value.get<double>());
    out.append(digits.data(), written.ptr);
  } else {
    out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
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
  std::unique_ptr<ReportSink> CreateReport(const std::string& path, const DataSource& data) override {
    if (write_report_) return disk_.CreateReport(path, data);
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
  Json document = Json::object();
  document["program"] = rank ? "rankpair" : "momentpair";
  document["data"] = data;
  document["report"] = report ? Json(*report) : Json(nullptr);
  document["n"] = figures.n;
  document["x"] = Column(result.values.x, names);
  document["y"] = Column(result.values.y, names);
  document["coefficient"] = Number(figures.coefficient);
  const TestFigures& test = figures.test;
  document["test"] = {
      {"method", test.method},
      {"statistic", Number(test.statistic)},
      {"df", test.df ? Json(*test.df) : Json(nullptr)},
      {"p_value", Number(test.p_value)},
      {"exact", test.exact},
      {"ties", test.ties ? Json(*test.ties) : Json(nullptr)},
  };
  if (figures.interval) {
    document["interval"] = {
        {"level", Number(figures.interval->level)},
        {"lower", Number(figures.interval->lower)},
        {"upper", Number(figures.interval->upper)},
        {"method", figures.interval->method},
    };
  } else {
    document["interval"] = nullptr;
  }
  if (rank) {
    document["exact_p_value"] = Number(figures.exact_p_value);
  } else if (figures.regression) {
    document["regression"] = {
        {"intercept", Number(figures.regression->intercept)},
        {"slope", Number(figures.regression->slope)},
        {"r_squared", Number(figures.regression->r_squared)},
    };
  }
  document["notes"] = figures.notes;
  std::string out;
  Write(document, out, 0);
  out += '\n';
  return out;
}

std::string RunToJson(JsonProgram program, const std::string& data, const std::optional<std::string>& report,
                      RunCallbacks& callbacks) {
  DataOnlyWhereAsked files(report.has_value());
  // Without a report the run still needs a name for it; it is never used.
  const std::string report_path = report.value_or("");
  if (program == JsonProgram::kRankpair) {
    const RunResult result = Run(kRankpairDeliverable, files, data, report_path, callbacks);
    return InferenceJson(program, data, report, result, RankInference(result));
  }
  const RunResult result = Run(kMomentpairDeliverable, files, data, report_path, callbacks);
  return InferenceJson(program, data, report, result, MomentInference(result));
}

}  // namespace pairstat
