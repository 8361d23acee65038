// Runs a Python file on CPython 3.14 (the npm `pyodide` package) under Node and prints what it
// prints. Used to produce goldens; the tests never run it.
//
//   node scripts/gen/pyodide_run.mjs FILE.py > golden.txt
//
// Pyodide is looked up as `pyodide` from Node's module path (NODE_PATH=.../node_modules).
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const { loadPyodide } = require("pyodide");
const source = readFileSync(process.argv[2], "utf8");
const py = await loadPyodide({ stdout: (line) => process.stdout.write(line + "\n") });
try {
    py.runPython(source);
} catch (e) {
    process.stderr.write(String(e.message ?? e).slice(-2000) + "\n");
    process.exit(1);
}
