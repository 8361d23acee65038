#!/usr/bin/python3
"""Writes feed_1000.txt: 1,000 lines of ordinary Python (functions, classes, loops, comprehensions,
f-strings, dicts) with one syntax error, `print(1 2)`, on line 700. The benchmarks of this folder
read it.

    /usr/bin/python3 bench/type_check/make_feed.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def block(n):
    return [
        f"def step_{n}(values, limit={n}):",
        f'    """Sums the values below {n}, doubled."""',
        "    total = 0",
        "    for index, value in enumerate(values):",
        "        if value < limit and index % 2 == 0:",
        "            total += value * 2",
        "        elif value == limit:",
        "            break",
        "    return total",
        "",
        f"class Record{n}:",
        f"    kind = 'record-{n}'",
        "",
        "    def __init__(self, name, size):",
        "        self.name = name",
        "        self.size = size",
        "",
        "    def describe(self):",
        "        return f'{self.kind}: {self.name} ({self.size} bytes)'",
        "",
        f"squares_{n} = [x * x for x in range({n % 17 + 3}) if x % 3]",
        f"table_{n} = {{'a': {n}, 'b': [1, 2, 3], 'c': (step_{n}, Record{n})}}",
        f"print(step_{n}(squares_{n}), Record{n}('r', {n}).describe(), table_{n}['a'])",
        "",
        "",
    ]


lines = []
n = 0
while len(lines) < 1000:
    lines.extend(block(n))
    n += 1
lines = lines[:1000]
lines[699] = "print(1 2)"
with open(os.path.join(HERE, "feed_1000.txt"), "w", encoding="utf-8", newline="\n") as f:
    f.write("\n".join(lines) + "\n")
