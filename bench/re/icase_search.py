import re

# A case-insensitive search over a long text: the needle is near the end, searched 40 times, and
# every case-insensitive occurrence of a word is collected.
text = "The quick brown fox jumps over the lazy dog while THE DOG sleeps. " * 30000 + "Needle In A Haystack"
found = 0
for _ in range(40):
    if re.search("needle in a haystack", text, re.IGNORECASE):
        found += 1
dogs = re.findall(r"(?i)\bdog\b", text)
print(found, len(dogs))
