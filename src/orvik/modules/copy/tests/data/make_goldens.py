#!/usr/bin/python3
"""Writes NAME.golden beside every NAME.py of this folder: what CPython 3.11 prints for it.

Run: /usr/bin/python3 make_goldens.py"""
import pathlib
import subprocess
import sys

here = pathlib.Path(__file__).resolve().parent
for program in sorted(here.glob("*.py")):
    if program.name == "make_goldens.py":
        continue
    run = subprocess.run([sys.executable, program.name], cwd=here, capture_output=True, text=True, check=True)
    program.with_suffix(".golden").write_text(run.stdout)
