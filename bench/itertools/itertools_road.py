#!/usr/bin/python3
"""Times the itertools and functools.partial programs of bench/itertools through the feed road
against CPython.

Each program runs ROUNDS times as one feed through the host client and the release worker
(`orvik_host.py run FILE --time`: the worker's own execution time of the feed, compile, run and
export of the result) and ROUNDS times on this interpreter (compile and run in-process, its start
not counted), the two alternating so that both see the same load; prints the best of each and
their ratio. Run with Debian's /usr/bin/python3 (3.11) after `scripts/build release`.

    bench/itertools/itertools_road.py [ROUNDS]
"""
import pathlib
import re
import subprocess
import sys
import time

root = pathlib.Path(__file__).resolve().parents[2]
worker = root / "build/release/bin/nax-orvik-worker"
host = root / "tools/orvik_host.py"
programs = ("count_islice.py", "combinatorics.py", "chains_and_groups.py", "partial_calls.py")
rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5


def orvik_ms(path):
    out = subprocess.run([sys.executable, str(host), "run", str(path), "--worker", str(worker), "--time"],
                         capture_output=True, text=True, check=True)
    found = re.search(r"execution time: ([0-9.]+) ms", out.stdout + out.stderr)
    if not found:
        raise SystemExit(f"{path.name}: no execution time in the host's output:\n{out.stdout}{out.stderr}")
    return float(found.group(1))


def cpython_ms(path):
    source = path.read_text()
    start = time.perf_counter()
    exec(compile(source, path.name, "exec"), {})
    return (time.perf_counter() - start) * 1000


for name in programs:
    path = root / "bench/itertools" / name
    ours, theirs = [], []
    for _ in range(rounds):
        ours.append(orvik_ms(path))
        theirs.append(cpython_ms(path))
    a, b = min(ours), min(theirs)
    verdict = f"{b / a:.2f}x faster" if a < b else f"{a / b:.2f}x slower"
    print(f"{name:22} orvik {a:7.1f} ms   CPython {sys.version.split()[0]} {b:7.1f} ms   {verdict}")
