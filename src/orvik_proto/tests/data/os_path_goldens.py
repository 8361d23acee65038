# Writes os_path_goldens.json: what CPython 3.11 gives for the os.path functions the worker
# computes itself (the splitting functions, normpath, join, abspath, relpath, commonpath,
# commonprefix) and for expanduser and expandvars under a known environment, which the
# end-to-end test hands the worker as the host's answers; the calls whose results changed after
# 3.11 (splitroot, isjunction, isdevdrive, relpath(0), an empty commonpath, expandvars with an
# unclosed "${") come from CPython 3.14 (the npm `pyodide` package under Node, scripts/gen/pyodide_run.mjs).
# Run with Debian's CPython 3.11 and an empty environment but for NODE_PATH:
#   env -i NODE_PATH=.../node_modules PATH=/usr/bin /usr/bin/python3 os_path_goldens.py > os_path_goldens.json
import json
import os
import posixpath
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, *[".."] * 4))

CWD = "/usr/lib"  # abspath's current directory; the test gives the worker the same one
ENV = {"A": "1", "B": "b", "A_B": "ab", "X": "$B", "HOME": "/home/u"}

PURE = [
    "normpath('a//b/./c/')", "normpath('/../x')", "normpath('../../x')", "normpath('a/../..')",
    "normpath('//a')", "normpath('///a')", "normpath('./')", "normpath('/..')", "normpath('')",
    "normpath(b'a/../b//')", "normpath('a/b/../../..')", "normpath('/a/b/../../..')",
    "join('a')", "join('a', '/b', 'c')", "join('a/', 'b')", "join('', 'b')", "join('a', '')",
    "join(b'x', b'y')", "join('a', 'b', 'c/', 'd')",
    "abspath('x/../y')", "abspath('')", "abspath('/a/./b/')", "abspath(b'q')", "abspath('.')",
    "basename('')", "basename('/')", "basename('a/')", "basename(b'x/y')", "basename('dir/é.txt')",
    "basename('a/b')", "dirname('/a/b/')", "dirname('///x')", "dirname('a///b')", "dirname('a/b')",
    "dirname('//b')", "dirname('/')", "dirname('b')", "dirname(b'/x/y')",
    "split('')", "split('/')", "split('//a//b')", "split('a/b/')", "split(b'a/b')", "split('a')",
    "splitext('a/b.')", "splitext('...')", "splitext(b'x.tar.gz')", "splitext('a.b.c')", "splitext('.bashrc')",
    "splitext('..x')", "splitext('a/.b.c')", "splitext('a.b/c')", "splitext('naïve.txt')", "splitext('')",
    "splitext('a/..b')", "splitdrive(b'/x')", "splitdrive('a/b')",
    "isabs('')", "isabs(b'/')", "isabs('a/b')", "isabs('/a')", "normcase('A/b')", "normcase(b'X')",
    "relpath('/a/b', '/a/c/d')", "relpath('/usr/lib')", "relpath('x/y')", "relpath('/usr')", "relpath('/')",
    "relpath(b'/a', b'/b')", "relpath('a', None)", "relpath('../x', '/')", "relpath('/usr/lib/a', start='/usr')",
    "commonpath(['/..', '/x'])", "commonpath(['/a/b/c', '/a/b/d'])", "commonpath(['a', 'b'])",
    "commonpath(['/a', '/a/./b/'])", "commonpath(['a//b/'])", "commonpath(x for x in ['a/b', 'a/c'])",
    "commonpath([b'/x/y', b'/x/z'])", "commonpath(('a/b', 'a/bc'))", "commonpath(['/a', '/ab'])",
    "commonprefix([])", "commonprefix(['a/b', 'a/c'])", "commonprefix([[1, 2], [1, 3]])",
    "commonprefix([b'ab', b'ac'])", "commonprefix(['abc'])", "commonprefix(['é1', 'é2', 'éa'])",
    "commonprefix([(1, 2), (1, 2, 3)])", "commonprefix(['x', 'y'])", "commonprefix('abc')",
]
PURE_ERRORS = [
    "join('a', b'b')", "join('a', 1)", "join(1, 'a')", "abspath(None)", "lexists(3)",
    "expanduser(1)", "expandvars([])",
    "basename(1)", "dirname(None)", "split()", "splitext(p=1)", "isabs(3)", "normcase([])",
    "relpath('')", "relpath('', 5)", "relpath('a', b'b')", "relpath(b'a', 'b')", "relpath(1)", "relpath('a', 1)",
    "commonpath(['/a', 'b'])", "commonpath(['a', b'b'])", "commonpath(['', '/a'])", "commonpath(3)",
    "commonpath([1])", "commonprefix(['a', b'b'])", "commonprefix(['a', 1])", "basename('a', 'b')",
]
# Calls whose results or errors are those of 3.12 and later.
PURE_NEWER = [
    "splitroot('//x')", "splitroot('///x')", "splitroot('/')", "splitroot('x/y')", "splitroot('')",
    "splitroot(b'//')", "splitroot('/a/b')", "isjunction('/x')", "isdevdrive(b'/')",
    "splitroot(1)", "splitroot()", "isjunction(1)", "relpath(0)", "commonpath(x for x in [])", "commonpath([])",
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


NEWER_PROGRAM = """
import json, os, posixpath
os.makedirs(%(cwd)r, exist_ok=True)
os.chdir(%(cwd)r)
def outcome(expression):
    try:
        return {"value": repr(eval("posixpath." + expression))}
    except Exception as e:
        return {"error": f"{type(e).__name__}: {e}"}
pure = [[e, outcome(e)] for e in %(cases)r]
os.environ.clear()
os.environ.update(%(env)r)
print(json.dumps({"pure": pure, "expandvars": [[repr(p), repr(posixpath.expandvars(p))] for p in %(vars)r]}))
"""


def newer_outcomes():
    with tempfile.NamedTemporaryFile("w", suffix=".py", delete=False) as f:
        f.write(NEWER_PROGRAM % {"cwd": CWD, "cases": PURE_NEWER, "env": ENV, "vars": EXPANDVARS})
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
    os.chdir(CWD)
    out = {"cwd": CWD, "env": ENV, "pure": [], "expanduser": [], "expandvars": []}
    for expression in PURE + PURE_ERRORS:
        out["pure"].append([expression, outcome(expression)])
    newer = newer_outcomes()
    out["pure"] += newer["pure"]
    for home in EXPANDUSER_HOMES:
        os.environ.clear()
        os.environ["HOME"] = home
        for path in EXPANDUSER:
            out["expanduser"].append([home, repr(path), repr(posixpath.expanduser(path))])
    out["expandvars"] = newer["expandvars"]
    print(json.dumps(out, indent=1))


main()
