#!/usr/bin/python3
"""Times the loops of bench/loops through the feed road against CPython: the speed of a loop
that prints nothing while the dispatch loop's periodic check polls the print writer, with and
without a line pending from before the loop. Run with Debian's /usr/bin/python3 (3.11) after
`scripts/build release`.

    bench/loop_road.py [ROUNDS]
"""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from feed_compare import compare  # noqa: E402

compare("loops", ("print_then_loop.py", "silent_loop.py"))
