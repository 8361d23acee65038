#!/usr/bin/python3
"""Writes case_diff.txt: title, capitalize, swapcase, upper, lower and casefold, and strip, of
seeded random texts, with what CPython 3.11 (/usr/bin/python3) gives; the line format is
str_diff.py's. The texts are ASCII of every length up to 40 and some up to 150 (letters of both cases, digits,
apostrophes and other punctuation, so that words start and end at every place of an
eight-byte word) and the same with non-ASCII characters (cased and uncased) put in, or
surrounded by whitespace; the empty text too."""
import random

from golden_cases import write_golden

random.seed(31415)

ASCII = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 '_-.,@[`{~\t"
WIDE = ["\xe9", "\xc9", "\xdf", "\u03c3", "\u03a3", "\u01c6", "\u0130", "\u65e5", "\u2160", "\U0001f600", "\xa0"]


def text():
    n = random.randint(0, 40) if random.random() < 0.7 else random.randint(60, 150)
    chars = [random.choice(ASCII) for _ in range(n)]
    if chars and random.random() < 0.4:
        for _ in range(random.randint(1, 3)):
            chars.insert(random.randrange(len(chars) + 1), random.choice(WIDE))
    s = "".join(chars)
    if random.random() < 0.2:
        s = random.choice([" ", "\n", "\u3000", " \t"]) + s + random.choice(["", " ", "\r\n"])
    return s


cases = []
for _ in range(1200):
    s = ascii(text())
    cases.append(f"({s}.title(), {s}.capitalize(), {s}.swapcase())")
    if random.random() < 0.3:
        cases.append(f"({s}.upper(), {s}.lower(), {s}.casefold(), {s}.strip(), {s}.strip() == {s})")

# Long texts whose second character is a sigma (final or not by the first), or whose first
# character's title case is not its upper case or is two characters.
for first, rest in [("\u0391", "\u03a3 "), ("\u03a3", "\u03a3"), ("\u0391", "\u03a3a"), ("\u01c6", "A"),
                    ("\xdf", "B"), ("\ufb01", "X"), ("\u0130", "I"), ("1", "\u03a3")]:
    cases.append(f"({ascii(first + rest)} + 'xY' * 40).capitalize()")
    cases.append(f"({ascii(first + rest)} + 'xY' * 40).title()")

write_golden(__file__, cases)
