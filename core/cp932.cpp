#include "core/cp932.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "core/run_failure.h"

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

// The code of a converter that could not be loaded. glibc's iconv_open says
// EINVAL, not EMFILE, when it cannot open its module files for want of a
// descriptor; whether one is free tells the two causes apart.
int LoadFailureCode(int error) {
  if (error == EMFILE || error == ENFILE) return file_code::kTooManyOpenFiles;
  const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (probe < 0) return errno == EMFILE || errno == ENFILE ? file_code::kTooManyOpenFiles : file_code::kOpenFailed;
  close(probe);
  return file_code::kOpenFailed;
}

// One iconv conversion, opened once per thread. A load failure is the
// RunFailure of its open.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw RunFailure(FailureKind::kFile, LoadFailureCode(errno));
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Appends the conversion of `text`. Where iconv stops at input it cannot
  // convert (EILSEQ, or EINVAL for a sequence cut short at the end), appends
  // `replacement` and skips `Skip(rest)` bytes of the rest.
  template <class Skip>
  void Append(std::string_view text, std::string& out, std::string_view replacement, Skip skip) {
    std::array<char, 256> buffer;
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    while (in_left > 0) {
      char* put = buffer.data();
      std::size_t put_left = buffer.size();
      const std::size_t r = iconv(cd_, &in, &in_left, &put, &put_left);
      out.append(buffer.data(), static_cast<std::size_t>(put - buffer.data()));
      if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
      const std::size_t step = skip(std::string_view(in, in_left));
      out += replacement;
      in += step;
      in_left -= step;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
  }

 private:
  iconv_t cd_;
};

// Well-formed UTF-8 in code page 932; a character without a code there
// becomes "?" (its length known, as the text is well-formed).
void AppendCp932(std::string_view utf8, std::string& out) {
  thread_local Converter converter("CP932", "UTF-8");
  converter.Append(utf8, out, "?", [](std::string_view rest) { return NextSequence(rest).length; });
}

}  // namespace

std::optional<std::string_view> FixedTextCp932(std::string_view utf8) {
  for (const FixedText& text : kFixedTexts) {
    if (text.utf8 == utf8) return text.cp932;
  }
  return std::nullopt;
}

std::string ToCp932ThroughConverter(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // Runs of well-formed characters go to the converter whole; each maximal
  // subpart of an ill-formed sequence is one "?".
  std::size_t run = 0;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const Sequence sequence = NextSequence(utf8.substr(at));
    if (!sequence.well_formed) {
      if (at > run) AppendCp932(utf8.substr(run, at - run), out);
      out += '?';
      run = at + sequence.length;
    }
    at += sequence.length;
  }
  if (at > run) AppendCp932(utf8.substr(run, at - run), out);
  return out;
}

std::string ToCp932(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  if (const std::optional<std::string_view> fixed = FixedTextCp932(utf8)) return std::string(*fixed);
  return ToCp932ThroughConverter(utf8);
}

std::string FromCp932(std::string_view cp932) {
  thread_local Converter decoder("UTF-8", "CP932");
  std::string out;
  out.reserve(cp932.size() * 3 / 2);
  // A byte without a character, or a lead byte cut short at the end: U+FFFD.
  decoder.Append(cp932, out, "\xEF\xBF\xBD", [](std::string_view) { return std::size_t{1}; });
  return out;
}

}  // namespace pairstat
