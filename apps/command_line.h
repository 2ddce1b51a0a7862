#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pairstat {

// pairstat's arguments: a mode, then its options and file names in any
// order. "--" ends the options, so that a name may start with "-"; "-" alone
// is a name. An option that takes a value is given as "--name VALUE" or
// "--name=VALUE".
struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kUsageError;
  std::string mode{};                            // "rank", "moment" or "import"
  std::vector<std::string> files{};              // in order
  std::map<std::string, std::string> options{};  // "--columns" → "1,3"; a flag → ""
  std::string error{};                           // kUsageError: what is wrong, one line
};

// Each mode's options: name and whether it takes a value.
struct OptionRule {
  std::string_view name;
  bool takes_value;
};

// Reads pairstat's arguments, argv[0] the program: "--help", "-h" or
// "--version" alone, else a mode and what it takes; kUsageError with the
// first fault found. Example: {"pairstat", "rank", "a.txt", "-"} → kRun,
// mode "rank", files "a.txt" and "-".
CommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace pairstat
