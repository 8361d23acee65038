#!/usr/bin/python3
"""Writes NAME.golden beside every NAME.py of this folder (or beside those named as arguments).

A golden holds what the program printed, then, when an exception escaped, the line
"--- uncaught" and the last line of the traceback ("ValueError: bad"). Programs come from
CPython 3.11 (/usr/bin/python3); a program whose first line is "# golden: CPython 3.14" (the
behaviour this interpreter follows where 3.11 differs, listed in differences.txt) comes from
CPython 3.14 under Node (the npm pyodide package, found through NODE_PATH). Class reprs and
3.11's older ZeroDivisionError texts are rewritten into this interpreter's forms (differences.txt)."""
import os
import pathlib
import re
import subprocess
import sys

# 3.11's older ZeroDivisionError texts, in the wording this interpreter (and CPython 3.12 on) uses.
WORDING = {
    "integer division or modulo by zero": "division by zero",
    "integer modulo by zero": "division by zero",
    "float division by zero": "division by zero",
    "float floor division by zero": "division by zero",
    "float modulo": "division by zero",
    "float divmod()": "division by zero",
    "0.0 cannot be raised to a negative power": "zero to a negative power",
}


# A class shows the name its class statement gave it, with no module prefix and no enclosing
# scopes: CPython's <class '__main__.outer.<locals>.Local'> is <class 'Local'> here.
CLASS_REPR = re.compile(r"<class '__main__\.([^']*)'>")


def reword(text):
    text = CLASS_REPR.sub(lambda m: "<class '" + m.group(1).rsplit(".", 1)[-1] + "'>", text)
    lines = []
    for line in text.split("\n"):
        head, sep, message = line.partition("ZeroDivisionError")
        if sep and message.lstrip(": ").strip() in WORDING:
            line = head + sep + message[: len(message) - len(message.lstrip(": "))] + WORDING[message.lstrip(": ").strip()]
        lines.append(line)
    return "\n".join(lines)


here = pathlib.Path(__file__).resolve().parent
pyodide_run = here.parents[4] / "scripts" / "gen" / "pyodide_run.mjs"
# Programs named on the command line, or every program of the folder.
chosen = [here / name for name in sys.argv[1:]] or sorted(here.glob("*.py"))
for program in chosen:
    if program.name == "make_goldens.py":
        continue
    if program.read_text().startswith("# golden: CPython 3.14"):
        command = ["node", str(pyodide_run), program.name]
        env = dict(os.environ)
    else:
        command = ["/usr/bin/python3", "-X", "utf8", program.name]
        env = {"PYTHONHASHSEED": "0"}
    run = subprocess.run(command, cwd=here, capture_output=True, text=True, env=env)
    text = run.stdout
    if run.returncode != 0:
        last = run.stderr.rstrip("\n").split("\n")[-1]
        text += "--- uncaught\n" + last + "\n"
    (here / (program.stem + ".golden")).write_text(reword(text))
    print(program.name, "exit", run.returncode, file=sys.stderr)
