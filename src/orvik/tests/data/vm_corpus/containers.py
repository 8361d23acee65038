xs = [3, 1, 2]
xs.append(4)
print(xs, len(xs), xs[0], xs[-1], xs[1:3], xs[::-1])
t = (1, "two", 3.0)
print(t, t[1], len(t), ())
d = {"a": 1, "b": 2, "a": 3}
d["c"] = 4
print(d, d["a"], len(d))
s = {1, 2, 2, 3}
print(len(s), 2 in s)
print([*xs, *t], (*xs,), {**d, "z": 0})
print({*range(3), *"ab"} == {0, 1, 2, "a", "b"})
xs[0] = 10
print(xs)
print(d["missing"])
