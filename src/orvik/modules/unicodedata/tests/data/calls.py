#!/usr/bin/python3
"""Writes calls.txt: unicodedata calls as Python programs see them, one per line: the
expression, a tab, and what CPython 3.14 (pyodide, scripts/gen/pyodide_run.mjs) gives: the repr
of the value, or "Type: message" of the exception (str() of it, as a traceback's last line).

    NODE_PATH=.../node_modules /usr/bin/python3 calls.py

Where this system answers otherwise on purpose, DIFFERENCES holds its answer; CPython's stays in
the file as a comment line above it.
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, *[".."] * 6))

CASES = [
    "unicodedata.unidata_version",
    "unicodedata.category('A')", "unicodedata.category('1')", "unicodedata.category('\\u0378')",
    "unicodedata.category('\\U0001F600')", "unicodedata.category('\\U000E0001')",
    "unicodedata.category('ab')", "unicodedata.category('')", "unicodedata.category(1)",
    "unicodedata.category()", "unicodedata.category('a', 'b')", "unicodedata.category(chr='a')",
    "unicodedata.category(None)",
    "unicodedata.combining('a')", "unicodedata.combining('\\u0301')", "unicodedata.combining('\\u0316')",
    "unicodedata.combining(5)", "unicodedata.combining('\\u00e9\\u00e9')",
    "unicodedata.name('a')", "unicodedata.name('\\u00e9')", "unicodedata.name('\\uac00')",
    "unicodedata.name('\\u4e00')", "unicodedata.name('\\U0001F600')", "unicodedata.name('\\x00')",
    "unicodedata.name('\\x00', None)", "unicodedata.name('\\x00', 'dflt')", "unicodedata.name('a', 'dflt')",
    "unicodedata.name('\\U00017000')", "unicodedata.name('\\U0002B73F', 0)", "unicodedata.name('ab')",
    "unicodedata.name('')", "unicodedata.name(1)", "unicodedata.name()", "unicodedata.name('a', 'b', 'c')",
    "unicodedata.name(chr='a')", "unicodedata.name('\\U0001F600\\U0001F600')",
    "unicodedata.lookup('LATIN SMALL LETTER A')", "unicodedata.lookup('latin small letter a')",
    "unicodedata.lookup('NO SUCH THING')", "unicodedata.lookup(1)", "unicodedata.lookup()",
    "unicodedata.lookup('HANGUL SYLLABLE GA')", "unicodedata.lookup('CJK UNIFIED IDEOGRAPH-4E00')",
    "unicodedata.lookup('NULL')", "unicodedata.lookup('it\\'s')",
    "unicodedata.lookup('LATIN SMALL LETTER R WITH TILDE')",
    "unicodedata.normalize('NFD', '\\u00e9')", "unicodedata.normalize('NFC', 'e\\u0301')",
    "unicodedata.normalize('NFKC', '\\ufb01')", "unicodedata.normalize('NFKD', '\\u2460')",
    "unicodedata.normalize('NFC', '')", "unicodedata.normalize('NFD', '\\uac01')",
    "unicodedata.normalize('NFC', '\\u1100\\u1161\\u11a8')", "unicodedata.normalize('NFKC', '\\ufdfa')",
    "len(unicodedata.normalize('NFKD', '\\ufdfa' * 100))",
    "unicodedata.normalize('nfc', 'x')", "unicodedata.normalize('NFC ', 'x')", "unicodedata.normalize(1, 'x')",
    "unicodedata.normalize('bad', 1)", "unicodedata.normalize('NFC')", "unicodedata.normalize()",
    "unicodedata.normalize('NFC', 'a', 'b')", "unicodedata.normalize(form='NFC', unistr='a')",
    "unicodedata.is_normalized('NFC', '\\u00e9')", "unicodedata.is_normalized('NFD', '\\u00e9')",
    "unicodedata.is_normalized('NFKC', '')", "unicodedata.is_normalized('NFC', 'e\\u0301')",
    "unicodedata.is_normalized('NFC', '\\u0301a\\u0316')", "unicodedata.is_normalized('NFD', '\\u0301a\\u0316')",
    "unicodedata.is_normalized('NFD', 'a\\u0316\\u0301')", "unicodedata.is_normalized('NFD', 'a\\u0301\\u0316')",
    "unicodedata.is_normalized('NFKD', '\\ufb01')", "unicodedata.is_normalized('NFC', '\\u0344')",
    "unicodedata.is_normalized('NFC', 'a\\u0308')", "unicodedata.is_normalized('NFC', '\\u1100\\u1161')",
    "unicodedata.is_normalized('NFKC', '\\u1100')", "unicodedata.is_normalized('NFC', 'x' * 40)",
    "unicodedata.is_normalized(1, 'a')", "unicodedata.is_normalized('NFC', 1)", "unicodedata.is_normalized('NFX', 'a')",
    "unicodedata.is_normalized('NFC')",
]

# This system's answers where it differs on purpose.
DIFFERENCES = {
    # One-argument functions count positional arguments only and name themselves unqualified.
    "unicodedata.category()": "TypeError: category() takes exactly one argument (0 given)",
    "unicodedata.category('a', 'b')": "TypeError: category() takes exactly one argument (2 given)",
    "unicodedata.category(chr='a')": "TypeError: category() takes exactly one argument (0 given)",
    "unicodedata.lookup()": "TypeError: lookup() takes exactly one argument (0 given)",
    # lookup takes a str only.
    "unicodedata.lookup(1)": "TypeError: expected string, not int",
    # The type of None is named as every other type is.
    "unicodedata.category(None)": "TypeError: category() argument must be a unicode character, not NoneType",
    # Named sequences are not characters here.
    "unicodedata.lookup('LATIN SMALL LETTER R WITH TILDE')":
        "KeyError: \"undefined character name 'LATIN SMALL LETTER R WITH TILDE'\"",
}

PROGRAM = r'''
import unicodedata
for case in CASES:
    try:
        result = repr(eval(case))
    except Exception as e:
        result = type(e).__name__ + ": " + str(e)
    print(case + "\t" + result)
'''


def main():
    with tempfile.NamedTemporaryFile("w", suffix=".py", delete=False) as f:
        f.write("CASES = %r\n" % CASES + PROGRAM)
        path = f.name
    try:
        done = subprocess.run(["node", os.path.join(REPO, "scripts/gen/pyodide_run.mjs"), path],
                              capture_output=True, text=True)
    finally:
        os.unlink(path)
    if done.returncode != 0:
        sys.exit("pyodide failed:\n" + done.stderr)
    lines = ["# CPython 3.14 (pyodide); '# cpython:' lines are CPython's answer where this system differs"]
    for line in done.stdout.splitlines():
        case, result = line.split("\t", 1)
        if case in DIFFERENCES:
            lines.append("# cpython: " + line)
            result = DIFFERENCES[case]
        lines.append(case + "\t" + result)
    with open(os.path.join(HERE, "calls.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
