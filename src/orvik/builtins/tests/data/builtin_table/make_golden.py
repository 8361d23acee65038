#!/usr/bin/python3
"""Writes golden.txt from cases.txt with CPython 3.11 (/usr/bin/python3 -X utf8, PYTHONHASHSEED=0).

Every case runs after prelude.py in a namespace of its own: a case that is an expression as
print(repr(<case>)), any other case as it stands. A golden line holds, separated by tabs: E or
S (expression or statements), the case, what it printed and the last line of the traceback of
the exception that escaped (empty when none). Backslashes, newlines and tabs in the printed text
are written as \\\\, \\n and \\t."""
import ast
import builtins
import contextlib
import io
import os
import pathlib
import sys
import traceback

if os.environ.get("PYTHONHASHSEED") != "0" or not sys.flags.utf8_mode:
    os.execve(sys.executable, [sys.executable, "-X", "utf8", __file__],
              dict(os.environ, PYTHONHASHSEED="0"))

here = pathlib.Path(__file__).resolve().parent
prelude = (here / "prelude.py").read_text()


def escape(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")


def is_expression(case):
    try:
        ast.parse(case, mode="eval")
        return True
    except SyntaxError:
        return False


def run(program):
    out = io.StringIO()
    namespace = {"__name__": "__main__", "__builtins__": builtins}
    uncaught = ""
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
        try:
            exec(compile(prelude + program + "\n", "<case>", "exec"), namespace)
        except BaseException as e:
            uncaught = traceback.format_exception_only(type(e), e)[-1].rstrip("\n")
    return out.getvalue(), uncaught


lines = []
for case in (here / "cases.txt").read_text().splitlines():
    if not case or case.startswith("#"):
        continue
    expression = is_expression(case)
    printed, uncaught = run(f"print(repr({case}))" if expression else case)
    lines.append("\t".join(["E" if expression else "S", case, escape(printed), escape(uncaught)]))
(here / "golden.txt").write_text("\n".join(lines) + "\n")
