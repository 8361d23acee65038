#!/usr/bin/python3
"""End-to-end checks of the itertools iterators and functools.partial against the worker's limits:
deep nesting ends in RecursionError at the native stack's guard whatever recursion limit the host
set, huge counts end in MemoryError before anything is allocated (with and without a memory
limit), an endless skipping loop meets the time limit; after each, the worker answers the next
feed.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WorkerCase, orvik_host, pb  # noqa: E402

MEMORY_LIMIT = 64 * 1024 * 1024

NESTED_CHAINS = """
from itertools import chain
c = [1]
for i in range({depth}):
    c = chain(c)
try:
    print(list(c))
except RecursionError as e:
    print("RecursionError", e)
"""

SELF_CALLING_PARTIAL = """
from functools import partial
class C:
    def __call__(self, *args):
        return 0
c = C()
C.__call__ = partial(c)
try:
    c()
except RecursionError as e:
    print("RecursionError", e)
"""


class ItertoolsLimitsTest(WorkerCase):
    configure_on_setup = False

    def start(self, **limits):
        self.start_worker(pb.Configure(protocol_version=orvik_host.PROTOCOL_VERSION, script_name="case.py",
                                       limits=pb.ResourceLimits(**limits)))

    def outcome(self, program):
        """What the feed printed, and its exception as "Type: message" (None when it completed)."""
        self.printed.clear()
        answer = self.run_feed(program)
        kind = answer.WhichOneof("outcome")
        if kind == "complete":
            return "".join(self.printed), None
        self.assertEqual(kind, "exception", answer)
        exc = answer.exception.exception
        text = f"{exc.exc_type}: {exc.message}" if exc.HasField("message") else exc.exc_type
        return "".join(self.printed), text

    def assert_alive(self):
        self.assertEqual(self.outcome("print(sum(range(4)))"), ("6\n", None))

    def test_nesting_follows_the_recursion_limit(self):
        cases = [
            # (recursion limit, nesting depth, what the program prints)
            (500, 1_000, "RecursionError maximum recursion depth exceeded\n"),
            (2_000, 1_000, "[1]\n"),
            (1_000_000, 200_000, "RecursionError maximum recursion depth exceeded\n"),
        ]
        for limit, depth, printed in cases:
            with self.subTest(limit=limit, depth=depth):
                self.start(max_recursion_depth=limit)
                self.assertEqual(self.outcome(NESTED_CHAINS.format(depth=depth)), (printed, None))
                self.assert_alive()
                self.stop_worker()

    def test_nested_partial_calls_end_in_recursion_error(self):
        self.start(max_recursion_depth=1_000_000)
        self.assertEqual(self.outcome(SELF_CALLING_PARTIAL),
                         ("RecursionError maximum recursion depth exceeded\n", None))
        self.assert_alive()

    def test_huge_counts_under_a_memory_limit(self):
        self.start(max_memory_bytes=MEMORY_LIMIT)
        for program in ["import itertools\nitertools.tee([], 10**12)\n",
                        "import itertools\nitertools.combinations_with_replacement('a', 10**9)\n",
                        "import itertools\nitertools.product('ab', repeat=10**8)\n"]:
            with self.subTest(program):
                printed, raised = self.outcome(program)
                self.assertTrue(raised.startswith("MemoryError: memory limit exceeded: "), raised)
                self.assertTrue(raised.endswith(f" bytes > {MEMORY_LIMIT} bytes"), raised)
                self.assert_alive()

    def test_huge_counts_without_a_memory_limit(self):
        self.start()
        program = ("import itertools\n"
                   "for make in (lambda: itertools.tee([], 10**13),\n"
                   "             lambda: itertools.tee([], 2**62),\n"
                   "             lambda: itertools.combinations_with_replacement('a', 10**15),\n"
                   "             lambda: itertools.combinations_with_replacement('a', 2**62),\n"
                   "             lambda: itertools.product('a', 'b', repeat=10**11)):\n"
                   "    try:\n"
                   "        make()\n"
                   "    except MemoryError as e:\n"
                   "        print('MemoryError', repr(str(e)))\n")
        self.assertEqual(self.outcome(program), ("MemoryError ''\n" * 5, None))
        self.assert_alive()

    def test_an_endless_skip_meets_the_time_limit(self):
        self.start(max_feed_duration_micros=200_000)
        printed, raised = self.outcome("import itertools\nnext(itertools.filterfalse(None, itertools.repeat(1)))\n")
        self.assertTrue(raised.startswith("TimeoutError"), raised)


if __name__ == "__main__":
    unittest.main()
