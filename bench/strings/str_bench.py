#!/usr/bin/python3
"""Times bench/strings/str_traffic.py through the feed road against CPython, as
bench/feed_road.py does for the operator programs: the best of ROUNDS feeds through the host
client and the release worker (the worker's own execution time), against the best of ROUNDS runs
on this interpreter, the two alternating. Run with /usr/bin/python3 after `scripts/build release`.

    bench/strings/str_bench.py [ROUNDS]
"""
import pathlib
import re
import subprocess
import sys
import time

root = pathlib.Path(__file__).resolve().parents[2]
worker = root / "build/release/bin/nax-orvik-worker"
host = root / "tools/orvik_host.py"
rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
programs = ("str_traffic.py", "str_search.py")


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
    exec(compile(source, path.name, "exec"), {"print": lambda *a: None})
    return (time.perf_counter() - start) * 1000


for name in programs:
    path = root / "bench/strings" / name
    ours, theirs = [], []
    for _ in range(rounds):
        ours.append(orvik_ms(path))
        theirs.append(cpython_ms(path))
    a, b = min(ours), min(theirs)
    verdict = f"{b / a:.2f}x faster" if a < b else f"{a / b:.2f}x slower"
    print(f"{name:16} orvik {a:7.1f} ms   CPython {sys.version.split()[0]} {b:7.1f} ms   {verdict}")
