class Counter:
    def __init__(self, start):
        self.value = host_echo(start)

    def bump(self, by):
        self.value = host_add(self.value, by)
        return self


def depth(n, acc):
    if n == 0:
        return host_add(acc, 100)
    return depth(n - 1, acc + n)


def make_adder(k):
    def add(v):
        return host_add(v, k)
    return add


c = Counter(5).bump(2).bump(3)
print("counter", c.value)
print("depth", depth(4, 0))
add3 = make_adder(3)
print("closure", add3(4), [add3(i) for i in range(2)])
square = lambda v: host_echo(v * v)
print("lambda", [square(v) for v in range(3)])
c.value
