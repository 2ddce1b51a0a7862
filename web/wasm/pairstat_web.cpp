// The web pages' entry into the core: the same run as pairstat's, through
// the in-memory file system, and the spreadsheet import, called from
// JavaScript with plain C types (exported by name at link time, in
// web/CMakeLists.txt). Each call's answer is one JSON text (UTF-8) and, where
// a file was made, its bytes; both stay valid until the next call.
#include <cmath>
#include <cstddef>
#include <exception>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/deliverables.h"
#include "apps/inference_json.h"
#include "core/csv_import.h"
#include "core/memory_files.h"
#include "core/run_driver.h"
#include "core/run_failure.h"

namespace {

std::string answer;      // the last call's JSON
std::string made_bytes;  // the file the last call made: a report or a data file

// The page shows the status itself; the run's last status is handed back.
class PageCallbacks final : public pairstat::RunCallbacks {
 public:
  void ShowStatus(std::string_view text, bool) override { status = std::string(text); }
  void FocusExit() override {}
  std::string status;
};

nlohmann::ordered_json Failure(const pairstat::RunFailure& failure) {
  nlohmann::ordered_json out = {{"ok", false}, {"message", pairstat::DisplayedMessage(failure.message())}};
  out["detail"] = failure.detail() ? nlohmann::ordered_json(pairstat::NoteLine(*failure.detail()))
                                   : nlohmann::ordered_json(nullptr);
  return out;
}

nlohmann::ordered_json OutOfMemory() { return Failure(pairstat::RunFailure(pairstat::FailureKind::kOutOfMemory)); }

// Bad bytes (a path in another code) become U+FFFD rather than failing.
const char* Answer(const nlohmann::ordered_json& out) {
  answer = out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return answer.c_str();
}

nlohmann::ordered_json RunJson(int program, const std::string& data_name, const std::string& report_name,
                               std::string bytes) {
  pairstat::MemoryFileSystem files;
  files.Put(data_name, std::move(bytes));
  PageCallbacks callbacks;
  const bool rank = program == 0;
  nlohmann::ordered_json out;
  try {
    const pairstat::RunResult result =
        rank ? Run(pairstat::kRankpairDeliverable, files, data_name, report_name, callbacks)
             : Run(pairstat::kMomentpairDeliverable, files, data_name, report_name, callbacks);
    made_bytes = files.File(report_name);
    const pairstat::InferenceFigures figures =
        rank ? pairstat::RankInference(result) : pairstat::MomentInference(result);
    out = {{"ok", true},
           {"figures", nlohmann::ordered_json::parse(pairstat::InferenceJson(
                           rank ? pairstat::JsonProgram::kRankpair : pairstat::JsonProgram::kMomentpair, data_name,
                           report_name, result, figures))}};
    // What JSON's null leaves out: which of the test's statistics are
    // infinite (points on one exact line), +1 or −1, else 0.
    const auto sign = [](double v) { return std::isinf(v) ? (v > 0 ? 1 : -1) : 0; };
    out["infinite"] = {{"statistic", sign(figures.test.statistic)},
                       {"t", figures.test.t_statistic ? sign(*figures.test.t_statistic) : 0}};
    nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
    for (const pairstat::FileNote& warning : result.warnings) warnings.push_back(pairstat::WarningLine(warning));
    out["warnings"] = warnings;
    nlohmann::ordered_json pairs = nlohmann::ordered_json::array();
    for (const pairstat::StoredPair& pair : result.pairs) pairs.push_back({pair.x.value(), pair.y.value()});
    out["pairs"] = pairs;
    // The two headings as the reader kept them, their bytes as they are.
    out["heading"] = std::vector<unsigned char>(result.heading.begin(), result.heading.end());
    out["second_heading"] = std::vector<unsigned char>(result.second_heading.begin(), result.second_heading.end());
  } catch (const pairstat::RunFailure& failure) {
    out = Failure(failure);
  }
  out["status"] = callbacks.status;
  return out;
}

}  // namespace

extern "C" {

// A run of rankpair (program 0) or momentpair (1) on the data file
// `data_name` holding `size` bytes at `bytes`, its report named
// `report_name`: {"ok": true, "status", "warnings": [lines], "pairs":
// [[x, y], ...] as stored, "heading" and "second_heading": the two
// headings' bytes, "figures":
// pairstat --json's object, "infinite": {"statistic", "t"}, each +1 or −1
// where that figure is infinite, else 0} with the
// report's bytes, or {"ok": false, "status", "message", "detail" (a line or
// null)} with none.
const char* pairstat_run(int program, const char* data_name, const char* report_name, const char* bytes, int size) {
  made_bytes.clear();
  try {
    return Answer(RunJson(program, data_name, report_name, std::string(bytes, static_cast<std::size_t>(size))));
  } catch (const std::bad_alloc&) {
    made_bytes.clear();
    return Answer(OutOfMemory());
  }
}

// The columns of a spreadsheet file: {"ok": true, "columns", "names": [...]}
// or a failure as pairstat_run's.
const char* pairstat_csv_shape(const char* bytes, int size) {
  try {
    const pairstat::CsvShape shape = pairstat::CsvShapeOf(std::string_view(bytes, static_cast<std::size_t>(size)));
    return Answer({{"ok", true}, {"columns", shape.columns}, {"names", shape.names}});
  } catch (const pairstat::RunFailure& failure) {
    return Answer(Failure(failure));
  }
}

// `pairstat import --columns X,Y CSV DATA` for the spreadsheet `csv_name`
// (empty columns for the first two): {"ok": true, "pairs", "skipped",
// "end_value"} with the data file's bytes, or a failure as pairstat_run's.
const char* pairstat_import(const char* csv_name, const char* x, const char* y, const char* bytes, int size) {
  made_bytes.clear();
  try {
    const pairstat::CsvImport done =
        pairstat::ImportCsv(std::string_view(bytes, static_cast<std::size_t>(size)), csv_name, {x, y});
    made_bytes = done.data;
    return Answer({{"ok", true}, {"pairs", done.pairs}, {"skipped", done.skipped}, {"end_value", done.end_value}});
  } catch (const pairstat::RunFailure& failure) {
    return Answer(Failure(failure));
  } catch (const std::bad_alloc&) {
    return Answer(OutOfMemory());
  }
}

const char* pairstat_made_data() { return made_bytes.data(); }
int pairstat_made_size() { return static_cast<int>(made_bytes.size()); }

}  // extern "C"
