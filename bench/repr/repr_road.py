#!/usr/bin/python3
"""Times bench/repr programs through the feed road against CPython 3.11 (see bench/feed_compare.py):
repr(), str() and print of lists, dicts, sets, tuples, floats, strs, dataclass and __repr__
instances. Run with /usr/bin/python3 after `scripts/build release`.

    bench/repr/repr_road.py [ROUNDS]
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
from feed_compare import compare  # noqa: E402

compare("repr", ("repr_heavy.py",), silent=True)
