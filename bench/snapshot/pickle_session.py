#!/usr/bin/python3
"""CPython's pickle over the object graph of session_bench.cpp: the same program builds `data`,
then pickle.dumps and pickle.loads of it are timed in process CPU time, median of 5.

    /usr/bin/python3 bench/snapshot/pickle_session.py
"""

import gc
import pickle
import statistics
import time


class Point:
    def __init__(self, i):
        self.i = i
        self.label = "point"


data = []
for i in range(20000):
    data.append([i, "the string number " + str(i), (i, i + 1), {"k": i, "v": i * 2}, Point(i)])


def timed(f, *args):
    times = []
    for _ in range(5):
        gc.collect()
        start = time.process_time()
        result = f(*args)
        times.append(time.process_time() - start)
    return statistics.median(times), result


dump_time, blob = timed(pickle.dumps, data, pickle.HIGHEST_PROTOCOL)
load_time, _ = timed(pickle.loads, blob)
print(f"pickle.dumps {dump_time * 1000:.1f} ms, pickle.loads {load_time * 1000:.1f} ms, {len(blob)} bytes")
