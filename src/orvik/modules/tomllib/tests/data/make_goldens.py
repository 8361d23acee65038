#!/usr/bin/python3
"""Writes the goldens of this folder: toml_cases.golden through gen_toml_cases.py (CPython 3.11's
tomllib, /usr/bin/python3), and tomllib_module.golden with what CPython 3.14 (the npm pyodide
package under Node, found through NODE_PATH) printed for tomllib_module.py, whose argument and
type texts are 3.14's, with the answers of OURS where this system answers otherwise on purpose.
Usage: NODE_PATH=.../node_modules /usr/bin/python3 make_goldens.py"""
import pathlib
import subprocess

here = pathlib.Path(__file__).resolve().parent
root = here.parents[5]

# No parse_float hook: the keyword is unknown.
OURS = {
    "parse_float": "parse_float TypeError: loads() got an unexpected keyword argument 'parse_float'",
}

subprocess.run(["/usr/bin/python3", str(here / "gen_toml_cases.py")], check=True)
out = subprocess.run(["node", str(root / "scripts" / "gen" / "pyodide_run.mjs"), str(here / "tomllib_module.py")],
                     capture_output=True, text=True, check=True, cwd=here).stdout
lines = [OURS.get(line.split(" ", 1)[0], line) for line in out.splitlines()]
(here / "tomllib_module.golden").write_text("\n".join(lines) + "\n")
