#!/usr/bin/python3
"""Writes stdlib_expressions.tsv: for every .py file of the installed CPython 3.11 standard
library, what the expression test needs to check our expression parser against CPython's
`ast` without running CPython.

Run with Debian's CPython 3.11:  /usr/bin/python3 stdlib_expressions.py [--dump FILE]

The segments of a file are the `ast.expr` nodes CPython reports outside f-strings (nodes
inside a JoinedStr are left out; the JoinedStr itself is a segment), each with its byte range
in the file (`ast.get_source_segment`'s text). Per file the golden holds:
- the ranges of the outermost segments (those inside no other expression), as base64 of
  varints: for each, the distance from the end of the previous one, then its length;
- the number of segments and a digest (64-bit FNV-1a) of the lines "START END DUMP\n" of all
  segments, sorted by start, then by decreasing end, then by dump. DUMP is `ast.dump` of the
  segment's node with every expression context written as Load() (a segment parsed on its own
  has no context) and lone surrogates in string constants replaced by U+FFFD (our strings are
  UTF-8).
--dump FILE prints the sorted segment lines of one file.
"""

import ast
import base64
import copy
import os
import sys
import sysconfig

from stdlib_tokens import fnv1a, stdlib_files

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "stdlib_expressions.tsv")


def varint(value, out):
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return


def line_starts(data):
    """Byte offsets of the lines as CPython counts them (\\n, \\r\\n and a lone \\r)."""
    starts = [0]
    i = 0
    while i < len(data):
        c = data[i]
        if c == 0x0A:
            starts.append(i + 1)
        elif c == 0x0D:
            if i + 1 < len(data) and data[i + 1] == 0x0A:
                i += 1
            starts.append(i + 1)
        i += 1
    return starts


class Normalize(ast.NodeTransformer):
    def generic_visit(self, node):
        super().generic_visit(node)
        if hasattr(node, "ctx"):
            node.ctx = ast.Load()
        if isinstance(node, ast.Constant) and isinstance(node.value, str):
            node.value = "".join("\ufffd" if 0xD800 <= ord(c) <= 0xDFFF else c for c in node.value)
        return node


def segments(data):
    """(outermost ranges, sorted segment lines), or None when CPython rejects the file."""
    try:
        tree = ast.parse(data)
    except SyntaxError:
        return None
    shift = 3 if data.startswith(b"\xef\xbb\xbf") else 0
    starts = line_starts(data)

    def offset(line, col):
        return starts[line - 1] + col + (shift if line == 1 else 0)

    in_f_string = set()
    in_expr = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.JoinedStr):
            for child in ast.walk(node):
                if child is not node:
                    in_f_string.add(id(child))
        if isinstance(node, ast.expr):
            for child in ast.walk(node):
                if child is not node:
                    in_expr.add(id(child))

    outer = []
    lines = []
    for node in ast.walk(tree):
        if not isinstance(node, ast.expr) or id(node) in in_f_string:
            continue
        start = offset(node.lineno, node.col_offset)
        end = offset(node.end_lineno, node.end_col_offset)
        if id(node) not in in_expr:
            outer.append((start, end))
        dump = ast.dump(Normalize().visit(copy.deepcopy(node)))
        lines.append((start, -end, dump))
    lines.sort()
    outer.sort()
    text = [f"{start} {-neg_end} {dump}\n" for start, neg_end, dump in lines]
    return outer, text


def encode_ranges(ranges):
    raw = bytearray()
    previous = 0
    for start, end in ranges:
        varint(start - previous, raw)
        varint(end - start, raw)
        previous = end
    return base64.b64encode(bytes(raw)).decode("ascii")


def main():
    root = sysconfig.get_paths()["stdlib"]
    if len(sys.argv) == 3 and sys.argv[1] == "--dump":
        with open(os.path.join(root, sys.argv[2]), "rb") as f:
            result = segments(f.read())
        sys.stdout.writelines(result[1] if result else ["rejected\n"])
        return 0
    rows = [f"# CPython {sys.version.split()[0]} ast over {root}: expression segments as described "
            "in stdlib_expressions.py\n", f"root\t{root}\n"]
    total = 0
    for rel in stdlib_files(root):
        with open(os.path.join(root, rel), "rb") as f:
            data = f.read()
        content = fnv1a(data)
        result = segments(data)
        if result is None:
            rows.append(f"{rel}\t{content:016x}\trejected\t0\t\n")
            continue
        outer, text = result
        digest = fnv1a("".join(text).encode("utf-8"))
        total += len(text)
        rows.append(f"{rel}\t{content:016x}\t{digest:016x}\t{len(text)}\t{encode_ranges(outer)}\n")
    with open(OUT, "w", encoding="utf-8") as f:
        f.writelines(rows)
    print(f"wrote {OUT}: {len(rows) - 2} files, {total} segments")
    return 0


if __name__ == "__main__":
    sys.exit(main())
