#!/usr/bin/python3
"""Writes the .golden of each program here: what CPython 3.11 (/usr/bin/python3) prints for it."""
import pathlib
import subprocess

here = pathlib.Path(__file__).resolve().parent
for name in ["kind_with", "instance_attrs", "class_calls"]:
    run = subprocess.run(["/usr/bin/python3", "-X", "utf8", name + ".py"], cwd=here, capture_output=True, text=True,
                         env={"PYTHONHASHSEED": "0"}, check=True)
    (here / (name + ".golden")).write_text(run.stdout)
