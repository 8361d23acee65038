# Item reads and stores, slices, sums, repetition and appends of lists and tuples, on both sides
# of the 63 items after which long copies check the time, with immediates and with heap items
# (the heap audit after the run catches a count taken or dropped twice).


def show(label, f):
    try:
        print(label, f())
    except Exception as e:
        print(label, type(e).__name__, e)


class Index:
    def __init__(self, i):
        self.i = i

    def __index__(self):
        return self.i


class Word:
    def __init__(self, text):
        self.text = text

    def __repr__(self):
        return "W(" + self.text + ")"


# Reads and stores at every sign, out of range, with bools, big ints and __index__.
a = [10, 20, 30]
t = (10, 20, 30)
for key in [0, 2, -1, -3, 3, -4, True, False, 10**30, -10**30, Index(1), Index(-1), Index(5), 1.0, "1", None]:
    show(("read", repr(key) if not isinstance(key, Index) else "Index"), lambda: (a[key], t[key]))

    def store():
        b = a[:]
        b[key] = 99
        return b

    show(("store", repr(key) if not isinstance(key, Index) else "Index"), store)

    def delete():
        b = a[:]
        del b[key]
        return b

    show(("delete", repr(key) if not isinstance(key, Index) else "Index"), delete)

# Heap items read, stored over and swapped: the replaced ones stay alive where held elsewhere.
words = [Word("w%d" % k) for k in range(5)]
held = words[2]
words[2] = Word("new")
print(words, held)
words[0], words[4] = words[4], words[0]
print(words)
grid = [[k * 3 + j for j in range(3)] for k in range(3)]
grid[1][2] += 100
print(grid, grid[-1][-1], grid[2][0])

# Slice reads: short and long, every step sign, immediates and heap items.
for n in [0, 1, 5, 62, 63, 64, 130]:
    ints = list(range(n))
    texts = ["item number %d of the list" % k for k in range(n)]
    for lo, hi, st in [(None, None, None), (1, None, None), (None, None, -1), (None, 2, -1), (2, -1, 2), (-5, None, 3),
                       (None, None, -3), (100, None, None), (None, -100, None), (0, 63, None), (0, 62, None)]:
        part = ints[lo:hi:st]
        tpart = tuple(texts)[lo:hi:st]
        lpart = texts[lo:hi:st]
        print(n, (lo, hi, st), len(part), part[:3], part[-2:], len(tpart), tpart[:1], lpart[-1:], sum(part))
        if lpart:
            lpart[0] = "changed"
            print(" ", texts[lo:hi:st][0] != "changed", lpart[0])
nested = [[k] for k in range(70)]
copy = nested[1:4]
copy[0].append("x")
print(copy, nested[1], nested[1] is copy[0])
longcopy = nested[::-1]
print(len(longcopy), longcopy[-2], longcopy[0] is nested[-1])

# Slice stores of as many items, from lists, tuples, the list itself and other iterables.
for n in [3, 61, 62, 63, 64, 100]:
    target = ["old %d of the target" % k for k in range(n + 4)]
    keep = target[2]
    target[2:2 + n] = ["new %d of the source" % k for k in range(n)]
    print(n, len(target), target[1], target[2], target[n + 1], target[n + 2], keep)
    target[1::2] = tuple(range(len(target[1::2])))
    print(" ", target[:4], target[-2:])
    imm = list(range(n + 4))
    imm[::-1] = imm
    print(" ", imm[:3], imm[-3:])
    imm[1:1 + n] = [Word("s")] * n
    print(" ", imm[:3], imm[-2:], imm[1] is imm[n])
    imm[1:1 + n] = range(n)
    print(" ", imm[:3], imm[-2:])

    def mismatch():
        imm[::2] = [0] * (n + 9)

    def zero_step():
        imm[::0] = []

    show("  mismatch", mismatch)
    show("  zero step", zero_step)
a = [1, 2, 3, 4, 5]
a[1:3] = a
print(a)
a = [Word("a"), Word("b"), Word("c")]
a[0:2] = a[1:3]
print(a, a[0] is a[1])
a[:] = "xyz"
print(a)
a[1:2] = (Word("p"), Word("q"))
print(a)
del a[1:3]
print(a)
a = list(range(10))
a[2:8:3] = ("u", "v")
print(a)
show("step zero read", lambda: a[::0])
show("bad bound", lambda: a[1.5:])
print(a[True:Index(4)], a[Index(-3):], a[10**30:], a[-10**30:2], a[::10**30], a[::-10**30])

# sum over lists and tuples: small ints, bools, past 64 bits, floats and other items mid-way.
print(sum([]), sum([], 5), sum([1, 2, 3]), sum((True, True, 3)), sum(range(100)))
big = [2**62] * 70
print(sum(big), sum(big, -2**63), sum([-2**63, -1]), sum([2**63 - 1, 1]))
mixed = list(range(100))
mixed[70] = 0.5
print(sum(mixed), sum(mixed, 1.5))
mixed[70] = 10**20
print(sum(mixed), sum(tuple(mixed)))
mixed[3] = True
mixed[90] = -(10**20)
print(sum(mixed))
show("sum str", lambda: sum([1, "a"]))
show("sum start str", lambda: sum([1], "a"))


class Grows:
    def __init__(self, target):
        self.target = target

    def __radd__(self, other):
        self.target.append(1)
        return other + 1


grows = [1, 2]
grows.append(Grows(grows))
print(sum(grows), len(grows))

# Repetition: none, one, and past the 64-copy blocks, of immediates and of heap items.
for n in [-1, 0, 1, 63, 64, 65, 130]:
    r = [7] * n
    s = ["a heap text long enough"] * n
    u = [[0]] * n
    v = [1, "two"] * n
    w = (None,) * n
    print(n, len(r), r[-1:], len(s), s[:1], len(u), len(v), v[-2:], len(w), sum(r))
    if u:
        u[0].append(n)
        print(" ", u[-1], u[0] is u[-1])
show("repeat big", lambda: len([0] * 10**30))

# Appends through the method, with immediates, heap items and the list itself.
b = []
for k in range(70):
    print_result = b.append(k if k % 2 else Word(str(k)))
print(print_result, len(b), b[:3], b[-1])
b.append(b)
print(len(b), b[-1] is b)
b.pop()
show("append none", lambda: b.append())
show("append two", lambda: b.append(1, 2))

# Iteration while the list changes.
grow = [1, 2, 3]
for x in grow:
    if len(grow) < 8:
        grow.append(x * 10)
print(grow)
shrink = list(range(10))
seen = []
for x in shrink:
    seen.append(x)
    if x % 3 == 0 and shrink:
        shrink.pop(0)
print(seen, shrink)
pops = [1, 2, 3]
show("pop in range", lambda: [pops.pop() for i in range(len(pops) + 1)])
for i in range(10, 0, -3):
    print(i, end=" ")
print()
print(list(range(5, -6, -2)), list(range(2**62, 2**62 + 3)))
ext = [1]
ext += "ab"
ext += (Word("t"),)
ext += range(3)
print(ext)
