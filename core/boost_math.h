#pragma once

// Boost.Math's normal and Student's t distributions, in double throughout
// (core/CMakeLists.txt turns off the promotion to long double).
// Its root finders include <iostream> for an instrumentation switched off
// here; that header's static initialiser would set up the C++ streams (and
// their locale) at the start of every pairstat process, which prints only
// with the C library. Its guard is set so that it is left out: a use of the
// streams would not compile.
// An argument outside a function's domain gives NaN (with errno), as the C
// library's functions do, rather than an exception whose message would be
// formatted through the C++ streams: the figures then show as not defined.
#define BOOST_MATH_DOMAIN_ERROR_POLICY errno_on_error
#define BOOST_MATH_POLE_ERROR_POLICY errno_on_error
#define BOOST_MATH_OVERFLOW_ERROR_POLICY errno_on_error
#define BOOST_MATH_EVALUATION_ERROR_POLICY errno_on_error
#define BOOST_MATH_ROUNDING_ERROR_POLICY errno_on_error
#define BOOST_MATH_INDETERMINATE_RESULT_ERROR_POLICY errno_on_error

// log1p and expm1 of a double from the C library, as every other function
// here, on every toolchain: where the C library's headers do not announce
// them, Boost.Math would use approximations of its own, which differ in the
// last places.
#ifndef BOOST_HAS_LOG1P
#define BOOST_HAS_LOG1P 1
#endif
#ifndef BOOST_HAS_EXPM1
#define BOOST_HAS_EXPM1 1
#endif

#ifndef _GLIBCXX_IOSTREAM
#define _GLIBCXX_IOSTREAM 1
#define PAIRSTAT_LEFT_OUT_IOSTREAM 1
#endif
#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/gamma.hpp>

// Boost.Math evaluates some of its functions once before main, so that their
// constants are set up before threads could race for them. pairstat would
// pay for that (some fifty evaluations of exp and log through MPFR) in every
// run, --json or not; the constants are function-local statics, which C++
// initialises safely at their first use anyway. For double these
// initialisers do nothing here.
namespace boost::math::detail {
template <class Policy, class Tag>
struct erf_initializer<double, Policy, Tag> {
  static void force_instantiate() {}
};
template <class Policy>
struct erf_inv_initializer<double, Policy> {
  static void force_instantiate() {}
};
template <class Policy>
struct igamma_initializer<double, Policy> {
  static void force_instantiate() {}
};
template <class Policy>
struct lgamma_initializer<double, Policy> {
  static void force_instantiate() {}
};
}  // namespace boost::math::detail

#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#ifdef PAIRSTAT_LEFT_OUT_IOSTREAM
#undef _GLIBCXX_IOSTREAM
#undef PAIRSTAT_LEFT_OUT_IOSTREAM
#endif
