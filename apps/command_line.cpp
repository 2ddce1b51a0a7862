/*
 * Turns the argument vector into a CommandLine, driven by a table of modes. The first argument
 * picks a table row, and that row's options decide how each later argument is read. The first
 * error ends the parse and comes back as a kUsageError result, with nothing printed here.
 */
#include "apps/command_line.h"

#include <span>

namespace pairstat {
namespace {

struct ModeRule {
  std::string_view mode;
  std::span<const OptionRule> options;
  std::string_view files;  // what its two file names are
};

constexpr OptionRule kImportOptions[] = {{"--columns", true}};

constexpr ModeRule kModes[] = {
    {"rank", {}, "DATA and REPORT"},
    {"moment", {}, "DATA and REPORT"},
    {"import", kImportOptions, "CSV and DATA"},
};

CommandLine UsageError(std::string what) {
  return {.action = CommandLine::Action::kUsageError, .mode = {}, .files = {}, .options = {}, .error = std::move(what)};
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return UsageError("no mode given: rank, moment or import");
  const std::string& mode = args[0];
  // Help and version count only as the sole argument: "rank --help" reaches the option loop and is
  // refused there.
  if (args.size() == 1 && (mode == "--help" || mode == "-h")) return {.action = CommandLine::Action::kHelp};
  if (args.size() == 1 && mode == "--version") return {.action = CommandLine::Action::kVersion};
  const ModeRule* rule = nullptr;
  for (const ModeRule& candidate : kModes) {
    if (candidate.mode == mode) rule = &candidate;
  }
  if (rule == nullptr) {
    if (mode.size() > 1 && mode[0] == '-') return UsageError("unrecognised option '" + mode + "'");
    return UsageError("unknown mode '" + mode + "': rank, moment or import");
  }
  CommandLine line{.action = CommandLine::Action::kRun, .mode = mode};
  bool options_ended = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The length test lets "-" and an empty argument through as file names; after "--", even a
    // second "--" is one.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      line.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    // Without "=", equals is npos and substr keeps the whole argument; "--columns=1,3" gives
    // "--columns".
    const std::string name = arg.substr(0, equals);
    const OptionRule* option = nullptr;
    for (const OptionRule& candidate : rule->options) {
      if (candidate.name == name) option = &candidate;
    }
    if (option == nullptr) return UsageError("unrecognised option '" + arg + "'");
    if (!option->takes_value) {
      if (equals != std::string::npos) return UsageError("option '" + name + "' takes no value");
      line.options[name] = "";
    } else if (equals != std::string::npos) {
      line.options[name] = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like, even "--", and the increment keeps it
      // from being read again as a file name. A repeated option keeps its last value.
      line.options[name] = args[++i];
    } else {
      return UsageError("option '" + name + "' needs a value");
    }
  }
  if (line.files.size() != 2) {
    return UsageError(mode + " takes two file names, " + std::string(rule->files) + ", not " +
                      std::to_string(line.files.size()));
  }
  return line;
}

}  // namespace pairstat
