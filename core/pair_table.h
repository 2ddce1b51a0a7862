#pragma once

#include <array>
#include <span>

#include "core/run_failure.h"
#include "core/stored_real.h"

namespace pairstat {

// Slots are numbered 1..SlotLimit; slot 0 does not exist. The reader puts
// the x that closes the data into slot n + 1, so a table holds at most
// SlotLimit − 1 = 999 pairs: the closing x of 1000 pairs would need slot
// 1001, which is the range failure.
inline constexpr int SlotLimit = 1000;

// A slot number checked against 1..SlotLimit: outside, the range failure.
inline int CheckedSlot(long slot) {
  if (slot < 1 || slot > SlotLimit) throw RunFailure(FailureKind::kRange);
  return static_cast<int>(slot);
}

// One pair as stored, in the order of the data file.
struct StoredPair {
  TStoredReal x;
  TStoredReal y;
};

// One slot of rankpair's table: a pair and, once assigned, its two ranks.
struct TPairRecord {
  TStoredReal X{};
  TStoredReal Y{};
  TStoredReal RankX{};  // 0 until assigned
  TStoredReal RankY{};
};

// rankpair's pair table: records that move whole when the table is ordered.
class TRecordTable {
 public:
  TPairRecord& operator[](long slot) { return slots_[CheckedSlot(slot) - 1]; }
  const TPairRecord& operator[](long slot) const { return slots_[CheckedSlot(slot) - 1]; }
  TStoredReal& X(long slot) { return (*this)[slot].X; }
  TStoredReal& Y(long slot) { return (*this)[slot].Y; }
  TStoredReal X(long slot) const { return (*this)[slot].X; }
  TStoredReal Y(long slot) const { return (*this)[slot].Y; }

  // Slots first..last (first ≤ last) for a loop that visits every slot
  // between them: both ends are checked, and so every slot in between is.
  std::span<TPairRecord> Slots(long first, long last) {
    (void)CheckedSlot(last);
    return {&slots_[CheckedSlot(first) - 1], static_cast<std::size_t>(last - first + 1)};
  }

 private:
  std::array<TPairRecord, SlotLimit> slots_{};
};

// momentpair's pair table: X and Y as two parallel arrays over the same slots.
class TParallelTable {
 public:
  TStoredReal& X(long slot) { return x_[CheckedSlot(slot) - 1]; }
  TStoredReal& Y(long slot) { return y_[CheckedSlot(slot) - 1]; }
  TStoredReal X(long slot) const { return x_[CheckedSlot(slot) - 1]; }
  TStoredReal Y(long slot) const { return y_[CheckedSlot(slot) - 1]; }

 private:
  std::array<TStoredReal, SlotLimit> x_{};
  std::array<TStoredReal, SlotLimit> y_{};
};

}  // namespace pairstat
