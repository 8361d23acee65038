#!/usr/bin/python3
"""End-to-end tests of eval, exec, locals() and the operators through the host client and the
real worker: every program of data/source_entry/cases.py runs as a feed (one session serves them
all, each case binding names of its own), and its printed text plus the uncaught exception
("Type: message") must equal the committed golden (data/source_entry/goldens.json, from CPython
3.11 with the listed differences).

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import REPO, configured_worker, orvik_host, pb, printed_chunks  # noqa: E402

DATA = os.path.join(REPO, "src", "orvik_proto", "tests", "data", "source_entry")
sys.path.insert(0, DATA)
from cases import CASES  # noqa: E402


class Session:
    """One worker for many feeds; a worker that stops is replaced (and its stop reported)."""

    def __init__(self):
        self.worker = None
        self.printed = []

    def start(self):
        self.worker = configured_worker(pb.Configure(
            protocol_version=orvik_host.PROTOCOL_VERSION, script_name="case.py"))

    def close(self):
        if self.worker is None:
            return ""
        self.worker.call(pb.ClientRequest(shutdown=pb.Shutdown()))
        exit_code, stderr = self.worker.finish()
        self.worker.__exit__(None, None, None)
        self.worker = None
        return "" if exit_code == 0 else f"<worker exit {exit_code}: {stderr[-500:]}>\n"

    def run(self, program):
        """The program's printed text and its uncaught exception, as the host sees them."""
        if self.worker is None:
            self.start()
        printed = []

        def on_print(response):
            printed.extend(printed_chunks(response))

        answer = orvik_host.run_feed(self.worker, pb, pb.Feed(code=program, skip_type_check=True),
                                     orvik_host.OsAnswers(pb), on_print)
        text = "".join(printed)
        outcome = answer.WhichOneof("outcome") if answer is not None else None
        if outcome == "exception":
            exc = answer.exception.exception
            text += f"{exc.exc_type}: {exc.message}\n" if exc.message else f"{exc.exc_type}\n"
        elif outcome != "complete":
            text += f"<outcome {outcome}>\n" + self.close()
        return text


class SourceEntryTest(unittest.TestCase):
    def test_cases_match_the_goldens(self):
        with open(os.path.join(DATA, "goldens.json"), encoding="utf-8") as f:
            goldens = json.load(f)
        self.assertEqual(sorted(goldens), sorted(CASES), "goldens.json is current (make_goldens.py)")
        session = Session()
        try:
            for name, program in CASES.items():
                got = session.run(program)
                with self.subTest(name):
                    self.assertEqual(got, goldens[name]["expected"])
        finally:
            stopped = session.close()
        self.assertEqual(stopped, "")


if __name__ == "__main__":
    unittest.main()
