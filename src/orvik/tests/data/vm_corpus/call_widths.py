# Plain positional calls of every width, which the machine's short road takes: the values of a
# few are moved in its loop, those of more out of line. Functions with defaults called with every
# value (function objects) take it too; closures go the general way beside them.


def four(a, b, c, d):
    return [a, b, c, d]


def eight(a, b, c, d, e, f, g, h):
    return a + b * 2 + c * 3 + d * 4 + e * 5 + f * 6 + g * 7 + h * 8


def wide_down(n, a, b, c, d, e):
    if n == 0:
        return (a, b, c, d, e)
    return wide_down(n - 1, b, c, d, e, a + n)


def zero():
    return "zero"


def two_lists(a, b):
    a.append(len(b))
    return a + b


def three(a, b, c):
    return a - b * c


print(zero(), two_lists([1], ["x", "y"]), three(10, 2, 3), four("w", "x", "y", "z"), eight(1, 2, 3, 4, 5, 6, 7, 8))
print(wide_down(50, 1, 2, 3, 4, 5), [wide_down(k, 1.5, -2, 3, 2**70, 0) for k in range(6)])


def make_adder(k):
    def add(a, b, c, d, e):
        return a + b + c + d + e + k

    def one(x):
        return x * k

    return add, one


add, one = make_adder(100)
print([add(i, i, i, i, i) for i in range(5)], [one(i) for i in range(5)])


def defaults(a, b=2, c=3, d=4, e=5):
    return (a, b, c, d, e)


def defaults_down(n, acc=0):
    if n == 0:
        return acc
    return defaults_down(n - 1, acc + n)


print(defaults(1, 1, 1, 1, 1), defaults(1), defaults(1, 9), defaults_down(100, 0), defaults_down(10))
try:
    four(1, 2, 3)
except TypeError as e:
    print(e)
try:
    eight(1, 2, 3, 4, 5, 6, 7, 8, 9)
except TypeError as e:
    print(e)
