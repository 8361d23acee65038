// Writes py314_syntax.golden: each snippet of py314_syntax.txt parsed by CPython 3.14 (the npm
// package pyodide, run once by hand: `node py314_goldens.mjs PATH/node_modules/pyodide/pyodide.mjs`)
// and dumped in the form of CPython 3.11's
// ast.dump: every field written, absent optional fields left out, lists always written except an
// empty `type_params` (3.11 has no such field).
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const { loadPyodide } = await import(process.argv[2] ?? "pyodide");
const py = await loadPyodide();
py.globals.set("snippets_text", readFileSync(join(here, "py314_syntax.txt"), "utf8"));
const out = py.runPython(`
import ast, sys

def dump311(node):
    if isinstance(node, ast.AST):
        parts = []
        for name in node._fields:
            value = getattr(node, name, None)
            if value is None and not (name == "value" and isinstance(node, (ast.Constant, ast.MatchSingleton))):
                continue
            if name == "type_params" and value == []:
                continue
            parts.append("%s=%s" % (name, dump311(value)))
        return "%s(%s)" % (type(node).__name__, ", ".join(parts))
    if isinstance(node, list):
        return "[%s]" % ", ".join(dump311(x) for x in node)
    return repr(node)

lines = ["# CPython %s (pyodide), written by py314_goldens.mjs" % sys.version.split()[0]]
name = None
body = []
def flush():
    if name is not None:
        lines.append("### " + name)
        lines.append(dump311(ast.parse("".join(body))))
for line in snippets_text.splitlines(keepends=True):
    if line.startswith("# ") and name is None:
        continue
    if line.startswith("### "):
        flush()
        name = line[4:].strip()
        body = []
    else:
        body.append(line)
flush()
"\\n".join(lines) + "\\n"
`);
writeFileSync(join(here, "py314_syntax.golden"), out);
console.log("wrote py314_syntax.golden");
