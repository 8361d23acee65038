#!/usr/bin/python3
"""Times the programs of bench/strings through the feed road against CPython, as
bench/feed_road.py does for the operator programs: the best of ROUNDS feeds through the host
client and the release worker (the worker's own execution time), against the best of ROUNDS runs
on this interpreter, the two alternating. Run with /usr/bin/python3 after `scripts/build release`.

    bench/strings/str_bench.py [ROUNDS]
"""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from feed_compare import compare  # noqa: E402

compare("strings", ("str_traffic.py", "str_search.py", "percent_traffic.py"), silent=True)
