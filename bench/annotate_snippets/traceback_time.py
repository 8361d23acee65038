#!/usr/bin/python3
"""CPython's nearest built-in to the snippet renderer: the traceback module drawing a source
line with its position underlined. Formats 10,000 frame summaries, one at a time, over the same
10,000-line file that annotate_snippets_bench renders (positions spread the same way).

    /usr/bin/python3 bench/annotate_snippets/traceback_time.py
"""

import linecache
import os
import tempfile
import time
import traceback

LINES = 10000
DIAGNOSTICS = 10000
BODIES = [
    "result = compute(alpha, beta, gamma)  # the main step",
    "if value is None:",
    'return {"key": value, "other": [1, 2, 3]}',
    "for item in items:",
    'x: int = "not an int"',
    "def method(self, argument: str, *, flag: bool = False) -> list[str]:",
]


def main():
    lines = []
    for i in range(LINES):
        line = " " * (4 * (i % 4)) + BODIES[i % 6]
        if i % 50 == 7:
            line += "\t# 注释 with wide characters"
        lines.append(line + "\n")
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "module.py")
        with open(path, "w", encoding="utf-8") as f:
            f.writelines(lines)
        frames = []
        for d in range(DIAGNOSTICS):
            line = (d * 7919) % LINES
            col = 4 * (line % 4) + 2
            frames.append(traceback.FrameSummary(path, line + 1, "f", lookup_line=False,
                                                 end_lineno=line + 1, colno=col,
                                                 end_colno=col + 7))
        linecache.getline(path, 1)
        best = None
        for _ in range(3):
            start = time.perf_counter()
            size = 0
            for frame in frames:
                size += len("".join(traceback.StackSummary.from_list([frame]).format()))
            elapsed = time.perf_counter() - start
            best = elapsed if best is None else min(best, elapsed)
        print(f"{DIAGNOSTICS} frames formatted in {best * 1000:.0f} ms (best of 3), "
              f"{size / 1e6:.2f} MB of text")


main()
