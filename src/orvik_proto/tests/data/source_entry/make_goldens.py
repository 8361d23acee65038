#!/usr/bin/python3
"""Writes goldens.json for the source-entry and operator end-to-end test: every program of
cases.py run by CPython 3.11 (/usr/bin/python3), its printed text plus, when it ends with an
uncaught exception, "Type: message" (the exception's str(), as the host sees it).

Where this system follows newer Python or its own rules on purpose, DIFFERENCES holds the
expected text instead, with the reason; the golden keeps CPython's text beside it.

    NODE_PATH=.../node_modules /usr/bin/python3 make_goldens.py

The cases of NEWER run on CPython 3.14 instead (the npm `pyodide` package under Node, through
scripts/gen/pyodide_run.mjs): complex arithmetic follows 3.14's mixed-mode rules, whose signs of
zero differ from 3.11's.
"""

import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from cases import CASES  # noqa: E402

# CPython 3.14's texts (checked with Pyodide) where 3.11 words them otherwise, and this system's
# own source checks.
DIFFERENCES = {
    "eval_trailing_indentation": ("SyntaxError: Unexpected indentation (<string>, line 2)\n",
                                  "eval's own trailing-line check"),
    "eval_trailing_tab": ("SyntaxError: Unexpected indentation (<string>, line 2)\n",
                          "eval's own trailing-line check"),
    "eval_nested_parentheses": ("SyntaxError: Source is too deeply nested (<string>, line 1)\n",
                                "the nesting guard's text"),
    "exec_bytes_not_utf8": (
        "SyntaxError: Non-UTF-8 code starting with '\\xc3' on line 2, but no encoding declared; see "
        "https://peps.python.org/pep-0263/ for details (<string>, line 2)\n", "CPython 3.14"),
    "eval_null_byte": ("SyntaxError: source code string cannot contain null bytes\n", "CPython 3.14"),
    "eval_no_arguments": ("TypeError: eval() takes at least 1 positional argument (0 given)\n", "CPython 3.14"),
    "eval_too_many": ("TypeError: eval() takes at most 3 arguments (4 given)\n", "CPython 3.14"),
    "op_division_by_zero": ("ZeroDivisionError: division by zero\n", "CPython 3.14"),
    "op_float_division_by_zero": ("ZeroDivisionError: division by zero\n", "CPython 3.14"),
    "exec_checks_source_first": ("TypeError: exec() arg 1 must be a string, bytes or code object\n",
                                 "the source is checked before the namespaces"),
    "locals_module_snapshot": ("1\nFalse\n", "module-level locals() is a new dict of the bound globals"),
    # The parser's own syntax-error texts (CPython 3.11 words them otherwise; its text stays in
    # the golden beside ours).
    "eval_syntax_error": ("SyntaxError: Expected an expression (<string>, line 1)\n", "the parser's text"),
    "eval_statement_refused": ("SyntaxError: Unexpected token at the end of an expression (<string>, line 1)\n",
                               "the parser's text"),
    "eval_two_statements": ("SyntaxError: Unexpected token at the end of an expression (<string>, line 1)\n",
                            "the parser's text"),
    "eval_empty": ("SyntaxError: Expected an expression (<string>, line 1)\n",
                   "the parser's text, at the line of the end of the text"),
    "exec_syntax_error": ("SyntaxError: unexpected EOF while parsing (<string>, line 1)\n", "the parser's text"),
    "exec_unexpected_indent": ("SyntaxError: Unexpected indentation (<string>, line 2)\n",
                               "the parser's stray-indentation error is a SyntaxError"),
    # The conversion refuses the del statement as not supported yet.
    "exec_dict_delete": ("NotImplementedError: The orvik syntax parser does not yet support the 'del' statement\n",
                         "the del statement is not supported"),
}


# Runs one program as a module and reports its uncaught exception the way the host reports it.
RUNNER = """
import sys
try:
    exec(compile(sys.argv[1], '<case>', 'exec'), {'__name__': '__main__'})
except BaseException as e:
    print(f'{type(e).__name__}: {e}' if str(e) else type(e).__name__)
"""


NEWER = {"op_complex_signed_zero", "op_complex_constructor", "op_complex_second_argument"}
PYODIDE_RUN = os.path.join(HERE, "..", "..", "..", "..", "..", "scripts", "gen", "pyodide_run.mjs")


def run_newer(program):
    script = "import sys\nsys.argv = ['case', %r]\n%s" % (program, RUNNER)
    with tempfile.NamedTemporaryFile("w", suffix=".py", delete=False) as f:
        f.write(script)
    try:
        done = subprocess.run(["node", PYODIDE_RUN, f.name], capture_output=True, text=True, timeout=300,
                              check=True)
    finally:
        os.unlink(f.name)
    return done.stdout


def run(program):
    done = subprocess.run(["/usr/bin/python3", "-c", RUNNER, program], capture_output=True, text=True,
                          timeout=60, check=True)
    return done.stdout


def main():
    goldens = {}
    for name, program in CASES.items():
        cpython = run(program)
        entry = {"expected": cpython}
        if name in NEWER:
            entry = {"expected": run_newer(program), "cpython_3_11": cpython, "why": "CPython 3.14"}
        if name in DIFFERENCES:
            entry = {"expected": DIFFERENCES[name][0], "cpython_3_11": cpython, "why": DIFFERENCES[name][1]}
        goldens[name] = entry
    with open(os.path.join(HERE, "goldens.json"), "w", encoding="utf-8") as f:
        json.dump(goldens, f, indent=1, ensure_ascii=False, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
