"""Times the benchmark programs of this folder on CPython: each file compiled once and run five
times in a fresh namespace; prints the best wall and CPU times (on a loaded machine compare the
CPU time with the benchmark's CPU column) and the value of `r` (the same checksum the operators
benchmark shows). Run with /usr/bin/python3 (3.11) or any other python3."""
import pathlib
import sys
import time

here = pathlib.Path(__file__).resolve().parent
for name in ("int_kernel.py", "pidigits.py", "nbody_scalar.py", "fib.py", "method_calls.py", "instance_order.py",
             "dataclass_classes.py", "deepcopy_dicts.py"):
    code = compile((here / name).read_text(), name, "exec")
    best = best_cpu = None
    for _ in range(5):
        ns = {}
        t, c = time.perf_counter(), time.process_time()
        exec(code, ns)
        t, c = time.perf_counter() - t, time.process_time() - c
        best = t if best is None else min(best, t)
        best_cpu = c if best_cpu is None else min(best_cpu, c)
    print(f"{name}: {best * 1000:.1f} ms (CPU {best_cpu * 1000:.1f} ms)  r = {ns['r']!r}  ({sys.version.split()[0]})")
