# Set traffic at one size: N int elements added, hit, missed and removed, repeated so that every
# size does about 1.6 million operations. bench/containers/run.py sets N.
N = 1000
rounds = max(1, 400000 // N)
keys = [i * 7 for i in range(N)]
misses = [i * 7 + 3 for i in range(N)]
r = 0
for _ in range(rounds):
    s = set()
    for k in keys:
        s.add(k)
    for k in keys:
        if k in s:
            r += 1
    for k in misses:
        if k in s:
            r -= 1
    for k in keys:
        s.discard(k)
    r += len(s)
print(r)
