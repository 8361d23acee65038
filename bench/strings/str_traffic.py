# str traffic: split, join, replace, find, case mapping and slicing of ASCII and non-ASCII text.
words = ["alpha", "beta", "gamma", "delta", "épsilon", "zêta", "ēta", "θήτα", "iota", "kappa"]
line = " ".join(words)
text = "\n".join([line] * 200)
total = 0
for round in range(40):
    pieces = text.split()
    total += len(pieces)
    joined = ",".join(pieces)
    total += len(joined.split(","))
    replaced = joined.replace("a", "A").replace("θήτα", "theta")
    total += replaced.count("A")
    total += len(joined.upper()) + len(joined.lower()) + len(text.title())
    at = 0
    while True:
        at = text.find("zêta", at)
        if at < 0:
            break
        total += 1
        at += 1
    total += text.rfind("iota") + text.find("missing")
    for line_text in text.splitlines()[:50]:
        total += len(line_text.strip().split(" ", 3))
    for i in range(0, 2000, 7):
        total += len(text[i:i + 40]) + len(text[i])
    total += len(text[::3]) + len(text[-500:])
    total += len("-".join([w.capitalize() for w in words * 20]))
    total += len(("%s" if False else "{}").format(total))
print(total)
