#!/usr/bin/python3
"""Writes math_program.golden: what CPython 3.11 (/usr/bin/python3) prints for math_program.py."""
import pathlib
import subprocess

here = pathlib.Path(__file__).resolve().parent
out = subprocess.run(["/usr/bin/python3", str(here / "math_program.py")], capture_output=True, text=True, check=True)
(here / "math_program.golden").write_text(out.stdout)
