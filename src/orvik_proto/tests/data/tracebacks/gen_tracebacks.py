#!/usr/bin/python3
"""Writes NAME.stderr beside each NAME.py of this folder: what CPython 3.11 (Debian's
/usr/bin/python3) prints on standard error for the program, with the program's own path written
as {FILE}. Every program here ends with an uncaught exception; the traceback test runs each
through the worker and the host client and compares the text."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

for name in sorted(os.listdir(HERE)):
    if not name.endswith(".py") or name == os.path.basename(__file__):
        continue
    path = os.path.join(HERE, name)
    done = subprocess.run(["/usr/bin/python3", path], capture_output=True, text=True, cwd=HERE)
    if done.returncode != 1:
        sys.exit(f"{name}: expected exit status 1, got {done.returncode}")
    with open(path[:-3] + ".stderr", "w", encoding="utf-8") as f:
        f.write(done.stderr.replace(path, "{FILE}"))
