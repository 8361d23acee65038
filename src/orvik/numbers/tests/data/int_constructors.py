"""Goldens of int(), bool() and the number text parsers: int_constructors.txt.

Each line: the argument's kind (s str, b bytes, f float, i int, n none), the argument as hex
(UTF-8 for str, the decimal text for floats and ints), the base ("-" when absent), a tab, and the
result: the int in decimal, or "!Type: message"; a fifth column marks an intended difference. Float lines ("F") hold the text as hex and the
float's repr (or "!" when float() refuses it).
Run with Debian's CPython 3.11: /usr/bin/python3 int_constructors.py
"""
from pathlib import Path

INT_CASES = [
    ("s", "0", None), ("s", "42", None), ("s", "  -0x_1f  ", 0), ("s", "0x1f", 16), ("s", "0x1f", 10),
    ("s", "010", 0), ("s", "010", None), ("s", "0_0", 0), ("s", "00", 0), ("s", "1__0", None),
    ("s", "_1", None), ("s", "1_", None), ("s", "", None), ("s", "1_0", None), ("s", "-", None),
    ("s", "0x", 16), ("s", "0b1", 16), ("s", "0b101", 0), ("s", "0o17", 0), ("s", "0O17", 8),
    ("s", "z", 36), ("s", "Z", 36), ("s", "12", 3), ("s", "1", 1), ("s", "1", 37), ("s", "1", -1),
    ("s", "9223372036854775807", None), ("s", "9223372036854775808", None), ("s", "-9223372036854775808", None),
    ("s", "-9223372036854775809", None), ("s", "18446744073709551616", None), ("s", "+7", None),
    ("s", " 1 ", None), ("s", "\u20031\u3000", None), ("s", "\t\n12\r\f", None), ("s", "1 2", None),
    ("s", "ff", 16), ("s", "-FF", 16), ("s", "0x_ff", 0), ("s", "0x__ff", 0), ("s", "1" * 4300, None),
    ("s", "1" * 4301, None), ("s", "0" * 5000, None), ("s", "f" * 5000, 16), ("s", "-" + "7" * 30, 8),
    ("s", "1e5", None), ("s", "1.5", None), ("s", "é", None), ("s", "12", 0), ("s", "0", 0), ("s", "-0", 0),
    ("b", "12a", None), ("b", "12", None), ("b", " 0x10 ", 0), ("b", "ff", 16), ("b", "", None),
    ("f", "3.9", None), ("f", "-3.9", None), ("f", "1e20", None), ("f", "-0.0", None), ("f", "1.5", 10),
    ("f", "nan", None), ("f", "inf", None), ("f", "-inf", None), ("f", "1e300", None),
    ("i", "5", None), ("i", "5", 10), ("i", "True", None), ("n", "", None), ("n", "", 16),
    ("s", "12", "True"),
]

FLOAT_TEXTS = [
    "1.5", "  -2.5e3  ", "1_0.5", "1e5", ".5", "5.", "InFiNiTy", "-inf", "+nan", "-nan", "nan", "1__0", "_1", "1e",
    "e5", ".", "0x10", "1.5e+", "\u20031.5", "1e400", "-1e400", "1e-400", "2.2250738585072014e-308",
    "4.9406564584124654e-324", "0.1", "123456789012345678901234567890", "1_000.000_1", "1.5_", "1._5", "+.5e-2", "",
]


# Where the interpreter differs from CPython on purpose: our result and the reason, written as a
# fifth column of the line.
DIFFERENCES = {
    ("s", "0" * 5000, None): ("0", "a text whose value fits 64 bits is not limited by its length"),
}


def describe(kind, text, base):
    x = {"s": text, "b": text.encode(), "f": float(text) if kind == "f" else None,
         "i": (True if text == "True" else int(text or 0)) if kind == "i" else None}.get(kind)
    b = eval(base) if isinstance(base, str) else base
    try:
        if kind == "n":
            r = int() if b is None else int(base=b)
        elif b is None:
            r = int(x)
        else:
            r = int(x, b)
    except Exception as e:
        return f"!{type(e).__name__}: {e}"
    return hex(r) if abs(r) >= 10 ** 4000 else str(r)


def main():
    lines = []
    for kind, text, base in INT_CASES:
        shown = "-" if base is None else str(base)
        line = f"{kind}\t{text.encode().hex()}\t{shown}\t"
        if (kind, text, base) in DIFFERENCES:
            ours, why = DIFFERENCES[(kind, text, base)]
            line += f"{ours}\tdiffers from CPython ({describe(kind, text, base)}): {why}"
        else:
            line += describe(kind, text, base)
        lines.append(line)
    for text in FLOAT_TEXTS:
        try:
            r = repr(float(text))
            if text.strip() == "-nan":
                r = "-nan"
        except ValueError:
            r = "!"
        lines.append(f"F\t{text.encode().hex()}\t-\t{r}")
    Path(__file__).with_name("int_constructors.txt").write_text("\n".join(lines) + "\n")


main()
