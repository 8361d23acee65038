# Python functions that native code calls and waits for (sort keys and comparisons, min and max,
# map and filter, a csv writer's sink): the plain calls among them start their frame on the
# operand stack and end the nested loop on their return; the calls beside them (defaults to fill,
# returns from inside a handler or a finally block) go the general way. Results, errors and
# the state left behind are the same either way.
import csv


class Box:
    def __init__(self, n):
        self.n = n

    def __lt__(self, other):
        return self.n < other.n

    def weight(self, item):
        return (item * self.n) % 17

    def __repr__(self):
        return f"Box({self.n})"


data = [(i * 7919) % 101 for i in range(60)]

# Keys: a lambda, a builtin, a bound method, a function with a default left to fill.
print(sorted(data, key=lambda x: -x)[:8])
print(sorted(["ccc", "a", "bb", "dddd", ""], key=len))
scale = Box(5)
print(sorted(data, key=scale.weight)[:8])


def shifted(x, by=3):
    return (x + by) % 10


print(sorted(data, key=shifted)[:8])
print(sorted(range(10), key=shifted, reverse=True))
# Keys that are bools, and bools among ints, with equal keys keeping their order.
print(sorted(range(12), key=lambda i: i % 3 == 0), sorted(range(12), key=lambda i: i % 3 == 0, reverse=True))
print(sorted(range(12), key=lambda i: True if i % 4 == 1 else i % 3 - 1, reverse=True))

# A key that raises part way: the error escapes and the list is left as it was.
calls = []


def picky(x):
    calls.append(x)
    if len(calls) == 7:
        raise ValueError(f"no key for {x}")
    return x


items = data[:20]
before = list(items)
try:
    items.sort(key=picky)
except ValueError as e:
    print("ValueError:", e, len(calls), items == before)


# A key that catches its own error, and one that returns from inside the handler.
def guarded(x):
    try:
        return 10 // (x % 4)
    except ZeroDivisionError:
        return -1


def returns_in_handler(x):
    try:
        raise KeyError(x)
    except KeyError as e:
        return e.args[0] % 5


def returns_in_finally(x):
    try:
        return x % 3
    finally:
        calls.append(x)


print(sorted(data[:12], key=guarded))
print(sorted(data[:12], key=returns_in_handler))
calls.clear()
print(sorted(data[:12], key=returns_in_finally), len(calls))


# Keys that sort in their turn: nested loops inside nested loops.
groups = [[(i * j) % 7 for j in range(5)] for i in range(6)]
print(sorted(groups, key=lambda g: sorted(g, key=lambda x: -x)))

# Comparisons through __lt__, many of them, with an error in the middle: every item is still
# there exactly once afterwards.
boxes = [Box(n) for n in data]
boxes.sort()
print([b.n for b in boxes][:10], boxes[-1])
print(min(boxes), max(boxes), min(data, key=scale.weight), max(data, key=lambda x: x % 9))


class Touchy(Box):
    seen = 0

    def __lt__(self, other):
        Touchy.seen += 1
        if Touchy.seen == 40:
            raise RuntimeError("touched")
        return self.n < other.n


touchy = [Touchy(n) for n in data]
try:
    touchy.sort()
except RuntimeError as e:
    print("RuntimeError:", e, sorted(t.n for t in touchy) == sorted(data))


# NotImplemented from the left operand's method falls back to the reflected one.
class Left:
    def __init__(self, n):
        self.n = n

    def __lt__(self, other):
        return NotImplemented

    def __gt__(self, other):
        return self.n > other.n


print([x.n for x in sorted([Left(3), Left(1), Left(2)])])

# map and filter with bound methods and lambdas; an error inside the function escapes.
print(list(map(scale.weight, range(8))))
print(list(filter(lambda x: x % 3 == 0, data))[:6])
try:
    list(map(lambda x: 1 // (x - 4), range(8)))
except ZeroDivisionError as e:
    print("ZeroDivisionError:", e)


# A csv writer's sink written in Python: its write is called once a row.
class Sink:
    def __init__(self):
        self.parts = []

    def write(self, text):
        self.parts.append(text)
        return len(text)


sink = Sink()
csv.writer(sink).writerows([[i, f"a,{i}", 'say "hi"'] for i in range(4)])
print(sink.parts)


class FullSink:
    def __init__(self):
        self.count = 0

    def write(self, text):
        self.count += 1
        if self.count == 3:
            raise OSError("disk full")
        return len(text)


full = FullSink()
try:
    csv.writer(full).writerows([[i] for i in range(6)])
except OSError as e:
    print("OSError:", e, full.count)
