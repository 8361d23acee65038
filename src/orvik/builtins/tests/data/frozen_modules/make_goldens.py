#!/usr/bin/python3
"""Writes golden.txt from snippets.py with CPython 3.14 (the npm `pyodide` package under Node).

Each snippet's golden is what it printed, then, when an exception escaped, "--- uncaught" and the
exception as the traceback's last line shows it; goldens are separated by "# ----" as the
snippets are. Usage: NODE_PATH=.../node_modules make_goldens.py"""
import json
import pathlib
import subprocess
import tempfile

here = pathlib.Path(__file__).resolve().parent
root = here.parents[5]
snippets = (here / "snippets.py").read_text().split("\n# ----\n")
driver = """
import io, sys, json
out = []
for source in json.loads(SNIPPETS):
    buffer = io.StringIO()
    saved = sys.stdout
    sys.stdout = buffer
    try:
        exec(source, {"__name__": "__main__"})
    except Exception as e:
        print("--- uncaught")
        print(type(e).__name__ + (": " + str(e) if str(e) else ""))
    finally:
        sys.stdout = saved
    out.append(buffer.getvalue())
print(json.dumps(out))
""".replace("SNIPPETS", repr(json.dumps(snippets)))
with tempfile.NamedTemporaryFile("w", suffix=".py", delete=False) as f:
    f.write(driver)
run = subprocess.run(["node", str(root / "scripts/gen/pyodide_run.mjs"), f.name], capture_output=True, text=True,
                     check=True)
goldens = json.loads(run.stdout.strip().split("\n")[-1])
(here / "golden.txt").write_text("\n# ----\n".join(goldens))
