#!/usr/bin/python3
"""CPython 3.11's hashlib over the same kind of 64 MB buffer as hashlib_bench.cpp: the median of
five runs of hashlib.new(name, buffer).digest() per algorithm, in ms and MB/s."""
import hashlib
import statistics
import time

data = bytes((i * 2654435761 >> 24) & 255 for i in range(256)) * (1 << 18)
for name in ("sha256", "blake2b", "md5", "sha1", "sha512", "sha3_256", "blake2s"):
    runs = []
    for _ in range(5):
        start = time.perf_counter()
        hashlib.new(name, data).digest()
        runs.append(time.perf_counter() - start)
    t = statistics.median(runs)
    print(f"{name:10} {t * 1000:8.1f} ms {len(data) / t / 1e6:8.0f} MB/s")
