# repr(), str() and print of containers of every common kind: the text writers' traffic when a
# program prints its results. Prints one checksum line.
from dataclasses import dataclass


@dataclass
class Point:
    x: int
    y: float


class Tag:
    def __init__(self, name):
        self.name = name

    def __repr__(self):
        return "Tag(" + repr(self.name) + ")"


ints = list(range(-500, 500))
floats = [i / 7 for i in range(1000)]
words = ["word%d" % i for i in range(500)] + ["it's", 'say "x"', "tab\there", "é日本"] * 25
table = {"k%d" % i: [i, i * 0.5, str(i)] for i in range(300)}
nested = [[(i, {"a": i}), {i, i + 1}] for i in range(300)]
points = [Point(i, i / 3) for i in range(300)]
tags = [Tag("t%d" % i) for i in range(300)]
total = 0
for _ in range(20):
    for v in (ints, floats, words, table, nested, points, tags):
        total += len(repr(v)) + len(str(v))
    print(ints[:50], words[:20], points[:5])
print("checksum", total)
