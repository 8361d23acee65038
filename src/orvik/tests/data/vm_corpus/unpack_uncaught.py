# golden: CPython 3.14
data = {"k": [1, 2, 3], "t": ("x", "y")}
first, *rest = data["k"]
a, b = rest
left, right = data["t"]
x, y = (first, a, b)
