#include "rank/ordering.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>

#include "core/extended.h"

namespace pairstat {
namespace {

// The quartile at position p = quarters / 4 of w, any Values whose
// operator[] checks its slot: w[t] at a whole position, else the
// interpolation between w[t] and w[t + 1] with the weights b = p − t and
// a = (t + 1) − p. With t = quarters / 4 truncated, p − t is a whole number
// q of quarters of magnitude below 1, so |p − t| < 0.1 holds exactly when q
// is 0, and the stored weights are q / 4 and (4 − q) / 4 as they stand: the
// position's steps in 64 bits, made in integers.
template <class Values>
TStoredReal QuartileAt(long quarters, const Values& w) {
  const long slot = quarters / 4;
  const auto fraction = static_cast<int>(quarters % 4);
  if (fraction == 0) return w[slot];
  // a × w[t] + b × w[t + 1] = ((4 − q) × w[t] + q × w[t + 1]) / 4 for q
  // quarters: each product is exact, the sum rounded once in 64 bits, and a
  // quarter of it exact again, so the stored value is the same.
  const TStoredReal lower = w[slot];
  const TStoredReal upper = w[slot + 1];
  return TStoredReal((Extended(4 - fraction) * lower + Extended(fraction) * upper) / Extended(4));
}

// The first quartile at 4p = n + 2, the third at 4p = 3n + 2.
template <class Values>
TQuartiles QuartilesOf(int n, const Values& w) {
  const TStoredReal first = QuartileAt(static_cast<long>(n) + 2, w);
  const TStoredReal third = QuartileAt(3 * static_cast<long>(n) + 2, w);
  return {first, third};
}

// The keys of a table as the quartiles read them, slot by checked slot.
struct KeysOfTable {
  const TRecordTable& table;
  Key key;
  TStoredReal operator[](long slot) const { return KeyOf(table[slot], key); }
};

// Each key as an unsigned integer in the keys' order: its bits with the sign
// bit flipped for a positive value, every bit for a negative one (a stored
// value is never a negative zero). A stored value's last 13 bits are 0, so
// the top 51 order the keys.
std::uint64_t OrderedBits(TStoredReal value) {
  const auto bits = std::bit_cast<std::uint64_t>(value.value());
  const auto negative = static_cast<std::uint64_t>(static_cast<std::int64_t>(bits) >> 63);
  return bits ^ (negative | std::uint64_t{1} << 63);
}

// The widest digit a pass sorts by: 512 counters of 2 bytes, for the pass
// in hand and for the next. Wider digits save a pass over the keys of the
// run data but cost more in clearing and summing counters and in memory.
constexpr int kMostDigitBits = 9;

// The stable passes of SortDistinctKeys over the bits that vary, given the
// bits in which some key differs from the first, and then the records'
// moves; false, changing nothing, where two keys are equal. Where
// no key is negative, a key's own bits order the keys as OrderedBits does,
// bit for bit below the sign bit, which no key varies in: kAnySigns false
// reads them as they stand.
template <bool kAnySigns>
bool SortByVaryingBits(std::span<TPairRecord> slots, TStoredReal TPairRecord::*field, std::uint64_t varying) {
  const std::size_t size = slots.size();
  const auto key_at = [&](std::size_t p) {
    return kAnySigns ? OrderedBits(slots[p].*field) : std::bit_cast<std::uint64_t>((slots[p].*field).value());
  };
  const std::uint64_t first = key_at(0);
  // Stable passes over the varying bits in digits of equal width, at most
  // kMostDigitBits, the highest digit ending at the highest varying bit.
  // Each pass counts the next pass's digits as it reads the keys.
  const int low = std::countr_zero(varying);
  const int high = static_cast<int>(std::bit_width(varying));
  const int passes = (high - low + kMostDigitBits - 1) / kMostDigitBits;
  const int digit_bits = (high - low + passes - 1) / passes;
  const std::size_t buckets = std::size_t{1} << digit_bits;
  const std::uint64_t mask = buckets - 1;
  const int lowest_shift = high - passes * digit_bits;  // may lie below bit 13, where every key has 0
  const auto digit = [&](std::uint64_t key, int pass) {
    return static_cast<std::size_t>((key >> (lowest_shift + pass * digit_bits)) & mask);
  };
  std::array<std::array<std::uint16_t, std::size_t{1} << kMostDigitBits>, 2> counts;
  std::uint16_t* starts = counts[0].data();
  std::uint16_t* next = counts[1].data();
  std::fill_n(starts, buckets, std::uint16_t{0});
  for (std::size_t p = 0; p < size; ++p) ++starts[digit(key_at(p), 0)];
  std::array<std::array<std::uint16_t, SlotLimit>, 2> orders;
  std::uint16_t* order = orders[0].data();
  std::uint16_t* moved = orders[1].data();
  for (std::size_t p = 0; p < size; ++p) order[p] = static_cast<std::uint16_t>(p);
  for (int pass = 0; pass < passes; ++pass) {
    const bool last = pass + 1 == passes;
    if (!last) std::fill_n(next, buckets, std::uint16_t{0});
    if (starts[digit(first, pass)] == size) {
      // A digit every key shares is passed over, its keys only counted.
      if (!last) {
        for (std::size_t p = 0; p < size; ++p) ++next[digit(key_at(p), pass + 1)];
      }
    } else {
      std::uint16_t sum = 0;
      for (std::size_t d = 0; d < buckets; ++d) {
        const std::uint16_t count = starts[d];
        starts[d] = sum;
        sum = static_cast<std::uint16_t>(sum + count);
      }
      if (last) {
        for (std::size_t p = 0; p < size; ++p) {
          const std::uint16_t slot = order[p];
          moved[starts[digit(key_at(slot), pass)]++] = slot;
        }
      } else {
        for (std::size_t p = 0; p < size; ++p) {
          const std::uint16_t slot = order[p];
          const std::uint64_t key = key_at(slot);
          moved[starts[digit(key, pass)]++] = slot;
          ++next[digit(key, pass + 1)];
        }
      }
      std::swap(order, moved);
    }
    std::swap(starts, next);
  }
  bool tie = false;
  for (std::size_t p = 1; p < size; ++p) tie |= slots[order[p - 1]].*field == slots[order[p]].*field;
  if (tie) return false;
  // The records move cycle by cycle of the order, one held aside: slot p
  // takes the record of slot order[p], and a slot done holds its own
  // number there.
  for (std::size_t start = 0; start < size; ++start) {
    std::size_t from = order[start];
    if (from == start) continue;
    const TPairRecord held = slots[start];
    std::size_t at = start;
    do {
      slots[at] = slots[from];
      order[at] = static_cast<std::uint16_t>(at);
      at = from;
      from = order[at];
    } while (from != start);
    slots[at] = held;
    order[at] = static_cast<std::uint16_t>(at);
  }
  return true;
}

// Orders slots by distinct keys with a radix sort: distinct keys have one
// ascending order, which the selection sort's exchanges reach too, so every
// record ends where they would leave it. False, changing nothing, where two
// keys are equal: then only those exchanges tell the order among them. No
// comparison of keys decides a branch, which a new process could not
// predict. A memory page the process touches for the first time costs more
// than a pass over the keys, so the sort orders 2-byte slot numbers and reads
// each key from its record where it is needed, keeping its own memory to a
// few kilobytes. Kept out of SortPairsBy, whose tournament arrays would
// otherwise share its frame and spread those kilobytes over more pages.
[[gnu::noinline]] bool SortDistinctKeys(std::span<TPairRecord> slots, TStoredReal TPairRecord::*field) {
  const std::size_t size = slots.size();
  const auto key_at = [&](std::size_t p) { return OrderedBits(slots[p].*field); };
  // A first reading gathers the bits in which some key differs from the
  // first: only they order the keys. Equal neighbours are ties for certain,
  // and where there are many ties some are neighbours: looked for in the
  // same reading, before any sorting.
  const std::uint64_t first = key_at(0);
  std::uint64_t previous = first;
  std::uint64_t varying = 0;
  std::uint64_t positive = first;  // the ordered sign bit: 1 for a key that is not negative
  for (std::size_t p = 1; p < size; ++p) {
    const std::uint64_t key = key_at(p);
    if (key == previous) return false;  // taken once if at all: no branch to mispredict
    varying |= key ^ first;
    positive &= key;
    previous = key;
  }
  return (positive >> 63) != 0 ? SortByVaryingBits<false>(slots, field, varying)
                               : SortByVaryingBits<true>(slots, field, varying);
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
  const KeysOfTable k{table, key};
  TFiveNumbers summary;
  summary.minimum = k[1];
  summary.maximum = k[n];
  if (n % 2 == 1) {
    summary.median = k[n / 2 + 1];
  } else {
    // Halving the sum rounded once in 64 bits is exact.
    const TStoredReal lower = k[n / 2];
    const TStoredReal upper = k[n / 2 + 1];
    summary.median = TStoredReal((Extended(lower) + upper) / Extended(2));
  }
  const TQuartiles quartiles = QuartilesOf(n, k);
  summary.first_quartile = quartiles.first;
  summary.third_quartile = quartiles.third;
  return summary;
}

TQuartiles Quartiles(int n, TWorkArray w) { return QuartilesOf(n, w); }

}  // namespace pairstat
