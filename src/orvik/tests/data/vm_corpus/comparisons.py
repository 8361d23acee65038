print(1 < 2, 2 <= 2, 3 > 4, 1 == 1.0, 1 != 2, "a" < "b")
print(1 < 2 < 3, 3 > 2 > 2, [1, 2] < [1, 3], (1, 2) == (1, 2))
a = [1]
b = a
print(a is b, a is not b, [1] is a, None is None)
print(2 in [1, 2], 3 not in (1, 2), "b" in "abc", 1 in {1: 2})
print(not 0, not [], not "x")
print(1 < "a")
