# Slice reads, assignments and deletions on lists, against a model driven by a small
# linear congruential generator (the same sequence of cases on every run).
state = 12345


def rand(n):
    global state
    state = (state * 1103515245 + 12345) % 2147483648
    return state % n


BOUNDS = [None, 0, 1, 2, 3, -1, -2, -3, 5, 7, -7, 100, -100]
STEPS = [None, 1, 2, 3, -1, -2, -3, 10**30, -10**30]


def show(label, f):
    try:
        print(label, f())
    except Exception as e:
        print(label, type(e).__name__, e)


for case in range(300):
    n = rand(7)
    base = list(range(n))
    lo, hi, st = BOUNDS[rand(len(BOUNDS))], BOUNDS[rand(len(BOUNDS))], STEPS[rand(len(STEPS))]
    size = rand(5)
    source = [10 + k for k in range(size)]
    kind = rand(3)

    def assign():
        a = base[:]
        if kind == 0:
            a[lo:hi:st] = source
        elif kind == 1:
            a[lo:hi:st] = tuple(source)
        else:
            a[lo:hi:st] = map(int, source)
        return a

    def delete():
        a = base[:]
        del a[lo:hi:st]
        return a

    print(case, n, (lo, hi, st), source, "read", base[lo:hi:st])
    show("  assign", assign)
    show("  delete", delete)

# The shapes the permutation and sieve programs use.
a = [1, 2, 3, 4, 5]
k = 2
a[:k + 1] = a[k::-1]
print(a)
a[1:3] = []
print(a)
n = 10
sieve = [1] * n
sieve[::2] = [0] * ((n + 1) // 2)
print(sieve)


def strike(flags, items):
    flags[::2] = items


show("length", lambda: strike(sieve, [0] * n))
a = [0, 1, 2]
a[:] = a
print(a)
a[1:1] = [9, 9]
print(a)
a[len(a):] = "xy"
print(a)
a[5:1] = [7]
print(a)
a[::-1] = a
print(a)


def bad_extended():
    b = [1, 2, 3]
    b[::2] = 5


def zero_step():
    b = [1, 2, 3]
    b[::0] = []


def zero_step_delete():
    b = [1, 2, 3]
    del b[::0]


class Raising:
    def __iter__(self):
        return self

    def __next__(self):
        raise KeyError("inside")


def raising_source():
    b = [1, 2, 3]
    try:
        b[0:1] = Raising()
    finally:
        print("unchanged", b)


for name, f in (("bad_extended", bad_extended), ("zero_step", zero_step), ("zero_step_delete", zero_step_delete),
                ("raising_source", raising_source)):
    show(name, f)

# Item deletion by index, with the errors.
b = [0, 1, 2, 3, 4]
del b[0]
del b[-1]
print(b)
del b[True]
print(b)


class Index:
    def __index__(self):
        return 0


del b[Index()]
print(b)


def delete_at(seq, key):
    del seq[key]
    return seq


for key in (5, -5, 2**70, "a", 1.5):
    show("del " + repr(key), lambda: delete_at([1, 2], key))
show("del tuple", lambda: delete_at((1, 2), 0))
show("del str", lambda: delete_at("ab", 0))
show("del range", lambda: delete_at(range(3), 0))
d = {"a": 1, "b": 2}
del d["a"], d["b"]
print(d)
show("del missing", lambda: delete_at({}, "k"))


class Store:
    def __init__(self):
        self.log = []

    def __delitem__(self, key):
        self.log.append(key)


s = Store()
del s[1], s[2:3], s["x"]
print(s.log)
del s.log[:]
print(s.log)
# Huge steps select one position and do not wrap around.
print([0, 1, 2][1::2**63 - 1], [0, 1, 2][::-10**30], "abc"[1::2**63 - 1], b"abc"[::-10**30])
c = [0, 1, 2]
del c[::2**63 - 1]
print(c)
c = [0, 1, 2, 3, 4, 5]
del c[::-2]
print(c)
