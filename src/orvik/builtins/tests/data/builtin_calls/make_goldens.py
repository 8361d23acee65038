#!/usr/bin/python3
"""Writes golden.txt from snippets.py with CPython 3.11 (/usr/bin/python3).

Each snippet's golden is what it printed, then, when an exception escaped, "--- uncaught" and the
last line of the traceback; goldens are separated by the line "# ----" as the snippets are."""
import pathlib
import subprocess

here = pathlib.Path(__file__).resolve().parent
snippets = (here / "snippets.py").read_text().split("\n# ----\n")
out = []
for s in snippets:
    run = subprocess.run(["/usr/bin/python3", "-X", "utf8", "-c", s], capture_output=True, text=True,
                         env={"PYTHONHASHSEED": "0"})
    text = run.stdout
    if run.returncode != 0:
        text += "--- uncaught\n" + run.stderr.rstrip("\n").split("\n")[-1] + "\n"
    out.append(text)
(here / "golden.txt").write_text("\n# ----\n".join(out))
