#!/usr/bin/python3
"""End-to-end checks of the sequence kinds through the host client and the real worker: every
program of data/sequences/cases.py runs as a feed of one session (configured with a memory limit,
so that a case that leaked would end in MemoryError), and what it printed and the exception that
escaped must equal the case's.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import REPO, WorkerCase, orvik_host, pb  # noqa: E402

sys.path.insert(0, os.path.join(REPO, "src", "orvik_proto", "tests", "data", "sequences"))
from cases import CASES  # noqa: E402

MEMORY_LIMIT = 64 * 1024 * 1024


class SequencesTest(WorkerCase):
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
            return "".join(self.printed), None
        self.assertEqual(kind, "exception", answer)
        exc = answer.exception.exception
        return "".join(self.printed), f"{exc.exc_type}: {exc.message}" if exc.HasField("message") else exc.exc_type

    def test_cases(self):
        for name, (program, printed, raised) in CASES.items():
            with self.subTest(name):
                self.assertEqual(self.outcome(program), (printed, raised))


if __name__ == "__main__":
    unittest.main()
