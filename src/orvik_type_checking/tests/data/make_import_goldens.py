#!/usr/bin/python3
"""Writes import_goldens.txt: for each snippet below, the import lines the checker keeps for
later snippets, as CPython's ast.unparse prints each top-level import statement (in branches of
if/for/while/with/match/try too, never inside def or class bodies; relative imports and imports
from __future__ left out), then the top-level modules they name, each once, in order.

Each case is "=== snippet" + the snippet's lines, "--- lines" + the lines, "--- modules" + one
name per line. Run with Debian's interpreter: /usr/bin/python3 make_import_goldens.py
"""
import ast
import os

HERE = os.path.dirname(os.path.abspath(__file__))

CASES = [
    "import numpy as np, os.path\n",
    "from collections.abc import (Mapping,\n    Sequence as Seq)\n",
    "from . import x\nfrom .pkg import y\nfrom __future__ import annotations\nfrom ...up import z\n",
    "from m import *\n",
    "import a.b.c as d\nfrom x import (a, b,)\nfrom m import a as b, c\n",
    "import json\nimport json\nimport json.decoder\n",
    "if x:\n    import a\nelif y:\n    import b\nelse:\n    import c\n",
    "try:\n    import h\nexcept E:\n    import i\nelse:\n    import j\nfinally:\n    import k\n",
    "match v:\n    case 1:\n        import g\n    case _:\n        from g2 import q\n",
    "def fn():\n    import no\nclass C:\n    import no2\nasync def af():\n    import no3\nimport yes\n",
    "with w:\n    import f\nfor i in y:\n    import c\nelse:\n    import d\nwhile z:\n    import e\n",
    "import  os ,  sys  # comment\nfrom   os   import   path  as  p\n",
    "x = 1; import re; y = 2\n",
    "if a:\n    if b:\n        import deep\n",
    "",
]


def top_level_imports(body):
    for node in body:
        if isinstance(node, (ast.Import, ast.ImportFrom)):
            if isinstance(node, ast.ImportFrom) and (node.level or node.module == "__future__"):
                continue
            yield node
        elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            continue
        else:
            # The statement's blocks in source order (the order of its fields).
            for field in node._fields:
                if field in ("body", "orelse", "finalbody"):
                    yield from top_level_imports(getattr(node, field))
                elif field == "handlers":
                    for handler in node.handlers:
                        yield from top_level_imports(handler.body)
                elif field == "cases":
                    for case in node.cases:
                        yield from top_level_imports(case.body)


out = []
for snippet in CASES:
    tree = ast.parse(snippet)
    lines, modules = [], []
    for node in top_level_imports(tree.body):
        lines.append(ast.unparse(node))
        names = [a.name for a in node.names] if isinstance(node, ast.Import) else [node.module]
        for name in names:
            top = name.split(".")[0]
            if top not in modules:
                modules.append(top)
    out.append("=== snippet\n" + snippet + "--- lines\n" + "".join(l + "\n" for l in lines) +
               "--- modules\n" + "".join(m + "\n" for m in modules))
with open(os.path.join(HERE, "import_goldens.txt"), "w", encoding="utf-8", newline="\n") as f:
    f.write("".join(out))
