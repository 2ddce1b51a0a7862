#!/usr/bin/env python3
"""make_cp932_table.py [--check] OUTPUT

Writes OUTPUT (core/cp932_table.inc), code page 932 as glibc's iconv
converts it, asking glibc's converter itself about every Unicode scalar value
and every one- and two-byte sequence. With --check, writes nothing and fails
where OUTPUT is not what it would write.

The table holds what glibc reads (each byte alone, each lead byte with each
trail byte) and, for writing, only where glibc's choice is not the last code
(in byte order) that reads as the character: the rest of the writing table is the reading
table turned round (core/cp932.cpp).
"""
import ctypes
import sys
import unicodedata

NONE = 0xFFFF  # no character, in the tables of characters
TRAILS = list(range(0x40, 0x7F)) + list(range(0x80, 0xFD))  # the 188 columns of a row


class Glibc:
    """One iconv conversion of glibc's, in the C library of this process."""

    def __init__(self, to, from_):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.libc.iconv_open.restype = ctypes.c_void_p
        self.libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self.libc.iconv.restype = ctypes.c_size_t
        self.libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
        self.cd = self.libc.iconv_open(to.encode(), from_.encode())
        if self.cd in (None, ctypes.c_void_p(-1).value):
            sys.exit(f"make_cp932_table: glibc's iconv cannot convert {from_} to {to}")
        self.out = ctypes.create_string_buffer(64)

    def convert(self, data):
        """(the bytes written, whether all of `data` was converted)."""
        self.libc.iconv(self.cd, None, None, None, None)
        source = ctypes.create_string_buffer(data, len(data))
        in_ptr = ctypes.c_void_p(ctypes.addressof(source))
        in_left = ctypes.c_size_t(len(data))
        out_ptr = ctypes.c_void_p(ctypes.addressof(self.out))
        out_left = ctypes.c_size_t(len(self.out))
        result = self.libc.iconv(self.cd, ctypes.byref(in_ptr), ctypes.byref(in_left), ctypes.byref(out_ptr),
                                 ctypes.byref(out_left))
        written = self.out.raw[:len(self.out) - out_left.value]
        return written, result != ctypes.c_size_t(-1).value and in_left.value == 0


def read_table():
    """glibc's reading: {byte: character} alone, {lead: {trail: character}}."""
    decoder = Glibc("UTF-32LE", "CP932")

    def character(data):
        written, whole = decoder.convert(bytes(data))
        if not whole:
            return None
        if len(written) != 4:
            sys.exit(f"make_cp932_table: {bytes(data).hex()} reads as more than one character")
        return int.from_bytes(written, "little")

    singles = {byte: character([byte]) for byte in range(256)}
    pairs = {}
    for lead in (b for b in range(0x80, 0x100) if singles[b] is None):
        row = {trail: character([lead, trail]) for trail in range(256)}
        row = {trail: c for trail, c in row.items() if c is not None}
        if row:
            pairs[lead] = row
    for byte in range(0x80):
        if singles[byte] != byte:
            sys.exit(f"make_cp932_table: byte {byte:02X} is not ASCII's character")
    for lead, row in pairs.items():
        if not set(row) <= set(TRAILS):
            sys.exit(f"make_cp932_table: lead byte {lead:02X} takes a trail byte outside 40..7E, 80..FC")
    for c in [c for c in singles.values() if c is not None] + [c for row in pairs.values() for c in row.values()]:
        if c >= NONE:
            sys.exit(f"make_cp932_table: U+{c:04X} is above the table's characters")
    return singles, pairs


def write_table():
    """glibc's writing: ({character: code} for every scalar value it writes,
    the first and last of the range it drops without a trace)."""
    encoder = Glibc("CP932", "UTF-32LE")
    codes = {}
    nothing = []
    for c in range(0x110000):
        if 0xD800 <= c <= 0xDFFF:
            continue
        written, whole = encoder.convert(c.to_bytes(4, "little"))
        if whole and not written:
            nothing.append(c)
        elif whole:
            if c >= NONE or len(written) not in (1, 2):
                sys.exit(f"make_cp932_table: U+{c:04X} is written as {written.hex()}")
            codes[c] = int.from_bytes(written, "big")
    if not nothing or nothing != list(range(nothing[0], nothing[-1] + 1)):
        sys.exit("make_cp932_table: the characters written as nothing are not one range")
    return codes, (nothing[0], nothing[-1])


def turned_round(singles, pairs):
    """The writing the reading gives: each character with the last code that reads as it."""
    codes = {}
    for byte, c in sorted(singles.items()):
        if c is not None:
            codes[c] = byte
    for lead, row in sorted(pairs.items()):
        for trail, c in sorted(row.items()):
            codes[c] = lead << 8 | trail
    return codes


def literal_character(c):
    if c == NONE or chr(c) in "\"\\?" or unicodedata.category(chr(c))[0] in "CZM":
        return f"\\u{c:04X}"
    if c < 0x80:
        sys.exit(f"make_cp932_table: ASCII's {c:02X} in a table of characters")
    return chr(c)


def literal(characters):
    return 'u"' + "".join(literal_character(c) for c in characters) + '"'


def source(singles, pairs, exceptions, dropped):
    leads = sorted(pairs)
    lines = [
        "// Made by core/make_cp932_table.py from glibc's CP932 converter: do not edit.",
        "",
        "// Each byte 80..FF alone: its character, U+FFFF where it is none (a lead",
        "// byte or no character).",
        "constexpr char16_t kSingleBytes[] =",
        "    " + literal(singles[b] if singles[b] is not None else NONE for b in range(0x80, 0x90)),
    ]
    for start in range(0x90, 0x100, 0x10):
        lines.append("    " + literal(singles[b] if singles[b] is not None else NONE for b in range(start, start + 16)))
    lines[-1] += ";"
    lines += [
        "",
        "// The row of each byte 80..FF in kDoubleBytes, -1 where it leads none.",
        "constexpr std::int16_t kLeadRows[] = {",
    ]
    rows = [leads.index(b) if b in pairs else -1 for b in range(0x80, 0x100)]
    for start in range(0, 128, 16):
        lines.append("    " + " ".join(f"{r}," for r in rows[start:start + 16]))
    lines += [
        "};",
        "",
        "// The characters of the two-byte codes, a row for each lead byte: the",
        "// trail bytes 40..7E, then 80..FC; U+FFFF where a code is none.",
        "constexpr char16_t kDoubleBytes[] =",
    ]
    for lead in leads:
        row = [pairs[lead].get(trail, NONE) for trail in TRAILS]
        lines.append(f"    // {lead:02X}")
        lines.append("    " + literal(row[:63]))
        lines.append("    " + literal(row[63:]))
    lines[-1] += ";"
    lines += [
        "",
        "// Where glibc writes a character with another code than the last that",
        "// reads as it, or with a code none reads as, or with none (0).",
        "constexpr WrittenCode kWrittenCodes[] = {",
    ]
    items = [f"{{0x{c:04X}, 0x{code:X}}}," for c, code in sorted(exceptions.items())]
    for start in range(0, len(items), 6):
        lines.append("    " + " ".join(items[start:start + 6]))
    lines += [
        "};",
        "",
        "// The characters glibc writes as nothing at all (the tag characters).",
        f"constexpr char32_t kFirstDropped = 0x{dropped[0]:X};",
        f"constexpr char32_t kLastDropped = 0x{dropped[1]:X};",
    ]
    return "\n".join(lines) + "\n"


def main():
    args = sys.argv[1:]
    check = args[:1] == ["--check"]
    if check:
        args = args[1:]
    if len(args) != 1:
        sys.exit(__doc__.strip().splitlines()[0])
    singles, pairs = read_table()
    codes, dropped = write_table()
    derived = turned_round(singles, pairs)
    exceptions = {c: codes.get(c, 0) for c in set(codes) | set(derived) if c >= 0x80 and codes.get(c) != derived.get(c)}
    text = source(singles, pairs, exceptions, dropped)
    if check:
        with open(args[0], encoding="utf-8") as f:
            if f.read() != text:
                sys.exit(f"make_cp932_table: {args[0]} is not glibc's table as this script writes it")
        return
    with open(args[0], "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
