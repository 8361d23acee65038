#!/usr/bin/python3
"""End-to-end tests of type-checked feeds through the host client and the real worker: a syntax
error answered with the type-check report in each of the nine output formats, whatever committed
imports or interactive stubs come before the feed; clean feeds checked and run; the checker's
failure.

The texts of the JSON formats are the goldens that CPython's json module wrote for the
diagnostic model (src/yarl_diagnostics/tests/goldens/make_goldens.py, diagnostic "D": the same
error at the same place); the five line formats are written out here.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import REPO, WORKER, orvik_host, pb  # noqa: E402

GOLDENS = os.path.join(REPO, "src", "yarl_diagnostics", "tests", "goldens")


def golden(name):
    with open(os.path.join(GOLDENS, name), encoding="utf-8", newline="") as f:
        return f.read()


FULL = ("error[invalid-syntax]: Expected `,`, found int\n --> main.py:1:9\n  |\n1 | print(1 2)\n"
        "  |         ^\n\n")

# By Configure's wire value: 0, 1 and any other value select Full, 2 to 9 the other eight.
REPORTS = {
    0: FULL,
    1: FULL,
    42: FULL,
    2: "main.py:1:9: error[invalid-syntax] Expected `,`, found int\n",
    3: "##vso[task.logissue type=error;sourcepath=/main.py;linenumber=1;columnnumber=9;"
       "code=invalid-syntax;]Expected `,`, found int\n",
    4: golden("D.json"),
    5: golden("D.jsonl"),
    6: golden("D.rdjson.json"),
    7: "main.py:1: [invalid-syntax] Expected `,`, found int\n",
    8: golden("D.gitlab.json"),
    9: "::error title=orvik (invalid-syntax),file=/main.py,line=1,col=9,endLine=1,endColumn=10::"
       "main.py:1:9: invalid-syntax: Expected `,`, found int\n",
}


class TypeCheckTest(unittest.TestCase):
    worker = None

    def start(self, **configure):
        if self.worker is not None:
            self.stop()
        configure.setdefault("protocol_version", orvik_host.PROTOCOL_VERSION)
        configure.setdefault("script_name", "main.py")
        configure.setdefault("type_check", True)
        self.worker = orvik_host.Worker([WORKER], pb)
        self.printed = []
        answer, _ = self.worker.call(pb.ClientRequest(configure=pb.Configure(**configure)))
        self.assertEqual(answer.WhichOneof("outcome"), "ack", answer)

    def stop(self):
        code, stderr = self.worker.finish()
        self.worker.__exit__(None, None, None)
        self.worker = None
        self.assertEqual(code, 0, stderr)

    def tearDown(self):
        if self.worker is not None:
            self.stop()

    def feed(self, code, **fields):
        """The answer to one feed, its print output in `printed`."""
        answer = orvik_host.run_feed(self.worker, pb, pb.Feed(code=code, **fields), orvik_host.OsAnswers(pb),
                                     lambda r: self.printed.extend(c.text for c in r.print.chunks))
        self.assertIsNotNone(answer, "the worker ended")
        return answer

    def assert_report(self, answer, text):
        self.assertEqual(answer.WhichOneof("outcome"), "type_check_report", answer)
        self.assertEqual(answer.type_check_report.text, text)
        self.assertFalse(answer.feed_pending)

    def test_the_syntax_error_in_each_format(self):
        for wire_value, text in REPORTS.items():
            with self.subTest(format=wire_value):
                # A first feed, one behind interactive stubs (a 30-byte prelude), one behind a
                # committed import: the same bytes each time.
                self.start(type_check_format=wire_value)
                self.assert_report(self.feed("print(1 2)\n"), text)
                self.assertEqual(self.feed("import json\n").WhichOneof("outcome"), "complete")
                self.assert_report(self.feed("print(1 2)\n"), text)
                self.start(type_check_format=wire_value, type_check_stubs="x: int\n")
                self.assert_report(self.feed("print(1 2)\n"), text)

    def test_a_feed_with_a_syntax_error_does_not_run(self):
        self.start(type_check_format=2)
        self.assert_report(self.feed("print('ran')\nprint(1 2)\n"),
                           "main.py:2:9: error[invalid-syntax] Expected `,`, found int\n")
        self.assertEqual(self.printed, [])
        # Without the check the code runs into its SyntaxError.
        answer = self.feed("print('ran')\nprint(1 2)\n", skip_type_check=True)
        self.assertEqual(answer.WhichOneof("outcome"), "exception")
        self.assertEqual(answer.exception.exception.exc_type, "SyntaxError")
        self.assertEqual(self.printed, [])

    def test_clean_feeds_are_checked_then_run(self):
        self.start(type_check_stubs="def f() -> int: ...\n")
        answer = self.feed("import keyword\nprint(keyword.iskeyword('if'))\n")
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
        self.assertEqual("".join(self.printed), "True\n")
        self.printed = []
        answer = self.feed("y = 2\nprint(y * 21)\n")
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
        self.assertEqual("".join(self.printed), "42\n")

    def test_a_module_without_stubs_is_asked_for_first(self):
        self.start(type_check_format=2)
        # The host client answers import_stubs with no stubs; the feed is then checked, and its
        # syntax error is reported at its own line.
        self.assert_report(self.feed("import numpy\nprint(1 2)\n"),
                           "main.py:2:9: error[invalid-syntax] Expected `,`, found int\n")

    def test_a_notebook_script(self):
        # The feed is the notebook's JSON; its second code cell holds the error. Rows are rows
        # of the cell; the CI line formats give the cell's first position.
        notebook = json.dumps({
            "cells": [
                {"cell_type": "code", "metadata": {}, "outputs": [], "source": "x = 1"},
                {"cell_type": "code", "metadata": {}, "outputs": [], "source": ["print(1 2)"]},
            ],
            "metadata": {}, "nbformat": 4, "nbformat_minor": 5})
        expected = {
            2: "nb.ipynb:cell 2:1:9: error[invalid-syntax] Expected `,`, found int\n",
            3: "##vso[task.logissue type=error;sourcepath=/nb.ipynb;linenumber=1;columnnumber=1;"
               "code=invalid-syntax;]Expected `,`, found int\n",
            7: "nb.ipynb:1: [invalid-syntax] Expected `,`, found int\n",
            9: "::error title=orvik (invalid-syntax),file=/nb.ipynb,line=1,col=1,endLine=1,endColumn=1::"
               "nb.ipynb:1:1: invalid-syntax: Expected `,`, found int\n",
        }
        for wire_value, text in expected.items():
            with self.subTest(format=wire_value):
                self.start(script_name="nb.ipynb", type_check_format=wire_value)
                self.assert_report(self.feed(notebook), text)
        self.start(script_name="nb.ipynb", type_check_format=5)
        record = json.loads(self.feed(notebook).type_check_report.text)
        self.assertEqual((record["cell"], record["location"], record["end_location"]),
                         (2, {"column": 9, "row": 1}, {"column": 10, "row": 1}))
        self.start(script_name="nb.ipynb", type_check_format=8)
        positions = json.loads(self.feed(notebook).type_check_report.text)[0]["location"]["positions"]
        self.assertEqual(positions, {"begin": {"line": 1, "column": 1}, "end": {"line": 1, "column": 1}})

    def test_the_checkers_failure(self):
        self.start(script_name="repl_type_stubs.pyi", type_check_stubs="x: int\n")
        answer = self.feed("x\n")
        self.assertEqual(answer.WhichOneof("outcome"), "exception")
        self.assertEqual(answer.exception.exception.exc_type, "RuntimeError")
        self.assertEqual(answer.exception.exception.message,
                         "protocol violation: type checker failed: script `repl_type_stubs.pyi` collides with the "
                         "type stubs file `repl_type_stubs.pyi`")


if __name__ == "__main__":
    unittest.main()
