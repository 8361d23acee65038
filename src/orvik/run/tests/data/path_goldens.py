# Writes path_goldens.txt: os.path.expandvars and normpath as CPython computes them.
# Run with Debian's CPython 3.11: /usr/bin/python3 path_goldens.py > path_goldens.txt
# Each line: kind, input, expected, separated by tabs (JSON-quoted texts).
import json
import posixpath

ENV = {"A": "a", "B": "b", "HOME": "/home/u", "A_1": "under", "X": "$B"}

EXPANDVARS = [
    "$A-${B}-$", "${A $B", "$A$B", "${}", "$", "x$", "${A}${B", "$A_1 $1x", "${A}}",
    "$UNSET/${UNSET}", "${A $B}", "$X", "$$A", "${A", "plain", "", "$-A", "a$Bc$B.c",
]
NORMPATH = [
    "", ".", "/", "//", "///", "a/b/../c", "/a/./b/", "../x", "/../x", "a/../..", "//a//b",
    "///a/b", "a/./../../b", "/a/b/c/../../..", "./", "a//b///c",
]

def main():
    print("# kind\tinput\texpected (written by path_goldens.py with CPython 3.11)")
    saved = dict(__import__("os").environ)
    import os
    os.environ.clear()
    os.environ.update(ENV)
    for text in EXPANDVARS:
        print("expandvars\t%s\t%s" % (json.dumps(text), json.dumps(posixpath.expandvars(text))))
    os.environ.clear()
    os.environ.update(saved)
    for path in NORMPATH:
        print("normpath\t%s\t%s" % (json.dumps(path), json.dumps(posixpath.normpath(path))))

main()
