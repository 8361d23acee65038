# Lists, dicts and strings: count the words of a text.
text = """the quick brown fox jumps over the lazy dog
the dog sleeps and the fox runs"""

counts = {}
for word in text.split():
    counts[word] = counts.get(word, 0) + 1

ranked = sorted(counts.items(), key=lambda item: (-item[1], item[0]))
for word, count in ranked[:5]:
    print(f"{word:>6}: {count}")

lines = text.splitlines()
print(len(lines), [len(line) for line in lines])
print(", ".join(word.upper() for word in sorted(set(text.split())) if len(word) > 4))
