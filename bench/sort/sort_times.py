"""Times the sort programs of this folder through the worker against CPython 3.11 in-process (the
comparison of bench/feed_compare.py). Run with /usr/bin/python3 after `scripts/build release`."""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from feed_compare import compare  # noqa: E402

compare("sort", ["ints.py", "floats.py", "strings.py", "tuples.py", "keys.py", "user_lt.py"], silent=True)
