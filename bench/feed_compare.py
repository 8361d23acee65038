"""The comparison the feed-road bench scripts share: each program of a folder under bench/ runs
ROUNDS times as one feed through the host client and the release worker (`orvik_host.py run FILE
--time`: the worker's own execution time of the feed, compile, run and export of the result) and
ROUNDS times on this interpreter (compile and run in-process, its start not counted), the two
alternating so that both see the same load; prints the best of each and their ratio. Run the
scripts with Debian's /usr/bin/python3 (3.11) after `scripts/build release`."""
import os
import pathlib
import re
import resource
import subprocess
import sys
import tempfile
import time

root = pathlib.Path(__file__).resolve().parent.parent
worker = root / "build/release/bin/nax-orvik-worker"
host = root / "tools/orvik_host.py"


def children_cpu_ms():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (usage.ru_utime + usage.ru_stime) * 1000


# Stands in for the worker (WORKER) under the host client: runs it with the same arguments on the
# same standard streams and writes its CPU time (user and system, in ms) to the file named by
# ORVIK_BENCH_CPU_FILE.
WORKER_TIMER = """import os, sys
pid = os.fork()
if pid == 0:
    os.execv(WORKER, [WORKER] + sys.argv[1:])
_, status, usage = os.wait4(pid, 0)
with open(os.environ["ORVIK_BENCH_CPU_FILE"], "w") as out:
    out.write(str((usage.ru_utime + usage.ru_stime) * 1000))
sys.exit(os.waitstatus_to_exitcode(status))
"""


def worker_cpu_ms(path):
    """The worker's own CPU time for a run of the program as one feed (its start and exit
    included)."""
    with tempfile.TemporaryDirectory() as folder:
        timer = pathlib.Path(folder) / "timed_worker"
        timer.write_text(f"#!{sys.executable}\nWORKER = {str(worker)!r}\n" + WORKER_TIMER)
        timer.chmod(0o755)
        result = pathlib.Path(folder) / "cpu"
        env = dict(os.environ, ORVIK_BENCH_CPU_FILE=str(result),
                   ORVIK_PYTHON_DIR=str(worker.parent.parent / "python"))
        subprocess.run([sys.executable, str(host), "run", str(path), "--worker", str(timer), "--time"],
                       capture_output=True, text=True, check=True, env=env)
        return float(result.read_text())


def orvik_ms(path, cpu=False):
    """The feed's execution time the worker reports; with `cpu`, the worker's CPU time for the
    whole run instead."""
    if cpu:
        return worker_cpu_ms(path)
    out = subprocess.run([sys.executable, str(host), "run", str(path), "--worker", str(worker), "--time"],
                         capture_output=True, text=True, check=True)
    found = re.search(r"execution time: ([0-9.]+) ms", out.stdout + out.stderr)
    if not found:
        raise SystemExit(f"{path.name}: no execution time in the host's output:\n{out.stdout}{out.stderr}")
    return float(found.group(1))


# Runs a program file in a fresh interpreter process, its output dropped.
RUNNER = "import sys; exec(compile(open(sys.argv[1]).read(), sys.argv[1], 'exec'), {'print': lambda *a, **k: None})"


def cpython_ms(path, silent=False, cpu=False):
    """The program compiled and run in this process; with `cpu`, the CPU time of a fresh
    interpreter process running it (its exit included, as the worker's is)."""
    if cpu:
        start = children_cpu_ms()
        subprocess.run([sys.executable, "-c", RUNNER, str(path)], check=True, stdout=subprocess.DEVNULL)
        return children_cpu_ms() - start
    source = path.read_text()
    namespace = {"print": lambda *a, **k: None} if silent else {}
    start = time.perf_counter()
    exec(compile(source, path.name, "exec"), namespace)
    return (time.perf_counter() - start) * 1000


def compare(folder, programs, silent=False):
    """Times `programs` of bench/`folder`; ROUNDS is the first command-line argument (5). With
    `--cpu` (for a loaded machine) both sides are CPU times of whole processes less the best of
    an empty program's: the worker's (its start and exit included), against a fresh CPython
    process running the file."""
    args = [a for a in sys.argv[1:] if a != "--cpu"]
    cpu = "--cpu" in sys.argv[1:]
    rounds = int(args[0]) if args else 5
    width = max(len(name) for name in programs) + 2
    empty = empty_cpython = 0.0
    if cpu:
        with tempfile.NamedTemporaryFile("w", suffix=".py") as blank:
            blank.write("pass\n")
            blank.flush()
            empty = min(orvik_ms(pathlib.Path(blank.name), cpu=True) for _ in range(rounds))
            empty_cpython = min(cpython_ms(pathlib.Path(blank.name), cpu=True) for _ in range(rounds))
    for name in programs:
        path = root / "bench" / folder / name
        ours, theirs = [], []
        for _ in range(rounds):
            ours.append(orvik_ms(path, cpu) - empty)
            theirs.append(cpython_ms(path, silent, cpu) - empty_cpython)
        a, b = min(ours), min(theirs)
        verdict = f"{b / a:.2f}x faster" if a < b else f"{a / b:.2f}x slower"
        print(f"{name:{width}} orvik {a:7.1f} ms   CPython {sys.version.split()[0]} {b:7.1f} ms   {verdict}")
