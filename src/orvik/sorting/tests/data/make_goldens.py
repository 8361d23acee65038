#!/usr/bin/python3
"""Writes NAME.golden for the programs named below: what CPython 3.11 (/usr/bin/python3) prints
for NAME.py.

    /usr/bin/python3 src/orvik/sorting/tests/data/make_goldens.py
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

PROGRAMS = ["sort_instances.py"]

for name in PROGRAMS:
    run = subprocess.run([sys.executable, name], cwd=HERE, capture_output=True, text=True, timeout=120, check=True)
    with open(os.path.join(HERE, name[:-3] + ".golden"), "w", encoding="utf-8") as out:
        out.write(run.stdout)
