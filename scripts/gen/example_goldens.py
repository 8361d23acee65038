#!/usr/bin/python3
"""Writes examples/goldens/: what CPython 3.11 prints for each program of examples/.

Run from anywhere with Debian's /usr/bin/python3 (CPython 3.11). For every examples/NAME.py it
records standard output, standard error (the repository's path written as {REPO}) and the exit
status in examples/goldens/NAME.json. For the programs whose run ends with a traceback it also
records the traceback's frames as CPython found them (file, name, lines and 1-based character
columns), so that the host's traceback printer can be checked against CPython's own text with
exactly those positions.
"""

import json
import os
import subprocess
import sys
import traceback

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = os.path.join(REPO, "examples")


def char_column(line, byte_offset):
    return len(line.encode("utf-8")[:byte_offset].decode("utf-8", "replace")) + 1


def frames_of(path):
    """The traceback frames CPython gives for an uncaught exception of the program."""
    with open(path, encoding="utf-8") as f:
        source = f.read()
    code = compile(source, path, "exec")
    try:
        exec(code, {"__name__": "__main__"})
    except Exception as error:  # the program's own uncaught exception
        lines = source.splitlines()
        frames = []
        for summary in traceback.extract_tb(error.__traceback__)[1:]:
            start_line = lines[summary.lineno - 1]
            end_line = lines[summary.end_lineno - 1]
            frames.append({
                "name": summary.name,
                "start": [summary.lineno, char_column(start_line, summary.colno)],
                "end": [summary.end_lineno, char_column(end_line, summary.end_colno)],
            })
        return {"type": type(error).__name__, "message": str(error), "frames": frames}
    return None


def main():
    os.makedirs(os.path.join(EXAMPLES, "goldens"), exist_ok=True)
    for name in sorted(os.listdir(EXAMPLES)):
        if not name.endswith(".py"):
            continue
        path = os.path.join(EXAMPLES, name)
        run = subprocess.run([sys.executable, path], capture_output=True, text=True, cwd=REPO)
        golden = {
            "stdout": run.stdout,
            "stderr": run.stderr.replace(REPO, "{REPO}"),
            "status": run.returncode,
        }
        if run.returncode != 0:
            import io
            import contextlib
            with contextlib.redirect_stdout(io.StringIO()):
                golden["exception"] = frames_of(path)
        with open(os.path.join(EXAMPLES, "goldens", name[:-3] + ".json"), "w", encoding="utf-8") as f:
            json.dump(golden, f, indent=1, ensure_ascii=False)
            f.write("\n")


if __name__ == "__main__":
    main()
