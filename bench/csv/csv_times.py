"""Times the csv programs of this folder through the worker against CPython 3.11 in-process (the
comparison of bench/feed_compare.py). Run with /usr/bin/python3 after `scripts/build release`."""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from feed_compare import compare  # noqa: E402

compare("csv", ["reader.py", "writer.py"], silent=True)
