#include "core/cp932.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace pairstat {
namespace {

struct FixedText {
  std::string_view utf8;
  std::string_view cp932;
};

constexpr FixedText kFixedTexts[] = {
#include "core/report_texts_cp932.inc"
};

// The UTF-8 sequence at the start of `text`: a well-formed character, or the
// maximal subpart of an ill-formed one (at least one byte), which stands for
// one "?". The ranges are those of the well-formed sequences: after E0 the
// second byte is A0..BF (no overlong form), after ED 80..9F (no surrogate),
// after F0 90..BF, after F4 80..8F (nothing above U+10FFFF); C0, C1 and
// F5..FF never begin one.
struct Sequence {
  std::size_t length;
  bool well_formed;
};

Sequence NextSequence(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {1, true};
  std::size_t continuations = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuations = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuations = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuations = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  for (std::size_t i = 1; i <= continuations; ++i) {
    if (i >= text.size()) return {i, false};
    const auto next = static_cast<unsigned char>(text[i]);
    if (next < low || next > high) return {i, false};
    low = 0x80;
    high = 0xBF;
  }
  return {continuations + 1, true};
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The code a character is written with: a byte below 0x100, two bytes (lead
// byte high) above; 0 for none.
struct WrittenCode {
  char16_t character;
  std::uint16_t code;
};

#include "core/cp932_table.inc"

// No character, in the tables of characters.
constexpr char16_t kNone = 0xFFFF;
// The trail bytes of a row: 40..7E, then 80..FC.
constexpr int kColumns = 188;

// The column of a trail byte in its row, or -1.
constexpr int Column(unsigned char trail) {
  if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return -1;
  return trail < 0x7F ? trail - 0x40 : trail - 0x41;
}

constexpr unsigned TrailByte(int column) { return static_cast<unsigned>(column < 63 ? 0x40 + column : 0x41 + column); }

// Calls visit(character, code) for each code that reads as a character
// outside ASCII, the bytes alone first, then the two-byte codes in order.
template <class Visit>
constexpr void ForEachCode(Visit visit) {
  for (unsigned byte = 0x80; byte < 0x100; ++byte) {
    if (kSingleBytes[byte - 0x80] != kNone) visit(kSingleBytes[byte - 0x80], static_cast<std::uint16_t>(byte));
  }
  for (unsigned lead = 0x80; lead < 0x100; ++lead) {
    const int row = kLeadRows[lead - 0x80];
    for (int column = 0; row >= 0 && column < kColumns; ++column) {
      const char16_t character = kDoubleBytes[(row * kColumns) + column];
      if (character != kNone) visit(character, static_cast<std::uint16_t>(lead << 8 | TrailByte(column)));
    }
  }
}

// The writing table: each character with the last code that reads as it,
// then glibc's own choices (kWrittenCodes) over those. Two levels: a page for
// each high byte of the character, the pages without a code all the empty
// page 0.
constexpr std::array<bool, 256> UsedPages() {
  std::array<bool, 256> used{};
  ForEachCode([&](char16_t character, std::uint16_t) { used[character >> 8] = true; });
  for (const WrittenCode& written : kWrittenCodes) used[written.character >> 8] = true;
  return used;
}

constexpr std::size_t kPages = 1 + static_cast<std::size_t>(std::ranges::count(UsedPages(), true));

struct WritingTable {
  std::array<std::uint8_t, 256> page_of{};
  std::array<std::array<std::uint16_t, 256>, kPages> codes{};
};

constexpr WritingTable MakeWritingTable() {
  WritingTable table;
  const std::array<bool, 256> used = UsedPages();
  std::uint8_t next = 1;
  for (std::size_t high = 0; high < used.size(); ++high) {
    if (used[high]) table.page_of[high] = next++;
  }
  const auto put = [&](char16_t character, std::uint16_t code) {
    table.codes[table.page_of[character >> 8]][character & 0xFF] = code;
  };
  ForEachCode(put);
  for (const WrittenCode& written : kWrittenCodes) put(written.character, written.code);
  return table;
}

constexpr WritingTable kWriting = MakeWritingTable();

// The scalar value of a well-formed UTF-8 sequence.
char32_t ScalarValue(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  char32_t value = lead & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    value = value << 6 | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  }
  return value;
}

// Puts a character outside ASCII, well-formed, in code page 932 at `out`:
// "?" where it has no code. Returns the end of what it put, at most two
// bytes on from `out` and never more than the character's UTF-8 length.
char* PutCp932(char32_t character, char* out) {
  if (character >= kFirstDropped && character <= kLastDropped) return out;
  const std::uint16_t code =
      character > 0xFFFF ? 0 : kWriting.codes[kWriting.page_of[character >> 8]][character & 0xFF];
  if (code == 0) {
    *out++ = '?';
  } else if (code < 0x100) {
    *out++ = static_cast<char>(code);
  } else {
    *out++ = static_cast<char>(code >> 8);
    *out++ = static_cast<char>(code & 0xFF);
  }
  return out;
}

// Puts a character in UTF-8 at `out` (at most three bytes); returns the end.
char* PutUtf8(char16_t character, char* out) {
  if (character < 0x80) {
    *out++ = static_cast<char>(character);
  } else if (character < 0x800) {
    *out++ = static_cast<char>(0xC0 | character >> 6);
    *out++ = static_cast<char>(0x80 | (character & 0x3F));
  } else {
    *out++ = static_cast<char>(0xE0 | character >> 12);
    *out++ = static_cast<char>(0x80 | (character >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (character & 0x3F));
  }
  return out;
}

// The character of the code at the start of `cp932` and its length, or
// kNone and 1 where no code starts there (a lead byte cut short included).
std::pair<char16_t, std::size_t> ReadCode(std::string_view cp932) {
  const auto byte = static_cast<unsigned char>(cp932[0]);
  if (byte < 0x80) return {byte, 1};
  if (kSingleBytes[byte - 0x80] != kNone) return {kSingleBytes[byte - 0x80], 1};
  const int row = kLeadRows[byte - 0x80];
  if (row < 0 || cp932.size() < 2) return {kNone, 1};
  const int column = Column(static_cast<unsigned char>(cp932[1]));
  if (column < 0) return {kNone, 1};
  const char16_t character = kDoubleBytes[(row * kColumns) + column];
  return {character, character == kNone ? 1 : 2};
}

}  // namespace

std::optional<std::string_view> FixedTextCp932(std::string_view utf8) {
  for (const FixedText& text : kFixedTexts) {
    if (text.utf8 == utf8) return text.cp932;
  }
  return std::nullopt;
}

std::string ToCp932ThroughConverter(std::string_view utf8) {
  // No character or ill-formed part takes more bytes than in UTF-8.
  std::string out(utf8.size(), '\0');
  char* put = out.data();
  // Each maximal subpart of an ill-formed sequence is one "?".
  for (std::size_t at = 0; at < utf8.size();) {
    if (static_cast<unsigned char>(utf8[at]) < 0x80) {
      *put++ = utf8[at++];
      continue;
    }
    const Sequence sequence = NextSequence(utf8.substr(at));
    if (sequence.well_formed) {
      put = PutCp932(ScalarValue(utf8.substr(at, sequence.length)), put);
    } else {
      *put++ = '?';
    }
    at += sequence.length;
  }
  out.resize(static_cast<std::size_t>(put - out.data()));
  return out;
}

std::string ToCp932(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  if (const std::optional<std::string_view> fixed = FixedTextCp932(utf8)) return std::string(*fixed);
  return ToCp932ThroughConverter(utf8);
}

std::string FromCp932(std::string_view cp932) {
  std::string out;
  out.reserve(cp932.size() * 3 / 2);
  for (std::size_t at = 0; at < cp932.size();) {
    const auto [character, length] = ReadCode(cp932.substr(at));
    std::array<char, 3> utf8;
    out.append(utf8.data(), PutUtf8(character == kNone ? u'\uFFFD' : character, utf8.data()));
    at += length;
  }
  return out;
}

}  // namespace pairstat
