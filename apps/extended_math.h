#pragma once

// Built with PAIRSTAT_X87 (x86-64) only, where pairstat loads no shared
// library but the C library; other builds take libm's own. The mathematical
// functions that Boost.Math calls for the figures beside a report (exp, log,
// pow and the rest, listed in kExtendedMathFunctions) live in the C
// library's libm, a library of its own; pairstat's link takes them from here
// instead (the linker's --wrap of each name): evaluated by the processor's
// own instructions in its 64-bit extended precision and rounded once to a
// double, with errno set for a domain or range error as libm would. The C++
// library's number formatting (std::to_chars) asks libm for the rounding
// mode too: fegetround and fesetround read and set the processor's here.

namespace pairstat {

// The names pairstat's link wraps; apps/CMakeLists.txt passes the same list
// to the linker.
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
