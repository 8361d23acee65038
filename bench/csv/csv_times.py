"""Times the csv programs of this folder through the worker against CPython 3.11 in-process, both
whole (the worker's own execution time of the feed, as bench/feed_compare.py measures it) and the
csv part alone (the time each program takes with time.perf_counter around its reading loop or its
writerows call, the clock read through the host). ROUNDS runs of each, alternating; best of each.
Run with /usr/bin/python3 after `scripts/build release`:

    bench/csv/csv_times.py [ROUNDS]
"""
import contextlib
import io
import pathlib
import re
import subprocess
import sys
import time

root = pathlib.Path(__file__).resolve().parents[2]
worker = root / "build/release/bin/nax-orvik-worker"
host = root / "tools/orvik_host.py"
PART = re.compile(r"csv part: ([0-9.]+) ms")


def orvik(path):
    out = subprocess.run([sys.executable, str(host), "run", str(path), "--worker", str(worker), "--time"],
                         capture_output=True, text=True, check=True)
    whole = re.search(r"execution time: ([0-9.]+) ms", out.stdout + out.stderr)
    part = PART.search(out.stdout)
    if not whole or not part:
        raise SystemExit(f"{path.name}: no times in the host's output:\n{out.stdout}{out.stderr}")
    return float(whole.group(1)), float(part.group(1))


def cpython(path):
    code = compile(path.read_text(), path.name, "exec")
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        start = time.perf_counter()
        exec(code, {"__name__": "__main__"})
        whole = (time.perf_counter() - start) * 1000
    return whole, float(PART.search(printed.getvalue()).group(1))


def verdict(a, b):
    return f"{b / a:.2f}x faster" if a < b else f"{a / b:.2f}x slower"


rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
for name in ("reader.py", "writer.py"):
    path = root / "bench/csv" / name
    ours, theirs = [], []
    for _ in range(rounds):
        ours.append(orvik(path))
        theirs.append(cpython(path))
    (ow, op), (tw, tp) = [tuple(min(t[i] for t in runs) for i in (0, 1)) for runs in (ours, theirs)]
    print(f"{name:11} whole: orvik {ow:7.1f} ms  CPython {sys.version.split()[0]} {tw:7.1f} ms  {verdict(ow, tw)}")
    print(f"{'':11} csv:   orvik {op:7.1f} ms  CPython {sys.version.split()[0]} {tp:7.1f} ms  {verdict(op, tp)}")
