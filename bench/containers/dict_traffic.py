# Dict traffic at one size: N str keys stored, read, missed and popped, repeated so that every
# size does about 1.6 million operations. bench/containers/run.py sets N.
N = 1000
rounds = max(1, 400000 // N)
keys = ["k" + str(i) for i in range(N)]
misses = ["m" + str(i) for i in range(N)]
r = 0
for _ in range(rounds):
    d = {}
    for i, k in enumerate(keys):
        d[k] = i
    for k in keys:
        r += d[k]
    for k in misses:
        if k in d:
            r -= 1
    for k in keys:
        r -= d.pop(k)
    r += len(d)
print(r)
