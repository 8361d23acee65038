"""The comparison the feed-road bench scripts share: each program of a folder under bench/ runs
ROUNDS times as one feed through the host client and the release worker (`orvik_host.py run FILE
--time`: the worker's own execution time of the feed, compile, run and export of the result) and
ROUNDS times on this interpreter (compile and run in-process, its start not counted), the two
alternating so that both see the same load; prints the best of each and their ratio. Run the
scripts with Debian's /usr/bin/python3 (3.11) after `scripts/build release`."""
import pathlib
import re
import subprocess
import sys
import time

root = pathlib.Path(__file__).resolve().parent.parent
worker = root / "build/release/bin/nax-orvik-worker"
host = root / "tools/orvik_host.py"


def orvik_ms(path):
    out = subprocess.run([sys.executable, str(host), "run", str(path), "--worker", str(worker), "--time"],
                         capture_output=True, text=True, check=True)
    found = re.search(r"execution time: ([0-9.]+) ms", out.stdout + out.stderr)
    if not found:
        raise SystemExit(f"{path.name}: no execution time in the host's output:\n{out.stdout}{out.stderr}")
    return float(found.group(1))


def cpython_ms(path, silent=False):
    source = path.read_text()
    namespace = {"print": lambda *a, **k: None} if silent else {}
    start = time.perf_counter()
    exec(compile(source, path.name, "exec"), namespace)
    return (time.perf_counter() - start) * 1000


def compare(folder, programs, silent=False):
    """Times `programs` of bench/`folder`; ROUNDS is the first command-line argument (5)."""
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    width = max(len(name) for name in programs) + 2
    for name in programs:
        path = root / "bench" / folder / name
        ours, theirs = [], []
        for _ in range(rounds):
            ours.append(orvik_ms(path))
            theirs.append(cpython_ms(path, silent))
        a, b = min(ours), min(theirs)
        verdict = f"{b / a:.2f}x faster" if a < b else f"{a / b:.2f}x slower"
        print(f"{name:{width}} orvik {a:7.1f} ms   CPython {sys.version.split()[0]} {b:7.1f} ms   {verdict}")
