# Rich comparisons on instances: 200,000 `<` and `>=` through __lt__ and the reflected
# __le__, then a sort of 20,000 instances through __lt__.
class Key:
    def __init__(self, n):
        self.n = n

    def __lt__(self, other):
        return self.n < other.n

    def __le__(self, other):
        return self.n <= other.n


keys = []
i = 0
seed = 12345
while i < 20000:
    seed = (seed * 1103515245 + 12345) % 2147483648
    keys.append(Key(seed % 100000))
    i = i + 1
hits = 0
i = 0
while i < 100000:
    a = keys[i % 20000]
    b = keys[(i * 7 + 3) % 20000]
    if a < b:
        hits = hits + 1
    if b >= a:
        hits = hits + 2
    i = i + 1
ordered = sorted(keys)
r = hits * 100000 + ordered[0].n + ordered[19999].n
