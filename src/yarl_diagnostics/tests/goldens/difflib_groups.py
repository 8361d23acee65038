#!/usr/bin/python3
"""Prints, as C++ table rows for line_diff_test.cpp, how CPython's difflib groups the operations
of a few unambiguous diffs (every item distinct) with one line of context."""
import difflib

CASES = [
    ("abcdefghij", "abcXefghij"),
    ("abcdefghijklmnop", "aXcdefghijklmnoY"),
    ("abcdefghijklm", "abXdefgYijklm"),
    ("abcdef", "abcdef"),
    ("", "abc"),
    ("abc", ""),
    ("abcdefgh", "abdefgXh"),
    ("abcdefghijkl", "abcdeYfghijkl"),
]
TAGS = {"equal": "Equal", "delete": "Delete", "insert": "Insert", "replace": "Replace"}

for old, new in CASES:
    groups = list(difflib.SequenceMatcher(None, old, new, autojunk=False).get_grouped_opcodes(1))
    rendered = ", ".join(
        "{" + ", ".join(f"{{T::{TAGS[t]}, {i1}, {i2 - i1}, {j1}, {j2 - j1}}}"
                        for t, i1, i2, j1, j2 in g) + "}"
        for g in groups)
    print(f'    {{"{old}", "{new}", {{{rendered}}}}},')
