#!/usr/bin/python3
"""Writes path_goldens.json: what CPython 3.14's pathlib.Path (the npm `pyodide` package under
Node, scripts/gen/pyodide_run.mjs) gives for the pure path algebra: construction and the normal
form, the name, stem and suffixes, parent and parts, joins, match, the with_* replacements,
equality and ordering, with the current directory /srv/app. The cases leave out where this
system keeps a form of its own: a backslash (a separator here), a leading "//" (one "/" here),
`parents`, methods CPython has and this system does not (touch) and the texts of the argument
refusals (the end-to-end test checks this system's own).

    NODE_PATH=.../node_modules /usr/bin/python3 path_goldens.py
"""

import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, *[".."] * 6))
CWD = "/srv/app"

TEXTS = ["/", "a", "/a", "a.tar.gz", ".bashrc", "a.", "..x", "a..b", "a/b.py", "/x/y/z.txt", ".", "a/b/", "é/naïve.txt",
         "...", "a/.b", "x.y/z"]
CASES = (
    ["Path()", "Path('')", "Path('.')", "Path('./')", "Path('a/./b/../c')", "Path('a', '/b', 'c')", "Path('.', 'x')",
     "Path('a//b///c/')", "Path('/a/')", "Path(Path('a'), 'b')", "Path('./a/./')", "Path('a', '')", "Path('', 'b')"]
    + [f"Path({t!r}).{attr}" for t in TEXTS for attr in ("name", "stem", "suffix", "suffixes", "parent", "parts")]
    + [f"Path({t!r}).{attr}" for t in ("a", "/x") for attr in ("anchor", "root", "drive")]
    + ["str(Path('a/b'))", "repr(Path('/x'))", "Path('a/b').as_posix()", "Path('a').__fspath__()",
       "Path('/a').is_absolute()", "Path('a').is_absolute()", "Path('a').is_reserved()",
       "Path('a') / 'b'", "Path('a') / '/b'", "'x' / Path('y')", "Path('a') / Path('b/c')", "Path('.') / 'x'",
       "Path('a').joinpath('b', 'c')", "Path('a').joinpath()", "Path('a').joinpath('/r', 's')",
       "Path('a/b.py').match('*.py')", "Path('a/b.py').match('/*.py')", "Path('b.py').match('*.PY', case_sensitive=False)",
       "Path('b.py').match('*.PY')", "Path('/a/b').match('/a/*')", "Path('a/b/c').match('b/*')", "Path('a/b').match('a/b/c')",
       "Path('x.txt').match('[xy].txt')", "Path('/a/b').match('/b')", "Path('a/b').match('a/?')",
       "Path('a/b').match(Path('b'))", "Path('a').match('')", "Path('a').match('.')",
       "Path('a/b.txt').with_name('c.md')", "Path('/b.txt').with_name('c')", "Path('b').with_name('c.d')",
       "Path('.').with_name('x')", "Path('/').with_name('x')", "Path('a').with_name('')", "Path('a').with_name('.')",
       "Path('a').with_name('b/c')", "Path('a/b.txt').with_stem('c')", "Path('a/b.txt').with_stem('')",
       "Path('a/b').with_stem('')", "Path('a/b').with_stem('c')", "Path('a/b.txt').with_suffix('.md')",
       "Path('a/b.txt').with_suffix('')", "Path('a/b').with_suffix('.x')", "Path('a/b.txt').with_suffix('md')",
       "Path('a/b.txt').with_suffix('.')", "Path('a.tar.gz').with_suffix('.bz2')", "Path('.').with_suffix('.x')",
       "Path('a') == Path('a')", "Path('a') == Path('./a')", "Path('a') == Path('b')", "Path('a') == 'a'",
       "Path('a') != Path('b')", "Path('a') < Path('b')", "Path('a/b') < Path('a.b')", "Path('a') <= Path('a')",
       "Path('/a') < Path('a')", "Path('b') > Path('a/c')", "sorted([Path('a.b'), Path('a/b'), Path('a'), Path('/z')])",
       "hash(Path('a/b')) == hash(Path('a//b'))", "len({Path('a'), Path('a/'), Path('b')})",
       "Path.cwd()", "Path('x').cwd()"])


PROGRAM = """
import json, os
from pathlib import Path
os.makedirs(%(cwd)r, exist_ok=True)
os.chdir(%(cwd)r)
def outcome(expression):
    try:
        return {"value": repr(eval(expression))}
    except Exception as e:
        return {"error": f"{type(e).__name__}: {e}"}
print(json.dumps([[e, outcome(e)] for e in %(cases)r]))
"""


def main():
    with tempfile.NamedTemporaryFile("w", suffix=".py", delete=False) as f:
        f.write(PROGRAM % {"cwd": CWD, "cases": CASES})
        path = f.name
    try:
        done = subprocess.run(["node", os.path.join(REPO, "scripts/gen/pyodide_run.mjs"), path],
                              capture_output=True, text=True)
    finally:
        os.unlink(path)
    if done.returncode != 0:
        sys.exit("pyodide failed:\n" + done.stderr)
    out = {"cwd": CWD, "cases": json.loads(done.stdout.strip().splitlines()[-1])}
    with open(os.path.join(HERE, "path_goldens.json"), "w", encoding="utf-8") as f:
        json.dump(out, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
