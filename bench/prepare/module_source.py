"""CPython's symtable over the module that prepare_bench prepares, for comparison.

/usr/bin/python3 module_source.py [UNITS]   (the unit of source is read from prepare_bench.cpp)
"""
import os
import symtable
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def unit():
    with open(os.path.join(HERE, "prepare_bench.cpp"), encoding="utf-8") as f:
        text = f.read()
    start = text.index('R"(') + 3
    return text[start:text.index(')"', start)]


def main():
    units = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    source = "".join(unit().replace("@", str(i)) for i in range(units))
    best = float("inf")
    for _ in range(5):
        t0 = time.perf_counter()
        symtable.symtable(source, "m.py", "exec")
        best = min(best, time.perf_counter() - t0)
    print(f"{units} units, {len(source)} bytes: symtable.symtable {best * 1000:.1f} ms")


if __name__ == "__main__":
    main()
