#include <mpfr.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int mpfr_asprintf(char** text, const char* format, ...) {
  if (std::strcmp(format, "%Ra") != 0) return -1;
  va_list arguments;
  va_start(arguments, format);
  mpfr_srcptr value = va_arg(arguments, mpfr_srcptr);
  va_end(arguments);
  std::string out;
  if (mpfr_zero_p(value) != 0) {
    out = "0x0p+0";
  } else {
    mpfr_exp_t exponent = 0;
    char* digits = mpfr_get_str(nullptr, &exponent, 16, 0, value, MPFR_RNDN);
    const bool negative = digits[0] == '-';
    out = std::string(negative ? "-" : "") + "0x." + (digits + (negative ? 1 : 0)) + "p" + (exponent >= 0 ? "+" : "") +
          std::to_string(4 * static_cast<long long>(exponent));
    mpfr_free_str(digits);
  }
  *text = static_cast<char*>(std::malloc(out.size() + 1));
  if (*text == nullptr) return -1;
  std::memcpy(*text, out.c_str(), out.size() + 1);
  return static_cast<int>(out.size());
}
