#!/usr/bin/python3
"""Writes float_bulk.txt: digests of what CPython 3.11 (/usr/bin/python3) answers for large
random samples of float texts, float.fromhex texts, round(x, n), the float operators //, %,
divmod and ** on float pairs, complex * and / on complex pairs, and complex ** (integral
exponents up to 100 by squaring, the others by the polar form).

The inputs are not stored. They come from a SplitMix64 stream that float_bulk_test.cpp draws in
the same way (the same seed per family, the same draws in the same order), so only the answers
are kept: each family's answers are written one per line ("f" and a float.hex, "-nan" for a NaN
with its sign bit set, "t" and two floats, "c" and two floats, "!" and the exception type) and
every block of 1000 answers is folded into a 64-bit FNV-1a digest. A line of the output is
"FAMILY BLOCK DIGEST".

To see the cases of one block with CPython's answers, when the test names a block that differs:
  /usr/bin/python3 float_bulk.py --show FAMILY BLOCK
"""
import math
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "testing"))
from split_mix import BLOCK, FNV_START, Rng, fnv  # noqa: E402


def fhex(x, nan_sign=True):
    if math.isnan(x):
        return "-nan" if nan_sign and math.copysign(1.0, x) < 0 else "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    return x.hex()


SPECIAL = [0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.0, -2.0, 3.0, -3.0, 1e-310, -1e-310, 5e-324, -5e-324,
           1.7976931348623157e308, -1.7976931348623157e308, math.inf, -math.inf, math.nan, 0.1, 1e16, -1e16,
           2.0 ** 52, 2.0 ** 53, -(2.0 ** 63), 0.9999999999999999, 1.0000000000000002]


def random_float(rng):
    """A mix: small uniform, exact ties k/2^m, any exponent, integral values, specials."""
    kind = rng.below(100)
    if kind < 5:
        return rng.pick(SPECIAL)
    if kind < 35:
        return rng.uniform(-1000.0, 1000.0)
    if kind < 55:
        return float(rng.below(2000001) - 1000000) / float(1 << rng.below(13))
    if kind < 80:
        return math.ldexp(rng.uniform(-1.0, 1.0), rng.below(2100) - 1075)
    if kind < 90:
        return float(rng.below(2 * 10**18 + 1) - 10**18)
    return float(rng.below(41) - 20)


DIGITS = "0123456789"
HEX = "0123456789abcdefABCDEF"
SPACES = [" ", "\t", "\n", "  ", "\x0b", "\x0c", "\r"]
WORDS = ["inf", "Infinity", "nan", "NaN", "iNF", "INFINITY", "infinit", "nanx", "in", "infinityy", "-nan", "+inf"]
BROKEN = ["1e", "e5", ".", "1.2.3", "1__0", "_1", "1_", "1e+", "0x10", "--1", "1e5.5", "1_000.5_5", "1.5e1_0",
          "1._5", "1_.5", "", " ", "+", "-.", "1e-", ".e1", "1 2"]


def decimal_text(rng):
    kind = rng.below(100)
    sign = rng.pick(["", "", "-", "+"])
    if kind < 3:
        return sign + rng.pick(WORDS)
    if kind < 6:
        return rng.pick(BROKEN)
    n = 1 + rng.below(40)
    mantissa = "".join(DIGITS[rng.below(10)] for _ in range(n))
    if rng.below(10) < 2:
        mantissa = "0" * (1 + rng.below(30)) + mantissa
    if rng.below(10) < 6:
        at = rng.below(len(mantissa) + 1)
        mantissa = mantissa[:at] + "." + mantissa[at:]
    if rng.below(10) == 0:
        at = 1 + rng.below(len(mantissa) - 1) if len(mantissa) > 1 else 0
        if 0 < at < len(mantissa) and mantissa[at - 1] in DIGITS and mantissa[at] in DIGITS:
            mantissa = mantissa[:at] + "_" + mantissa[at:]
    text = sign + mantissa
    if rng.below(10) < 7:
        size = rng.below(5)
        exponent = rng.below(401) if size < 3 else rng.below(10000) if size == 3 else rng.next()
        text += rng.pick(["e", "E"]) + rng.pick(["", "+", "-"]) + str(exponent)
    if rng.below(20) == 0:
        text = rng.pick(SPACES) + text
    if rng.below(20) == 0:
        text = text + rng.pick(SPACES)
    return text


def hex_text(rng):
    kind = rng.below(100)
    sign = rng.pick(["", "", "-", "+"])
    if kind < 4:
        return sign + rng.pick(["inf", "nan", "Infinity", "0x", "0x.p1", "1p", "1..0", "p1", "0xp1", "x1", "0x1p",
                                "0x1p+", "iNfInItY", "NAN", "0x1.8p1 x", "0x_1", ""])
    if kind < 40:
        # Around the subnormal and the overflow edges: 50 to 64 significant bits at an exponent
        # close to them.
        e = rng.pick([rng.below(70) - 1085, rng.below(20) + 1012])
        m = (rng.next() >> rng.below(15)) | 1
        return sign + hex(m) + "p" + str(e - m.bit_length())
    body = "".join(HEX[rng.below(len(HEX))] for _ in range(1 + rng.below(30)))
    if rng.below(10) < 3:
        body = "0" * (1 + rng.below(20)) + body
    if rng.below(10) < 7:
        at = rng.below(len(body) + 1)
        body = body[:at] + "." + body[at:]
    text = sign + rng.pick(["0x", "0X", ""]) + body
    if rng.below(10) < 8:
        text += rng.pick(["p", "P"]) + rng.pick(["", "+", "-"]) + str(rng.below(1300))
    if rng.below(20) == 0:
        text = rng.pick(SPACES) + text + rng.pick(SPACES)
    return text


def answer(f, nan_sign):
    """The answer's line; the sign of a NaN counts only where `nan_sign` says so (the texts and
    fromhex fix it; the operators leave it to the hardware, and repr never shows it)."""
    try:
        r = f()
    except Exception as e:  # noqa: BLE001 - the type is the answer
        return "!" + type(e).__name__
    if isinstance(r, tuple):
        return "t " + fhex(r[0], nan_sign) + " " + fhex(r[1], nan_sign)
    if isinstance(r, complex):
        return "c " + fhex(r.real, nan_sign) + " " + fhex(r.imag, nan_sign)
    return "f " + fhex(r, nan_sign)


def round_case(rng):
    x = random_float(rng)
    n = rng.below(41) - 20 if rng.below(2) == 0 else rng.below(661) - 330
    return f"round({fhex(x)}, {n})", lambda: round(x, n)


def float_text_case(rng):
    t = decimal_text(rng)
    return repr(t), lambda: float(t)


def fromhex_case(rng):
    t = hex_text(rng)
    return repr(t), lambda: float.fromhex(t)


OPS = {"floordiv": lambda a, b: a // b, "mod": lambda a, b: a % b, "divmod": divmod, "pow": lambda a, b: a ** b}


def float_op_case(rng):
    name = rng.pick(list(OPS))
    a, b = random_float(rng), random_float(rng)
    if name == "pow":
        # Exponents where the result stays in range often enough to matter.
        b = rng.pick([b, float(rng.below(21) - 10), rng.uniform(-4.0, 4.0), 0.5, -0.5])
        if rng.below(2) == 0:
            a = rng.uniform(-50.0, 50.0)
    return f"{name}({fhex(a)}, {fhex(b)})", lambda: OPS[name](a, b)


def complex_part(rng):
    """Finite parts whose products stay in range: 3.11 lacks the infinity recovery of 3.14."""
    if rng.below(4) == 0:
        return math.ldexp(rng.uniform(-1.0, 1.0), rng.below(1200) - 600)
    return rng.uniform(-100.0, 100.0)


def complex_case(rng):
    z = complex(complex_part(rng), complex_part(rng))
    w = complex(complex_part(rng), complex_part(rng))
    if rng.below(2) == 0:
        return f"mul({z!r}, {w!r})", lambda: z * w
    return f"div({z!r}, {w!r})", lambda: z / w


def complex_pow_case(rng):
    """Integral exponents only with bases whose powers by squaring stay finite: where a product
    overflows, 3.11 answers nan+nanj and this system recovers the infinities as 3.14 does."""
    kind = rng.below(3)
    if kind != 0 and rng.below(4) == 0:
        z = complex(complex_part(rng), complex_part(rng))
    else:
        z = complex(rng.uniform(-3.0, 3.0), rng.uniform(-3.0, 3.0))
    if kind == 0:
        w = complex(float(rng.below(201) - 100), 0.0)
    elif kind == 1:
        w = complex(rng.uniform(-6.0, 6.0), 0.0)
    else:
        w = complex(rng.uniform(-3.0, 3.0), rng.uniform(-3.0, 3.0))
    return f"pow({z!r}, {w!r})", lambda: z ** w


# family: (seed, count, case maker, whether a NaN's sign counts)
FAMILIES = {
    "float": (0x466C6F6174, 200_000, float_text_case, True),
    "fromhex": (0x46726F6D686578, 100_000, fromhex_case, True),
    "round": (0x526F756E64, 200_000, round_case, True),
    "floatop": (0x466C6F61744F70, 100_000, float_op_case, False),
    "complex": (0x436F6D706C6578, 100_000, complex_case, False),
    "complexpow": (0x436F6D506F77, 50_000, complex_pow_case, False),
}




def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--show":
        family, block = sys.argv[2], int(sys.argv[3])
        seed, count, make, nan_sign = FAMILIES[family]
        rng = Rng(seed)
        for i in range(count):
            shown, f = make(rng)
            if i // BLOCK == block:
                print(i, shown, answer(f, nan_sign))
        return
    lines = []
    for family, (seed, count, make, nan_sign) in FAMILIES.items():
        rng = Rng(seed)
        digest = FNV_START
        for i in range(count):
            _, f = make(rng)
            digest = fnv(digest, answer(f, nan_sign))
            if (i + 1) % BLOCK == 0 or i + 1 == count:
                lines.append(f"{family} {i // BLOCK} {digest:016x}")
                digest = FNV_START
    Path(__file__).with_suffix(".txt").write_text(
        "# family block digest; generated by float_bulk.py with CPython 3.11\n" + "\n".join(lines) + "\n")


main()
