#!/usr/bin/python3
"""CPython's side of bench/type_check: how long CPython 3.11 takes to find the syntax error of
feed_1000.txt (compile() raising SyntaxError, and ast.parse of the same text), the median of
many runs, in milliseconds.

    /usr/bin/python3 bench/type_check/cpython_compile.py
"""
import ast
import os
import statistics
import time

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "feed_1000.txt"), encoding="utf-8") as f:
    TEXT = f.read() + "# variant 0\n"


def timed(action, rounds=200):
    runs = []
    for _ in range(rounds):
        start = time.perf_counter()
        try:
            action()
        except SyntaxError:
            pass
        runs.append(time.perf_counter() - start)
    return statistics.median(runs) * 1000


print(f"compile(): {timed(lambda: compile(TEXT, 'main.py', 'exec')):.3f} ms")
print(f"ast.parse(): {timed(lambda: ast.parse(TEXT, 'main.py')):.3f} ms")
