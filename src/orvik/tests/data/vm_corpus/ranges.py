def show(label, f):
    try:
        print(label, f())
    except Exception as e:
        print(label, type(e).__name__, e)


r = range(0, 10, 3)
print(range(0, 3, 2) == range(0, 4, 2), range(0) == range(5, 5), range(1, 2, 3) == range(1, 2, 5), range(0, 2) == range(0, 2, 2))
print(3 in r, 3.0 in r, 3.5 in r, True in range(2), 10**30 in range(10), -1 in range(0, -5, -1), -5 in range(0, -5, -1))
print(range(10)[-1], range(10)[::2], range(10)[::-1], range(10)[5:2], list(range(10)[1:8:3]), range(10)[2:5].start)
show("index out", lambda: range(10)[10])
show("index str", lambda: range(10)["a"])
print(range(-2**63, 2**63 - 1)[-1], range(0, 2**63 - 1, 2**62)[1], len(range(0, 10, 3)), r.start, r.stop, r.step)
print(list(range(3)) * 2, tuple(range(4))[::-1], [x * x for x in range(5)][1::2])
print(list(enumerate(["a", "b", "c"], 2**63 - 2)), list(zip(range(3), "ab")))
