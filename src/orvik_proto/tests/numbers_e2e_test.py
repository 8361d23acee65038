#!/usr/bin/python3
"""End-to-end tests of floats and the math module through the host client and the real worker:
a program of math functions, float texts, rounding and complex arithmetic against what CPython
3.11 printed for it (data/numbers/make_goldens.py), the messages a feed's traceback shows, and
the memory limit refusing a factorial before computing it.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import REPO, WorkerCase, pb  # noqa: E402

DATA = os.path.join(REPO, "src", "orvik_proto", "tests", "data", "numbers")


class Session(WorkerCase):
    def run_program(self, code):
        """Runs `code` as one feed; returns (printed text, "Type: message" of an uncaught exception)."""
        answer = self.run_feed(code)
        outcome = answer.WhichOneof("outcome")
        if outcome == "exception":
            e = answer.exception.exception
            return "".join(self.printed), f"{e.exc_type}: {e.message}" if e.HasField("message") else e.exc_type
        self.assertEqual(outcome, "complete", answer)
        return "".join(self.printed), None


class Program(Session):
    def test_math_program_matches_cpython(self):
        with open(os.path.join(DATA, "math_program.py"), encoding="utf-8") as f:
            code = f.read()
        with open(os.path.join(DATA, "math_program.golden"), encoding="utf-8") as f:
            golden = f.read()
        printed, uncaught = self.run_program(code)
        self.assertIsNone(uncaught)
        self.assertEqual(printed, golden)

    def test_uncaught_messages(self):
        cases = [
            ("import math\nmath.sqrt(-2)", "ValueError: expected a nonnegative input, got -2.0"),
            ("import math\nmath.asin(1e16)", "ValueError: expected a number in range from -1 up to 1, got 1e16"),
            ("import math\nmath.atan2(1.0)", "TypeError: math.atan2 expected 2 arguments, got 1"),
            ("import math\nmath.gcd(1.5)", "TypeError: 'float' object cannot be interpreted as an integer"),
            ("float.fromhex('0x1p1024')", "OverflowError: hexadecimal value too large to represent as a float"),
            ("complex('1 + 2j')", "ValueError: complex() arg is a malformed string"),
            ("10.0 ** 400", "OverflowError: (34, 'Numerical result out of range')"),
        ]
        for code, expected in cases:
            with self.subTest(code):
                _, uncaught = self.run_program(code)
                self.assertEqual(uncaught, expected)


class MemoryLimit(WorkerCase):
    configure_on_setup = False

    def test_factorial_refused_before_it_is_computed(self):
        self.start_worker(pb.Configure(protocol_version=9, limits=pb.ResourceLimits(max_memory_bytes=4 << 20)))
        answer = self.run_feed("import math\ntry:\n    math.factorial(10**7)\nexcept MemoryError:\n    print('caught')\n")
        self.assertEqual(answer.WhichOneof("outcome"), "exception", answer)
        e = answer.exception.exception
        self.assertEqual(e.exc_type, "MemoryError")
        self.assertTrue(e.message.startswith("memory limit exceeded"), e.message)
        self.assertEqual("".join(self.printed), "")
        # The session goes on: a small factorial is computed afterwards.
        answer = self.run_feed("import math\nmath.factorial(30) % 1000003")
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)


if __name__ == "__main__":
    unittest.main()
