#!/usr/bin/python3
"""End-to-end tests of dict and set lookups under the session's limits: a key whose __eq__ keeps
changing the table makes the lookup start over until the time or memory limit ends it (never a
hang or a crash), a set element whose __eq__ empties the set during an insertion leaves a
consistent set, sequences (deques, list slices) that grow past the memory limit
raise the session's MemoryError, and the worker goes on answering.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WorkerCase, orvik_host, pb  # noqa: E402

# Stored keys of one hash whose __eq__ stores one more such key (holding a fresh pad of PAD
# characters) each time it is asked, outside a comparison it caused itself: a lookup of another
# key of that hash keeps finding new keys to compare.
GROWING_KEYS = """
busy = [False]


def store(target, key):
    if isinstance(target, dict):
        target[key] = 0
    else:
        target.add(key)


class Grows:
    def __init__(self, target):
        self.target = target
        self.pad = "x" * PAD

    def __hash__(self):
        return 7

    def __eq__(self, other):
        if not busy[0]:
            busy[0] = True
            store(self.target, Grows(self.target))
            busy[0] = False
        return False


class Probe:
    def __hash__(self):
        return 7


d = {}
d[Grows(d)] = 0
s = set()
s.add(Grows(s))
"""


class TableLimits(WorkerCase):
    configure_on_setup = False

    def start(self, **limits):
        if getattr(self, "worker", None) is not None:
            self.stop_worker()
        self.start_worker(pb.Configure(protocol_version=orvik_host.PROTOCOL_VERSION,
                                       limits=pb.ResourceLimits(**limits)))

    def feed(self, code):
        return self.request(feed=pb.Feed(code=code, skip_type_check=True))

    def exception(self, answer):
        self.assertEqual(answer.WhichOneof("outcome"), "exception", answer)
        e = answer.exception.exception
        return f"{e.exc_type}: {e.message}"

    def assert_alive(self):
        answer = self.feed("len({1: 2, 3: 4})")
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)

    def test_a_key_that_changes_the_table_meets_the_time_limit(self):
        for lookup in ("Probe() in d", "d.get(Probe())", "d[Probe()] = 1", "Probe() in s", "s.add(Probe())"):
            with self.subTest(lookup=lookup):
                # A worker of its own for each: the session's time is spent once the limit is met.
                self.start(max_turn_duration_micros=300_000, max_memory_bytes=512 * 1024 * 1024)
                text = self.exception(self.feed("PAD = 0\n" + GROWING_KEYS + lookup))
                self.assertTrue(text.startswith("TimeoutError"), text)

    def test_a_key_that_changes_the_table_meets_the_memory_limit(self):
        self.start(max_memory_bytes=24 * 1024 * 1024)
        text = self.exception(self.feed("PAD = 200000\n" + GROWING_KEYS + "Probe() in d"))
        self.assertTrue(text.startswith("MemoryError: memory limit exceeded"), text)
        self.assert_alive()

    def test_an_element_that_empties_the_set_while_it_is_added(self):
        self.start(max_memory_bytes=64 * 1024 * 1024)
        answer = self.feed(
            "class Clears:\n"
            "    def __init__(self, target):\n"
            "        self.target = target\n"
            "    def __hash__(self):\n"
            "        return 1\n"
            "    def __eq__(self, other):\n"
            "        self.target.clear()\n"
            "        return False\n"
            "s = set()\n"
            "s.add(Clears(s))\n"
            "s.add(Clears(s))\n"
            "s.update([Clears(s), 5])\n"
            "assert (len(s), 5 in s) == (2, True), (len(s), 5 in s)")
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
        self.assert_alive()

    def test_sequence_growth_meets_the_memory_limit(self):
        # Each grows a vector of values without end: the session's MemoryError, never the
        # process limit (exit 65), and the worker answers afterwards.
        growth = (
            "from collections import deque\nd = deque()\nwhile True:\n    d.append(1)",
            "from collections import deque\nd = deque()\nwhile True:\n    d.insert(0, 1)",
            "a = []\nwhile True:\n    a[len(a):] = [1] * 1000",
        )
        for code in growth:
            with self.subTest(code=code):
                self.start(max_memory_bytes=64 * 1024 * 1024)
                text = self.exception(self.feed(code))
                self.assertTrue(text.startswith("MemoryError"), text)
                self.assert_alive()

    def test_slices_of_long_lists_meet_the_limits(self):
        # A slice copies or writes every item between two of the machine's own checks, so the
        # copy checks the time itself, and the room for its new vectors before it allocates them.
        # Straight-line code of fewer than the 256 instructions between two of the machine's
        # checks: the slices are all it runs.
        timed = (
            ("a[::1]", "c = a[::1]\n"),
            ("a[::-1]", "c = a[::-1]\n"),
            ("a[::2] = b", "a[::2] = b\n"),
            ("a[:] = a", "a[:] = a\n"),
        )
        for name, line in timed:
            with self.subTest(name=name):
                self.start(max_turn_duration_micros=100_000, max_memory_bytes=1024 * 1024 * 1024)
                text = self.exception(self.feed("a = [0] * 2_000_000\nb = [0] * 1_000_000\n" + line * 30))
                self.assertTrue(text.startswith("TimeoutError"), text)
                # The turn's time is spent, so the next feed ends at once too, but it is answered.
                self.assertTrue(self.exception(self.feed("len([1])")).startswith("TimeoutError"))
        # 38.4 MB of list under a limit of 64 MB (and the allocator's 4 MiB beyond it): a copy of
        # it, or the replaced half of a list of references, does not fit; nor the two copies a
        # slice of a tuple of 25.6 MB makes.
        grown = (
            ("a[::1]", "a = [0] * 2_400_000\nc = a[::1]"),
            ("t[::-1]", "t = (0,) * 1_600_000\nc = t[::-1]"),
            ("a[::2] = b", "a = [[]] * 2_400_000\nb = [[]] * 1_200_000\na[::2] = b"),
        )
        for name, code in grown:
            with self.subTest(name=name):
                self.start(max_memory_bytes=64 * 1024 * 1024)
                text = self.exception(self.feed(code))
                self.assertTrue(text.startswith("MemoryError: memory limit exceeded"), text)
                self.assert_alive()


if __name__ == "__main__":
    unittest.main()
