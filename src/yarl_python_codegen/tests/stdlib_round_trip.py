#!/usr/bin/python3
"""Checks the generator's output with CPython itself.

    STDLIB_ROUND_TRIP_OUT=/tmp/pairs.jsonl yarl_python_codegen_tests --gtest_filter=StdlibRoundTrip.*
    /usr/bin/python3 stdlib_round_trip.py /tmp/pairs.jsonl

Each line of the file is a JSON pair: an expression of the standard library as written, and the
text our generator printed for it. Both are parsed by CPython (inside parentheses, as the
expression would stand in a larger one) and their ast.dump must be equal.
"""
import ast
import json
import sys


def parse(text):
    for prefix, suffix in (("(", ")"), ("(", ",)")):
        try:
            tree = ast.parse(prefix + text + suffix, mode="eval").body
        except SyntaxError:
            continue
        if suffix == ",)":
            tree = tree.elts[0]
        return tree
    return None


def main():
    pairs = differ = 0
    with open(sys.argv[1], encoding="utf-8", errors="surrogatepass") as f:
        for line in f:
            original, printed = json.loads(line)
            pairs += 1
            a, b = parse(original), parse(printed)
            if a is None or b is None or ast.dump(a) != ast.dump(b):
                differ += 1
                if differ <= 20:
                    print(f"differs: {original[:100]!r} printed as {printed[:100]!r}")
    print(f"{pairs} expressions, {differ} differ")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
