import functools
@functools.lru_cache(maxsize=3)
def sq(n):
    return n * n
print([sq(i) for i in (1, 2, 1, 3)])
print(sq.cache_info())
x = ext(4)
print(sq(x % 5), sq(2), sq(7))
print(sq.cache_info())
sq.cache_clear()
print(sq.cache_info())
x
