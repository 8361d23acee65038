# Every itertools kind stepped to its end (endless ones cut by islice), with edge arguments.
from itertools import (accumulate, chain, combinations, combinations_with_replacement, compress, count, cycle,
                       dropwhile, filterfalse, groupby, islice, pairwise, permutations, product, repeat, starmap,
                       takewhile, tee, zip_longest)



def first(it, n=50):
    return list(islice(it, n))


cases = [
    ("count()", lambda: first(count(), 5)),
    ("count(10, 2)", lambda: first(count(10, 2), 3)),
    ("count(1.5)", lambda: first(count(1.5), 3)),
    ("count(5, -1)", lambda: first(count(5, -1), 3)),
    ("count(True)", lambda: first(count(True), 3)),
    ("count(0, 0)", lambda: first(count(0, 0), 3)),
    ("count(1.5, 2j)", lambda: first(count(1.5, 2j), 3)),
    ("count(2**63 - 2)", lambda: first(count(2**63 - 2), 4)),
    ("count(0, 0.25)", lambda: first(count(0, 0.25), 5)),
    ("repeat(7, 3)", lambda: list(repeat(7, 3))),
    ("repeat(7, 0)", lambda: list(repeat(7, 0))),
    ("repeat(7, -5)", lambda: list(repeat(7, -5))),
    ("repeat(7)", lambda: first(repeat(7), 4)),
    ("repeat(times=2, object='x')", lambda: list(repeat(times=2, object='x'))),
    ("cycle('AB')", lambda: first(cycle('AB'), 7)),
    ("cycle([])", lambda: first(cycle([]), 3)),
    ("chain('AB', [], 'C')", lambda: list(chain('AB', [], 'C'))),
    ("chain()", lambda: list(chain())),
    ("chain.from_iterable(['AB', 'C'])", lambda: list(chain.from_iterable(['AB', 'C']))),
    ("chain.from_iterable([[1], range(3), (4,)])", lambda: list(chain.from_iterable([[1], range(3), (4,)]))),
    ("accumulate([1, 2, 3])", lambda: list(accumulate([1, 2, 3]))),
    ("accumulate([1, 2, 3], initial=10)", lambda: list(accumulate([1, 2, 3], initial=10))),
    ("accumulate([], initial=5)", lambda: list(accumulate([], initial=5))),
    ("accumulate([1, 2], initial=None)", lambda: list(accumulate([1, 2], initial=None))),
    ("accumulate([2, 3], func=lambda a, b: a * b)", lambda: list(accumulate([2, 3], func=lambda a, b: a * b))),
    ("accumulate([3, 1, 4, 1, 5], max)", lambda: list(accumulate([3, 1, 4, 1, 5], max))),
    ("accumulate('abc')", lambda: list(accumulate('abc'))),
    ("accumulate([])", lambda: list(accumulate([]))),
    ("starmap(pow, [(2, 5), (3, 2)])", lambda: list(starmap(pow, [(2, 5), (3, 2)]))),
    ("starmap(lambda: 1, [()])", lambda: list(starmap(lambda: 1, [()]))),
    ("starmap(lambda a, b: a + b, ['ab', [1, 2]])", lambda: list(starmap(lambda a, b: a + b, ['ab', [1, 2]]))),
    ("starmap(max, [[1, 5, 2], range(3)])", lambda: list(starmap(max, [[1, 5, 2], range(3)]))),
    ("pairwise('ABCD')", lambda: list(pairwise('ABCD'))),
    ("pairwise('A')", lambda: list(pairwise('A'))),
    ("pairwise([])", lambda: list(pairwise([]))),
    ("zip_longest('AB', 'x', fillvalue='-')", lambda: list(zip_longest('AB', 'x', fillvalue='-'))),
    ("zip_longest()", lambda: list(zip_longest())),
    ("zip_longest([1, 2, 3], 'ab', [])", lambda: list(zip_longest([1, 2, 3], 'ab', []))),
    ("zip_longest(count(), 'ab')", lambda: first(zip_longest(count(), 'ab'), 4)),
    ("compress('ABCDEF', [1, 0, 1, 0, 1, 1])", lambda: list(compress('ABCDEF', [1, 0, 1, 0, 1, 1]))),
    ("compress('ABC', [1])", lambda: list(compress('ABC', [1]))),
    ("compress(data=range(6), selectors=cycle([0, 1]))", lambda: list(compress(data=range(6), selectors=cycle([0, 1])))),
    ("islice(range(10), 2, 8, 3)", lambda: list(islice(range(10), 2, 8, 3))),
    ("islice('ABCDEFG', 2)", lambda: list(islice('ABCDEFG', 2))),
    ("islice('ABCDEFG', 2, None)", lambda: list(islice('ABCDEFG', 2, None))),
    ("islice('ABCDEFG', None)", lambda: list(islice('ABCDEFG', None))),
    ("islice('ABCDEFG', True)", lambda: list(islice('ABCDEFG', True))),
    ("islice('ABCDEFG', 0, None, None)", lambda: list(islice('ABCDEFG', 0, None, None))),
    ("islice('ABCDEFG', None, None, 2)", lambda: list(islice('ABCDEFG', None, None, 2))),
    ("islice(count(), 5, 20, 7)", lambda: list(islice(count(), 5, 20, 7))),
    ("islice('AB', 5, 9)", lambda: list(islice('AB', 5, 9))),
    ("takewhile(lambda x: x < 3, [1, 2, 3, 4, 1])", lambda: list(takewhile(lambda x: x < 3, [1, 2, 3, 4, 1]))),
    ("takewhile(bool, [])", lambda: list(takewhile(bool, []))),
    ("dropwhile(lambda x: x < 3, [1, 2, 3, 1])", lambda: list(dropwhile(lambda x: x < 3, [1, 2, 3, 1]))),
    ("dropwhile(bool, [1, 1])", lambda: list(dropwhile(bool, [1, 1]))),
    ("filterfalse(None, [0, 1, '', 'a', None])", lambda: list(filterfalse(None, [0, 1, '', 'a', None]))),
    ("filterfalse(lambda x: x % 2, range(10))", lambda: list(filterfalse(lambda x: x % 2, range(10)))),
    ("combinations('ABCD', 2)", lambda: list(combinations('ABCD', 2))),
    ("combinations('AB', 3)", lambda: list(combinations('AB', 3))),
    ("combinations('ABC', 0)", lambda: list(combinations('ABC', 0))),
    ("combinations([], 0)", lambda: list(combinations([], 0))),
    ("combinations(range(5), 3)", lambda: list(combinations(range(5), 3))),
    ("combinations(range(3), 4)", lambda: list(combinations(range(3), 4))),
    ("combinations(r=1, iterable='ab')", lambda: list(combinations(r=1, iterable='ab'))),
    ("combinations_with_replacement('ABC', 2)", lambda: list(combinations_with_replacement('ABC', 2))),
    ("combinations_with_replacement('', 2)", lambda: list(combinations_with_replacement('', 2))),
    ("combinations_with_replacement('', 0)", lambda: list(combinations_with_replacement('', 0))),
    ("combinations_with_replacement([], 0)", lambda: list(combinations_with_replacement([], 0))),
    ("combinations_with_replacement('AB', 3)", lambda: list(combinations_with_replacement('AB', 3))),
    ("permutations('ABC', 2)", lambda: list(permutations('ABC', 2))),
    ("permutations(range(3))", lambda: list(permutations(range(3)))),
    ("permutations('AB', 3)", lambda: list(permutations('AB', 3))),
    ("permutations([1, 2, 3], 0)", lambda: list(permutations([1, 2, 3], 0))),
    ("permutations([1, 2], True)", lambda: list(permutations([1, 2], True))),
    ("permutations([1, 2], None)", lambda: list(permutations([1, 2], None))),
    ("permutations('ABCD', 3) count", lambda: len(list(permutations('ABCD', 3)))),
    ("permutations([])", lambda: list(permutations([]))),
    ("product('AB', 'xy')", lambda: list(product('AB', 'xy'))),
    ("product('AB', repeat=2)", lambda: list(product('AB', repeat=2))),
    ("product('AB', '')", lambda: list(product('AB', ''))),
    ("product()", lambda: list(product())),
    ("product([1, 2], repeat=0)", lambda: list(product([1, 2], repeat=0))),
    ("product([1], [], repeat=2)", lambda: list(product([1], [], repeat=2))),
    ("product([], repeat=3)", lambda: list(product([], repeat=3))),
    ("product(range(2), 'ab', repeat=2) count", lambda: len(list(product(range(2), 'ab', repeat=2)))),
    ("product([1, 2], repeat=True)", lambda: list(product([1, 2], repeat=True))),
    ("groupby('AAABBC')", lambda: [(k, list(g)) for k, g in groupby('AAABBC')]),
    ("groupby keys only", lambda: [k for k, g in groupby('AAABBC')]),
    ("groupby([1, 1.0, True])", lambda: [(k, list(g)) for k, g in groupby([1, 1.0, True])]),
    ("groupby('aAbB', key=str.lower)", lambda: [(k, list(g)) for k, g in groupby('aAbB', key=lambda c: c.lower())]),
    ("groupby([])", lambda: list(groupby([]))),
    ("groupby(range(10), lambda x: x // 3)", lambda: [(k, list(g)) for k, g in groupby(range(10), lambda x: x // 3)]),
    ("groupby half-consumed groups", lambda: [(k, next(g)) for k, g in groupby('aaabbbcc')]),
    ("tee('ABC')", lambda: [list(t) for t in tee('ABC')]),
    ("tee(range(200)) lengths", lambda: [len(list(t)) for t in tee(range(200))]),
    ("tee('AB', 0)", lambda: tee('AB', 0)),
    ("tee('ABC', 3) zipped", lambda: list(zip(*tee('ABC', 3)))),
    ("tee(range(130), 2) interleaved", lambda: (lambda a, b: [next(a) + next(b) for _ in range(130)])(*tee(range(130)))),
]
for name, f in cases:
    try:
        print(name, "->", f())
    except Exception as e:
        print(name, "->", type(e).__name__, e)

# The groups of a groupby: a group handed out before the next pair is detached.
it = groupby('AABB')
k1, g1 = next(it)
k2, g2 = next(it)
print(k1, list(g1), k2, list(g2))
it = groupby('AABBC')
k, g = next(it)
print(k, next(g))
k, g = next(it)
print(k, list(g), [key for key, group in it])

# Ends stay ends: a second next() after exhaustion reports the end again.
for make in (lambda: cycle([]), lambda: chain('A'), lambda: islice('AB', 1), lambda: pairwise('AB'),
             lambda: zip_longest('A'), lambda: combinations('AB', 2),
             lambda: permutations('A'), lambda: product('A'), lambda: takewhile(bool, [1, 0, 1]),
             lambda: repeat(1, 1), lambda: accumulate([1]), lambda: compress('A', [1]), lambda: starmap(max, [(1, 2)])):
    try:
        obj = make()
    except NameError:
        continue
    got = list(obj)
    print(got, next(obj, 'end'), next(obj, 'end'))
