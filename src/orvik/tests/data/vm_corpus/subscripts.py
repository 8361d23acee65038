xs = list(range(10))
print(xs[2], xs[-1], xs[2:5], xs[:3], xs[7:], xs[::3], xs[8:2:-2], xs[None:5])
s = "hello world"
print(s[0], s[-1], s[1:4], s[::-1], s[100:])
t = (1, 2, 3)
print(t[1:], t[5:])
d = {1: "a", (1, 2): "tuple key"}
print(d[1], d[(1, 2)])
xs[1:3] = ["x"]
print(xs)
del xs[0]
print(xs)
m = [[1, 2], [3, 4]]
m[1][0] = 30
print(m)
print(xs[100])
