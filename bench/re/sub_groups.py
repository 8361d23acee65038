import re

# Substitution with groups: rewriting 50,000 addresses and dates in a long text.
text = "contact joe.smith@example.com on 2026-12-16, or ann_lee@corp.example.org by 2027-01-05. " * 25000
swapped = re.sub(r"([\w.]+)@([\w.]+)\.(com|org)", r"\2 (\1, \3)", text)
dates = re.sub(r"(\d{4})-(\d{2})-(\d{2})", r"\3/\2/\1", swapped)
print(len(dates), dates[:60])
