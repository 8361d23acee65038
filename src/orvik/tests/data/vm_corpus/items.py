# golden: CPython 3.14
class Idx:
    def __init__(self, n):
        self.n = n
    def __index__(self):
        return self.n


class Box:
    def __init__(self):
        self.items = {}
    def __getitem__(self, key):
        return self.items.get(key, "none")
    def __setitem__(self, key, value):
        self.items[key] = value


xs = [10, 20, 30, 40, 50]
print(xs[Idx(1)], xs[-1], xs[True], "abcdef"[Idx(-2)], (1, 2, 3)[Idx(0)])
print(b"hello"[1], b"hello"[-1], b"hello"[1:4], b"hello"[::-2], b""[:5])
print(range(10)[3], range(10)[-1], range(2, 20, 3)[Idx(2)], range(10)[2:8:2], range(10)[::-1], range(0, 30, 5)[1:])
print(range(10)[100:], range(5, 0, -1)[1:3], "héllo wörld"[1:9:2], "naïve"[2])
xs[Idx(0)] = 11
xs[-1] = 55
print(xs)
b = Box()
b["k"] = 1
b[2] = "two"
print(b["k"], b[2], b["missing"], b.items)
d = {}
d[1] = "a"
d[1.0] = "b"
d[(1, 2)] = "c"
print(d, d[True], d[(1, 2)])


def attempt(f):
    try:
        print(f())
    except (IndexError, TypeError, ValueError, KeyError) as e:
        print(type(e).__name__, e)


def set_item(container, key, value):
    container[key] = value
    return container


attempt(lambda: xs[5])
attempt(lambda: xs[2 ** 70])
attempt(lambda: xs["a"])
attempt(lambda: xs[1.5])
attempt(lambda: xs[::0])
attempt(lambda: "abc"[3])
attempt(lambda: "abc"[None])
attempt(lambda: b"abc"[3])
attempt(lambda: b"abc"["x"])
attempt(lambda: (1, 2)[-3])
attempt(lambda: (1, 2)[Idx(2)])
attempt(lambda: range(3)[3])
attempt(lambda: range(3)["x"])
attempt(lambda: {}["k"])
attempt(lambda: {}[(1, "a")])
attempt(lambda: {}[[1]])
attempt(lambda: 5[0])
attempt(lambda: None[0])
attempt(lambda: set_item(xs, 5, 0))
attempt(lambda: set_item(xs, -6, 0))
attempt(lambda: set_item(xs, "i", 0))
attempt(lambda: set_item((1, 2), 0, 0))
attempt(lambda: set_item("ab", 0, "x"))
attempt(lambda: set_item({}, [1], 0))
attempt(lambda: set_item(5, 0, 0))
print(xs)
