#!/usr/bin/python3
"""Writes NAME.golden beside every NAME.py of this folder: what CPython 3.14 (the npm pyodide
package under Node, found through NODE_PATH) prints for it. Every line but the texts of 3.14's
own messages is the same under CPython 3.11 (/usr/bin/python3).

Run: NODE_PATH=.../node_modules /usr/bin/python3 make_goldens.py"""
import pathlib
import subprocess

here = pathlib.Path(__file__).resolve().parent
runner = next(p for p in here.parents if (p / "scripts" / "gen" / "pyodide_run.mjs").exists()) / "scripts" / "gen" / "pyodide_run.mjs"
for program in sorted(here.glob("*.py")):
    if program.name == "make_goldens.py":
        continue
    run = subprocess.run(["node", str(runner), program.name], cwd=here, capture_output=True, text=True, check=True)
    program.with_suffix(".golden").write_text(run.stdout)
