#!/usr/bin/python3
"""Writes csv_cases.golden: what CPython 3.14 (the npm pyodide package under Node, found through
NODE_PATH) printed for csv_cases.py (its QUOTE_STRINGS and QUOTE_NOTNULL modes and its parameter
messages are 3.12 and later), with the answers of OURS where this system answers otherwise on
purpose: Dialect is the one dialect class (excel, excel_tab and unix_dialect are its objects,
read-only), the dict forms are builtin objects (their names, read-only line_num, methods that take
exactly their arguments), the argument binder's own texts, and the unknown keys of a DictWriter
row in the row's order.
Usage: NODE_PATH=.../node_modules /usr/bin/python3 make_goldens.py"""
import pathlib
import subprocess

here = pathlib.Path(__file__).resolve().parent
root = here.parents[5]

OURS = {
    # The argument binder counts positions from 1.
    "dialect twice": "TypeError: argument for function given by name ('dialect') and position (2)",
    # Each call makes a new Dialect object: there is no registry.
    "two get_dialect": "False",
    # The function's own name.
    "list_dialects arg": "TypeError: list_dialects() takes no arguments (1 given)",
    # Dialect is the one dialect class: its constructor takes a base and the eight parameters, and
    # the module's excel, excel_tab and unix_dialect are its (read-only) objects.
    "unix attr": "(',', '\"', None, True, False, '\\n', 1, False)",
    "excel attr": "(',', '\"', None, True, False, '\\r\\n', 0, False)",
    "excel_tab attr": "('\\t', '\"', None, True, False, '\\r\\n', 0, False)",
    "Dialect delimiter": "(';', '\"', None, True, False, '\\r\\n', 0, False)",
    "Dialect none": "(',', '\"', None, True, False, '\\r\\n', 0, False)",
    "Dialect base": "('|', '\"', None, True, False, '\\n', 1, False)",
    "Dialect of Dialect": "('\\t', '\"', None, True, False, '\\r\\n', 0, False)",
    "doublequote list": "False",
    "strict str": "True",
    "dialect readonly": "\"attribute 'delimiter' of '_csv.Dialect' objects is not writable\"",
    # The dict forms are builtin objects: their type names, a read-only line_num, methods that take
    # exactly their arguments by position.
    "dictreader line_num set": "\"'csv.DictReader' object has no attribute 'line_num' and no __dict__ for setting new attributes\"",
    "dictwriter writerow keyword": "TypeError: DictWriter.writerow() takes exactly one argument (0 given)",
    "dictwriter writeheader arg": "TypeError: DictWriter.writeheader() takes no arguments (1 given)",
    "dictreader writerow": "AttributeError: 'csv.DictReader' object has no attribute 'writerow'",
    # The unknown keys of a row in the row's order (CPython's come from a set).
    "dictwriter extra raise": "ValueError: dict contains fields not in fieldnames: 'c', 'd'",
}

out = subprocess.run(["node", str(root / "scripts" / "gen" / "pyodide_run.mjs"), str(here / "csv_cases.py")],
                     capture_output=True, text=True, check=True, cwd=here).stdout
lines = []
for line in out.splitlines():
    # The longest label the line starts with.
    keys = [key for key in OURS if line.startswith(key + " ")]
    if keys:
        key = max(keys, key=len)
        line = key + " " + OURS[key]
    lines.append(line)
(here / "csv_cases.golden").write_text("\n".join(lines) + "\n")
