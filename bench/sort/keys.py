# Key functions: a lambda over 100,000 ints, len over 100,000 strs, a dict lookup, three times each.
data = [(i * 2654435761) % 1000003 for i in range(100000)]
words = ['w' * (i % 13) + str(i % 101) for i in range(100000)]
table = {i: -i for i in range(1000)}
small = [i % 1000 for i in data]
for _ in range(3):
    a = sorted(data, key=lambda x: -x)
    b = sorted(words, key=len)
    c = sorted(small, key=lambda x: table[x], reverse=True)
print(a[0], b[-1], c[0])
