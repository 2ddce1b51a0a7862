#include "rank/ordering.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>

#include "core/evaluation.h"
#include "core/extended.h"

namespace pairstat {
namespace {

// The quartile at position p of w: w[t] at a whole position, else the
// interpolation between w[t] and w[t + 1] with stored weights.
template <class Real>
TStoredReal QuartileAt(const Real& p, const TWorkArray& w) {
  // The fraction of p is 0, 0.25, 0.5 or 0.75; 0.1 only tells whole from not.
  // 1 / 10 correctly rounded is the 64-bit value nearest 0.1, as the literal
  // would read, without the decimal reader's code at start-up.
  static const Real kWholeTolerance = Real(1) / Real(10);
  const Real t = Trunc(p);
  const long slot = t.ToLong();
  if (Abs(p - t) < kWholeTolerance) return w[slot];
  const TStoredReal b(p - t);
  const TStoredReal a((t + 1) - p);
  return TStoredReal(Real(a) * w[slot] + Real(b) * w[slot + 1]);
}

template <class Real>
TQuartiles QuartilesIn(int n, const TWorkArray& w) {
  const TStoredReal first = QuartileAt(n * Real(0.25) + Real(0.5), w);
  const TStoredReal third = QuartileAt((3 * n) * Real(0.25) + Real(0.5), w);
  return {first, third};
}

template <class Real>
TFiveNumbers FiveNumberSummaryIn(const TRecordTable& table, int n, Key key) {
  TFiveNumbers summary;
  summary.minimum = KeyOf(table[1], key);
  summary.maximum = KeyOf(table[n], key);
  if (n % 2 == 1) {
    summary.median = KeyOf(table[n / 2 + 1], key);
  } else {
    summary.median = TStoredReal((Real(KeyOf(table[n / 2], key)) + KeyOf(table[n / 2 + 1], key)) * Real(0.5));
  }
  TWorkArray w;
  for (int i = 1; i <= n; ++i) w[i] = KeyOf(table[i], key);
  const TQuartiles quartiles = QuartilesIn<Real>(n, w);
  summary.first_quartile = quartiles.first;
  summary.third_quartile = quartiles.third;
  return summary;
}

// Orders slots by distinct keys with a radix sort: distinct keys have one
// ascending order, which the selection sort's exchanges reach too, so every
// record ends where they would leave it. False, changing nothing, where two
// keys are equal: then only those exchanges tell the order among them. No
// comparison of keys decides a branch, which a new process could not
// predict.
bool SortDistinctKeys(std::span<TPairRecord> slots, TStoredReal TPairRecord::*field) {
  // Equal neighbours are ties for certain, and where there are many ties
  // some are neighbours: looked for first, before any sorting.
  const std::size_t size = slots.size();
  for (std::size_t p = 1; p < size; ++p) {
    if (slots[p - 1].*field == slots[p].*field) return false;
  }
  // Each key as an unsigned integer in the keys' order: its bits with the
  // sign bit flipped for a positive value, every bit for a negative one (a
  // stored value is never a negative zero). A stored value's last 13 bits
  // are 0, so the top 51 order the keys, and the slot goes in 10 below them.
  // Two buffers take turns.
  std::array<std::array<std::uint64_t, SlotLimit>, 2> buffers;
  std::uint64_t* entries = buffers[0].data();
  std::uint64_t* moved = buffers[1].data();
  for (std::size_t p = 0; p < size; ++p) {
    const auto bits = std::bit_cast<std::uint64_t>((slots[p].*field).value());
    const std::uint64_t ordered = (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
    entries[p] = (ordered & ~std::uint64_t{0x1FFF}) >> 3 | p;
  }
  // Stable passes over the key a byte at a time, lowest first; a byte every
  // key shares is passed over.
  for (int shift = 10; shift < 61; shift += 8) {
    std::array<std::uint16_t, 257> start{};
    for (std::size_t p = 0; p < size; ++p) ++start[((entries[p] >> shift) & 0xFF) + 1];
    if (start[((entries[0] >> shift) & 0xFF) + 1] == size) continue;
    for (std::size_t d = 1; d < start.size(); ++d) start[d] = static_cast<std::uint16_t>(start[d] + start[d - 1]);
    for (std::size_t p = 0; p < size; ++p) moved[start[(entries[p] >> shift) & 0xFF]++] = entries[p];
    std::swap(entries, moved);
  }
  for (std::size_t p = 1; p < size; ++p) {
    if ((entries[p - 1] >> 10) == (entries[p] >> 10)) return false;
  }
  // The records move cycle by cycle of the order, one held aside: slot p
  // takes the record the slot in entry p's low bits held, and an entry done
  // holds its own slot there.
  for (std::size_t start = 0; start < size; ++start) {
    std::size_t from = entries[start] & 0x3FF;
    if (from == start) continue;
    const TPairRecord held = slots[start];
    std::size_t at = start;
    do {
      slots[at] = slots[from];
      entries[at] = at;
      at = from;
      from = entries[at] & 0x3FF;
    } while (from != start);
    slots[at] = held;
    entries[at] = at;
  }
  return true;
}

}  // namespace

// Selection sort's exchanges, each step's choice found in a tournament tree.
//
// Step i of the selection sort takes m, the first slot of i..n holding the
// smallest key (strict comparison: among equal keys the leftmost stays the
// choice), and exchanges slots i and m. Over the positions still to be
// ordered, a tournament tree whose every node holds the winner of its two
// children, the left child winning unless its key is greater than the right
// one's, holds at its root exactly that m: positions in a left subtree all
// precede those in the right one, so "left unless greater" is "smallest key,
// then smallest position". After the exchange position i leaves the
// tournament and position m holds i's old key; only the paths of those two
// leaves change. The exchanges, and so the final order, are the selection
// sort's, found with O(n log n) comparisons instead of n(n − 1)/2.
void SortPairsBy(TRecordTable& table, int n, Key key) {
  if (n < 2) return;
  const std::span<TPairRecord> slots = table.Slots(1, n);  // positions 0..n−1 below are slots 1..n
  TStoredReal TPairRecord::*const field = key == Key::X ? &TPairRecord::X : &TPairRecord::Y;
  if (SortDistinctKeys(slots, field)) return;

  // Each node holds its winner's key and position; node k's children are
  // 2k and 2k + 1, and leaf p is node leaves + p. A leaf past the table, or
  // one whose position is already ordered, holds an infinite key: it loses
  // to every stored value (all finite), and the comparison is the stored
  // values' own, one comparison of doubles.
  constexpr double kOut = std::numeric_limits<double>::infinity();
  constexpr std::size_t kMostLeaves = 1024;
  static_assert(kMostLeaves >= SlotLimit);
  std::size_t leaves = 1;
  while (leaves < slots.size()) leaves *= 2;
  std::array<double, 2 * kMostLeaves> keys;
  std::array<std::uint16_t, 2 * kMostLeaves> positions;
  const auto play = [&](std::size_t k) {
    const std::size_t right = 2 * k + 1;
    const std::size_t won = keys[right - 1] > keys[right] ? right : right - 1;
    keys[k] = keys[won];
    positions[k] = positions[won];
  };
  for (std::size_t p = 0; p < leaves; ++p) {
    keys[leaves + p] = p < slots.size() ? (slots[p].*field).value() : kOut;
    positions[leaves + p] = static_cast<std::uint16_t>(p);
  }
  for (std::size_t k = leaves - 1; k >= 1; --k) play(k);

  for (std::size_t i = 0; i + 1 < slots.size(); ++i) {
    const std::size_t m = positions[1];
    if (m > i) {
      std::swap(slots[i], slots[m]);
      keys[leaves + m] = keys[leaves + i];
      for (std::size_t k = (leaves + m) / 2; k >= 1; k /= 2) play(k);
    }
    keys[leaves + i] = kOut;
    for (std::size_t k = (leaves + i) / 2; k >= 1; k /= 2) play(k);
  }
}

TFiveNumbers FiveNumberSummary(const TRecordTable& table, int n, Key key) {
  return InEvaluationArithmetic([&]<class Real>() { return FiveNumberSummaryIn<Real>(table, n, key); });
}

TFiveNumbers FiveNumberSummaryThroughMpfr(const TRecordTable& table, int n, Key key) {
  return FiveNumberSummaryIn<Extended>(table, n, key);
}

TQuartiles Quartiles(int n, TWorkArray w) {
  return InEvaluationArithmetic([&]<class Real>() { return QuartilesIn<Real>(n, w); });
}

}  // namespace pairstat
