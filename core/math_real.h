#pragma once

#include <boost/multiprecision/mpfr.hpp>

namespace pairstat {

// The real type of the figures beside a report: Boost.Math's distributions
// evaluated with MPFR at 20 significant digits, rounded to a double at the
// end. Through MPFR the figures are the same on every machine, and the
// command line loads no mathematical library of the system.
using MathReal = boost::multiprecision::number<boost::multiprecision::mpfr_float_backend<20>,
                                               boost::multiprecision::et_off>;

}  // namespace pairstat
