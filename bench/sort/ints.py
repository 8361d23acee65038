# 100,000 ints in scrambled order, sorted five times (a new list each time), once more reversed.
data = [(i * 2654435761) % 1000003 - 500000 for i in range(100000)]
for _ in range(5):
    out = sorted(data)
out = sorted(data, reverse=True)
print(out[0], out[-1])
