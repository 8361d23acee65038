# Writes path_goldens.txt: os.path.expandvars as CPython 3.14 computes it (the npm `pyodide`
# package under Node, scripts/gen/pyodide_run.mjs: an unclosed "${" leaves the rest unchanged
# there, as here) and normpath as CPython 3.11 computes it.
# Run with Debian's CPython 3.11:
#   NODE_PATH=.../node_modules /usr/bin/python3 path_goldens.py > path_goldens.txt
# Each line: kind, input, expected, separated by tabs (JSON-quoted texts).
import json
import os
import posixpath
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, *[".."] * 5))
ENV = {"A": "a", "B": "b", "HOME": "/home/u", "A_1": "under", "X": "$B"}

EXPANDVARS = [
    "$A-${B}-$", "${A $B", "$A$B", "${}", "$", "x$", "${A}${B", "$A_1 $1x", "${A}}",
    "$UNSET/${UNSET}", "${A $B}", "$X", "$$A", "${A", "plain", "", "$-A", "a$Bc$B.c",
]
NORMPATH = [
    "", ".", "/", "//", "///", "a/b/../c", "/a/./b/", "../x", "/../x", "a/../..", "//a//b",
    "///a/b", "a/./../../b", "/a/b/c/../../..", "./", "a//b///c",
]
PROGRAM = """
import json, os, posixpath
os.environ.clear()
os.environ.update(%(env)r)
print(json.dumps([posixpath.expandvars(t) for t in %(texts)r]))
"""


def expanded():
    with tempfile.NamedTemporaryFile("w", suffix=".py", delete=False) as f:
        f.write(PROGRAM % {"env": ENV, "texts": EXPANDVARS})
        path = f.name
    try:
        done = subprocess.run(["node", os.path.join(REPO, "scripts/gen/pyodide_run.mjs"), path],
                              capture_output=True, text=True)
    finally:
        os.unlink(path)
    if done.returncode != 0:
        sys.exit("pyodide failed:\n" + done.stderr)
    return json.loads(done.stdout.strip().splitlines()[-1])


def main():
    print("# kind\tinput\texpected (written by path_goldens.py: expandvars by CPython 3.14, normpath by 3.11)")
    for text, result in zip(EXPANDVARS, expanded()):
        print("expandvars\t%s\t%s" % (json.dumps(text), json.dumps(result)))
    for path in NORMPATH:
        print("normpath\t%s\t%s" % (json.dumps(path), json.dumps(posixpath.normpath(path))))


main()
