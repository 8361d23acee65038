# Sorting random lists against CPython: values, keys, reverse, and the stability that
# sorted(range(n), key=lambda i: l[i]) shows exactly.
seed = 20261217


def rand():
    global seed
    seed = (seed * 6364136223846793005 + 1442695040888963407) % 18446744073709551616
    return seed >> 33


def rand_list(n, spread):
    return [rand() % spread for _ in range(n)]


def check(name, l):
    n = len(l)
    print(name, sorted(l))
    print(name, 'r', sorted(l, reverse=True))
    print(name, 'i', sorted(range(n), key=lambda i: l[i]))
    print(name, 'ir', sorted(range(n), key=lambda i: l[i], reverse=True))


for size in [0, 1, 2, 5, 31, 63, 64, 65, 200, 1000]:
    check('ints%d' % size, rand_list(size, 1 + size // 3))
    check('floats%d' % size, [x / 7 - 20 for x in rand_list(size, 100)])
    check('mixed%d' % size, [x if x % 3 else x / 2 for x in rand_list(size, 40)])
    check('strs%d' % size, ['k' * (x % 3) + chr(97 + x % 26) * (x % 5) for x in rand_list(size, 300)])
    check('tuples%d' % size, [(x % 4, 'ab'[x % 2], x % 3) for x in rand_list(size, 1000)])
    check('bools%d' % size, [x % 2 == 0 for x in rand_list(size, 10)])

# Long strings, beyond the fast path's 256 bytes, and big integers among small ones.
longs = ['x' * (250 + x) for x in rand_list(70, 20)]
print([len(s) for s in sorted(longs)])
bigs = [2 ** 63, -2 ** 63 - 1, 5, 2 ** 100, -7, 2 ** 63 - 1, 0.5, -2 ** 64]
print(sorted(bigs))
print(sorted(bigs * 10, reverse=True)[:12])

# Keys computed by functions and lambdas, with presorted and reversed stretches.
words = ['pear', 'Apple', 'fig', 'banana', 'Cherry', 'date', 'elderberry', 'Fig', 'grape']
print(sorted(words, key=len))
print(sorted(words, key=lambda w: w.lower()))
print(sorted(words, key=lambda w: (len(w), w), reverse=True))
ascending = list(range(500)) + list(range(250, 0, -1)) + rand_list(300, 50)
print(sorted(ascending) == sorted(ascending, key=lambda x: x))
print(sorted(ascending, key=lambda x: -x)[:20], sorted(ascending, key=lambda x: x % 10)[:30])

l = rand_list(300, 30)
l.sort(key=lambda x: x % 7, reverse=True)
print(l)
