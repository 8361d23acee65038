#!/usr/bin/python3
"""Writes goldens.json: what CPython 3.11 (/usr/bin/python3) prints for every program here, and
the last line of the traceback of an exception nothing caught.

    /usr/bin/python3 src/orvik_proto/tests/data/asyncio/make_goldens.py
"""

import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    goldens = {}
    for name in sorted(os.listdir(HERE)):
        if not name.endswith(".py") or name == "make_goldens.py":
            continue
        run = subprocess.run([sys.executable, os.path.join(HERE, name)], capture_output=True, text=True,
                             timeout=60)
        uncaught = None
        if run.returncode != 0:
            uncaught = run.stderr.strip().splitlines()[-1]
        goldens[name[:-3]] = {"stdout": run.stdout, "uncaught": uncaught}
    with open(os.path.join(HERE, "goldens.json"), "w", encoding="utf-8") as f:
        json.dump(goldens, f, indent=1, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
