class NoNext:
    pass


class It:
    def __init__(self):
        self.i = 0
    def __iter__(self):
        return self
    def __next__(self):
        self.i += 1
        if self.i > 3:
            raise StopIteration
        return self.i


class BadIter:
    def __iter__(self):
        return 5


for f in [lambda: next(NoNext()), lambda: iter(NoNext()), lambda: iter(BadIter()), lambda: list(BadIter()), lambda: [x for x in BadIter()], lambda: sorted(BadIter())]:
    try:
        f()
    except TypeError as e:
        print('TypeError:', e)
print(list(It()), sum(It()), [x * 2 for x in It()], max(It()), sorted(It(), reverse=True), tuple(It()), set(It()) == {1, 2, 3})
a, b, c = It()
print(a, b, c, dict(zip(It(), 'abc')), list(enumerate(It())), next(It()), next(iter(It())))
