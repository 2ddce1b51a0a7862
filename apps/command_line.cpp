#include "apps/command_line.h"

#include <span>
#include <utility>

namespace pairstat {
namespace {

struct ModeRule {
  std::string_view mode;
  std::span<const OptionRule> options;
  std::string_view files;  // what its two file names are
};

constexpr OptionRule kImportOptions[] = {{"--columns", true}};
constexpr OptionRule kReportOptions[] = {{"--json", false}};

constexpr ModeRule kModes[] = {
    {"rank", kReportOptions, "DATA and REPORT"},
    {"moment", kReportOptions, "DATA and REPORT"},
    {"import", kImportOptions, "CSV and DATA"},
};

CommandLine UsageError(std::string what) {
  return {.action = CommandLine::Action::kUsageError, .mode = {}, .files = {}, .options = {}, .error = std::move(what)};
}

// The rule of the mode named `mode`; nullptr for a name that is none.
const ModeRule* FindMode(std::string_view mode) {
  for (const ModeRule& rule : kModes) {
    if (rule.mode == mode) return &rule;
  }
  return nullptr;
}

// The mode's option named `name` ("--columns"); nullptr for one it has not.
const OptionRule* FindOption(const ModeRule& rule, std::string_view name) {
  for (const OptionRule& option : rule.options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// The options and file names after the mode args[0], in a kRun line; the
// usage error of the first option that the mode has not, that is given a
// value it takes none of ("--json=1") or that lacks the value it needs.
// Example: {"import", "a.csv", "--columns=1,3", "a.txt"} → files "a.csv",
// "a.txt" and "--columns" → "1,3".
CommandLine ReadArguments(const std::vector<std::string>& args, const ModeRule& rule) {
  CommandLine line{.action = CommandLine::Action::kRun, .mode = args[0]};
  bool options_ended = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      line.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const OptionRule* option = FindOption(rule, name);
    if (option == nullptr) return UsageError("unrecognised option '" + arg + "'");
    if (!option->takes_value) {
      if (equals != std::string::npos) return UsageError("option '" + name + "' takes no value");
      line.options[name] = "";
    } else if (equals != std::string::npos) {
      line.options[name] = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      line.options[name] = args[++i];
    } else {
      return UsageError("option '" + name + "' needs a value");
    }
  }
  return line;
}

// The line when it names the files its mode takes, else the usage error
// that says which. With --json the report is optional, and standard output
// takes the object.
CommandLine CheckFileNames(CommandLine line, const ModeRule& rule) {
  if (line.options.contains("--json")) {
    if (line.files.empty() || line.files.size() > 2) {
      return UsageError(line.mode + " --json takes DATA and, if a report is wanted, REPORT, not " +
                        std::to_string(line.files.size()) + " file names");
    }
    if (line.files.size() == 2 && line.files[1] == "-") {
      return UsageError("--json prints on standard output: REPORT cannot be -");
    }
    return line;
  }
  if (line.files.size() != 2) {
    return UsageError(line.mode + " takes two file names, " + std::string(rule.files) + ", not " +
                      std::to_string(line.files.size()));
  }
  return line;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return UsageError("no mode given: rank, moment or import");
  const std::string& mode = args[0];
  if (args.size() == 1 && (mode == "--help" || mode == "-h")) return {.action = CommandLine::Action::kHelp};
  if (args.size() == 1 && mode == "--version") return {.action = CommandLine::Action::kVersion};
  const ModeRule* rule = FindMode(mode);
  if (rule == nullptr) {
    if (mode.size() > 1 && mode[0] == '-') return UsageError("unrecognised option '" + mode + "'");
    return UsageError("unknown mode '" + mode + "': rank, moment or import");
  }
  CommandLine line = ReadArguments(args, *rule);
  if (line.action == CommandLine::Action::kUsageError) return line;
  return CheckFileNames(std::move(line), *rule);
}

}  // namespace pairstat
