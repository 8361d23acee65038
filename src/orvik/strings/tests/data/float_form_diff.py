#!/usr/bin/python3
"""Writes float_form_diff.txt: the exponent and general forms of floats (printf-style %e %E %g %G
and format() with e, E, g, G and no type) over seeded random floats, every precision from 0 to
17 and the flags, with what CPython 3.11 (/usr/bin/python3) gives; the line format is
str_diff.py's. The floats: random bit patterns over the whole range, short decimals, exact
binary halves (ties at every digit), values just around powers of ten and digit strings of nines
that round up into the next decade, ints divided by small numbers, subnormals and zero."""
import random
import struct

from golden_cases import write_golden

random.seed(2718)


def random_float():
    kind = random.randrange(8)
    if kind == 0:
        while True:
            v = struct.unpack("<d", struct.pack("<Q", random.getrandbits(63)))[0]
            if v == v and v != float("inf"):
                return v
    if kind == 1:
        return random.randint(0, 10 ** random.randint(1, 17)) / 10 ** random.randint(0, 20)
    if kind == 2:
        return random.randint(0, 2 ** random.randint(1, 53)) / 2 ** random.randint(0, 60)
    if kind == 3:
        k = random.randint(-30, 30)
        return float(f"1e{k}") * random.choice([1, 1 - 2 ** -53, 1 + 2 ** -52, 0.99999995, 1.0000005, 0.5])
    if kind == 4:
        nines = "9" * random.randint(1, 17)
        return float(f"{nines}5e{random.randint(-25, 25)}") if random.random() < 0.5 else float(f"0.{nines}e{random.randint(-25, 25)}")
    if kind == 5:
        return random.randint(0, 10 ** 6) / random.choice([3.0, 7.0, 9.0, 11.0, 1.25, 0.3])
    if kind == 6:
        return random.choice([0.0, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 1e-280, 1e300, 1e22, 1e23])
    return random.uniform(-1e6, 1e6) * 10 ** random.randint(-300, 300)


FLAGS = ["", "", "", "#", "+", "-", " ", "0", "#0"]
cases = []
for _ in range(3000):
    v = random_float() * random.choice([1, 1, 1, -1])
    p = random.randint(0, 17)
    conv = random.choice("eEgGgge")
    flag = random.choice(FLAGS)
    width = random.choice(["", "", "12", "25"])
    cases.append(f"'%{flag}{width}.{p}{conv}|%{conv}' % ({v!r}, {v!r})")
    if random.random() < 0.5:
        spec_type = random.choice(["e", "E", "g", "G", ""])
        alt = random.choice(["", "", "#"])
        cases.append(f"format({v!r}, '{alt}.{p}{spec_type}')")
# One directive alone in its format (the text around it, no flags or width), as printf-style
# formatting of one float is written at once.
for _ in range(800):
    v = random_float() * random.choice([1, -1])
    p = random.choice(["", "", ".", ".0", f".{random.randint(0, 45)}", f".{random.randint(100, 999)}"])
    around = random.choice([("", ""), ("v=", ""), ("", " end"), ("\xe9 ", "!")])
    cases.append(f"{ascii(around[0] + '%' + p + random.choice('eEfFgG') + around[1])} % {v!r}")
cases += ["'%f' % float('nan')", "'%e' % float('-inf')", "'%.3g' % -0.0", "'%f' % 1e19", "'%f' % 1e20", "'%.40f' % 9.5e19",
          "'%.45f' % 0.1", "'%' % 1.5", "'%.' % 1.5", "'%.2' % 1.5", "'%.2x' % 1.5", "'%e %' % 1.5", "'%e' % 1"]
for v in ["0.5", "1.5", "2.5", "9.5", "0.125", "999999.5", "9999995.0", "0.00001", "0.0001", "0.001234565",
          "123456.5", "1e15", "1e16", "1e-5", "9.9999999999e-5", "5e-324", "0.0", "-0.0", "1e300", "1e-300"]:
    cases.append(f"'%e %.0e %.1e %.14e %.15e %#.0e' % ({v}, {v}, {v}, {v}, {v}, {v})")
    cases.append(f"'%g %.0g %.1g %.2g %.15g %.16g %#g %#.0g' % ({v}, {v}, {v}, {v}, {v}, {v}, {v}, {v})")
    cases.append(f"format({v}, '.0') + format({v}, '.1') + format({v}, '.6') + format({v}, '#.3') + format({v}, '.15')")

write_golden(__file__, cases)
