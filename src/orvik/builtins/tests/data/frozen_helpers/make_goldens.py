#!/usr/bin/python3
"""Writes NAME.golden beside every driver NAME.py of this folder: what CPython 3.11 prints for the
sources of the annotation helpers (read out of bytecode/compiler/frozen.cpp), then stand_ins.py,
then the driver. The test runs the same program on this interpreter."""
import pathlib
import re
import subprocess

here = pathlib.Path(__file__).resolve().parent
frozen = (here.parents[3] / "bytecode" / "compiler" / "frozen.cpp").read_text()
helpers = "".join(re.findall(r'R"py\((.*?)\)py"', frozen, re.S))
stand_ins = (here / "stand_ins.py").read_text()
for driver in sorted(here.glob("*.py")):
    if driver.name in ("make_goldens.py", "stand_ins.py"):
        continue
    program = helpers + "\n" + stand_ins + "\n" + driver.read_text()
    run = subprocess.run(["/usr/bin/python3", "-X", "utf8", "-c", program], capture_output=True, text=True,
                         env={"PYTHONHASHSEED": "0"})
    text = run.stdout
    if run.returncode != 0:
        text += "--- uncaught\n" + run.stderr.rstrip("\n").split("\n")[-1] + "\n"
    (here / (driver.stem + ".golden")).write_text(text)
