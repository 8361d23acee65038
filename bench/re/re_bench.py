#!/usr/bin/python3
"""Times the regular-expression programs of bench/re through the feed road against CPython's re.

Each program runs ROUNDS times as one feed through the host client and the release worker
(`orvik_host.py run FILE --time`: the worker's own execution time of the feed) and ROUNDS times on
this interpreter (compiled and run in-process, its start not counted, the re module's cache
purged first so that both sides compile their patterns), alternating so that both see the same
load; prints the best of each and their ratio. The wall figures are the worker's own execution time
and CPython's perf_counter; the CPU figures are the user and system time of a separate run through
`orvik_run` (the C++ client and the worker) less that of an empty program, against CPython's
process time in process (under load the CPU figures are the steadier). Run with Debian's /usr/bin/python3 (3.11) after
`scripts/build release`.

    bench/re/re_bench.py [ROUNDS]
"""
import pathlib
import re
import resource
import subprocess
import sys
import tempfile
import time

root = pathlib.Path(__file__).resolve().parent.parent.parent
worker = root / "build/release/bin/nax-orvik-worker"
runner = root / "build/release/bin/orvik_run"
host = root / "tools/orvik_host.py"
programs = ("log_lines.py", "tokenise.py", "sub_groups.py", "icase_search.py")
rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5


def children_cpu_ms():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (usage.ru_utime + usage.ru_stime) * 1000


def orvik_ms(path):
    """The worker's execution time, the CPU time of a run through orvik_run, the first line."""
    out = subprocess.run([sys.executable, str(host), "run", str(path), "--worker", str(worker), "--time"],
                         capture_output=True, text=True, check=True)
    found = re.search(r"execution time: ([0-9.]+) ms", out.stdout + out.stderr)
    if not found:
        raise SystemExit(f"{path.name}: no execution time in the host's output:\n{out.stdout}{out.stderr}")
    before = children_cpu_ms()
    subprocess.run([str(runner), str(path)], capture_output=True, check=True)
    cpu = children_cpu_ms() - before
    lines = out.stdout.splitlines()
    return float(found.group(1)), cpu, lines[0] if lines else ""


def cpython_ms(path):
    """Wall and process time of the program in process."""
    source = path.read_text()
    re.purge()
    start, start_cpu = time.perf_counter(), time.process_time()
    exec(compile(source, path.name, "exec"), {"print": lambda *a: None})
    return (time.perf_counter() - start) * 1000, (time.process_time() - start_cpu) * 1000


def verdict(a, b):
    return f"{b / a:.2f}x faster" if a < b else f"{a / b:.2f}x slower"


with tempfile.TemporaryDirectory() as work:
    empty = pathlib.Path(work) / "empty.py"
    empty.write_text("pass\n")
    empty_cpu = min(orvik_ms(empty)[1] for _ in range(rounds))


for name in programs:
    path = root / "bench/re" / name
    ours, ours_cpu, theirs, theirs_cpu = [], [], [], []
    for _ in range(rounds):
        ms, cpu, line = orvik_ms(path)
        ours.append(ms)
        ours_cpu.append(cpu - empty_cpu)
        wall, cpu = cpython_ms(path)
        theirs.append(wall)
        theirs_cpu.append(cpu)
    a, b, ac, bc = min(ours), min(theirs), min(ours_cpu), min(theirs_cpu)
    print(f"{name:16} wall: orvik {a:7.1f} ms  CPython {sys.version.split()[0]} {b:7.1f} ms  {verdict(a, b):13}"
          f"  CPU: orvik {ac:7.1f} ms  CPython {bc:7.1f} ms  {verdict(ac, bc):13}  ({line[:40]})")
