#!/usr/bin/python3
"""Writes NAME.golden beside every NAME.py of this folder from CPython 3.11 (/usr/bin/python3).

A golden holds what the program printed, then, when an exception escaped, the line
"--- uncaught" and the last line of the traceback ("ValueError: bad")."""
import pathlib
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


def reword(text):
    lines = []
    for line in text.split("\n"):
        head, sep, message = line.partition("ZeroDivisionError")
        if sep and message.lstrip(": ").strip() in WORDING:
            line = head + sep + message[: len(message) - len(message.lstrip(": "))] + WORDING[message.lstrip(": ").strip()]
        lines.append(line)
    return "\n".join(lines)


here = pathlib.Path(__file__).resolve().parent
for program in sorted(here.glob("*.py")):
    if program.name == "make_goldens.py":
        continue
    run = subprocess.run(["/usr/bin/python3", "-X", "utf8", program.name], cwd=here,
                         capture_output=True, text=True, env={"PYTHONHASHSEED": "0"})
    text = run.stdout
    if run.returncode != 0:
        last = run.stderr.rstrip("\n").split("\n")[-1]
        text += "--- uncaught\n" + last + "\n"
    (here / (program.stem + ".golden")).write_text(reword(text))
    print(program.name, "exit", run.returncode, file=sys.stderr)
