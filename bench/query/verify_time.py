"""The same walk in plain Python, for orientation: one million memos of a binary tree over a
thousand inputs, each with its dependency list, verified after a write of an unrelated input
(every memo's dependencies compared against its verified revision, children first).

    /usr/bin/python3 bench/query/verify_time.py
"""
import time

QUERIES = 1_000_000
INPUTS = 1000


def main():
    input_changed = [1] * (INPUTS + 1)
    deps = []
    for i in range(QUERIES):
        left, right = 2 * i + 1, 2 * i + 2
        if left >= QUERIES:
            deps.append((("i", i % INPUTS),))
        elif right < QUERIES:
            deps.append((("q", left), ("q", right)))
        else:
            deps.append((("q", left),))
    verified = [1] * QUERIES
    changed = [1] * QUERIES
    revision = 1
    times = []
    for _ in range(5):
        revision += 1
        input_changed[INPUTS] = revision  # the unrelated input
        start = time.perf_counter()
        # Children have higher indices: verifying from the last memo up confirms each once.
        for i in range(QUERIES - 1, -1, -1):
            since = verified[i]
            for kind, k in deps[i]:
                if (input_changed[k] if kind == "i" else changed[k]) > since:
                    raise SystemExit("changed")
            verified[i] = revision
        times.append(time.perf_counter() - start)
    times.sort()
    print(f"median {times[2] * 1000:.1f} ms for {QUERIES} memos ({times[2] * 1e9 / QUERIES:.0f} ns per memo)")


main()
