#!/usr/bin/python3
"""Times the dict and set programs of this folder through the feed road against CPython.

Each program runs ROUNDS times as one feed through the host client and the release worker
(`orvik_host.py run FILE --time`: the worker's own execution time of the feed) and ROUNDS times
on this interpreter (compiled and run in-process, its start not counted), alternating so that
both see the same load. The printed checksums must agree. set_traffic.py and dict_traffic.py run
at every size of SIZES (their `N = ...` line rewritten). Prints the best time of each side and
the ratio. Run with Debian's /usr/bin/python3 (3.11) after `scripts/build release`.

    bench/containers/run.py [ROUNDS]
"""
import contextlib
import io
import pathlib
import re
import subprocess
import sys
import tempfile
import time

here = pathlib.Path(__file__).resolve().parent
root = here.parent.parent
worker = root / "build/release/bin/nax-orvik-worker"
host = root / "tools/orvik_host.py"
rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
SIZES = (16, 256, 4096, 100000)


def orvik_run(path):
    out = subprocess.run([sys.executable, str(host), "run", str(path), "--worker", str(worker), "--time"],
                         capture_output=True, text=True)
    found = re.search(r"execution time: ([0-9.]+) ms", out.stdout + out.stderr)
    if out.returncode != 0 or not found:
        raise SystemExit(f"{path.name}: the worker failed:\n{out.stdout}{out.stderr}")
    printed = out.stdout[:found.start()] if found.start() < len(out.stdout) else out.stdout
    return float(found.group(1)), printed.split()[0] if printed.split() else ""


def cpython_run(source, name):
    code = compile(source, name, "exec")
    sink = io.StringIO()
    start = time.perf_counter()
    with contextlib.redirect_stdout(sink):
        exec(code, {})
    return (time.perf_counter() - start) * 1000, sink.getvalue().split()[0]


def measure(label, source):
    with tempfile.TemporaryDirectory() as tmp:
        path = pathlib.Path(tmp) / "program.py"
        path.write_text(source)
        ours, theirs = [], []
        for _ in range(rounds):
            ms, a = orvik_run(path)
            ours.append(ms)
            ms, b = cpython_run(source, label)
            theirs.append(ms)
            if a != b:
                raise SystemExit(f"{label}: checksums differ: orvik {a!r}, CPython {b!r}")
    a, b = min(ours), min(theirs)
    verdict = f"{b / a:.2f}x faster" if a < b else f"{a / b:.2f}x slower"
    print(f"{label:24} orvik {a:8.1f} ms   CPython {sys.version.split()[0]} {b:8.1f} ms   {verdict}", flush=True)


for name in ("set_traffic.py", "dict_traffic.py"):
    text = (here / name).read_text()
    for n in SIZES:
        measure(f"{name} N={n}", re.sub(r"^N = \d+$", f"N = {n}", text, count=1, flags=re.M))
for name in ("word_count.py", "set_algebra.py"):
    measure(name, (here / name).read_text())
