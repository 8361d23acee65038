#!/usr/bin/python3
"""Writes glob_cases.txt: random shell-style patterns over the characters that matter to the
translation (brackets, "!", "-", "^", backslash, the wildcards, the class operators and a few
letters), each matched against one fixed list of random names by CPython 3.11's
fnmatch.fnmatchcase (/usr/bin/python3), and translated by CPython 3.14's fnmatch.translate (the
npm `pyodide` package under Node, scripts/gen/pyodide_run.mjs: 3.14 writes atomic groups and
"\\z", as this system does).

    NODE_PATH=.../node_modules /usr/bin/python3 make_goldens.py

The first line after the comments is "names" and the UTF-8 hex of each name, tab-separated; then
one line per pattern: its UTF-8 hex, one 0/1 per name, and the UTF-8 hex of its translation.
"""

import fnmatch
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, *[".."] * 6))
ALPHABET = "ab-!]^[*?\\c&~|é"


def main():
    rng = random.Random(54)
    names = set()
    while len(names) < 64:
        names.add("".join(rng.choice("ab-!]^[*?\\c&~|é") for _ in range(rng.randint(0, 7))))
    names = sorted(names)
    patterns = set()
    while len(patterns) < 800:
        patterns.add("".join(rng.choice(ALPHABET) for _ in range(rng.randint(0, 8))))
    patterns = sorted(patterns)
    program = "import fnmatch\nfor p in %r:\n    print(fnmatch.translate(p).encode().hex())\n" % patterns
    with tempfile.NamedTemporaryFile("w", suffix=".py", delete=False) as f:
        f.write(program)
        path = f.name
    try:
        done = subprocess.run(["node", os.path.join(REPO, "scripts/gen/pyodide_run.mjs"), path],
                              capture_output=True, text=True)
    finally:
        os.unlink(path)
    if done.returncode != 0:
        sys.exit("pyodide failed:\n" + done.stderr)
    translations = done.stdout.split()
    assert len(translations) == len(patterns)
    lines = ["# fnmatchcase: CPython %s; translate: CPython 3.14 (pyodide)" % sys.version.split()[0],
             "\t".join(["names"] + [n.encode().hex() for n in names])]
    for p, t in zip(patterns, translations):
        bits = "".join("1" if fnmatch.fnmatchcase(n, p) else "0" for n in names)
        lines.append("\t".join([p.encode().hex(), bits, t]))
    with open(os.path.join(HERE, "glob_cases.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
