#!/usr/bin/python3
"""Writes NAME.golden beside every NAME.py of this folder: what CPython 3.11 (/usr/bin/python3)
printed for the program. Run it after changing a program (differential.py is written first, by
gen_differential.py)."""
import pathlib
import subprocess
import sys

here = pathlib.Path(__file__).resolve().parent
for program in sorted(here.glob("*.py")):
    if program.name in ("make_goldens.py", "gen_differential.py"):
        continue
    out = subprocess.run(["/usr/bin/python3", str(program)], capture_output=True, text=True, cwd=here)
    if out.returncode != 0:
        sys.exit(f"{program.name} failed under CPython:\n{out.stderr}")
    program.with_suffix(".golden").write_text(out.stdout)
