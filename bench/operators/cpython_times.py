"""Times the benchmark programs of this folder on CPython: each file compiled once and run five
times in a fresh namespace; prints the best time and the value of `r` (the same checksum the
operators benchmark shows). Run with /usr/bin/python3 (3.11) or any other python3."""
import pathlib
import sys
import time

here = pathlib.Path(__file__).resolve().parent
for name in ("int_kernel.py", "nbody_scalar.py", "fib.py", "method_calls.py"):
    code = compile((here / name).read_text(), name, "exec")
    best = None
    for _ in range(5):
        ns = {}
        t = time.perf_counter()
        exec(code, ns)
        t = time.perf_counter() - t
        best = t if best is None else min(best, t)
    print(f"{name}: {best * 1000:.1f} ms  r = {ns['r']!r}  ({sys.version.split()[0]})")
