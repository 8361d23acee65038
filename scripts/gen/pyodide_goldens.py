#!/usr/bin/python3
"""Writes NAME.golden beside every NAME.py of the folder given: what CPython 3.14 (the npm pyodide
package under Node, found through NODE_PATH) prints for it.

Run: NODE_PATH=.../node_modules /usr/bin/python3 scripts/gen/pyodide_goldens.py FOLDER"""
import pathlib
import subprocess
import sys

runner = pathlib.Path(__file__).resolve().parent / "pyodide_run.mjs"
folder = pathlib.Path(sys.argv[1]).resolve()
for program in sorted(folder.glob("*.py")):
    run = subprocess.run(["node", str(runner), program.name], cwd=folder, capture_output=True, text=True, check=True)
    program.with_suffix(".golden").write_text(run.stdout)
