# The code points that re's \w, \d and \s match in str patterns, and the case-insensitive
# equivalences of single characters, as CPython 3.14 (Unicode 16) gives them. Run under pyodide:
#   node scripts/gen/pyodide_run.mjs src/orvik/modules/re/tests/data/char_classes.py > src/orvik/modules/re/tests/data/char_classes.txt
# Lines: "w", "d" or "s" and the inclusive hexadecimal ranges matched; "i" and a code point with
# the other code points that "(?i)" plus the escaped character matches among its case mappings.
import re
import sys

W, D, S = re.compile(r"\w"), re.compile(r"\d"), re.compile(r"\s")


def ranges(pred):
    out, start = [], None
    for c in range(0x110001):
        inside = c < 0x110000 and not (0xD800 <= c <= 0xDFFF) and pred(chr(c))
        if inside and start is None:
            start = c
        elif not inside and start is not None:
            out.append(f"{start:x}-{c - 1:x}")
            start = None
    return " ".join(out)


print("w", ranges(lambda ch: W.match(ch) is not None))
print("d", ranges(lambda ch: D.match(ch) is not None))
print("s", ranges(lambda ch: S.match(ch) is not None))
for c in range(0x110000):
    if 0xD800 <= c <= 0xDFFF:
        continue
    ch = chr(c)
    cands = set()
    for f in (str.lower, str.upper, str.casefold, str.title):
        for r in (f(ch),):
            if len(r) == 1:
                cands.add(r)
                for g in (str.lower, str.upper, str.casefold, str.title):
                    if len(g(r)) == 1:
                        cands.add(g(r))
    cands.discard(ch)
    if not cands:
        continue
    p = re.compile("(?i)" + re.escape(ch))
    hits = sorted(ord(d) for d in cands if p.fullmatch(d))
    misses = sorted(ord(d) for d in cands if not p.fullmatch(d))
    print("i", f"{c:x}", " ".join(f"{d:x}" for d in hits), "|", " ".join(f"{d:x}" for d in misses))
