# 50,000 pairs (int, str) with many equal first items, sorted three times.
data = [((i * 2654435761) % 1000, 'n%d' % (i % 977)) for i in range(50000)]
for _ in range(3):
    out = sorted(data)
print(out[0], out[-1])
