"""A second, independent model of the reports that rankpair and momentpair write.

It is written from the rules of the number model, the data file, the report and
the two statistics stages alone, with exact rational arithmetic, so that the
C++ implementation can be checked against it byte for byte (crosscheck.py).

    report(kind, data_bytes, data_path) -> (report_bytes, None) on success,
                                           (None, shown_message) on a failure.

kind is "rank" or "moment"; data_path is the path as given on the command line
(str, written in code page 932, or bytes, written as they are). shown_message is
the failure's message as the user sees it, with the "." appended by the display
rule, e.g. report("moment", b"h\r\nh\r\n-99\r\n1 2\r\n-99\r\n", "d") gives
(None, "不正な浮動小数点数演算命令.").

Number model, used everywhere below:
- ext(x): a value rounded to 64 significant bits, nearest, ties to even, with no
  exponent limit; every operation of an expression is followed by ext().
- store(x): a stored real, a 40-bit mantissa rounded with ties away from zero
  and stored exponent (binary exponent + 129) in 1..255: below is zero, above is
  the overflow failure. A stored real is held as a Python float (exact: 40 bits
  and the exponent range fit a double).
"""

from decimal import Decimal, getcontext
from fractions import Fraction
from itertools import permutations
from math import factorial
from functools import lru_cache
from math import isqrt

EXT_BITS = 64
STORED_BITS = 40
STORED_BIAS = 129
STORED_MAX_EXPONENT = 255
SLOT_LIMIT = 1000

NOT_A_NUMBER = "入力値が数値ではありません"
RANGE_CHECK = "範囲ﾁｪｯｸｴﾗｰ"
INVALID_OPERATION = "不正な浮動小数点数演算命令"
ZERO_DIVIDE = "0 による浮動小数点数除算"
OVERFLOW = "浮動小数点数のｵｰﾊﾞｰﾌﾛｰ"

HEAD = "データファイル = "
LISTING_TITLE = "入力データ..."
DASHES = "-" * 37
EQUALS = "=" * 37

# (label, width, decimals) of the five X lines; the Y lines swap "(X)" for "(Y)".
RANK_LINES = [
    ("最小値(X)       = ", 15, 2),
    ("第１四分位数(X) = ", 15, 2),
    ("中央値(X)       = ", 15, 2),
    ("第３四分位数(X) = ", 15, 2),
    ("最大値(X)       = ", 15, 2),
]
RANK_COEFFICIENT = ("順位相関係数    = ", 18, 5)
MOMENT_LINES = [
    ("平均値(X)          = ", 15, 5),
    ("標準偏差(不偏)(X)  = ", 15, 5),
    ("分散(不偏)(X)      = ", 15, 5),
    ("標準偏差(X)        = ", 15, 5),
    ("分散(X)            = ", 15, 5),
]
MOMENT_COEFFICIENT = ("相関係数           = ", 15, 5)


class RunFailure(Exception):
    def __init__(self, message):
        super().__init__(message)
        self.message = message


def shown_message(message):
    """The message with "." appended when its last character's first byte in code
    page 932 is above 0x2E: "範囲ﾁｪｯｸｴﾗｰ" -> "範囲ﾁｪｯｸｴﾗｰ.", "I/O ｴﾗｰ (5)" unchanged."""
    last = message[-1].encode("cp932")
    return message + "." if last[0] > 0x2E else message


# ---------------------------------------------------------------- number model

def _binary_exponent(x):
    """e with 2^e <= |x| < 2^(e+1), for a nonzero Fraction x."""
    p, q = abs(x.numerator), x.denominator
    e = p.bit_length() - q.bit_length()
    if (p << -e if e < 0 else p) < (q << e if e >= 0 else q):
        e -= 1
    return e


def _round_bits(x, bits, ties_to_even):
    """x rounded to `bits` significant bits, nearest; ties to even or away from zero."""
    x = Fraction(x)
    if x == 0:
        return Fraction(0)
    shift = bits - 1 - _binary_exponent(x)
    p, q = abs(x.numerator), x.denominator
    if shift >= 0:
        p <<= shift
    else:
        q <<= -shift
    mantissa, rest = divmod(p, q)
    if 2 * rest > q or (2 * rest == q and (not ties_to_even or mantissa & 1)):
        mantissa += 1
    value = Fraction(mantissa, 1 << shift) if shift >= 0 else Fraction(mantissa << -shift)
    return -value if x < 0 else value


def ext(x):
    """x rounded to 64 bits, ties to even: ext(Fraction(1, 3)) is 0xAAAAAAAAAAAAAAAB / 2^65."""
    return _round_bits(x, EXT_BITS, True)


def store(x):
    """x as a stored real (float): store(Fraction(1, 3)) == 0xAAAAAAAAAB / 2^41;
    store(2^-129) == 0.0; store(2^127) raises the overflow failure."""
    value = _round_bits(x, STORED_BITS, False)
    if value == 0:
        return 0.0
    exponent = _binary_exponent(value) + STORED_BIAS
    if exponent < 1:
        return 0.0
    if exponent > STORED_MAX_EXPONENT:
        raise RunFailure(OVERFLOW)
    return float(value)


def F(stored):
    """The exact value of a stored real, as the first operand of an expression."""
    return Fraction(stored)


def ext_div(a, b):
    """ext(a / b); 0/0 is the invalid operation, a nonzero value over zero the division by zero."""
    if b == 0:
        raise RunFailure(INVALID_OPERATION if a == 0 else ZERO_DIVIDE)
    return ext(Fraction(a) / Fraction(b))


def ext_sqrt(x):
    """The square root of x >= 0 rounded to 64 bits, ties to even."""
    x = Fraction(x)
    if x == 0:
        return Fraction(0)
    p, q = x.numerator, x.denominator
    # Scale by 4^t so that the integer root has at least 66 bits to round from.
    t = max(0, (140 - (p.bit_length() - q.bit_length())) // 2 + 1)
    scaled, rest = divmod(p << (2 * t), q)
    root = isqrt(scaled)
    exact = rest == 0 and root * root == scaled
    dropped = root.bit_length() - EXT_BITS
    mantissa, low = root >> dropped, root & ((1 << dropped) - 1)
    half = 1 << (dropped - 1)
    # The dropped part is exactly half only when the root is exact; otherwise the root lies above it.
    if low > half or (low == half and (not exact or mantissa & 1)):
        mantissa += 1
    return Fraction(mantissa << dropped, 1 << t)


# ---------------------------------------------------------------- data file

CR, LF, EOF_MARK = 0x0D, 0x0A, 0x1A
TOKEN_LIMIT = 64


def token_value(token):
    """The stored value of a number token, or the failures a token can give:
    b"1E-2" -> 0.01 (stored), b"." -> 0.0, b"1,5" -> not a number (after storing 1)."""
    i, size = 0, len(token)
    negative = False
    if token[0] in b"+-":
        negative = token[0] == ord("-")
        i = 1
    digits = []
    fraction_digits = 0
    seen_point = False
    while i < size:
        c = token[i]
        if 0x30 <= c <= 0x39:
            digits.append(c - 0x30)
            fraction_digits += seen_point
        elif c == ord(".") and not seen_point:
            seen_point = True
        else:
            break
        i += 1
    mantissa = 0
    for d in digits:
        mantissa = mantissa * 10 + d
    good = not (size == 1 and token[0] in b"+-")
    exponent = 0
    if good and i < size:
        if token[i] in b"Ee":
            i += 1
            exponent_negative = False
            if i < size and token[i] in b"+-":
                exponent_negative = token[i] == ord("-")
                i += 1
            exponent_digits = token[i:]
            if exponent_digits and all(0x30 <= c <= 0x39 for c in exponent_digits):
                exponent = int(exponent_digits.decode("ascii"))
                if exponent_negative:
                    exponent = -exponent
            else:
                good = False
        else:
            good = False
    if not good:
        store(mantissa)
        raise RunFailure(NOT_A_NUMBER)
    if mantissa == 0:
        return 0.0
    # At most 64 digits: beyond 10^+-200 the outcome (overflow, zero) no longer changes.
    power = max(-200, min(200, exponent)) - fraction_digits
    value = Fraction(mantissa) * Fraction(10) ** power
    return store(-value if negative else value)


class _DataReader:
    def __init__(self, data):
        end = data.find(bytes([EOF_MARK]))
        self.data = data if end < 0 else data[:end]
        self.pos = 0

    def skip_line(self):
        """Up to and including the next CR, CR LF or LF; at the end of file, nothing."""
        data, size = self.data, len(self.data)
        while self.pos < size:
            c = data[self.pos]
            self.pos += 1
            if c == LF:
                return
            if c == CR:
                if self.pos < size and data[self.pos] == LF:
                    self.pos += 1
                return

    def read_number(self):
        data, size = self.data, len(self.data)
        while self.pos < size and data[self.pos] <= 0x20:
            self.pos += 1
        if self.pos == size:
            return 0.0
        start = self.pos
        while self.pos < size and data[self.pos] > 0x20 and self.pos - start < TOKEN_LIMIT:
            self.pos += 1
        return token_value(data[start:self.pos])


def _slot(i):
    if not 1 <= i <= SLOT_LIMIT:
        raise RunFailure(RANGE_CHECK)
    return i


def read_pairs(reader):
    """The pairs of the data file after its headings: lists X, Y indexed 1..n."""
    end_value = reader.read_number()
    reader.skip_line()
    xs, ys = [None], [None]
    k = 0
    while True:
        k += 1
        _slot(k)
        x = reader.read_number()
        if not x > end_value:
            break
        xs.append(x)
        ys.append(reader.read_number())
        reader.skip_line()
    return xs, ys


# ---------------------------------------------------------------- report text

@lru_cache(maxsize=None)
def _power_of_ten(m):
    """The 64-bit value nearest to 10^m."""
    return ext(Fraction(10) ** m)


def _round_half_even(x):
    whole = x.numerator // x.denominator
    rest = x - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole & 1):
        whole += 1
    return whole


def format_fixed(v, width, decimals):
    """The number field of a stored v: (3, 15, 2) -> '           3.00',
    (-0.004 stored, 9, 2) -> '    -0.00', (2^120, 15, 5) -> ' 1.329228E+0036'."""
    a = abs(F(v))
    k, s = 0, a
    if a >= 10:
        while s >= 16:
            m = _binary_exponent(s) * 19728 // 65536
            k += m
            s = ext(s / _power_of_ten(m))
    digits = str(_round_half_even(ext(s * 10 ** 17)))
    sign = "-" if v < 0 else ""
    if k > 35:
        shown = max(width - 9, 1) + 1
        power = k - 18 + len(digits)
        kept = int(digits[:shown])
        if len(digits) > shown and digits[shown] >= "5":
            kept += 1
        kept = str(kept)
        if len(kept) > shown:
            power += 1
            kept = kept[:shown]
        return "%s%s.%sE%s%04d" % (sign or " ", kept[0], kept[1:],
                                   "+" if power >= 0 else "-", abs(power))
    # The field value times 10^decimals is N × 10^shift before rounding.
    shift = k - 17 + decimals
    n = int(digits)
    if shift >= 0:
        scaled = n * 10 ** shift
    else:
        scaled, dropped = divmod(n, 10 ** -shift)
        if 2 * dropped >= 10 ** -shift:
            scaled += 1
    whole, part = divmod(scaled, 10 ** decimals)
    return ("%s%d.%0*d" % (sign, whole, decimals, part)).rjust(width)


# ---------------------------------------------------------------- rank stage

def _sort_by(records, n, key):
    for i in range(1, n):
        m = i
        for j in range(i + 1, n + 1):
            if records[m][key] > records[j][key]:
                m = j
        if m > i:
            records[i], records[m] = records[m], records[i]


def _quartile(n_times, work):
    p = ext(Fraction(n_times) * Fraction(1, 4) + Fraction(1, 2))
    t = int(p)
    if abs(p - t) < Fraction(1, 10):
        return work[_slot(t)]
    b = store(p - t)
    a = store(t + 1 - p)
    return store(ext(ext(F(a) * F(work[_slot(t)])) + ext(F(b) * F(work[_slot(t + 1)]))))


def _five_numbers(records, n, key):
    def k(i):
        return records[_slot(i)][key]

    minimum = k(1)
    maximum = k(n)
    if n % 2:
        median = k(n // 2 + 1)
    else:
        median = store(ext(ext(F(k(n // 2)) + F(k(n // 2 + 1))) * Fraction(1, 2)))
    work = [None] + [k(i) for i in range(1, n + 1)]
    q1 = _quartile(n, work)
    q3 = _quartile(3 * n, work)
    return [minimum, q1, median, q3, maximum]


TIE_TOLERANCE = ext(Fraction(1, 10 ** 6))


def _tied(records, n, key, s, j):
    if j >= n:
        return False
    ks, kj = F(records[s][key]), F(records[j + 1][key])
    return abs(ext(ks - kj)) <= ext(TIE_TOLERANCE * ext(abs(ks) + abs(kj)))


def _assign_ranks(records, n, key, rank_field):
    s = 1
    while True:
        e = s
        while _tied(records, n, key, s, e):
            e += 1
        for i in range(s, e + 1):
            records[i][rank_field] = store(Fraction(s + e, 2))
        s = e + 1
        if s > n:
            break


def _correlation(sxy, sxx, syy):
    return store(ext_div(F(sxy), ext_sqrt(ext(F(sxx) * F(syy)))))


def _ranked(xs, ys):
    """The records in their final order with their ranks, and the two five-number summaries."""
    n = len(xs) - 1
    X, Y, RX, RY = 0, 1, 2, 3
    # Slot n + 1 exists (it holds the closing x) but is never ranked.
    records = [None] + [[xs[i], ys[i], 0.0, 0.0] for i in range(1, n + 1)] + [[0.0, 0.0, 0.0, 0.0]]
    _sort_by(records, n, X)
    summary_x = _five_numbers(records, n, X)
    _assign_ranks(records, n, X, RX)
    _sort_by(records, n, Y)
    summary_y = _five_numbers(records, n, Y)
    _assign_ranks(records, n, Y, RY)
    return records, summary_x, summary_y


def rank_stage(xs, ys):
    n = len(xs) - 1
    RX, RY = 2, 3
    records, summary_x, summary_y = _ranked(xs, ys)
    m = F(store(Fraction(n + 1, 2)))
    sxy = sxx = syy = 0.0
    for i in range(1, n + 1):
        dx = ext(F(records[i][RX]) - m)
        dy = ext(F(records[i][RY]) - m)
        sxy = store(ext(F(sxy) + ext(dx * dy)))
        sxx = store(ext(F(sxx) + ext(dx * dx)))
        syy = store(ext(F(syy) + ext(dy * dy)))
    return summary_x + summary_y + [_correlation(sxy, sxx, syy)]


# ---------------------------------------------------------------- moment stage

def moment_stage(xs, ys):
    n = len(xs) - 1
    sum_x = sum_y = 0.0
    for i in range(1, n + 1):
        sum_x = store(ext(F(sum_x) + F(xs[i])))
        sum_y = store(ext(F(sum_y) + F(ys[i])))
    mean_x = store(ext_div(F(sum_x), n))
    mean_y = store(ext_div(F(sum_y), n))
    sxx = syy = sxy = 0.0
    for i in range(1, n + 1):
        dx = ext(F(xs[i]) - F(mean_x))
        dy = ext(F(ys[i]) - F(mean_y))
        sxx = store(ext(F(sxx) + ext(dx * dx)))
        syy = store(ext(F(syy) + ext(dy * dy)))
        sxy = store(ext(F(sxy) + ext(dx * dy)))
    values = {}
    for name, sum_sq in (("x", sxx), ("y", syy)):
        var = store(ext_div(F(sum_sq), n))
        sd = store(ext_sqrt(F(var)))
        uvar = store(ext_div(F(sum_sq), n - 1))
        usd = store(ext_sqrt(F(uvar)))
        values[name] = (var, sd, uvar, usd)
    r = _correlation(sxy, sxx, syy)
    var_x, sd_x, uvar_x, usd_x = values["x"]
    var_y, sd_y, uvar_y, usd_y = values["y"]
    return [mean_x, usd_x, uvar_x, sd_x, var_x, mean_y, usd_y, uvar_y, sd_y, var_y, r]


# ---------------------------------------------------------------- whole run

def _body(lines, coefficient, values):
    out = ["", DASHES, ""]
    for axis, offset in (("X", 0), ("Y", 5)):
        for index, (label, width, decimals) in enumerate(lines):
            if index:
                out.append("")
            out.append(label.replace("(X)", "(%s)" % axis) + format_fixed(values[offset + index], width, decimals))
        out.append("")
        if axis == "X":
            out += [DASHES, ""]
    label, width, decimals = coefficient
    out += ["", EQUALS, "", label + format_fixed(values[10], width, decimals)]
    return out


# ---------------------------------------------------------------- figures beside the report
#
# The test, interval and line that --json gives, as statistics of the stored
# pairs (or their ranks) in exact rational arithmetic, and where a root, a
# logarithm or the incomplete beta function enters, in decimal arithmetic at
# FIGURE_DIGITS significant digits, far beyond a double's.

FIGURE_DIGITS = 80
Z_975 = Decimal("1.959963984540054235524594430520551527955550")  # qnorm(0.975)


def _pi():
    """pi at the context's precision (the recipe of the decimal module's documentation)."""
    getcontext().prec += 2
    three = Decimal(3)
    lasts, t, s, n, na, d, da = 0, three, 3, 1, 0, 0, 24
    while s != lasts:
        lasts = s
        n, na = n + na, na + 8
        d, da = d + da, da + 32
        t = (t * n) / d
        s += t
    getcontext().prec -= 2
    return +s


def _gamma_half(q):
    """Gamma(q) for q a positive multiple of 1/2, as (rational, power of sqrt(pi))."""
    if q.denominator == 1:
        return Fraction(factorial(q.numerator - 1)), 0
    k = (q.numerator - 1) // 2  # q = k + 1/2
    return Fraction(factorial(2 * k), 4 ** k * factorial(k)), 1


def _beta_half(a, b):
    """B(a, b) for multiples of 1/2, as a Decimal."""
    (ga, pa), (gb, pb), (gab, pab) = _gamma_half(a), _gamma_half(b), _gamma_half(a + b)
    ratio = ga * gb / gab
    value = Decimal(ratio.numerator) / Decimal(ratio.denominator)
    power = pa + pb - pab  # of sqrt(pi): 0 or 2
    return value * _pi() if power == 2 else value


def _dec(q):
    return Decimal(q.numerator) / Decimal(q.denominator)


def _beta_series(a, b, x):
    """I_x(a, b) = x^a (1 - x)^b / (a B(a, b)) * sum (a + b)_k / (a + 1)_k x^k, x a Fraction in [0, 1)."""
    if x == 0:
        return Decimal(0)
    xd = _dec(x)
    total, term, k = Decimal(1), Decimal(1), 0
    limit = Decimal(10) ** -(FIGURE_DIGITS + 5)
    while term > limit * total:
        term = term * _dec(a + b + k) / _dec(a + 1 + k) * xd
        total += term
        k += 1
    front = (xd.ln() * _dec(a) + (1 - xd).ln() * _dec(b)).exp()
    return front / (_dec(a) * _beta_half(a, b)) * total


def student_p(df, r2):
    """Two-sided p of t = r sqrt(df / (1 - r^2)) under Student's t with df degrees of freedom, from r^2."""
    if r2 == 1:
        return Decimal(0)
    a, half = Fraction(df, 2), Fraction(1, 2)
    if r2 >= Fraction(1, 10):
        return _beta_series(a, half, 1 - r2)
    return 1 - _beta_series(half, a, r2)


def _interval(rho, se):
    """tanh(atanh rho -/+ z se), rho and se Decimals; [rho, rho] at |rho| = 1."""
    if abs(rho) == 1:
        return rho, rho
    z = ((1 + rho) / (1 - rho)).ln() / 2
    h = Z_975 * se

    def tanh(u):
        e = (2 * u).exp()
        return (e - 1) / (e + 1)
    return tanh(z - h), tanh(z + h)


def _moment_figures(xs, ys):
    n = len(xs) - 1
    x = [Fraction(v) for v in xs[1:]]
    y = [Fraction(v) for v in ys[1:]]
    sx, sy = sum(x), sum(y)
    a = n * sum(v * v for v in x) - sx * sx
    b = n * sum(v * v for v in y) - sy * sy
    c = n * sum(u * v for u, v in zip(x, y)) - sx * sy
    if a == 0 or b == 0:
        return {"test": None, "interval": None, "regression": None}
    r2 = c * c / (a * b)
    r = _dec(r2).sqrt().copy_sign(Decimal(c.numerator))
    figures = {"test": None, "interval": None}
    if n >= 3:
        df = n - 2
        line = a * b - c * c
        t = None if line == 0 else _dec(df * c * c / line).sqrt().copy_sign(Decimal(c.numerator))
        figures["test"] = {"statistic": t, "t": t, "df": df, "p_value": student_p(df, r2)}
    if n >= 4:
        figures["interval"] = _interval(r, 1 / Decimal(n - 3).sqrt())
    figures["regression"] = {"slope": _dec(c / a), "intercept": _dec((sy * a - c * sx) / (n * a)),
                             "r_squared": _dec(r2)}
    return figures


def _rank_figures(xs, ys):
    """rankpair's test and interval; the p without ties only where it is counted by brute force (n <= 7)."""
    n = len(xs) - 1
    records = _ranked(xs, ys)[0]
    cs = [2 * Fraction(records[i][2]) - (n + 1) for i in range(1, n + 1)]
    ds = [2 * Fraction(records[i][3]) - (n + 1) for i in range(1, n + 1)]
    cc, dd = sum(v * v for v in cs), sum(v * v for v in ds)
    cross = sum(u * v for u, v in zip(cs, ds))
    untied = Fraction(n ** 3 - n, 3)
    ties = cc != untied or dd != untied
    r2 = cross * cross / (cc * dd)
    rho = _dec(r2).sqrt().copy_sign(Decimal(cross.numerator))
    test = {"ties": ties}
    if ties:
        df = n - 2
        line = cc * dd - cross * cross
        test["statistic"] = Decimal(n ** 3 - n) * (1 - rho) / 6
        test["t"] = None if line == 0 else _dec(df * cross * cross / line).sqrt().copy_sign(Decimal(cross.numerator))
        test["df"] = df
        test["p_value"] = student_p(df, r2)
    else:
        s = (untied - cross) / 2
        test["statistic"] = _dec(s)
        if n <= 7:
            mean = Fraction(n ** 3 - n, 6)
            sums = [sum((i - j) ** 2 for i, j in zip(range(n), order)) for order in permutations(range(n))]
            tail = min(sum(1 for v in sums if v >= s), sum(1 for v in sums if v <= s)) if s != mean else len(sums)
            test["p_value"] = min(Decimal(1), 2 * Decimal(tail) / len(sums))
    interval = _interval(rho, ((1 + rho * rho / 2) / (n - 3)).sqrt()) if n >= 4 else None
    return {"test": test, "interval": interval}


def figures(kind, data_bytes):
    """The figures beside a successful run's report (see the section's comment): a dict with "test"
    (statistic, t, df, p_value; t None where infinite), "interval" (lower, upper) and, for moment,
    "regression" (slope, intercept, r_squared); None where there is none. Decimals throughout."""
    getcontext().prec = FIGURE_DIGITS
    reader = _DataReader(data_bytes)
    reader.skip_line()
    reader.skip_line()
    xs, ys = read_pairs(reader)
    return _rank_figures(xs, ys) if kind == "rank" else _moment_figures(xs, ys)


def report(kind, data_bytes, data_path):
    """The report bytes of one run, or the shown failure message (module comment)."""
    if kind not in ("rank", "moment"):
        raise ValueError(kind)
    path = data_path if isinstance(data_path, bytes) else data_path.encode("cp932")
    try:
        reader = _DataReader(data_bytes)
        reader.skip_line()
        reader.skip_line()
        xs, ys = read_pairs(reader)
        n = len(xs) - 1
        text = ["", LISTING_TITLE]
        for i in range(1, n + 1):
            text.append("(x[%d], y[%d]) = (%s,%s)" % (i, i, format_fixed(xs[i], 9, 2), format_fixed(ys[i], 9, 2)))
        if kind == "rank":
            text += _body(RANK_LINES, RANK_COEFFICIENT, rank_stage(xs, ys))
        else:
            text += _body(MOMENT_LINES, MOMENT_COEFFICIENT, moment_stage(xs, ys))
    except RunFailure as failure:
        return None, shown_message(failure.message)
    head = HEAD.encode("cp932") + path + b"\r\n"
    return head + b"".join(line.encode("cp932") + b"\r\n" for line in text), None
