#!/usr/bin/python3
# The shapes of vm_bench.cpp on CPython: the same statements, compiled once, run by timeit.
# Items are the machine's instructions per repetition (as in vm_bench), so ns/item compares
# the same work; CPython's own bytecode count differs (its superinstructions fuse `b = a; b = a`).
#   /usr/bin/python3 bench/vm/cpython_equivalents.py
import timeit

REPEAT = 50_000
SHAPES = {
    "BM_LocalLoadStore": ("def f(a):\n" + "    b = a\n" * REPEAT, "f([])", REPEAT * 2),
    "BM_GlobalLoadStore": ("def f(a):\n    global g\n" + "    g = a\n    b = g\n" * REPEAT,
                           "f(7)", REPEAT * 4),
    "BM_ConditionalJump/0": ("def f(a):\n" + "    if a: pass\n" * REPEAT, "f(1)", REPEAT * 3),
    "BM_ConditionalJump/1": ("def f(a):\n" + "    if a: pass\n" * REPEAT, "f([0])", REPEAT * 3),
    # 1,000 raises in a loop (vm_bench: 10 try statements in a function run 100 times); the
    # loop adds its own cost.
    "BM_RaiseAndCatch": ("def f(a):\n    for _ in range(1000):\n        try:\n"
                         "            raise TypeError\n        except TypeError:\n"
                         "            pass\n", "f(None)", 1000),
}

for name, (source, call, items) in SHAPES.items():
    env = {}
    exec(compile(source, name, "exec"), env)
    runs = 20
    best = min(timeit.repeat(call, globals=env, number=runs, repeat=5)) / runs
    print(f"{name:24} {best * 1e6:10.1f} us   {best * 1e9 / items:6.2f} ns/item")
