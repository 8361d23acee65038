#!/usr/bin/python3
"""Writes float_hashes.txt: CPython 3.11's hash() of floats (float.hex, then the hash) across
magnitudes, signs, subnormals and integral values, which seed keys of floats use.

Run: /usr/bin/python3 gen_float_hashes.py > float_hashes.txt
"""
import random

rng = random.Random(11)
values = [0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 3.0, 2.0**61, 2.0**62, 2.0**61 - 1, 1e300, -1e300, 5e-324,
          2.2250738585072014e-308, 0.1, 1.7976931348623157e308, 123456.789]
values += [rng.uniform(-1e6, 1e6) for _ in range(40)]
values += [rng.random() * 2.0 ** rng.randint(-1074, 1023) for _ in range(40)]
print("# float.hex(x), hash(x) from CPython 3.11 (gen_float_hashes.py)")
for x in values:
    print(f"{x.hex()}\t{hash(x)}")
