#!/usr/bin/python3
"""CPython 3.11's hashlib over a 64 MB buffer, as hashlib_bench.cpp hashes one: the median of
five runs of hashlib.new(name, buffer).digest() per algorithm, as processor time (what the
benchmark's bytes_per_second counts) and wall time, in ms and MB/s."""
import hashlib
import statistics
import time

data = bytes((i * 2654435761 >> 24) & 255 for i in range(256)) * (1 << 18)
for name in ("sha256", "blake2b", "md5", "sha1", "sha512", "sha3_256", "blake2s"):
    cpu, wall = [], []
    for _ in range(5):
        start_cpu, start_wall = time.process_time(), time.perf_counter()
        hashlib.new(name, data).digest()
        cpu.append(time.process_time() - start_cpu)
        wall.append(time.perf_counter() - start_wall)
    c, w = statistics.median(cpu), statistics.median(wall)
    print(f"{name:10} cpu {c * 1000:7.1f} ms {len(data) / c / 2**20:7.0f} MiB/s   wall {w * 1000:7.1f} ms")
