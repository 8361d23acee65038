#!/usr/bin/python3
"""Writes stdlib_ast.tsv: for every .py file of the installed CPython 3.11 standard library, a
digest of `ast.dump(ast.parse(source))` as CPython 3.11 prints it, so that the whole-file test
can compare our parser's `--dump=cpython` output with CPython's without running CPython.

Run with Debian's CPython 3.11:
    /usr/bin/python3 stdlib_ast.py              write the table
    /usr/bin/python3 stdlib_ast.py --dump FILE  print CPython's dump of one file
    /usr/bin/python3 stdlib_ast.py --check-rejected   confirm that CPython rejects every
                                                snippet of rejected_sources.txt
    /usr/bin/python3 stdlib_ast.py --diff FILE [YARL_PARSE]
                                                print where ours (build/release/bin/yarl-parse
                                                by default) first differs from CPython's

Columns: path relative to the root, the encoding CPython decoded the file with, FNV-1a 64 of
the file's bytes, FNV-1a 64 of the dump (or "rejected" when CPython refuses the file), the
dump's length.

One normalisation: a lone surrogate in a string constant (written as an escape such as
"\\udc80") is replaced by U+FFFD, as our string literals hold UTF-8 text and decode such escapes
to U+FFFD.
"""

import ast
import io
import os
import subprocess
import sys
import tokenize

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "stdlib_ast.tsv")
ROOT = "/usr/lib/python3.11"
REPO = os.path.abspath(os.path.join(HERE, "..", "..", ".."))


def fnv1a(data):
    h = 0xCBF29CE484222325
    for b in data:
        h ^= b
        h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


def strip_surrogates(tree):
    for node in ast.walk(tree):
        if isinstance(node, ast.Constant) and isinstance(node.value, str):
            value = node.value
            if any(0xD800 <= ord(c) <= 0xDFFF for c in value):
                node.value = "".join("\ufffd" if 0xD800 <= ord(c) <= 0xDFFF else c for c in value)
    return tree


def encoding_of(data):
    try:
        encoding, _ = tokenize.detect_encoding(io.BytesIO(data).readline)
    except SyntaxError:
        return "utf-8"
    normalized = encoding.lower().replace("_", "-")
    if normalized in ("utf-8", "utf-8-sig", "utf8"):
        return "utf-8"
    return encoding


def cpython_dump(data):
    """The dump, or None when CPython rejects the source."""
    try:
        tree = ast.parse(data)
    except (SyntaxError, ValueError):
        return None
    return ast.dump(strip_surrogates(tree))


def stdlib_files(root):
    out = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(d for d in dirnames if d not in ("site-packages", "dist-packages"))
        for name in sorted(filenames):
            if name.endswith(".py"):
                out.append(os.path.relpath(os.path.join(dirpath, name), root))
    return sorted(out)


def main():
    rows = []
    rejected = 0
    for rel in stdlib_files(ROOT):
        with open(os.path.join(ROOT, rel), "rb") as f:
            data = f.read()
        dump = cpython_dump(data)
        if dump is None:
            rejected += 1
            rows.append("%s\t%s\t%s\trejected\t0" % (rel, encoding_of(data), fnv1a(data)))
        else:
            encoded = dump.encode("utf-8", "surrogatepass")
            rows.append("%s\t%s\t%s\t%s\t%d" % (rel, encoding_of(data), fnv1a(data),
                                                 fnv1a(encoded), len(encoded)))
    with open(OUT, "w", encoding="utf-8") as f:
        f.write("# CPython %s ast.dump over %s, written by stdlib_ast.py\n"
                % (sys.version.split()[0], ROOT))
        f.write("root\t%s\n" % ROOT)
        for row in rows:
            f.write(row + "\n")
    print("%d files, %d rejected" % (len(rows), rejected))


def first_difference(a, b):
    i = 0
    n = min(len(a), len(b))
    while i < n and a[i] == b[i]:
        i += 1
    return i


def check_rejected():
    name, body, bad = None, [], 0
    sections = []
    with open(os.path.join(HERE, "rejected_sources.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("### "):
                if name:
                    sections.append((name, "".join(body)))
                name, body = line[4:].strip(), []
            elif name:
                body.append(line)
    if name:
        sections.append((name, "".join(body)))
    for name, source in sections:
        if cpython_dump(source.encode("utf-8")) is not None:
            bad += 1
            print("accepted by CPython:", name)
    print("%d snippets, %d accepted" % (len(sections), bad))


if __name__ == "__main__":
    if len(sys.argv) >= 2 and sys.argv[1] == "--check-rejected":
        check_rejected()
    elif len(sys.argv) >= 3 and sys.argv[1] == "--dump":
        with open(sys.argv[2], "rb") as f:
            print(cpython_dump(f.read()))
    elif len(sys.argv) >= 3 and sys.argv[1] == "--diff":
        path = sys.argv[2]
        tool = sys.argv[3] if len(sys.argv) > 3 else os.path.join(REPO, "build/release/bin/yarl-parse")
        with open(path, "rb") as f:
            theirs = cpython_dump(f.read())
        ours = subprocess.run([tool, "--dump=cpython", path], capture_output=True,
                              text=True).stdout.rstrip("\n")
        if theirs == ours:
            print("equal")
        else:
            i = first_difference(ours, theirs)
            print("first difference at character %d" % i)
            print("ours:    ..." + ours[max(0, i - 200):i + 200])
            print("CPython: ..." + (theirs or "rejected")[max(0, i - 200):i + 200])
    else:
        main()
