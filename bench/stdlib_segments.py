"""The outermost expressions of the installed CPython 3.11 standard library, as listed in
src/yarl_python_parser/tests/stdlib_expressions.tsv (for each file, the segment ranges as base64
of varints: the distance from the end of the previous range, then the length). Shared by the
CPython timing scripts of the benchmarks.
"""

import base64
import os

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../src/yarl_python_parser/tests/stdlib_expressions.tsv")


def ranges(text):
    raw = base64.b64decode(text)
    i = 0
    previous = 0

    def varint():
        nonlocal i
        value = shift = 0
        while True:
            b = raw[i]
            i += 1
            value |= (b & 0x7F) << shift
            if not b & 0x80:
                return value
            shift += 7

    while i < len(raw):
        start = previous + varint()
        end = start + varint()
        yield start, end
        previous = end


def outermost_segments():
    """The bytes of every segment, file after file (files CPython rejects left out)."""
    root = None
    for line in open(GOLDEN, encoding="utf-8"):
        if line.startswith("#"):
            continue
        fields = line.rstrip("\n").split("\t")
        if fields[0] == "root":
            root = fields[1]
            continue
        if fields[2] == "rejected":
            continue
        data = open(os.path.join(root, fields[0]), "rb").read()
        for start, end in ranges(fields[4]):
            yield data[start:end]
