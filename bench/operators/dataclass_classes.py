# 1,000 classes made into dataclasses (three fields, a default and a factory each), one instance
# of each, compared and shown.
from dataclasses import dataclass, field

r = 0
i = 0
while i < 1000:
    @dataclass
    class Point:
        x: int
        y: int = 0
        tags: list = field(default_factory=list)
    p = Point(i)
    if p == Point(i, 0):
        r = r + len(repr(p))
    i = i + 1
