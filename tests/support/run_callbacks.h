#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_driver.h"

namespace pairstat::testing_support {

// What a run asks of the window, shown nowhere.
class QuietCallbacks final : public RunCallbacks {
 public:
  void ShowStatus(std::string_view, bool) override {}
  void FocusExit() override {}
};

// What a run asks of the window, recorded in order: each status text (with
// " (at once)" when it is to be painted before the call returns) and
// "focus Exit". `at_first_status`, when set, is called as the first status
// is shown, before anything else of the run happens.
class RecordingCallbacks final : public RunCallbacks {
 public:
  void ShowStatus(std::string_view text, bool at_once) override {
    events.push_back(std::string(text) + (at_once ? " (at once)" : ""));
    if (events.size() == 1 && at_first_status) at_first_status();
  }
  void FocusExit() override { events.emplace_back("focus Exit"); }

  std::vector<std::string> events;
  std::function<void()> at_first_status;
};

}  // namespace pairstat::testing_support
