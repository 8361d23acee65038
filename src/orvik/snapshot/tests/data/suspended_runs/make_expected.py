#!/usr/bin/env python3
"""Writes NAME.expected for every program of this folder: what CPython prints when the program
runs in `files` with the host of host_stub.py. The worker's runs, stopped and dumped at each of
their stops and loaded again, must print the same.

    /usr/bin/python3 make_expected.py          # writes the .expected files
    /usr/bin/python3 make_expected.py --check  # exits 1 on any difference
"""
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent


def run(program):
    prelude = (HERE / "host_stub.py").read_text()
    source = prelude + "\n" + program.read_text()
    done = subprocess.run([sys.executable, "-c", source], cwd=HERE / "files", capture_output=True, text=True, check=True)
    return done.stdout


def main():
    failures = 0
    for program in sorted(HERE.glob("*.py")):
        if program.name in ("host_stub.py", "make_expected.py"):
            continue
        out = run(program)
        expected = program.with_suffix(".expected")
        if "--check" in sys.argv:
            if expected.read_text() != out:
                print(f"{program.name}: CPython prints otherwise")
                failures += 1
        else:
            expected.write_text(out)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
