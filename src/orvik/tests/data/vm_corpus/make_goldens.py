#!/usr/bin/python3
"""Writes NAME.golden beside every NAME.py of this folder from CPython 3.11 (/usr/bin/python3).

A golden holds what the program printed, then, when an exception escaped, the line
"--- uncaught" and the last line of the traceback ("ValueError: bad")."""
import pathlib
import subprocess
import sys

here = pathlib.Path(__file__).resolve().parent
for program in sorted(here.glob("*.py")):
    if program.name == "make_goldens.py":
        continue
    run = subprocess.run(["/usr/bin/python3", "-X", "utf8", program.name], cwd=here,
                         capture_output=True, text=True, env={"PYTHONHASHSEED": "0"})
    text = run.stdout
    if run.returncode != 0:
        last = run.stderr.rstrip("\n").split("\n")[-1]
        text += "--- uncaught\n" + last + "\n"
    (here / (program.stem + ".golden")).write_text(text)
    print(program.name, "exit", run.returncode, file=sys.stderr)
