#include "rank/ordering.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "core/extended.h"

namespace pairstat {
namespace {

struct TQuartiles {
  TStoredReal first;
  TStoredReal third;
};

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
constexpr std::size_t kMostBuckets = std::size_t{1} << kMostDigitBits;

// The sort's own memory, a few kilobytes: a memory page the process touches
// for the first time costs more than a pass over the keys, so the sort
// orders 2-byte slot numbers and reads each key from its record where it is
// needed. The counters of the pass in hand and of the next, which the
// exchanges among equal keys then reuse for the records' positions; the
// order being built and the one it is built from.
struct TSortMemory {
  std::array<std::uint16_t, 2 * kMostBuckets> counts;
  std::array<std::array<std::uint16_t, SlotLimit>, 2> orders;
};
static_assert(2 * kMostBuckets >= SlotLimit);

// The varying bits in digits of equal width, at most kMostDigitBits, the
// highest digit ending at the highest varying bit.
struct TDigits {
  int passes;
  int bits;
  int lowest_shift;  // may lie below bit 13, where every key has 0

  explicit TDigits(std::uint64_t varying) {
    const int low = std::countr_zero(varying);
    const int high = static_cast<int>(std::bit_width(varying));
    passes = (high - low + kMostDigitBits - 1) / kMostDigitBits;
    bits = (high - low + passes - 1) / passes;
    lowest_shift = high - passes * bits;
  }
  std::size_t Buckets() const { return std::size_t{1} << bits; }
  std::size_t Of(std::uint64_t key, int pass) const {
    return static_cast<std::size_t>((key >> (lowest_shift + pass * bits)) & (Buckets() - 1));
  }
};

// The input positions 0..size−1 in ascending order of their keys, equal
// keys in input order: stable passes over the digits of the bits that vary
// (`varying`, the bits in which some key differs from the first, not 0),
// each pass counting the next pass's digits as it reads the keys. Returns
// the row of memory.orders that holds the order. Where no key is negative,
// a key's own bits order the keys as OrderedBits does, bit for bit below the
// sign bit, which no key varies in: kAnySigns false reads them as they
// stand. No comparison of keys decides a branch, which a new process could
// not predict.
template <bool kAnySigns>
int RadixOrder(std::span<const TPairRecord> slots, TStoredReal TPairRecord::*field, std::uint64_t varying,
               TSortMemory& memory) {
  const std::size_t size = slots.size();
  const auto key_at = [&](std::size_t p) {
    return kAnySigns ? OrderedBits(slots[p].*field) : std::bit_cast<std::uint64_t>((slots[p].*field).value());
  };
  const std::uint64_t first = key_at(0);
  const TDigits digit(varying);
  std::uint16_t* starts = memory.counts.data();
  std::uint16_t* next = starts + kMostBuckets;
  std::fill_n(starts, digit.Buckets(), std::uint16_t{0});
  for (std::size_t p = 0; p < size; ++p) ++starts[digit.Of(key_at(p), 0)];
  int row = 0;
  std::uint16_t* order = memory.orders[0].data();
  std::uint16_t* moved = memory.orders[1].data();
  for (std::size_t p = 0; p < size; ++p) order[p] = static_cast<std::uint16_t>(p);
  for (int pass = 0; pass < digit.passes; ++pass) {
    const bool last = pass + 1 == digit.passes;
    if (!last) std::fill_n(next, digit.Buckets(), std::uint16_t{0});
    if (starts[digit.Of(first, pass)] == size) {
      // A digit every key shares is passed over, its keys only counted.
      if (!last) {
        for (std::size_t p = 0; p < size; ++p) ++next[digit.Of(key_at(p), pass + 1)];
      }
    } else {
      std::uint16_t sum = 0;
      for (std::size_t d = 0; d < digit.Buckets(); ++d) {
        const std::uint16_t count = starts[d];
        starts[d] = sum;
        sum = static_cast<std::uint16_t>(sum + count);
      }
      if (last) {
        for (std::size_t p = 0; p < size; ++p) {
          const std::uint16_t slot = order[p];
          moved[starts[digit.Of(key_at(slot), pass)]++] = slot;
        }
      } else {
        for (std::size_t p = 0; p < size; ++p) {
          const std::uint16_t slot = order[p];
          const std::uint64_t key = key_at(slot);
          moved[starts[digit.Of(key, pass)]++] = slot;
          ++next[digit.Of(key, pass + 1)];
        }
      }
      std::swap(order, moved);
      row = 1 - row;
    }
    std::swap(starts, next);
  }
  return row;
}

// The last place p of `order` whose key equals the key before it, 0 where
// the keys are distinct.
std::size_t LastTie(std::span<const TPairRecord> slots, TStoredReal TPairRecord::*field,
                    std::span<const std::uint16_t> order) {
  std::size_t last = 0;
  for (std::size_t p = 1; p < order.size(); ++p) {
    last = slots[order[p - 1]].*field == slots[order[p]].*field ? p : last;
  }
  return last;
}

// The selection sort's steps followed through `order`, the keys' ascending
// order, so that each run of equal keys in it ends as the exchanges leave it
// (why this holds is told at SortPairsBy): a run is put in the order of the
// places its records hold when its first step comes, then step s takes
// order[s] from its place and moves the record it finds in place s there.
// `order` may end after its last run of equal keys; `at` (the record in each
// place) and `where` (the place of each record) have room for slots.size().
void FollowExchanges(std::span<const TPairRecord> slots, TStoredReal TPairRecord::*field,
                     std::span<std::uint16_t> order, std::uint16_t* at, std::uint16_t* where) {
  for (std::size_t p = 0; p < slots.size(); ++p) at[p] = where[p] = static_cast<std::uint16_t>(p);
  const std::size_t size = order.size();
  std::size_t begin = 0;
  while (begin < size) {
    const TStoredReal key = slots[order[begin]].*field;
    std::size_t end = begin + 1;
    while (end < size && slots[order[end]].*field == key) ++end;
    if (end - begin > 1) {
      std::sort(&order[begin], &order[begin] + (end - begin),
                [where](std::uint16_t a, std::uint16_t b) { return where[a] < where[b]; });
    }
    // A step that finds its record in place (from == s) writes back what
    // is there: no branch on the data.
    for (std::size_t s = begin; s < end; ++s) {
      const std::uint16_t from = where[order[s]];
      const std::uint16_t displaced = at[s];
      at[from] = displaced;
      where[displaced] = from;
    }
    begin = end;
  }
}

// The records move cycle by cycle of the order, one held aside: slot p
// takes the record of slot order[p], and a slot done holds its own number
// there.
void MoveRecords(std::span<TPairRecord> slots, std::span<std::uint16_t> order) {
  for (std::size_t start = 0; start < slots.size(); ++start) {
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
}

}  // namespace

void SortPairsBy(TRecordTable& table, int n, Key key) {
  if (n < 2) return;
  const std::span<TPairRecord> slots = table.Slots(1, n);  // places 0..n−1 below are slots 1..n
  TStoredReal TPairRecord::*const field = key == Key::X ? &TPairRecord::X : &TPairRecord::Y;
  // A first reading gathers the bits in which some key differs from the
  // first: only they order the keys.
  const std::uint64_t first = OrderedBits(slots[0].*field);
  std::uint64_t varying = 0;
  std::uint64_t positive = first;  // the ordered sign bit: 1 for a key that is not negative
  for (std::size_t p = 1; p < slots.size(); ++p) {
    const std::uint64_t bits = OrderedBits(slots[p].*field);
    varying |= bits ^ first;
    positive &= bits;
  }
  if (varying == 0) return;  // all keys equal: every step finds its smallest key in place
  TSortMemory memory;
  const int row = (positive >> 63) != 0 ? RadixOrder<false>(slots, field, varying, memory)
                                        : RadixOrder<true>(slots, field, varying, memory);
  const std::span<std::uint16_t> order(memory.orders[row].data(), slots.size());
  // Past the last run of equal keys, the exchanges leave the keys' one order.
  const std::size_t last_tie = LastTie(slots, field, order);
  if (last_tie != 0) {
    FollowExchanges(slots, field, order.first(last_tie + 1), memory.orders[1 - row].data(), memory.counts.data());
  }
  MoveRecords(slots, order);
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

}  // namespace pairstat
