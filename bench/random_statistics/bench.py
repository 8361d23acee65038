#!/usr/bin/python3
"""Times the random, statistics and bisect programs of bench/random_statistics through the feed
road against CPython.

Each program runs ROUNDS times as one feed through the host client and the release worker
(`orvik_host.py run FILE --time`: the worker's own execution time of the feed, compile, run and
export of the result) and ROUNDS times on this interpreter (compile and run in-process, its start
not counted), the two alternating so that both see the same load; prints the best of each and
their ratio. Run with Debian's /usr/bin/python3 (3.11) after `scripts/build release`.

    bench/random_statistics/bench.py [ROUNDS]
"""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from feed_compare import compare  # noqa: E402

compare("random_statistics", ("draws.py", "statistics_sums.py", "bisect_search.py"))
