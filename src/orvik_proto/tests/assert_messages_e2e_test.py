#!/usr/bin/python3
"""The texts of failed asserts with the worker's assert-message annotations on: each operand of
the failing test is shown by its repr, cut at the session's byte budget (Configure's
assert_message_annotations) and marked with "...", through the real worker and the host client.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WorkerCase, orvik_host, pb  # noqa: E402

WORDS = "words = ['word'] * 40\n"

# (budget, program, the AssertionError's message or None for none)
CASES = [
    (120, "assert [1, 2] == [1, 3]", "assert [1, 2] == [1, 3]"),
    (120, "assert 1 in [2, 3], 'missing'", "missing\nassert 1 in [2, 3]"),
    (120, "x = 0\nassert x", "assert 0"),
    (120, "assert False", None),
    (120, WORDS + "assert words == []",
     "assert " + repr(["word"] * 40).encode()[:120].decode() + "... == []"),
    (10, "assert list(range(30)) == []", "assert [0, 1, 2, ... == []"),
    # The cut falls inside a two-byte character: the text stops before it.
    (5, "assert 'éééééé' == 'x'", "assert 'éé... == 'x'"),
    (10, "assert 12345 == 2", "assert 12345 == 2"),
    # A repr that fails after the cut is dropped with the rest of the text.
    (10, "class R:\n    def __repr__(self):\n        raise ValueError('no')\n"
         "assert [1, 2, 3, 4, R()] == []", "assert [1, 2, 3, ... == []"),
]


class AssertMessages(WorkerCase):
    configure_on_setup = False

    def test_operands_are_cut_at_the_budget(self):
        for budget, code, message in CASES:
            with self.subTest(code=code, budget=budget):
                self.start_worker(pb.Configure(protocol_version=orvik_host.PROTOCOL_VERSION,
                                               assert_message_annotations=budget))
                answer = self.run_feed(code)
                self.assertEqual(answer.WhichOneof("outcome"), "exception", answer)
                e = answer.exception.exception
                self.assertEqual(e.exc_type, "AssertionError")
                if message is None:
                    self.assertFalse(e.HasField("message") and e.message, e)
                else:
                    self.assertEqual(e.message, message)
                self.stop_worker()

    def test_a_repr_error_before_the_cut_is_raised(self):
        self.start_worker(pb.Configure(protocol_version=orvik_host.PROTOCOL_VERSION,
                                       assert_message_annotations=120))
        answer = self.run_feed("class R:\n    def __repr__(self):\n        raise ValueError('no')\n"
                               "assert [R()] == []")
        self.assertEqual(answer.WhichOneof("outcome"), "exception", answer)
        self.assertEqual((answer.exception.exception.exc_type, answer.exception.exception.message),
                         ("ValueError", "no"))


if __name__ == "__main__":
    unittest.main()
