// What the WebAssembly build's libraries lack: of C++20 in Debian 12's
// emscripten, and MPFR's formatted output, which MPFR over mini-gmp leaves
// out. The build includes this header before every source; each C++ piece
// stands only where the library has none of its own.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ranges>
#include <type_traits>
#include <version>

// "%Ra" of one value alone (the only format asked for), in hexadecimal
// digits as mpfr_get_str gives them: "0x5.5555555555555558p-4" reads
// "0x.55555555555555558p+0" (wasm_shims.cpp).
extern "C" int mpfr_asprintf(char** text, const char* format, ...);

// Inside the library's own namespace (libc++ keeps std in an inline one), so
// that std::ranges stays one namespace.
_LIBCPP_BEGIN_NAMESPACE_STD

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>) constexpr To
    bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
// An array of T left uninitialised, as new T[n] leaves one.
template <class T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t n) {
  return unique_ptr<T>(new remove_extent_t<T>[n]);
}
#endif

#if !defined(__cpp_lib_to_chars)
// The shortest decimal that reads back to `value` (printf's %g at the fewest
// significant digits that do), for a finite value.
inline to_chars_result to_chars(char* first, char* last, double value) {
  char text[32];
  int length = 0;
  for (int digits = 1; digits <= 17; ++digits) {
    length = snprintf(text, sizeof text, "%.*g", digits, value);
    if (strtod(text, nullptr) == value) break;
  }
  if (length < 0 || length > last - first) return {last, errc::value_too_large};
  memcpy(first, text, static_cast<size_t>(length));
  return {first + length, errc{}};
}
#endif

#if !defined(__cpp_lib_ranges)
namespace ranges {
// How many elements of `range` equal `value`.
struct CountShim {
  template <class Range, class T>
  constexpr ptrdiff_t operator()(Range&& range, const T& value) const {
    ptrdiff_t count = 0;
    for (auto&& element : range) count += element == value ? 1 : 0;
    return count;
  }
};
inline constexpr CountShim count{};
}  // namespace ranges
#endif

_LIBCPP_END_NAMESPACE_STD
