#!/usr/bin/python3
"""Writes ../cpython_goldens.inc: facts of CPython 3.11 the resolver's tests compare against.

Run with /usr/bin/python3 (3.11) from any directory:
    /usr/bin/python3 src/zu_module_resolver/tests/data/make_goldens.py

- the keywords and soft keywords (`keyword`), and the builtins (`dir(builtins)` with `site`);
- relative import names: `importlib.util.resolve_name` of a level of dots and a tail, from a
  module or package name (the importing module's `__package__`);
- which file a run-time import reaches over two path entries (`sys.path` = [p1, p2]), each import
  in a fresh interpreter over a tree written to a temporary directory.
"""
import builtins
import importlib.util
import keyword
import os
import subprocess
import sys
import tempfile

assert sys.version_info[:2] == (3, 11), sys.version

out = []


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


out.append("// Written by tests/data/make_goldens.py with CPython %d.%d; do not edit." % sys.version_info[:2])
out.append("inline constexpr const char* kCpythonKeywords[] = {%s};" % ", ".join(map(c_string, keyword.kwlist)))
out.append("inline constexpr const char* kCpythonSoftKeywords[] = {%s};" % ", ".join(map(c_string, keyword.softkwlist)))
out.append("inline constexpr const char* kCpythonBuiltins[] = {")
for name in sorted(dir(builtins)):
    out.append("    %s," % c_string(name))
out.append("};")

# (importing module, whether it is a package, level, tail)
RELATIVE = [
    ("pkg.mod", False, 1, "x"),
    ("pkg.mod", False, 1, None),
    ("pkg.mod", False, 2, "x"),
    ("pkg", True, 1, "x"),
    ("pkg", True, 1, None),
    ("pkg", True, 2, "x"),
    ("a.b", True, 2, "x.y"),
    ("a.b", False, 2, "x"),
    ("a.b.c", False, 2, None),
    ("a.b.c", False, 3, "d"),
    ("a.b.c", False, 1, "d.e"),
    ("a.b.c", True, 3, None),
    ("a.b.c", True, 4, None),
    ("top", False, 1, "x"),
    ("top", True, 1, "x"),
    ("top", True, 2, None),
]
out.append("struct RelativeGolden { const char* module; bool package; uint32_t level; const char* tail; const char* expected; };")
out.append("inline constexpr RelativeGolden kRelativeGoldens[] = {")
for module, package, level, tail in RELATIVE:
    anchor = module if package else module.rpartition(".")[0]
    try:
        expected = importlib.util.resolve_name("." * level + (tail or ""), anchor)
    except ImportError:
        expected = "ImportError"
    out.append("    {%s, %s, %d, %s, %s}," % (c_string(module), "true" if package else "false", level,
                                             c_string(tail) if tail is not None else "nullptr", c_string(expected)))
out.append("};")

# Trees over two path entries and the names imported from them.
PRECEDENCE = [
    (["p1/pkg/__init__.py", "p1/pkg.py"], ["pkg"]),
    (["p1/mod/x.py", "p1/mod.py"], ["mod"]),
    (["p1/ns/a.py", "p2/ns/b.py"], ["ns", "ns.a", "ns.b"]),
    (["p1/pkg/a.py", "p2/pkg/__init__.py"], ["pkg", "pkg.a"]),
    (["p1/m.py", "p2/m.py"], ["m"]),
    (["p1/pkg/__init__.py", "p2/pkg/sub.py"], ["pkg.sub"]),
    (["p1/a/b/c.py"], ["a", "a.b", "a.b.c"]),
    (["p1/sub/__init__.py", "p1/sub/mod.py", "p2/sub/other.py"], ["sub.mod", "sub.other"]),
    (["p1/only.pyi"], ["only"]),
    (["p2/late/__init__.py", "p1/late/x.py"], ["late.x"]),
    (["p1/m.py", "p1/m/__init__.py"], ["m"]),
]
PROBE = r"""
import importlib, sys
sys.path[:] = [sys.argv[1] + "/p1", sys.argv[1] + "/p2"]
try:
    m = importlib.import_module(sys.argv[2])
except ImportError:
    print("none")
else:
    f = getattr(m, "__file__", None)
    if f is None:
        print("namespace " + sys.argv[2])
    else:
        print(f[len(sys.argv[1]):] + (" Package" if hasattr(m, "__path__") else " Module"))
"""
out.append("struct PrecedenceGolden { std::initializer_list<const char*> files; const char* name; const char* expected; };")
out.append("inline const PrecedenceGolden kPrecedenceGoldens[] = {")
for files, names in PRECEDENCE:
    for name in names:
        with tempfile.TemporaryDirectory() as root:
            for f in files:
                os.makedirs(os.path.dirname(os.path.join(root, f)), exist_ok=True)
                open(os.path.join(root, f), "w").close()
            os.makedirs(os.path.join(root, "p1"), exist_ok=True)
            os.makedirs(os.path.join(root, "p2"), exist_ok=True)
            got = subprocess.run([sys.executable, "-S", "-B", "-c", PROBE, root, name], capture_output=True, text=True,
                                 check=True).stdout.strip()
        out.append("    {{%s}, %s, %s}," % (", ".join(c_string("/" + f) for f in files), c_string(name), c_string(got)))
out.append("};")

# The directories a `.pth` file adds (`site.addpackage`), below a site directory "/sp" beside
# which "/beside" exists, as do "/sp/rel" and "/sp/import".
import site

PTH_LINES = ["# comment", "", "   ", "import os", "import\trandom", " ../beside", "rel", "../beside", "missing_dir",
             "import", "rel/", "./rel\t", "#rel"]
with tempfile.TemporaryDirectory() as root:
    root = os.path.realpath(root)
    for d in ("sp/rel", "sp/import", "beside"):
        os.makedirs(os.path.join(root, d))
    with open(os.path.join(root, "sp", "a.pth"), "w") as f:
        f.write("\n".join(PTH_LINES) + "\n")
    before = list(sys.path)
    site.addpackage(os.path.join(root, "sp"), "a.pth", set())
    added = [p[len(root):] for p in sys.path if p not in before]
    sys.path[:] = before
out.append("inline constexpr const char* kPthLines[] = {%s};" % ", ".join(map(c_string, PTH_LINES)))
out.append("inline constexpr const char* kPthAdded[] = {%s};" % ", ".join(map(c_string, added)))

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "..", "cpython_goldens.inc"), "w") as f:
    f.write("\n".join(out) + "\n")
