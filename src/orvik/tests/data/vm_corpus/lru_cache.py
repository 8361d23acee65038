import functools
from functools import lru_cache, cache

calls = []


def record(name):
    def f(*args, **kwargs):
        calls.append((name, args, tuple(sorted(kwargs.items()))))
        return len(calls)
    return f


# The decorator with and without arguments; cache_info on fresh wrappers.
@lru_cache
def plain(x):
    calls.append(x)
    return x * 2


@lru_cache(maxsize=2)
def small(x):
    calls.append(x)
    return x + 100


@cache
def unbounded(x, y=0):
    calls.append((x, y))
    return x - y


print(plain.cache_info())
print(unbounded.cache_info())
print(plain(3), plain(3), plain(4), plain.cache_info())
print(calls)
calls.clear()

# Least recently used eviction: f(1), f(2), f(1), f(3) drops the entry of 2.
for k in [1, 2, 1, 3, 1, 2]:
    small(k)
print(calls, small.cache_info())
calls.clear()

# A size-0 cache stores nothing: every call is a miss, unhashable arguments pass.
zero = lru_cache(maxsize=0)(record("zero"))
print(zero(1), zero(1), zero([1, 2]), zero.cache_info())
neg = lru_cache(maxsize=-5)(record("neg"))
print(neg(1), neg(1), neg.cache_info(), neg.cache_parameters())
calls.clear()

# Keys: keyword order counts, 1 and 1.0 differ, 1.0 and True share unless typed.
print(unbounded(1, 2), unbounded(1, y=2), unbounded(x=1, y=2), unbounded(y=2, x=1), unbounded(1, 2))
print(unbounded.cache_info())
calls.clear()
keyed = cache(record("keyed"))
print(keyed(1), keyed(1.0), keyed(True), keyed(1.0), keyed("a"), keyed("a"), keyed((1,)), keyed((1,)))
print(keyed.cache_info())
typed = lru_cache(typed=True)(record("typed"))
print(typed(1.0), typed(True), typed(1), typed(1.0), typed(True), typed.cache_info())
print(typed.cache_parameters(), lru_cache(None)(record("n")).cache_parameters())

# Unhashable arguments: TypeError, counted neither as hit nor miss.
try:
    keyed([1])
except TypeError as e:
    print("TypeError", e)
try:
    keyed(1, k={})
except TypeError as e:
    print("TypeError", e)
print(keyed.cache_info())

# cache_clear empties the cache and zeroes the counters.
keyed.cache_clear()
print(keyed.cache_info())
print(keyed(1), keyed.cache_info())
calls.clear()


# Recursion through a cached function.
@lru_cache(maxsize=None)
def fib(n):
    return n if n < 2 else fib(n - 1) + fib(n - 2)


print(fib(80), fib.cache_info())


@lru_cache(maxsize=3)
def walk(n):
    calls.append(n)
    return 0 if n == 0 else walk(n - 1) + 1


print(walk(6), walk.cache_info(), calls)
calls.clear()

# An exception of the function propagates and stores nothing.
@cache
def fails(x):
    calls.append(x)
    raise ValueError(f"no {x}")


for _ in range(2):
    try:
        fails(7)
    except ValueError as e:
        print("ValueError", e)
print(fails.cache_info(), calls)
calls.clear()

# User keys: __eq__ and __hash__ of the arguments decide the entry.
class K:
    def __init__(self, v):
        self.v = v

    def __eq__(self, other):
        calls.append("eq")
        return isinstance(other, K) and self.v == other.v

    def __hash__(self):
        return hash(self.v)


keyk = cache(record("k"))
print(keyk(K(1)), keyk(K(1)), keyk(K(2)), keyk.cache_info())
calls.clear()

# The wrapped function, methods, a decorator form that wraps several functions.
print(plain.__wrapped__(21), plain.cache_info())
deco = lru_cache(maxsize=1)
a = deco(record("a"))
b = deco(record("b"))
print(a(1), a(1), b(1), a.cache_info(), b.cache_info())
calls.clear()


class Box:
    def __init__(self, n):
        self.n = n

    def _twice(self):
        calls.append(self.n)
        return self.n * 2

    # A cache wrapper stored in a class binds as a method.
    twice = lru_cache(_twice)

    def __hash__(self):
        return self.n

    def __eq__(self, other):
        return self.n == other.n


print(Box(4).twice(), Box(4).twice(), Box(5).twice(), calls, Box.twice.cache_info())
calls.clear()

# Errors of construction and of the methods.
for bad in ["x", 1.5, [1]]:
    try:
        lru_cache(bad)
    except TypeError as e:
        print("TypeError", e)
try:
    lru_cache(maxsize=2)(3)
except TypeError as e:
    print("TypeError", e)
try:
    plain.cache_info(1)
except TypeError as e:
    print("TypeError", e)
try:
    plain.nope()
except AttributeError as e:
    print("AttributeError", e)
try:
    cache()
except TypeError as e:
    print("TypeError", e)
try:
    plain()
except TypeError as e:
    print("TypeError", e)
print(type(plain), hasattr(plain, '__wrapped__'), plain.__wrapped__ is not plain)
