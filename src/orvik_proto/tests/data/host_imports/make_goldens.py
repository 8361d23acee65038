#!/usr/bin/python3
"""Writes goldens.json for the host-import end-to-end test: every program of cases.py run by
CPython 3.11 (/usr/bin/python3 -B, so nothing is written into tree/) as a script in tree/, its
printed text plus, when it ends with an uncaught exception, "Type: message"; the tree's
directory is shown as {DIR}.

    /usr/bin/python3 make_goldens.py
"""

import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.join(HERE, "tree")
sys.path.insert(0, HERE)
from cases import CASES  # noqa: E402

# Runs the program as the main script of tree/ and reports its uncaught exception the way the
# host reports it.
RUNNER = """
import sys
sys.path[0] = sys.argv[1]
source = sys.stdin.read()
try:
    exec(compile(source, 'main.py', 'exec'), {'__name__': '__main__'})
except BaseException as e:
    sys.stdout.flush()
    text = str(e)
    print(f"{type(e).__name__}: {text}" if text else type(e).__name__)
"""


def main():
    goldens = {}
    for name, program in CASES.items():
        done = subprocess.run(["/usr/bin/python3", "-B", "-c", RUNNER, TREE], input=program, cwd=TREE,
                              capture_output=True, text=True, check=True)
        goldens[name] = done.stdout.replace(TREE, "{DIR}")
    with open(os.path.join(HERE, "goldens.json"), "w", encoding="utf-8") as f:
        json.dump(goldens, f, indent=1, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
