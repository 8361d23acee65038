# User code inside itertools steps: raising predicates and sources, re-entrant next() calls,
# consumption counted by an instrumented source.
from itertools import (accumulate, chain, compress, count, cycle, dropwhile, filterfalse, groupby, islice,
                       starmap, takewhile, tee, zip_longest)


class Source:
    """An iterator over items that counts its steps and raises where an item is an exception."""

    def __init__(self, items):
        self.items = list(items)
        self.taken = 0

    def __iter__(self):
        return self

    def __next__(self):
        if self.taken >= len(self.items):
            raise StopIteration
        item = self.items[self.taken]
        self.taken += 1
        if isinstance(item, Exception):
            raise item
        return item


def drain(it):
    out = []
    for _ in range(20):
        try:
            out.append(next(it))
        except StopIteration:
            out.append("end")
            break
        except Exception as e:
            out.append(type(e).__name__ + ": " + str(e))
    return out


s = Source(range(10))
print(list(islice(s, 2, 8, 3)), s.taken)
s = Source([1, 2, 3, 4])
print(list(takewhile(lambda x: x < 3, s)), s.taken)
calls = []
print(list(dropwhile(lambda x: calls.append(x) or x < 3, [1, 2, 3, 1])), calls)
s = Source('ABC')
print(list(compress(s, [1])), s.taken)
s = Source(range(5))
print(list(islice(s, 0)), s.taken)


def bad3(x):
    if x == 3:
        raise ValueError("three")
    return x % 2 == 0


print(drain(filterfalse(bad3, range(6))))
print(drain(dropwhile(lambda x: bad3(x) or x < 2, range(6))))
print(drain(takewhile(lambda x: not bad3(x) or True, range(5))))
print(drain(map(lambda kg: kg[0], groupby(range(6), key=lambda x: bad3(x)))))
print(drain(accumulate(range(6), lambda a, b: a + bad3(b))))
print(drain(starmap(lambda x: bad3(x), [(1,), (3,), (4,)])))
print(drain(compress(Source(['a', 'b', 'c', 'd']), Source([1, 1, ValueError("sel"), 1]))))
print(drain(chain(Source([1, KeyError("k"), 2]), [3])))
print(drain(cycle(Source([1, RuntimeError("once"), 2]))))
print(drain(chain('A', 5, 'B')))
print(drain(chain.from_iterable(Source(['ab', TypeError("outer"), 'cd']))))
a, b = tee(Source([1, ValueError("t"), 2]))
print(drain(a), drain(b))

# A predicate that steps the very iterator calling it.
ff = None


def greedy(x):
    if x == 2:
        print("inner", next(ff))
    return x % 2 == 1


ff = filterfalse(greedy, range(10))
print(list(ff))
tw = None


def peek(x):
    if x == 1:
        print("inner", next(tw))
    return x < 5


tw = takewhile(peek, range(10))
print(list(tw))
gb = None


def key(x):
    if x == 2:
        print("inner", next(gb)[0])
    return x // 2


gb = groupby(range(8), key=key)
print([k for k, g in gb])


class SelfTee:
    """A source whose step asks the tee it feeds for an item."""

    def __init__(self):
        self.tee = None
        self.n = 0

    def __iter__(self):
        return self

    def __next__(self):
        self.n += 1
        if self.n == 2:
            try:
                next(self.tee)
            except RuntimeError as e:
                print("inner", e)
        if self.n > 4:
            raise StopIteration
        return self.n


src = SelfTee()
t1, t2 = tee(src)
src.tee = t1
print(list(t1), list(t2))

# islice over a user iterator that stops early, and nested itertools objects.
print(list(islice(chain(islice(count(), 3), cycle('xy')), 8)))
print(list(zip_longest(islice(count(), 2), chain('abc'), fillvalue=0)))
nested = 'ab'
for _ in range(50):
    nested = chain(nested)
print(list(nested))
