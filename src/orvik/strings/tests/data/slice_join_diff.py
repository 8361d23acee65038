#!/usr/bin/python3
"""Writes slice_join_diff.txt: stepped slices and join over seeded random texts, with what
CPython 3.11 (/usr/bin/python3) gives; the line format is str_diff.py's. The texts mix runs of
ASCII of every length (so that non-ASCII characters fall at every place of a sixteen-byte block)
with two-, three- and four-byte characters; each slice's length, its first and last characters
and a character from its middle are taken as well, since the result carries its count of
characters. The joins take lists and tuples of short and long, ASCII and non-ASCII strs (and
empty ones), separators of every kind, and items that are not strs."""
import random

from golden_cases import write_golden

random.seed(16180)

WIDE = ["\xe9", "\u03b8", "\u20ac", "\u65e5", "\U0001f600", "\xdf", "\u0394"]


def text(n):
    out = []
    while len(out) < n:
        if random.random() < 0.7:
            out.extend(random.choice("abcdefgh ,.XYZ") for _ in range(random.randint(1, 60)))
        else:
            out.extend(random.choice(WIDE) for _ in range(random.randint(1, 4)))
    return "".join(out[:n])


cases = []
for _ in range(1500):
    s = text(random.choice([0, 1, 5, 17, 40, 100, 300]))
    step = random.choice([-9, -3, -2, -1, 2, 2, 3, 3, 4, 5, 6, 7, 7, 8, 9, 16, 17])
    start = random.choice(["", str(random.randint(-len(s) - 3, len(s) + 3))])
    stop = random.choice(["", str(random.randint(-len(s) - 3, len(s) + 3))])
    sl = f"{ascii(s)}[{start}:{stop}:{step}]"
    cases.append(f"(lambda t: (t, len(t), t[:1], t[-1:], t[len(t) // 2:len(t) // 2 + 1]))({sl})")
for _ in range(500):
    items = [text(random.choice([0, 1, 3, 8, 15, 16, 30])) for _ in range(random.randint(0, 12))]
    sep = random.choice(["", ",", " - ", "\xe9", "\u20ac\u20ac", "long separator text"])
    container = random.choice(["list", "tuple"])
    form = f"{container}({ascii(items)})" if container == "tuple" else ascii(items)
    if random.random() < 0.1 and items:
        at = random.randrange(len(items))
        form = form.replace(ascii(items[at]), random.choice(["5", "None", "b'x'"]), 1) if items[at] else form
    cases.append(f"(lambda t: (t, len(t), t[-1:], t[len(t) // 3]) if t else t)({ascii(sep)}.join({form}))")
cases += ["','.join([])", "','.join(())", "''.join(['a'])", "'x'.join(['\\xe9'])", "','.join(['a', 1])",
          "','.join(('a', 'b', None))", "','.join([b'a'])", "'abc'[::2]", "''[::3]", "'\\xe9'[::2]"]

write_golden(__file__, cases)
