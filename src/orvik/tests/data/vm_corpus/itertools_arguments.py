# The constructors' argument checks and errors, reprs and types of the itertools objects.
import itertools
from itertools import (accumulate, chain, combinations, combinations_with_replacement, compress, count, cycle,
                       dropwhile, filterfalse, groupby, islice, pairwise, permutations, product, repeat, starmap,
                       takewhile, tee, zip_longest)


class Index:
    def __init__(self, n):
        self.n = n

    def __index__(self):
        return self.n


class Counting:
    """An iterable that records how often it was asked for an iterator and stepped."""

    def __init__(self, items):
        self.items = list(items)
        self.iters = 0
        self.steps = 0

    def __iter__(self):
        self.iters += 1
        return CountingIterator(self)


class CountingIterator:
    def __init__(self, owner):
        self.owner = owner
        self.i = 0

    def __iter__(self):
        return self

    def __next__(self):
        self.owner.steps += 1
        if self.i >= len(self.owner.items):
            raise StopIteration
        self.i += 1
        return self.owner.items[self.i - 1]


def attempt(name, f):
    try:
        r = f()
        print(name, "->", r if isinstance(r, (list, tuple, str, int)) else type(r).__name__)
    except Exception as e:
        print(name, "->", type(e).__name__ + ":", e)


cases = [
    ("islice(it, -1)", lambda: islice([], -1)),
    ("islice(it, 1.5)", lambda: islice([], 1.5)),
    ("islice(it, 2**64)", lambda: islice([], 2**64)),
    ("islice(it, -1, 1)", lambda: islice([], -1, 1)),
    ("islice(it, 'a', 1)", lambda: islice([], 'a', 1)),
    ("islice(it, 0, 5, 0)", lambda: islice([], 0, 5, 0)),
    ("islice(it, 0, 5, False)", lambda: islice([], 0, 5, False)),
    ("islice(it, 0, 5, -2)", lambda: islice([], 0, 5, -2)),
    ("islice(it, 0, 5, 'x')", lambda: islice([], 0, 5, 'x')),
    ("islice(it, Index(3)) ", lambda: list(islice('abcdef', Index(3)))),
    ("islice()", lambda: islice()),
    ("islice(it)", lambda: islice([])),
    ("islice(it, 1, 2, 3, 4)", lambda: islice([], 1, 2, 3, 4)),
    ("islice(it, stop=1)", lambda: islice([], stop=1)),
    ("islice(5, 1)", lambda: islice(5, 1)),
    ("count('a')", lambda: count('a')),
    ("count(0, None)", lambda: count(0, None)),
    ("count(1, 2, 3)", lambda: count(1, 2, 3)),
    ("count(start=3, step=2)", lambda: list(islice(count(start=3, step=2), 3))),
    ("repeat(x, None)", lambda: repeat(1, None)),
    ("repeat(x, 1.5)", lambda: repeat(1, 1.5)),
    ("repeat(x, Index(2))", lambda: list(repeat(1, Index(2)))),
    ("repeat(x, 2**70)", lambda: repeat(1, 2**70)),
    ("repeat()", lambda: repeat()),
    ("repeat(times=3)", lambda: repeat(times=3)),
    ("chain(1, 2)", lambda: chain(1, 2)),
    ("list(chain(1, 2))", lambda: list(chain(1, 2))),
    ("chain(x=1)", lambda: chain(x=1)),
    ("chain.from_iterable()", lambda: chain.from_iterable()),
    ("chain.from_iterable(1, 2)", lambda: chain.from_iterable(1, 2)),
    ("chain.from_iterable(x=1)", lambda: chain.from_iterable(x=1)),
    ("chain.from_iterable(5)", lambda: chain.from_iterable(5)),
    ("chain.nothing", lambda: chain.nothing),
    ("tee([], -1)", lambda: tee([], -1)),
    ("tee([], n=3)", lambda: tee([], n=3)),
    ("tee([], 1.5)", lambda: tee([], 1.5)),
    ("tee()", lambda: tee()),
    ("tee([], 1, 2)", lambda: tee([], 1, 2)),
    ("tee(5)", lambda: tee(5)),
    ("permutations([1, 2], 2.0)", lambda: permutations([1, 2], 2.0)),
    ("permutations([1, 2], Index(1))", lambda: permutations([1, 2], Index(1))),
    ("permutations([1, 2], -1)", lambda: permutations([1, 2], -1)),
    ("permutations()", lambda: permutations()),
    ("permutations(5)", lambda: permutations(5)),
    ("combinations([], -1)", lambda: combinations([], -1)),
    ("combinations([1])", lambda: combinations([1])),
    ("combinations()", lambda: combinations()),
    ("combinations([1], 1.5)", lambda: combinations([1], 1.5)),
    ("combinations([1], Index(1))", lambda: list(combinations([1, 2], Index(1)))),
    ("combinations([1], 1, 2)", lambda: combinations([1], 1, 2)),
    ("combinations_with_replacement([1])", lambda: combinations_with_replacement([1])),
    ("combinations_with_replacement([1], -2)", lambda: combinations_with_replacement([1], -2)),
    ("combinations_with_replacement(1, 1)", lambda: combinations_with_replacement(1, 1)),
    ("product(repeat=-1)", lambda: product(repeat=-1)),
    ("product(repeat=1.5)", lambda: product([1], repeat=1.5)),
    ("product(1)", lambda: product(1)),
    ("zip_longest(1)", lambda: zip_longest(1)),
    ("compress([1])", lambda: compress([1])),
    ("compress(1, [])", lambda: compress(1, [])),
    ("compress([], 1)", lambda: compress([], 1)),
    ("pairwise()", lambda: pairwise()),
    ("pairwise(1)", lambda: pairwise(1)),
    ("pairwise([], [])", lambda: pairwise([], [])),
    ("pairwise(iterable=[])", lambda: pairwise(iterable=[])),
    ("cycle(5)", lambda: cycle(5)),
    ("cycle()", lambda: cycle()),
    ("takewhile(bool)", lambda: takewhile(bool)),
    ("takewhile(bool, 5)", lambda: takewhile(bool, 5)),
    ("dropwhile(bool, [], [])", lambda: dropwhile(bool, [], [])),
    ("filterfalse(x=1)", lambda: filterfalse(x=1)),
    ("starmap(max)", lambda: starmap(max)),
    ("starmap(max, [1])", lambda: list(starmap(max, [1]))),
    ("takewhile(5, [1])", lambda: list(takewhile(5, [1]))),
    ("accumulate()", lambda: accumulate()),
    ("accumulate(5)", lambda: accumulate(5)),
    ("accumulate([1, 'a'])", lambda: list(accumulate([1, 'a']))),
    ("accumulate([1], 2, 3)", lambda: accumulate([1], 2, 3)),
    ("groupby()", lambda: groupby()),
    ("groupby(5)", lambda: groupby(5)),
    ("groupby([1], key=None)", lambda: [k for k, g in groupby([1], key=None)]),
    ("count(1) + 1", lambda: count(1) + 1),
    ("list(count('a'))", lambda: count('a')),
    ("next(count(1, 'a'))", lambda: next(count(1, 'a'))),
    ("next(count([1], [2]))", lambda: next(count([1], [2]))),
]
for name, f in cases:
    attempt(name, f)

# What the constructors consume: pools are collected at once, lazy kinds only obtain iterators.
for name, make in [
    ("islice(c, -1)", lambda c: islice(c, -1)),
    ("islice(c, 2)", lambda c: islice(c, 2)),
    ("chain(c)", lambda c: chain(c)),
    ("combinations(c, -1)", lambda c: combinations(c, -1)),
    ("combinations(c, 1.5)", lambda c: combinations(c, 1.5)),
    ("combinations(c, 2)", lambda c: combinations(c, 2)),
    ("permutations(c, 2.0)", lambda c: permutations(c, 2.0)),
    ("product(c, repeat=0)", lambda c: product(c, repeat=0)),
    ("product(c, c)", lambda c: product(c, c)),
    ("tee(c, 0)", lambda c: tee(c, 0)),
    ("tee(c, -1)", lambda c: tee(c, -1)),
    ("tee(c)", lambda c: tee(c)),
    ("zip_longest(c, 5)", lambda c: zip_longest(c, 5)),
    ("cycle(c)", lambda c: cycle(c)),
]:
    c = Counting('abc')
    try:
        make(c)
        outcome = "ok"
    except Exception as e:
        outcome = type(e).__name__
    print(name, outcome, "iters", c.iters, "steps", c.steps)

# Types and reprs.
objects = [count(), repeat(1), pairwise([]), compress([], []), islice([], 1), chain(), cycle([]),
           takewhile(bool, []), dropwhile(bool, []), filterfalse(None, []), starmap(max, []), accumulate([]),
           zip_longest(), combinations([1], 1), combinations_with_replacement([1], 1), permutations([1]),
           product(), groupby([])]
for o in objects:
    print(type(o), type(o).__name__, iter(o) is o, repr(o).split(" at 0x")[0])
a, b = tee([1])
print(type(a), type(a).__name__, repr(a).split(" at 0x")[0])
k, g = next(groupby([1]))
print(type(g), repr(g).split(" at 0x")[0])
print(type(chain.from_iterable([])))
for r in [count(), count(5, 2), count(0, 1.0), count(0, True), count(1.5), count(2**70), count(-3, -1),
          count(1j, 2), repeat('a'), repeat('a', 3), repeat([1, 2], 0), repeat(repeat(None), 2)]:
    print(repr(r))
c = count(3)
next(c)
r = repeat('a', 3)
next(r)
print(repr(c), repr(r), str(r))
