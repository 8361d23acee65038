#!/usr/bin/python3
"""Writes calls.txt: fnmatch calls as Python programs see them, one per line: the expression, a
tab, and CPython's answer: the repr of the value, or "Type: message" of the exception (its str(),
as a traceback's last line). fnmatch, fnmatchcase and filter are answered by CPython 3.11
(/usr/bin/python3, this script), translate by CPython 3.14 (the npm `pyodide` package under Node,
scripts/gen/pyodide_run.mjs), whose atomic groups and "\\z" this system writes.

    NODE_PATH=.../node_modules /usr/bin/python3 calls.py

Path objects as names and patterns are tested in fnmatch_calls_test.cpp (CPython 3.11's texts):
programs cannot make them yet.
"""

import fnmatch  # noqa: F401 (the cases use it)
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, *[".."] * 6))

CASES = [
    "fnmatch.fnmatch('A.TXT', '*.txt')", "fnmatch.fnmatchcase('A.TXT', '*.txt')",
    "fnmatch.fnmatch('dir/file.py', '*.py')", "fnmatch.fnmatch('a.py', '*.py')",
    "fnmatch.fnmatch(b'a.py', '*.py')", "fnmatch.fnmatch('a.py', b'*.py')", "fnmatch.fnmatch(b'a.py', b'*.py')",
    "fnmatch.fnmatch(b'\\xe9', b'?')", "fnmatch.fnmatch(b'\\xe9', b'[\\xe0-\\xef]')",
    "fnmatch.fnmatch('\\xe9', '?')", "fnmatch.fnmatch('\\U0001F600x', '?x')",
    "fnmatch.fnmatch(5, 'a')", "fnmatch.fnmatch('a', 5)", "fnmatch.fnmatch(5, 5)", "fnmatch.fnmatch(None, 'a')",
    "fnmatch.fnmatchcase(5, 5)", "fnmatch.fnmatchcase('a', 5)", "fnmatch.fnmatchcase(5, 'a')",
    "fnmatch.fnmatchcase(b'a', 'a')", "fnmatch.fnmatchcase('a', b'a')",
    "fnmatch.fnmatch()", "fnmatch.fnmatch('a')", "fnmatch.fnmatch('a', 'b', 'c')",
    "fnmatch.fnmatch(name='a', pat='a')", "fnmatch.fnmatch('a', pat='?')", "fnmatch.fnmatch('a', pat='a', x=1)",
    "fnmatch.fnmatchcase(pat='a*', name='ab')", "fnmatch.fnmatchcase()",
    "fnmatch.filter(['a.py', 'b.txt', 'c.py'], '*.py')", "fnmatch.filter([], '*')", "fnmatch.filter(('x', 'y'), '[x]')",
    "fnmatch.filter(['a', b'a'], 'a')", "fnmatch.filter([b'a', b'b'], b'a')", "fnmatch.filter([b'a'], 'a')",
    "fnmatch.filter(['a'], b'a')", "fnmatch.filter([1], 'a')", "fnmatch.filter(5, 'a')", "fnmatch.filter(['a'], 5)",
    "fnmatch.filter(5, 5)", "fnmatch.filter(iter(['ab', 'ba']), 'a*')", "fnmatch.filter({'k1': 1, 'x': 2}, 'k?')",
    "fnmatch.filter('abc', '[ab]')", "fnmatch.filter(['a'] * 200, 'a') == ['a'] * 200",
    "fnmatch.filter(names=['a'], pat='a')", "fnmatch.filter(['a'])",
    "fnmatch.translate('*.py')", "fnmatch.translate('a*b*c')", "fnmatch.translate('')", "fnmatch.translate('[!a-c]')",
    "fnmatch.translate('?')", "fnmatch.translate('[!]]')", "fnmatch.translate('[c-b-a]')", "fnmatch.translate(b'')",
    "fnmatch.translate(b'a')", "fnmatch.translate(5)", "fnmatch.translate(pat='*')", "fnmatch.translate()",
    "fnmatch.translate('[')", "fnmatch.translate('**a**')", "fnmatch.translate('\\xe9[\\u2603-\\u2604]')",
    "fnmatch.translate('a\\nb')",
]


def answer(case):
    try:
        return repr(eval(case))
    except Exception as e:
        return type(e).__name__ + ": " + str(e)


PROGRAM = r'''
import fnmatch
for case in CASES:
    try:
        result = repr(eval(case))
    except Exception as e:
        result = type(e).__name__ + ": " + str(e)
    print(case + "\t" + result)
'''


def main():
    newer = [c for c in CASES if c.startswith("fnmatch.translate")]
    with tempfile.NamedTemporaryFile("w", suffix=".py", delete=False) as f:
        f.write("CASES = %r\n" % newer + PROGRAM)
        path = f.name
    try:
        done = subprocess.run(["node", os.path.join(REPO, "scripts/gen/pyodide_run.mjs"), path],
                              capture_output=True, text=True)
    finally:
        os.unlink(path)
    if done.returncode != 0:
        sys.exit("pyodide failed:\n" + done.stderr)
    translated = dict(line.split("\t", 1) for line in done.stdout.splitlines())
    lines = ["# fnmatch, fnmatchcase, filter: CPython %s; translate: CPython 3.14 (pyodide)"
             % sys.version.split()[0]]
    for case in CASES:
        lines.append(case + "\t" + (translated[case] if case in translated else answer(case)))
    with open(os.path.join(HERE, "calls.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
