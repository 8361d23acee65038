// Runs one of the golden writers under CPython 3.14 from the npm package pyodide:
//   node pyodide_run.mjs PYODIDE_DIR DATA_DIR WRITER CORPUS OUT
// PYODIDE_DIR is the installed package (node_modules/pyodide); DATA_DIR is mounted at /host, and
// WRITER, CORPUS and OUT are names inside it.
const [pyodideDir, dataDir, writer, corpus, out] = process.argv.slice(2);
const { loadPyodide } = await import(pyodideDir + "/pyodide.mjs");
const py = await loadPyodide();
py.FS.mkdir("/host");
py.FS.mount(py.FS.filesystems.NODEFS, { root: dataDir }, "/host");
py.globals.set("args", py.toPy(["/host/" + writer, "/host/" + corpus, "/host/" + out]));
py.runPython("import sys; sys.argv = list(args); exec(open(sys.argv[0]).read())");
