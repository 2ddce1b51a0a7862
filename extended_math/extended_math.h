#pragma once

// pairstat's own libm, for the x87 build only (PAIRSTAT_X87: x86-64 with an
// 80-bit long double); every other build takes the C library's libm.
//
// Why it exists: pairstat is started once per report, and a command that
// short spends less of its time loading libraries when it loads few, so
// pairstat links every library it needs but the C library in (tests/apps/CMakeLists.txt checks
// that it loads nothing else). libm is a shared library of its own, and only
// the figures beside a report (pairstat --json) need it. On x86-64 the x87
// unit has the instructions itself: evaluated in its 64-bit extended
// precision and rounded once to a double, each function here is within an
// ulp or so of libm's (the tests hold them to it), with errno set for a
// domain or range error as libm sets it.
//
// What calls it: Boost.Math, for Student's t and the normal distribution
// of the figures (exp, log, pow and the rest, kExtendedMathFunctions), and
// the C++ library's number formatting (std::to_chars), which asks for the
// rounding mode: fegetround and fesetround read and set the processor's.
// Nothing calls these by these names: pairstat's link wraps each libm name
// (the linker's --wrap, extended_math/CMakeLists.txt), so that every call of
// exp in the program reaches __wrap_exp here.

namespace pairstat {

// The names pairstat's link wraps; extended_math/CMakeLists.txt passes the
// same list to the linker.
inline constexpr const char* kExtendedMathFunctions =
    "asin atanh ceil exp expm1 floor frexp ldexp log log1p pow sin sqrt tanh fegetround fesetround";

}  // namespace pairstat

extern "C" {
double __wrap_asin(double x);
double __wrap_atanh(double x);
double __wrap_ceil(double x);
double __wrap_exp(double x);
double __wrap_expm1(double x);
double __wrap_floor(double x);
double __wrap_frexp(double x, int* exponent);
double __wrap_ldexp(double x, int exponent);
double __wrap_log(double x);
double __wrap_log1p(double x);
double __wrap_pow(double x, double y);
double __wrap_sin(double x);
double __wrap_sqrt(double x);
double __wrap_tanh(double x);
int __wrap_fegetround();
int __wrap_fesetround(int mode);
}
