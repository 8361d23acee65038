#!/usr/bin/python3
"""The backtracking engine alone against CPython's re on the operations of the regex bench
programs: builds engine_perf.cpp with g++ -O2 (engine and character tables only, no worker) into
build/re_engine_perf, runs it, and times the same operations on this interpreter's re (best of 5,
in the same minutes). Run with Debian's /usr/bin/python3 (3.11).

    bench/re/engine_bench.py
"""
import pathlib
import re
import subprocess
import time

root = pathlib.Path(__file__).resolve().parent.parent.parent
binary = root / "build/re_engine_perf"
sources = ["bench/re/engine_perf.cpp", "src/orvik/modules/re/engine.cpp", "src/orvik/strings/search.cpp", "src/ucd/ucd.cpp",
           *sorted(str(p.relative_to(root)) for p in (root / "src/ucd/generated").glob("*.cpp")),
           *sorted(str(p.relative_to(root)) for p in (root / "src/orvik_platform").glob("*.cpp"))]
subprocess.run(["g++", "-std=c++2b", "-O2", "-Isrc", "-o", str(binary), *sources, "-lfmt", "-lpthread"], cwd=root,
               check=True)
ours = {}
for line in subprocess.run([str(binary)], capture_output=True, text=True, check=True).stdout.splitlines():
    name, ms, n = line.split()
    ours[name] = (float(ms), int(n))

log = ("2026-12-16 20:41:07,123 INFO [worker-3] request id=4711 path=/api/items took 35ms\n"
       "2026-12-16 20:41:08,456 WARNING [db-pool] slow query select * from items took 1203ms\n") * 20000
source = "total = price * 1.25 + tax_rate / (count - 3)  # note\nif total >= limit: emit(total, 'x')\n" * 2000
mail = "contact joe.smith@example.com on 2026-12-16, or ann_lee@corp.example.org by 2027-01-05. " * 25000
hay = "The quick brown fox jumps over the lazy dog while THE DOG sleeps. " * 30000 + "Needle In A Haystack"
lines = re.compile(r"^(\d{4}-\d{2}-\d{2}) (\d{2}:\d{2}:\d{2}),\d+ (\w+) \[([\w-]+)\] (.*) took (\d+)ms$", re.M)
warnings = re.compile(r"^\S+ \S+ WARNING .*$", re.M)
token = re.compile(r"(?P<num>\d+(?:\.\d*)?)|(?P<name>[A-Za-z_]\w*)|(?P<str>'[^']*')|(?P<op>>=|[-+*/=()<>:,])"
                   r"|(?P<comment>#[^\n]*)|(?P<ws>\s+)")
address = re.compile(r"([\w.]+)@([\w.]+)\.(com|org)")
date = re.compile(r"(\d{4})-(\d{2})-(\d{2})")
needle = re.compile("needle in a haystack", re.I)
dog = re.compile(r"(?i)\bdog\b")
theirs = {
    "log_lines": lambda: sum(1 for _ in lines.finditer(log)),
    "log_warnings": lambda: sum(1 for _ in warnings.finditer(log)),
    "tokenise": lambda: sum(1 for _ in token.finditer(source)),
    "sub_addresses": lambda: sum(1 for _ in address.finditer(mail)),
    "sub_dates": lambda: sum(1 for _ in date.finditer(mail)),
    "icase_search_x40": lambda: sum(1 for _ in range(40) if needle.search(hay)),
    "icase_words": lambda: sum(1 for _ in dog.finditer(hay)),
}
for name, f in theirs.items():
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        n = f()
        best = min(best, (time.perf_counter() - start) * 1000)
    a, count = ours[name]
    assert count == n, (name, count, n)
    verdict = f"{best / a:.1f}x faster" if a < best else f"{a / best:.1f}x slower"
    print(f"{name:18} engine {a:8.2f} ms   CPython 3.11 re {best:8.2f} ms   {verdict}   ({n} matches)")
