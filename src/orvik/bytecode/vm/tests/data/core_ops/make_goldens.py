#!/usr/bin/python3
"""Writes cases.txt from cases.py on CPython 3.14 (the npm pyodide package under Node, found
through NODE_PATH): per case one line with the source (newlines as \\n), a tab, and the result:
the repr of the last expression statement, or "!" and the exception line ("!ValueError: bad")."""
import pathlib
import subprocess
import tempfile

here = pathlib.Path(__file__).resolve().parent
runner = '''
import ast
def run(source):
    tree = ast.parse(source)
    last = tree.body[-1] if tree.body and isinstance(tree.body[-1], ast.Expr) else None
    scope = {}
    try:
        if last is not None:
            tree.body.pop()
        exec(compile(tree, "<case>", "exec"), scope)
        result = repr(eval(compile(ast.Expression(last.value), "<case>", "eval"), scope)) if last else "None"
    except BaseException as e:
        text = str(e)
        result = "!" + type(e).__name__ + (": " + text if text else "")
    print(source.replace("\\\\", "\\\\\\\\").replace("\\n", "\\\\n") + "\\t" + result.replace("\\\\", "\\\\\\\\").replace("\\n", "\\\\n"))
for source in CASES:
    run(source)
'''
with tempfile.NamedTemporaryFile("w", suffix=".py", delete=False) as f:
    f.write((here / "cases.py").read_text() + runner)
    program = f.name
out = subprocess.run(["node", str(here.parents[6] / "scripts" / "gen" / "pyodide_run.mjs"), program],
                     capture_output=True, text=True, check=True).stdout
pathlib.Path(program).unlink()
(here / "cases.txt").write_text(out)
