#!/usr/bin/python3
"""Writes NAME.golden beside every other NAME.py here: what CPython 3.14 (the npm pyodide package
under Node, found through NODE_PATH) prints for it.

Run: NODE_PATH=.../node_modules /usr/bin/python3 make_goldens.py"""
import pathlib
import subprocess

here = pathlib.Path(__file__).resolve().parent
runner = here.parents[6] / "scripts/gen/pyodide_run.mjs"
for program in sorted(here.glob("*.py")):
    if program.name == "make_goldens.py":
        continue
    run = subprocess.run(["node", str(runner), program.name], cwd=here, capture_output=True, text=True, check=True)
    program.with_suffix(".golden").write_text(run.stdout)
