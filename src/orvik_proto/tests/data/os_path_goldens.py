# Writes os_path_goldens.json: what CPython 3.11 gives for the os.path functions the worker
# computes itself (normpath, join, abspath) and for expanduser and expandvars under a known
# environment, which the end-to-end test hands the worker as the host's answers.
# Run with Debian's CPython 3.11 and an empty environment:
#   env -i /usr/bin/python3 os_path_goldens.py > os_path_goldens.json
import json
import os
import posixpath

CWD = "/usr/lib"  # abspath's current directory; the test gives the worker the same one
ENV = {"A": "1", "B": "b", "A_B": "ab", "X": "$B", "HOME": "/home/u"}

PURE = [
    "normpath('a//b/./c/')", "normpath('/../x')", "normpath('../../x')", "normpath('a/../..')",
    "normpath('//a')", "normpath('///a')", "normpath('./')", "normpath('/..')", "normpath('')",
    "normpath(b'a/../b//')", "normpath('a/b/../../..')", "normpath('/a/b/../../..')",
    "join('a')", "join('a', '/b', 'c')", "join('a/', 'b')", "join('', 'b')", "join('a', '')",
    "join(b'x', b'y')", "join('a', 'b', 'c/', 'd')",
    "abspath('x/../y')", "abspath('')", "abspath('/a/./b/')", "abspath(b'q')", "abspath('.')",
]
PURE_ERRORS = [
    "join('a', b'b')", "join('a', 1)", "join(1, 'a')", "abspath(None)", "lexists(3)",
    "expanduser(1)", "expandvars([])",
]
EXPANDUSER_HOMES = ["/home/u/", "/", "/home/u"]
EXPANDUSER = ["~", "~/x", "~bob/x", "x/~", b"~/b", "~//x"]
EXPANDVARS = [
    "$A/${B}/$C", "${A $B", "$", "$/x", "${A", "${}", "$A_B", "$X", "$$A", "a$Bc$B.c", b"$B/$A",
    "${A}}", "$A-${B}-$",
]


def outcome(expression):
    try:
        return {"value": repr(eval("posixpath." + expression))}
    except Exception as e:  # noqa: BLE001 - every error is a golden
        return {"error": f"{type(e).__name__}: {e}"}


def main():
    os.chdir(CWD)
    out = {"cwd": CWD, "env": ENV, "pure": [], "expanduser": [], "expandvars": []}
    for expression in PURE + PURE_ERRORS:
        out["pure"].append([expression, outcome(expression)])
    for home in EXPANDUSER_HOMES:
        os.environ.clear()
        os.environ["HOME"] = home
        for path in EXPANDUSER:
            out["expanduser"].append([home, repr(path), repr(posixpath.expanduser(path))])
    os.environ.clear()
    os.environ.update(ENV)
    for path in EXPANDVARS:
        out["expandvars"].append([repr(path), repr(posixpath.expandvars(path))])
    print(json.dumps(out, indent=1))


main()
