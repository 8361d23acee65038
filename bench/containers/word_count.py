# Word counts: 200,000 words drawn from a vocabulary of 5,000, counted with get and with
# setdefault, then the most frequent words found by sorting the items.
vocabulary = ["w" + str(i * 7919 % 5000) for i in range(5000)]
words = []
seed = 12345
for _ in range(200000):
    seed = (seed * 1103515245 + 12345) % 2147483648
    words.append(vocabulary[seed % 5000])
counts = {}
for w in words:
    counts[w] = counts.get(w, 0) + 1
lengths = {}
for w in words:
    lengths.setdefault(len(w), []).append(w)
top = sorted(counts.items(), key=lambda kv: (-kv[1], kv[0]))[:10]
r = len(counts) + sum(c for _, c in top) + len(lengths)
print(r)
