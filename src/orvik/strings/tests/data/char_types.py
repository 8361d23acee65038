# Writes char_types.txt: one line per block of 128 code points, the FNV-1a 64 hash (hex) of the
# str methods' answers for each code point of the block, as CPython 3.14 (Unicode 16.0) gives
# them. Run on CPython 3.14 (pyodide under Node):
#   node scripts/gen/pyodide_run.mjs src/orvik/strings/tests/data/char_types.py > src/orvik/strings/tests/data/char_types.txt
# Per code point (surrogates skipped): the UTF-8 of lower(), upper(), title(), casefold(), each
# followed by a 0 byte; then one byte '0' or '1' for isalpha, isdecimal, isdigit, isnumeric,
# isspace, isprintable, islower, isupper, istitle, isidentifier, ('a' + c).isidentifier(),
# isalnum; then a 1 byte.
import sys
import unicodedata

PREDICATES = ("isalpha", "isdecimal", "isdigit", "isnumeric", "isspace", "isprintable", "islower",
              "isupper", "istitle", "isidentifier")
MASK = (1 << 64) - 1

def fnv(h, data):
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & MASK
    return h

print("# Unicode", unicodedata.unidata_version)
for block in range(0x110000 // 128):
    h = 0xcbf29ce484222325
    for cp in range(block * 128, block * 128 + 128):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        c = chr(cp)
        data = bytearray()
        for s in (c.lower(), c.upper(), c.title(), c.casefold()):
            data += s.encode() + b"\0"
        for p in PREDICATES:
            data += b"1" if getattr(c, p)() else b"0"
        data += b"1" if ("a" + c).isidentifier() else b"0"
        data += b"1" if c.isalnum() else b"0"
        data += b"\1"
        h = fnv(h, data)
    print("%016x" % h)
