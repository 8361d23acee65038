#!/usr/bin/python3
"""Tracebacks of every statement kind that can end one, against CPython 3.11: each program of
tests/data/tracebacks/ runs as one feed through the real worker and the host client, and the
printed traceback must be what CPython printed (NAME.stderr, written by gen_tracebacks.py there).

The worker's assert-message annotations are turned off, so that an AssertionError carries only
its own message, as in CPython. The wire carries the raised exception alone, not its chain: for a
chained exception the comparison is with the last of CPython's tracebacks.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import REPO, WorkerCase, orvik_host, pb  # noqa: E402

CASES = os.path.join(REPO, "src", "orvik_proto", "tests", "data", "tracebacks")
CHAIN_SEPARATORS = ("\nThe above exception was the direct cause of the following exception:\n\n",
                    "\nDuring handling of the above exception, another exception occurred:\n\n")


def last_traceback(text):
    for separator in CHAIN_SEPARATORS:
        if separator in text:
            text = text.rsplit(separator, 1)[1]
    return text


class TracebackTest(WorkerCase):
    configure_on_setup = False

    def test_every_case_prints_as_cpython(self):
        names = sorted(n[:-3] for n in os.listdir(CASES) if n.endswith(".py") and n != "gen_tracebacks.py")
        self.assertGreater(len(names), 20)
        for name in names:
            with self.subTest(name):
                path = os.path.join(CASES, name + ".py")
                with open(path, encoding="utf-8") as f:
                    code = f.read()
                with open(os.path.join(CASES, name + ".stderr"), encoding="utf-8") as f:
                    expected = last_traceback(f.read())
                self.start_worker(pb.Configure(protocol_version=orvik_host.PROTOCOL_VERSION,
                                               script_name=name + ".py", assert_message_annotations=0))
                answer = self.run_feed(code)
                self.assertEqual(answer.WhichOneof("outcome"), "exception", answer)
                text = orvik_host.format_exception(answer.exception.exception, orvik_host.SourceLines("{FILE}", code))
                self.assertEqual(text + "\n", expected)
                self.stop_worker()


if __name__ == "__main__":
    unittest.main()
