#!/usr/bin/env python3
"""Writes each program's expected output, NAME.out, as CPython prints it.

Every NAME.py here stops for the host at each `ext(n)` call; NAME.replies lists what the host
answers at each stop, in order: `call <json>` answers a host function call, `os <json>` an
operating-system call. Under CPython `ext` returns the next `call` answer; the operating-system
calls are real ones, made inside a temporary directory that holds the files of NAME.files (a
JSON map from a relative path to its text, or null for a directory), the same files the `os`
answers describe, listed in name order as the interpreter lists them.

    /usr/bin/python3 make_expected.py          # writes every NAME.out
    /usr/bin/python3 make_expected.py --check  # exits 1 when an output differs
"""
import contextlib
import io
import json
import os
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent


class SortedScan:
    """A directory's entries in name order, as an iterator and a context manager."""

    def __init__(self, scan):
        with scan:
            self.entries = iter(sorted(scan, key=lambda e: e.name))

    def __iter__(self):
        return self

    def __next__(self):
        return next(self.entries)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False


def expected_output(program):
    replies = [line.split(" ", 1) for line in program.with_suffix(".replies").read_text().splitlines() if line]
    calls = iter(json.loads(value) for kind, value in replies if kind == "call")
    files = program.with_suffix(".files")
    out = io.StringIO()
    cwd = os.getcwd()
    with tempfile.TemporaryDirectory() as top:
        if files.exists():
            for path, text in json.loads(files.read_text()).items():
                target = Path(top, path)
                if text is None:
                    target.mkdir(parents=True, exist_ok=True)
                else:
                    target.parent.mkdir(parents=True, exist_ok=True)
                    target.write_text(text)
        os.chdir(top)
        # The interpreter lists a directory in name order; the file system's own order is not.
        real_scandir = os.scandir
        os.scandir = lambda path=".": SortedScan(real_scandir(path))
        try:
            with contextlib.redirect_stdout(out):
                exec(compile(program.read_text(), program.name, "exec"), {"ext": lambda *args: next(calls)})
        finally:
            os.scandir = real_scandir
            os.chdir(cwd)
    return out.getvalue()


def main():
    check = "--check" in sys.argv
    failed = False
    for program in sorted(HERE.glob("*.py")):
        if program.name == Path(__file__).name:
            continue
        text = expected_output(program)
        golden = program.with_suffix(".out")
        if check:
            if not golden.exists() or golden.read_text() != text:
                print(f"{golden.name} differs", file=sys.stderr)
                failed = True
        else:
            golden.write_text(text)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
