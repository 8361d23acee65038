#!/usr/bin/python3
"""End-to-end checks of the builtin functions through the host client and the real worker: every
program of data/builtins/cases.py runs as a feed of one session (configured with a memory limit,
so that a call that leaked its arguments would end in MemoryError), and what it printed and the
exception that escaped must equal the case's; the traceback cases check the file name of the
innermost frame.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import REPO, WorkerCase, orvik_host, pb  # noqa: E402

sys.path.insert(0, os.path.join(REPO, "src", "orvik_proto", "tests", "data", "builtins"))
from cases import CASES, TRACEBACKS  # noqa: E402

MEMORY_LIMIT = 64 * 1024 * 1024


class BuiltinsTest(WorkerCase):
    configure_on_setup = False

    def setUp(self):
        super().setUp()
        self.start_worker(pb.Configure(protocol_version=orvik_host.PROTOCOL_VERSION, script_name="case.py",
                                       limits=pb.ResourceLimits(max_memory_bytes=MEMORY_LIMIT)))

    def outcome(self, program):
        """What the feed printed, and its exception as "Type: message" (None when it completed)."""
        answer = self.run_feed(program)
        kind = answer.WhichOneof("outcome")
        if kind == "complete":
            return "".join(self.printed), None, None
        self.assertEqual(kind, "exception", answer)
        exc = answer.exception.exception
        text = f"{exc.exc_type}: {exc.message}" if exc.HasField("message") else exc.exc_type
        return "".join(self.printed), text, exc

    def test_cases(self):
        for name, (program, printed, raised) in CASES.items():
            with self.subTest(name):
                got_printed, got_raised, _ = self.outcome(program)
                self.assertEqual((got_printed, got_raised), (printed, raised))

    def test_eval_and_exec_frames_name_their_source(self):
        for name, (program, filename) in TRACEBACKS.items():
            with self.subTest(name):
                _, raised, exc = self.outcome(program)
                self.assertEqual(raised, "ZeroDivisionError: division by zero")
                self.assertEqual(exc.traceback[-1].filename, filename)
                self.assertTrue(exc.traceback[0].filename.startswith("<python-input-"), exc.traceback[0])


    def test_deep_nesting_meets_the_native_stack_as_recursion_error(self):
        # Under a recursion limit far above what the native stack holds, nested classinfo tuples
        # and annotation texts still end in RecursionError, and the worker lives on.
        self.stop_worker()
        self.start_worker(pb.Configure(protocol_version=orvik_host.PROTOCOL_VERSION, script_name="case.py",
                                       limits=pb.ResourceLimits(max_recursion_depth=1_000_000)))
        program = ("t = int\nfor i in range(300000):\n    t = (t,)\n"
                   "for f in (lambda: isinstance(1, t), lambda: issubclass(int, t)):\n"
                   "    try:\n        f()\n    except RecursionError as e:\n        print(e)\n")
        self.assertEqual(self.outcome(program)[:2], ("maximum recursion depth exceeded\n" * 2, None))
        self.assertEqual(self.outcome("print(isinstance(1, ((int,),)))")[:2], ("True\n", None))


if __name__ == "__main__":
    unittest.main()
