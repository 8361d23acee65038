"""Times the float benchmarks of this folder: each program through the worker (`scripts/run
--time`, the worker's execution time, and the CPU time of the runner and worker processes) and
on CPython (compiled once, run in a fresh namespace, wall and CPU time), best of 5 each. Both
print the same checksum line, which is compared. Run with /usr/bin/python3 (3.11)."""
import pathlib
import re
import resource
import subprocess
import sys
import time

here = pathlib.Path(__file__).resolve().parent
root = here.parents[1]
runs = 5
for name in ("nbody.py", "spectral_norm.py"):
    path = here / name
    best_exec = best_cpu = None
    printed = None
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        out = subprocess.run([str(root / "scripts" / "run"), "--time", str(path)], capture_output=True, text=True,
                             check=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        ms = float(re.search(r"execution time: ([0-9.]+) ms", out.stdout + out.stderr).group(1))
        printed = out.stdout.splitlines()[0]
        best_exec = ms if best_exec is None else min(best_exec, ms)
        best_cpu = cpu if best_cpu is None else min(best_cpu, cpu)
    code = compile(path.read_text(), name, "exec")
    best = best_py_cpu = None
    import io
    import contextlib
    for _ in range(runs):
        sink = io.StringIO()
        t, c = time.perf_counter(), time.process_time()
        with contextlib.redirect_stdout(sink):
            exec(code, {"__name__": "__main__"})
        t, c = time.perf_counter() - t, time.process_time() - c
        best = t if best is None else min(best, t)
        best_py_cpu = c if best_py_cpu is None else min(best_py_cpu, c)
    same = "same output" if sink.getvalue().splitlines()[0] == printed else f"OUTPUT DIFFERS: {printed!r}"
    print(f"{name}: orvik {best_exec:.1f} ms (processes' CPU {best_cpu * 1000:.1f} ms); "
          f"CPython {sys.version.split()[0]} {best * 1000:.1f} ms (CPU {best_py_cpu * 1000:.1f} ms); {same}")
