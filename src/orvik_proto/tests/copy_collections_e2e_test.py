#!/usr/bin/python3
"""End-to-end checks of deep copies and Counters against the worker's limits: deep nesting ends
in RecursionError at the native stack's guard whatever recursion limit the host set, a Counter's
elements() of a huge count ends in MemoryError before anything is built (with and without a
memory limit), the deep copy of an instance graph that fits the memory limit only once ends in
the limit's MemoryError; after each, the worker answers the next feed.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WorkerCase, orvik_host, pb  # noqa: E402

MEMORY_LIMIT = 64 * 1024 * 1024

# x nested `depth` times in one container shape, deep-copied.
NESTED_COPY = """
import copy
class C:
    def __init__(self, v):
        self.v = v
x = 0
for _ in range({depth}):
    x = {shape}
try:
    y = copy.deepcopy(x)
    print("copied")
except RecursionError as e:
    print("RecursionError", e)
"""


class CopyCollectionsLimitsTest(WorkerCase):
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

    def test_deep_copies_follow_the_recursion_limit_and_the_stack_guard(self):
        cases = [
            # (recursion limit, nesting depth, what the program prints)
            (500, 1_000, "RecursionError maximum recursion depth exceeded\n"),
            (2_000, 300, "copied\n"),
            (1_000_000, 200_000, "RecursionError maximum recursion depth exceeded\n"),
        ]
        for shape in ("[x]", "(x, [])", "{'k': x}", "C(x)", "frozenset([x])"):
            for limit, depth, printed in cases:
                with self.subTest(shape=shape, limit=limit, depth=depth):
                    self.start(max_recursion_depth=limit)
                    self.assertEqual(self.outcome(NESTED_COPY.format(depth=depth, shape=shape)), (printed, None))
                    self.assert_alive()
                    self.stop_worker()

    def test_huge_elements_end_in_memory_error(self):
        program = ("from collections import Counter\n"
                   "try:\n"
                   "    Counter(a=2**62).elements()\n"
                   "except MemoryError as e:\n"
                   "    print('MemoryError', repr(str(e)))\n")
        # Under a memory limit the limit's uncatchable MemoryError; without one the catchable
        # MemoryError of a size no allocation could meet.
        self.start(max_memory_bytes=MEMORY_LIMIT)
        printed, raised = self.outcome(program)
        self.assertEqual(printed, "")
        self.assertTrue(raised.startswith("MemoryError: memory limit exceeded: "), raised)
        self.assertTrue(raised.endswith(f" bytes > {MEMORY_LIMIT} bytes"), raised)
        self.assert_alive()
        self.stop_worker()
        self.start()
        self.assertEqual(self.outcome(program), ("MemoryError ''\n", None))
        self.assert_alive()

    def test_deep_copy_of_a_large_instance_graph_ends_in_memory_error(self):
        # About 17 MiB of linked instances, each with a list and a tuple, under a 24 MiB limit:
        # the graph fits, its copy does not. The limit's MemoryError is not caught by the program.
        limit = 24 * 1024 * 1024
        program = ("import copy\n"
                   "class Node:\n"
                   "    def __init__(self, i, prev):\n"
                   "        self.i = i\n"
                   "        self.prev = prev\n"
                   "        self.items = [i, str(i) * 3, (i, i)]\n"
                   "graph = []\n"
                   "prev = None\n"
                   "for i in range(30_000):\n"
                   "    prev = Node(i, prev)\n"
                   "    graph.append(prev)\n"
                   "print('built')\n"
                   "try:\n"
                   "    twin = copy.deepcopy(graph)\n"
                   "    print('copied')\n"
                   "except MemoryError:\n"
                   "    print('caught')\n")
        self.start(max_memory_bytes=limit)
        printed, raised = self.outcome(program)
        self.assertEqual(printed, "built\n")
        self.assertTrue(raised.startswith("MemoryError: memory limit exceeded: "), raised)
        self.assertTrue(raised.endswith(f" bytes > {limit} bytes"), raised)
        self.assert_alive()
        # The graph the program built is still whole, and a smaller copy succeeds.
        self.assertEqual(self.outcome("print(len(graph), graph[-1].prev.i, len(copy.deepcopy(graph[:100])))"),
                         ("30000 29998 100\n", None))


if __name__ == "__main__":
    unittest.main()
