"""Times the csv programs of this folder through the worker against CPython 3.11 in-process (the
comparison of bench/feed_compare.py: the worker's own execution time of a feed, best of ROUNDS,
alternating with CPython). reader_input.py and writer_input.py build the same input without the
csv calls, so each program's time less its input program's is the csv part. Run with
/usr/bin/python3 after `scripts/build release`:

    bench/csv/csv_times.py [ROUNDS]
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from feed_compare import cpython_ms, orvik_ms, root  # noqa: E402

rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
folder = root / "bench/csv"
for program, input_program in (("reader.py", "reader_input.py"), ("writer.py", "writer_input.py")):
    best = {}
    for name in (program, input_program):
        ours, theirs = [], []
        for _ in range(rounds):
            ours.append(orvik_ms(folder / name))
            theirs.append(cpython_ms(folder / name, silent=True))
        best[name] = (min(ours), min(theirs))
    (ow, tw), (oi, ti) = best[program], best[input_program]
    for label, a, b in (("whole", ow, tw), ("input", oi, ti), ("csv part", ow - oi, tw - ti)):
        verdict = f"{b / a:.2f}x faster" if a < b else f"{a / b:.2f}x slower"
        print(f"{program:10} {label:8} orvik {a:7.1f} ms   CPython {sys.version.split()[0]} {b:7.1f} ms   {verdict}")
