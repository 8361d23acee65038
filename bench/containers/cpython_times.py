#!/usr/bin/python3
"""The programs of this folder on CPython in this process (compile once, best of ROUNDS runs), at
the sizes containers_bench uses; prints the best wall time, the best process CPU time (the figure
to set against containers_bench's CPU column on a loaded machine) and the checksum r of each.

    /usr/bin/python3 bench/containers/cpython_times.py [ROUNDS]
"""
import contextlib
import io
import pathlib
import re
import sys
import time

here = pathlib.Path(__file__).resolve().parent
rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
cases = [(f"{name} N={n}", re.sub(r"^N = \d+$", f"N = {n}", (here / name).read_text(), count=1, flags=re.M))
         for name in ("set_traffic.py", "dict_traffic.py") for n in (16, 256, 4096, 100000)]
cases += [(name, (here / name).read_text()) for name in ("word_count.py", "set_algebra.py")]
for label, source in cases:
    code = compile(source, label, "exec")
    best = best_cpu = None
    for _ in range(rounds):
        space = {}
        start, start_cpu = time.perf_counter(), time.process_time()
        with contextlib.redirect_stdout(io.StringIO()):
            exec(code, space)
        ms, cpu = (time.perf_counter() - start) * 1000, (time.process_time() - start_cpu) * 1000
        best = ms if best is None else min(best, ms)
        best_cpu = cpu if best_cpu is None else min(best_cpu, cpu)
    print(f"{label:24} {best:8.1f} ms   cpu {best_cpu:8.1f} ms   r = {space['r']}")
