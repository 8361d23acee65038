# Comparisons that an if, elif, while or conditional expression tests at once: numbers (ints,
# floats, both mixed, NaN, bools, big ints) decide the jump in the comparison itself, everything
# else goes the general way; both must take the same branches and count the same steps.

nan = float("nan")
big = 2**70
values = [0, 1, -1, 2, 2.0, 2.5, -0.0, 0.0, nan, float("inf"), True, False, big, -big, 2**63 - 1]


def branches(a, b):
    out = []
    if a < b:
        out.append("lt")
    if a <= b:
        out.append("le")
    if a > b:
        out.append("gt")
    if a >= b:
        out.append("ge")
    if a == b:
        out.append("eq")
    if a != b:
        out.append("ne")
    if not a < b:
        out.append("not-lt")
    if not (a == b):
        out.append("not-eq")
    return " ".join(out)


for a in values:
    print(repr(a), [branches(a, b) for b in values])

# The same tests as conditional expressions and in elif chains.
for a in values[:8]:
    for b in values[:8]:
        kind = "below" if a < b else "equal" if a == b else "above"
        if a > b:
            order = 1
        elif a < b:
            order = -1
        else:
            order = 0
        print(kind, order, end="; ")
print()


# While loops of every length: the periodic check of the machine falls due at every position of
# the loop body in turn, so the comparison sometimes hands the jump to its own handler.
def count_up(limit, step):
    i = 0
    n = 0
    while i < limit:
        i += step
        n += 1
    return n


print([count_up(limit, 1) for limit in range(0, 300, 7)])
print([count_up(limit, 0.5) for limit in range(0, 40, 3)])
print(sum(count_up(1000, s) for s in (1, 2, 3, 5, 7, 11, 13)))


def nested(limit):
    total = 0
    i = 0
    while i < limit:
        j = i
        while j >= 0:
            if j % 3 == 0:
                total += j
            elif j > i - 2:
                total -= 1
            j -= 1
        i += 1
    return total


print([nested(n) for n in range(0, 60, 5)])


# Operands that are not numbers: strings, lists, None against a number (an error), and a class
# with its own comparison (called, and its result's truth taken).
class Weird:
    def __init__(self, v):
        self.v = v

    def __lt__(self, other):
        return [self.v] if self.v < other else []

    def __eq__(self, other):
        return self.v % 2 == 0


for left, right in [("a", "b"), ("b", "a"), ([1, 2], [1, 3]), ((2,), (1, 9))]:
    print("lt" if left < right else "not lt", "eq" if left == right else "ne")
print(["lt" if Weird(v) < 3 else "not" for v in range(6)])
print(["eq" if Weird(v) == 0 else "ne" for v in range(4)])
try:
    if None < 1:
        print("unreachable")
except TypeError as e:
    print(e)


# Returns on the short road release what their frames hold: lists and strings in locals and on
# the operand stack, a result made of them, and a caller that continues with it.
def holder(n):
    items = [n] * 3
    name = "x" * n
    return (items, name, [items, name])


def chain(n):
    if n <= 0:
        return []
    rest = chain(n - 1)
    rest.append(holder(n)[2][1])
    return rest


print(chain(6))
print([len(holder(k)[1]) for k in range(5)])


def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)


print([fib(k) for k in range(20)])
