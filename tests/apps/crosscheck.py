#!/usr/bin/env python3
"""crosscheck.py PAIRSTAT [N] [SEED]

Writes N generated data files (default 300, from SEED, default 1) and runs
`PAIRSTAT rank` and `PAIRSTAT moment` on each of them. Exit status, the
message line on standard error and the report bytes must equal those of
reference_model.py: a failed run prints "pairstat: " and the shown message,
then one detail line on the data file, and leaves no report (an earlier one
of that name unchanged). The files lean on edge cases: CR, LF and CR LF line
ends, Shift_JIS headings, blank lines and third columns, long tokens,
exponents, values near the stored limits and 2^120, ties at the 1e-6
tolerance, duplicates, 0 to 1000 pairs, bad tokens and 0x1A bytes.

Where a report is written, `PAIRSTAT rank|moment --json` must give the test,
interval and line of reference_model.figures, the exact statistics of the
stored pairs, within 1e-9 relative (a subnormal p within a few of its units),
and null where the model has none. Beside the files above come files made for
those figures: exact lines, columns of one repeated value, values with a large
offset, |r| near 0 and near 1, ties, and y = x with two values swapped.

Prints one summary line and exits 0 when everything matches; otherwise prints
the first mismatching data file, the first differing line of both sides (or
figure) and exits 1.
"""

import json
import os
import re
import random
import subprocess
import sys
import tempfile
from decimal import Decimal

sys.dont_write_bytecode = True  # nothing written next to the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reference_model  # noqa: E402

SENTINEL = b"an earlier report\r\n"


class Generator:
    def __init__(self, rng):
        self.rng = rng

    # ------------------------------------------------------------ tokens

    def digits(self, count):
        return "".join(self.rng.choice("0123456789") for _ in range(count))

    def plain_decimal(self):
        r = self.rng
        whole = str(r.randint(0, r.choice([9, 99, 9999, 999999])))
        token = whole + ("." + self.digits(r.randint(1, 6)) if r.random() < 0.6 else "")
        return ("-" if r.random() < 0.3 else "") + token

    def long_token(self):
        """Up to 64 characters that still make a number in range (or overflow when long)."""
        r = self.rng
        kind = r.randrange(5)
        if kind == 0:
            token = "0." + "0" * r.randint(0, 30) + self.digits(r.randint(1, 30))
        elif kind == 1:
            token = self.digits(r.randint(20, 45)) + "e-" + str(r.randint(0, 60))
        elif kind == 2:
            token = "0" * r.randint(10, 40) + self.digits(r.randint(1, 20)) + "." + self.digits(r.randint(0, 10))
        elif kind == 3:
            token = "1" + self.digits(r.randint(30, 40))
        else:
            token = self.digits(r.randint(1, 3)) + "." + self.digits(r.randint(40, 62))
        if r.random() < 0.3:
            token = "-" + token
        return token[:r.choice([64, 64, 64, 70])]

    def exponent_token(self):
        r = self.rng
        mantissa = r.choice(["1", "2.5", "9.99", "1.7", "1.7014118346", "1.70141183460469", "3", "2.938735877",
                             "2.9387358770557187", "5", "1.329227995784915872903807060280344576",
                             self.digits(r.randint(1, 12)), "." + self.digits(r.randint(1, 5))])
        exponent = r.choice([0, 1, 3, -2, 10, -10, 19, -19, 20, -20, 25, -25, 30, 35, 36, 37, 38, 39, -38, -39,
                             -40, -45, r.randint(-45, 40)])
        mark = r.choice(["e", "E"])
        sign = "+" if exponent >= 0 and r.random() < 0.3 else ""
        return "%s%s%s%s%d" % ("-" if r.random() < 0.25 else "", mantissa, mark, sign, exponent)

    def special_token(self):
        return self.rng.choice([".5", "5.", "+5", ".", "-.", "E5", "e-3", "-E5", "-0.0", "-0", "+0", "0e5", "-0e-5",
                                "-.0", "0.", "+.5", "-1e-45", "1e-40", "00012", "1E-2", "1e3", "1.7e38", "1.8e38",
                                "1e39", "-1e39", "2e-39", "3e-39", "0e99999", "1e-99999", "1329227995784915872903807060280344576",
                                "1329227995784915000000000000000000000", "1.3292279957e36", "1.3292279958e36",
                                "-1329227995784915872903807060280344576", "999999999999999999999999999999999999",
                                "1e36", "9.9999999999e35", "1e6", "1000001", "1.0000015", "1.000003", "0.9"])

    def bad_token(self):
        r = self.rng
        return r.choice(["1,5", "1e", "--5", "+", "-", "1.2.3", "abc", "1e+", "1e-", "12x", ".e", "1e5.",
                         "+-1", "0x10", "\x82\x50", "1..", "5e2e", "1" * r.randint(38, 45) + ",",
                         "2" * 39 + "x", "1234567890" * 4 + "z", "-" + "9" * 40 + "."])

    def scaled_token(self, low, high, powers, most_decimals):
        """A value from [low, high) times one of the powers of ten, in exponent form."""
        r = self.rng
        value = r.uniform(low, high) * 10.0 ** r.choice(powers)
        return "%s%.*e" % ("-" if r.random() < 0.3 else "", r.randint(0, most_decimals), value)

    def midpoint_token(self):
        """A value halfway between two stored reals, or one unit of its last digit off:
        one rounding of the exact decimal value decides (ties away from zero)."""
        r = self.rng
        mantissa = r.randrange(1 << 39, 1 << 40)
        scale = r.choice([-45, -44, -30, -20, 0, 5, 10, 11, 20])
        value = (2 * mantissa + 1) * 10 ** 45 * 2 ** scale if scale >= 0 else (2 * mantissa + 1) * 10 ** 45 // 2 ** -scale
        value += r.choice([0, 0, 1, -1]) * r.choice([1, 10 ** 20])
        text = str(value)
        point = len(text) - 45
        text = (text[:point] + "." + text[point:]).rstrip("0") if point > 0 else "0." + "0" * -point + text
        return ("-" if r.random() < 0.3 else "") + text[:64]

    def tie_values(self, count):
        r = self.rng
        base = r.choice([1.0, 1e6, 0.001, -1.0, 123.456, 1e-30, 1e30, -5e5, 7.0])
        steps = [0, 0, 5e-7, 1e-6, 1.5e-6, 2e-6, 2.5e-6, 3e-6, 1e-5]
        values = []
        for _ in range(count):
            value = base * (1 + r.choice(steps) * r.choice([1, -1]))
            values.append(r.choice(["%.15g", "%.12g", "%.7g", "%.9g"]) % value)
        if base == 1.0 and r.random() < 0.5:
            values[:3] = ["1.0", "1.0000015", "1.000003"][:len(values[:3])]
        if base == 1e6 and r.random() < 0.5:
            values[:2] = ["1000000", "1000001"][:len(values[:2])]
        return values

    def column(self, profile, count, hazards, moderate):
        """count tokens; without hazards all of them store, and when moderate their
        magnitude stays below 1e18, so that momentpair's squares do not overflow."""
        values = self.raw_column(profile, count)
        if not hazards:
            values = [v if self.stores(v, moderate) else self.plain_decimal() for v in values]
        return values

    @staticmethod
    def stores(token, moderate):
        try:
            value = reference_model.token_value(token.encode())
        except reference_model.RunFailure:
            return False
        return not moderate or abs(value) < 1e18

    def raw_column(self, profile, count):
        r = self.rng
        if profile == "ties":
            return self.tie_values(count)
        if profile == "equal":
            value = r.choice(["5", "0.9", "0", "-2.5", "1e-25", "1e30", "0.1"])
            return [value] * count
        makers = {
            "small": lambda: str(r.randint(-5, 5)),
            "decimal": self.plain_decimal,
            "long": self.long_token,
            "exponent": self.exponent_token,
            "special": self.special_token,
            "wide": lambda: self.scaled_token(1.2, 1.75, [36, 37, 38], 14),
            "tiny": lambda: self.scaled_token(1, 9.9, [-39, -38, -25, -21, -20, -19, -12], 6),
            "midpoint": self.midpoint_token,
            "big": lambda: self.scaled_token(1, 9, [30, 35, 36, 37, 38], 9),
        }
        if profile == "mixed":
            names = list(makers)
            return [makers[r.choice(names)]() for _ in range(count)]
        return [makers[profile]() for _ in range(count)]

    # ------------------------------------------------------------ file

    def line_end(self, style):
        if style == "mixed":
            return self.rng.choice([b"\r\n", b"\r", b"\n"])
        return {"crlf": b"\r\n", "cr": b"\r", "lf": b"\n"}[style]

    def heading(self):
        r = self.rng
        kind = r.randrange(6)
        if kind == 0:
            return b""
        if kind == 1:
            return "測定データ 第１回 ﾃﾞｰﾀ".encode("cp932")
        if kind == 2:
            return b"x y 1 2 3 -99"
        if kind == 3:
            return bytes(r.choice([b for b in range(256) if b not in (0x0A, 0x0D, 0x1A)]) for _ in range(r.randint(1, 40)))
        if kind == 4:
            return b"   \t"
        return b"Heading for the pairs"

    def separator(self):
        return self.rng.choice([b" ", b" ", b"  ", b"\t", b" \t ", b"\x00", b"\x0b", b"\x0c", b"\x1f", b"   "])

    def pair_count(self):
        r = self.rng
        roll = r.random()
        if roll < 0.2:
            return r.choice([0, 1, 2, 3])
        if roll < 0.6:
            return r.randint(4, 10)
        if roll < 0.9:
            return r.randint(11, 60)
        if roll < 0.97:
            return r.randint(61, 300)
        return r.choice([999, 1000, 998])

    def data_file(self):
        r = self.rng
        style = r.choice(["crlf", "crlf", "crlf", "cr", "lf", "mixed"])
        out = [self.heading(), self.line_end(style), self.heading(), self.line_end(style)]
        if r.random() < 0.1:
            out.append(self.line_end(style))  # a blank line before the end value
        n = self.pair_count()
        profiles = ["small", "decimal", "long", "exponent", "special", "wide", "tiny", "big", "ties", "mixed",
                    "equal", "midpoint"]
        weights = [3, 4, 1, 1, 1, 1, 1, 1, 3, 3, 1, 1]
        hazards = r.random() < 0.15  # tokens that overflow or are no number
        moderate = r.random() < 0.6
        xs = self.column(r.choices(profiles, weights)[0], n, hazards, moderate)
        ys = self.column(r.choices(profiles, weights)[0], n, hazards, moderate)
        if n and hazards and r.random() < 0.4:
            column = r.choice([xs, ys])
            column[r.randrange(n)] = self.bad_token()

        # Mostly an end value below every x, so that the data runs to its closing value.
        end_value, closing = r.choice([("-99", "-99"), ("-99", "-99"), ("-99", "-100"), ("-100", "-999"), ("0", "0"),
                                       ("0", None), ("-1", "-1"), ("1000000", "-5"), ("-0.0", "-1")])
        if r.random() < 0.01:
            end_value, closing = "-1", None  # pairs (0, 0) from the end of file until the table is full
        if r.random() < 0.9 and any(x.startswith("-") for x in xs):
            end_value, closing = r.choice([("-1e38", "-1e38"), ("-1.7e38", "-1.7e38"), ("-1e38", "-1.5e38")])
        if hazards and r.random() < 0.1:
            end_value = self.bad_token()
        out.append(end_value.encode())
        if r.random() < 0.15:
            out.append(b" 12 34 comment")  # the rest of the end value's line is skipped
        out.append(self.line_end(style))

        for x, y in zip(xs, ys):
            if r.random() < 0.05:
                out.append(self.line_end(style))
            if r.random() < 0.05:
                out.append(self.separator())
            out += [x.encode(), self.separator()]
            if r.random() < 0.05:
                out.append(self.line_end(style))  # y on the line after its x
            out.append(y.encode())
            roll = r.random()
            if roll < 0.1:
                out += [self.separator(), r.choice([b"7", b"third", b"1,5", "備考".encode("cp932"), b"-99"])]
            elif roll < 0.12:
                out.append(self.separator())
            out.append(self.line_end(style))
        if closing is not None:
            out.append(closing.encode())
            if r.random() < 0.2:
                out += [b" ", r.choice([b"5", b"1,5", b"abc"])]  # nothing after the closing x is read
            out.append(self.line_end(style))
            if r.random() < 0.1:
                out.append(b"1 2\r\n3 4\r\n")
        data = b"".join(out)
        if r.random() < 0.04:
            cut = r.randrange(len(data) + 1)
            data = data[:cut] + b"\x1a" + data[cut:]
        return data


def pairs_file(rows, end=b"-99", closing=b"-99", eol=b"\r\n"):
    lines = [b"heading", b"x y", end] + [b" ".join(row) for row in rows] + ([closing] if closing is not None else [])
    return eol.join(lines) + eol


def rows(text):
    """"1 2;3 4" -> [[b"1", b"2"], [b"3", b"4"]]"""
    return [row.split() for row in text.encode().split(b";")]


def edge_files():
    """Hand-made data files for the boundaries that random files seldom hit exactly."""
    return [
        b"", b"\x1a", b"h\r\nh\r\n", b"h\nh\n-99\n1 2\n2 4\n3 6\n-99\n", b"h\n\rh\r\n-99\r\n1 2\r\n3 1\r\n-99\r\n",
        b"h\rh\r-99\r1 2 7\r2\r\n 4\r5 1\r-99\r", "見出し\r\nﾃﾞｰﾀ\x1a\r\n-99\r\n1 2\r\n".encode("cp932"),
        pairs_file(rows("1 2;2 4;3 6")), pairs_file(rows("1 3;2 2;3 1")),
        pairs_file(rows("0.9 1;0.9 2;0.9 3")), pairs_file(rows("1e-25 1;2e-25 2;3e-25 3")),
        pairs_file(rows("1e-19 1;2e-19 2;3e-19 3")), pairs_file(rows("1.0 1;1.0000015 2;1.000003 3")),
        pairs_file(rows("1000000 1;1000001 2;999999 3;1000002.5 4")), pairs_file(rows("1 1;2 3;3 2;4 4")),
        pairs_file(rows("5 1;5 2;5 3;1 4")), pairs_file(rows("1 1;1.000001 2")), pairs_file(rows("5 1;1 2")),
        pairs_file(rows("1 1")),
        pairs_file(rows("1329227995784915872903807060280344576 1;%d 2;-1329227995784915872903807060280344576 3;"
                          "9.9999999e37 4;1.7014118346015e38 5;1e36 6;9.9999949e37 7" % (2 ** 120 - 2 ** 80)),
                   end=b"-1e38", closing=b"-1.5e38"),
        pairs_file([[b"0" * 63 + b"12"], [b"3", b"0" * 62 + b"1.5e0"]]), pairs_file([[b"1" * 64 + b"5", b"1"]]),
        pairs_file([[b"1" * 40 + b",", b"1"]]),
        pairs_file(rows("1 2;1e 3")), pairs_file(rows("1 2;2 --5")), pairs_file(rows("+ 2")),
        pairs_file(rows("1 2;3 4;-99 5;6 7"), closing=None), pairs_file(rows("1 2;3 4"), end=b"-1", closing=None),
        pairs_file(rows("1 2;3 4"), end=b"0", closing=None), pairs_file(rows("1 2;3 4"), end=b"abc"),
        pairs_file([[b"%d" % i, b"%d" % (i * 7 % 13)] for i in range(999)]),
        pairs_file([[b"%d" % i, b"%d" % (i * 7 % 13)] for i in range(1000)]),
        pairs_file(rows("2.9387358770545e-39 1;2.938735877054e-39 2;-2.9387358770545e-39 3;1e-40 4")),
        pairs_file(rows("1e38 1;1e38 2")), pairs_file(rows("1e20 1;-1e20 2"), end=b"-1e38", closing=b"-1.5e38"),
        pairs_file(rows("1e39 1")),
        pairs_file(rows("1.0000000000009094947017729282379150390625 1;1.000000000000909494701772928237915039062 2;"
                          "-1.0000000000009094947017729282379150390625 3")),
        # 2^40 + (1 - 2^-30): 64 bits round it to the 40-bit midpoint 2^40 + 1, which the store takes up.
        pairs_file(rows("1099511627776 1;0.999999999068677425384521484375 2;5 3")),
        pairs_file(rows("0.005 0.015;9.995 99.995;0.000005 -0.004;123456789 -0.0;.5 5.;+5 1e3;1E-2 .;-. E5")),
    ]


def figure_file(r):
    """A data file of one of the kinds where the figures beside a report are hard to get right."""
    kind = r.choice(["line", "constant", "offset", "near-one", "near-zero", "ties", "swapped"])
    n = r.choice([3, 4, 5, 8, 9, 10, 30, 100, r.randint(3, 999)])
    xs = [r.randint(-50, 50) + r.choice([0, 0.5, 0.25]) for _ in range(n)]
    if kind == "line":  # y = a + b x exactly, in small binary fractions
        a, b = r.choice([0, 1, -5, 0.5, 2 ** 20]), r.choice([1, -1, 2, -0.5, 3, 0.125])
        ys = [a + b * x for x in xs]
    elif kind == "constant":
        value = r.choice([812484556562, 1082363991124, 0.9, 3, 1e-20])
        ys = [r.randint(1, 9) for _ in range(n)]
        xs = [value] * n
        if r.random() < 0.5:
            xs, ys = ys, xs
    elif kind == "offset":  # a large offset and a small spread: cancellation in the sums
        base = r.choice([4347, 1e6, 1e9, 812484556562])
        xs = [base + r.randint(0, 20) for _ in range(n)]
        ys = [2 * x + r.choice([-1, 0, 1]) for x in xs]
    elif kind == "near-one":
        ys = [3 * x + r.choice([0, 0, 0, 1e-6, -1e-6]) for x in xs]
    elif kind == "near-zero":
        ys = [r.gauss(0, 1) for _ in range(n)]
    elif kind == "ties":
        xs = [r.randint(1, 5) for _ in range(n)]
        ys = [x + r.randint(0, 3) for x in xs]
    else:
        xs = list(range(1, n + 1))
        ys = list(xs)
        ys[0], ys[1] = ys[1], ys[0]
    return pairs_file([[b"%r" % x, b"%r" % y] for x, y in zip(xs, ys)], end=b"-1e38", closing=b"-1e38")


def figure_mismatch(kind, got, want):
    """The first figure of `got` (pairstat's JSON) that is not the model's `want`, or None."""
    pairs = []
    if want["test"] is not None:
        for name in ("statistic", "t", "df", "p_value"):
            if name in want["test"]:
                pairs.append(("test." + name, got["test"][name], want["test"][name]))
    else:
        pairs += [("test.statistic", got["test"]["statistic"], None), ("test.p_value", got["test"]["p_value"], None)]
    lower, upper = want["interval"] if want["interval"] else (None, None)
    interval = got["interval"] or {}
    pairs += [("interval.lower", interval.get("lower"), lower), ("interval.upper", interval.get("upper"), upper)]
    if kind == "moment":
        line = want["regression"] or {}
        for name in ("slope", "intercept", "r_squared"):
            pairs.append(("regression." + name, (got["regression"] or {}).get(name), line.get(name)))
    for name, value, expected in pairs:
        if expected is None or value is None:
            if expected is not value:
                return name, value, expected
            continue
        error = abs(Decimal(repr(float(value))) - Decimal(expected))
        if error > Decimal("1e-9") * abs(Decimal(expected)) + Decimal(4) * Decimal(2) ** -1074:
            return name, value, expected
    return None


def check_figures(binary, kind, folder, data_path, data):
    """pairstat --json's figures against the model's; the first mismatch, or None."""
    done = subprocess.run([binary, kind, "--json", data_path], cwd=folder, capture_output=True)
    if done.returncode != 0:
        return "exit status", done.returncode, 0
    return figure_mismatch(kind, json.loads(done.stdout), reference_model.figures(kind, data))


def run_pairstat(binary, kind, folder, data_path, earlier):
    report_path = os.path.join(folder, "report.txt")
    if earlier:
        with open(report_path, "wb") as f:
            f.write(SENTINEL)
    elif os.path.exists(report_path):
        os.remove(report_path)
    done = subprocess.run([binary, kind, data_path, "report.txt"], cwd=folder, capture_output=True)
    report = None
    if os.path.exists(report_path):
        with open(report_path, "rb") as f:
            report = f.read()
    return done.returncode, done.stdout, done.stderr, report


def first_difference(expected, actual):
    want, got = (expected or b"").split(b"\r\n"), (actual or b"").split(b"\r\n")
    for number in range(max(len(want), len(got))):
        w = want[number] if number < len(want) else None
        g = got[number] if number < len(got) else None
        if w != g:
            return number + 1, w, g
    return None


def show(line):
    return "(none)" if line is None else repr(line.decode("cp932", "backslashreplace"))


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    binary = os.path.abspath(argv[1])
    count = int(argv[2]) if len(argv) > 2 else 300
    seed = int(argv[3]) if len(argv) > 3 else 1
    rng = random.Random(seed)
    generator = Generator(rng)
    tally = {"rank": [0, 0], "moment": [0, 0]}
    edges = edge_files()
    with tempfile.TemporaryDirectory(prefix="crosscheck-") as folder:
        os.mkdir(os.path.join(folder, "データ"))
        figure_count = max(1, count // 2)
        for case in range(len(edges) + count + figure_count):
            if case < len(edges):
                data = edges[case]
            elif case < len(edges) + count:
                data = generator.data_file()
            else:
                data = figure_file(rng)
            data_path = rng.choice(["data.txt", "data.txt", "データ/data.txt", os.path.join(folder, "in.dat")])
            with open(os.path.join(folder, data_path), "wb") as f:
                f.write(data)
            for kind in ("rank", "moment"):
                earlier = rng.random() < 0.3
                status, out, err, report = run_pairstat(binary, kind, folder, data_path, earlier)
                want_report, message = reference_model.report(kind, data, data_path)
                want_status = 0 if message is None else 1
                want_err = b"" if message is None else ("pairstat: %s\n" % message).encode("utf-8")
                if message is not None:
                    want_report = SENTINEL if earlier else None
                # The message line is the model's; a failure's detail line
                # (where, and what to change) follows it, and a report may be
                # followed by a warning line.
                place = re.escape(data_path.encode("utf-8"))
                if message is None:
                    err_head, rest = b"", err
                    rest_ok = re.fullmatch(rb"(pairstat: %s:\d+: \xe8\xad\xa6\xe5\x91\x8a: [^\n]+\n)?" % place, rest)
                else:
                    head, _, rest = err.partition(b"\n")
                    err_head = head + b"\n"
                    rest_ok = re.fullmatch(rb"pairstat: %s(:\d+)?: [^\n]+\n" % place, rest)
                if (status, out, err_head, report) == (want_status, b"", want_err, want_report) and rest_ok is not None:
                    tally[kind][message is not None] += 1
                    if message is None:
                        mismatch = check_figures(binary, kind, folder, data_path, data)
                        if mismatch is None:
                            continue
                        print("MISMATCH: --json figures, pairstat %s --json %s: %s is %r, the model's %s"
                              % (kind, data_path, *mismatch))
                        print("data file: %r" % data)
                        return 1
                    continue
                saved = os.path.join(tempfile.gettempdir(), "crosscheck-mismatch.dat")
                with open(saved, "wb") as f:
                    f.write(data)
                origin = "hand-made file %d" % case if case < len(edges) else "file %d of seed %d" % (case - len(edges), seed)
                print("MISMATCH: %s, pairstat %s %s (data kept as %s)" % (origin, kind, data_path, saved))
                print("data file: %r" % data)
                print("model:    exit %d, stderr %r" % (want_status, want_err.decode("utf-8")))
                print("pairstat: exit %d, stderr %r, stdout %r" % (status, err.decode("utf-8", "backslashreplace"), out))
                difference = first_difference(want_report, report)
                if difference:
                    number, w, g = difference
                    print("report line %d:" % number)
                    print("  model:    %s" % show(w))
                    print("  pairstat: %s" % show(g))
                return 1
    count += len(edges) + figure_count
    print("crosscheck: %d data files, seed %d: all %d runs match (rank %d reports, %d failures; "
          "moment %d reports, %d failures)" % (count, seed, 2 * count, tally["rank"][0], tally["rank"][1],
                                                tally["moment"][0], tally["moment"][1]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
