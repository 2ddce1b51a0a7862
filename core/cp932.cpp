#include "core/cp932.h"

#include <iconv.h>

#include <cerrno>

#include "core/run_failure.h"

namespace pairstat {
namespace {

// The length of the well-formed UTF-8 character at the start of `text`, or 1
// when it is not one (a stray byte stands for itself).
std::size_t CharacterLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
  if (length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

class Converter {
 public:
  // Loading the converter opens files: without a free descriptor that is
  // the run's failure like any other open.
  Converter() : cd_(iconv_open("CP932", "UTF-8")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw RunFailure(FailureKind::kFile, errno == EMFILE || errno == ENFILE ? file_code::kTooManyOpenFiles
                                                                              : file_code::kOpenFailed);
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  std::string Convert(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    char buffer[256];
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    while (in_left > 0) {
      char* put = buffer;
      std::size_t put_left = sizeof buffer;
      const std::size_t r = iconv(cd_, &in, &in_left, &put, &put_left);
      out.append(buffer, static_cast<std::size_t>(put - buffer));
      if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
      // EILSEQ (no code, or invalid UTF-8) or EINVAL (cut short at the end).
      const std::size_t step = CharacterLength({in, in_left});
      out += '?';
      in += step;
      in_left -= step;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::string ToCp932(std::string_view utf8) {
  thread_local Converter converter;
  return converter.Convert(utf8);
}

namespace {

class Decoder {
 public:
  Decoder() : cd_(iconv_open("UTF-8", "CP932")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw RunFailure(FailureKind::kFile, errno == EMFILE || errno == ENFILE ? file_code::kTooManyOpenFiles
                                                                              : file_code::kOpenFailed);
    }
  }
  ~Decoder() { iconv_close(cd_); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  std::string Convert(std::string_view cp932) {
    std::string out;
    out.reserve(cp932.size() * 3 / 2);
    char buffer[256];
    char* in = const_cast<char*>(cp932.data());
    std::size_t in_left = cp932.size();
    while (in_left > 0) {
      char* put = buffer;
      std::size_t put_left = sizeof buffer;
      const std::size_t r = iconv(cd_, &in, &in_left, &put, &put_left);
      out.append(buffer, static_cast<std::size_t>(put - buffer));
      if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
      // EILSEQ (a byte without a character) or EINVAL (a lead byte at the end).
      out += "\xEF\xBF\xBD";
      ++in;
      --in_left;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::string FromCp932(std::string_view cp932) {
  thread_local Decoder decoder;
  return decoder.Convert(cp932);
}

}  // namespace pairstat
