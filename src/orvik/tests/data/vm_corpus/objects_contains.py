# golden: CPython 3.14
class Fib:
    def __init__(self, limit):
        self.limit = limit
        self.a, self.b = 0, 1
    def __iter__(self):
        return self
    def __next__(self):
        if self.a > self.limit:
            raise StopIteration
        r = self.a
        self.a, self.b = self.b, self.a + self.b
        return r


class Bag:
    def __init__(self, items):
        self.items = items
    def __iter__(self):
        return iter(self.items)


class Has:
    def __contains__(self, x):
        return x % 2


class NotContainer:
    __contains__ = None
    def __iter__(self):
        return iter([1])


class Plain:
    pass


class IterRaises:
    def __iter__(self):
        raise ValueError('no iter')


class NextRaises:
    def __iter__(self):
        return self
    def __next__(self):
        raise KeyError('nx')


print(5 in Fib(10), 4 in Fib(10), 13 not in Fib(20), 'a' in Bag('abc'), 'z' in Bag('abc'))
f = Fib(100)
print(8 in f, list(f))
print(3 in Has(), 4 in Has(), 4 not in Has())
print([x in Bag([1, 2]) for x in range(4)])
for obj in [NotContainer(), Plain(), IterRaises(), NextRaises(), Fib(3)]:
    try:
        print(type(obj).__name__, 99 in obj)
    except (TypeError, ValueError, KeyError) as e:
        print(type(obj).__name__, type(e).__name__ + ':', e)


class Eqq:
    def __eq__(self, other):
        return True


print(Eqq() in Bag([1]), 7 in Bag([Eqq()]))
