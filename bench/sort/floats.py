# 100,000 floats, and the same ints and floats mixed, sorted three times each.
data = [((i * 2654435761) % 1000003) / 7.0 - 5000.5 for i in range(100000)]
mixed = [x if i % 2 else int(x) for i, x in enumerate(data)]
for _ in range(3):
    out = sorted(data)
    both = sorted(mixed)
print(out[0], both[-1])
