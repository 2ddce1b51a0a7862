#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "core/run_failure.h"

namespace pairstat::testing_support {

// A failure as a test expects it: its kind and, for a file error, its code.
// A kind alone converts, so that FailureOf(...) == FailureKind::kRange reads
// as it is meant.
struct Failure {
  Failure(FailureKind kind_of_failure, int file_code = 0) : kind(kind_of_failure), code(file_code) {}  // NOLINT
  FailureKind kind;
  int code;
  friend bool operator==(const Failure&, const Failure&) = default;
  // The system's message for it: "I/O ｴﾗｰ (112)".
  std::string message() const { return RunFailure(kind, code).message(); }
};

inline Failure FileFailure(int code) { return Failure(FailureKind::kFile, code); }

// Shows a failure in a test's output by its message: "I/O ｴﾗｰ (112)".
inline void PrintTo(const Failure& failure, std::ostream* os) { *os << failure.message(); }

// What `action` ends with: its failure, or nothing when it returns. The one
// way a test expects a failure: EXPECT_EQ(FailureOf([&] { ... }), kind).
template <class Action>
std::optional<Failure> FailureOf(Action&& action) {
  try {
    action();
  } catch (const RunFailure& failure) {
    return Failure(failure.kind(), failure.code());
  }
  return std::nullopt;
}

// The detail line of what `action` fails with (NoteLine: "data.txt:4: ...");
// "" when it returns or its failure has no detail.
template <class Action>
std::string DetailOf(Action&& action) {
  try {
    action();
  } catch (const RunFailure& failure) {
    return failure.detail() ? NoteLine(*failure.detail()) : "";
  }
  return "";
}

// What FailureOf gives for an action that returns.
inline const std::optional<Failure> kNoFailure;

}  // namespace pairstat::testing_support
