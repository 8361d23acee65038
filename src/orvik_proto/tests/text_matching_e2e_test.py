#!/usr/bin/python3
"""End-to-end tests of fnmatch and unicodedata through the worker: feeds that import and call
them, answered as CPython answers (the texts are CPython 3.11's and 3.14's), a long glob match
that finishes without a time limit, the time limit ending a long match and a long filter, and
the memory limit ending a normalisation whose result it cannot hold.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WorkerCase, orvik_host, pb  # noqa: E402


class TextMatching(WorkerCase):
    configure_on_setup = False

    def configure(self, **limits):
        self.start_worker(pb.Configure(protocol_version=orvik_host.PROTOCOL_VERSION,
                                       limits=pb.ResourceLimits(**limits)))

    def feed(self, code):
        return self.request(feed=pb.Feed(code=code, skip_type_check=True))

    def exception(self, answer):
        self.assertEqual(answer.WhichOneof("outcome"), "exception", answer)
        e = answer.exception.exception
        return f"{e.exc_type}: {e.message}"

    def test_calls_answer_as_cpython(self):
        self.configure()
        # (expression, what print shows, or the exception as "Type: message")
        cases = [
            ("fnmatch.filter(['a.py', 'b.txt', 'c.py'], '*.py')", "['a.py', 'c.py']\n"),
            ("fnmatch.translate('a*b*c')", "(?s:a(?>.*?b).*c)\\z\n"),
            ("fnmatch.fnmatch(b'x.c', b'*.[ch]')", "True\n"),
            ("unicodedata.normalize('NFC', 'e\\u0301') == '\\u00e9'", "True\n"),
            ("(unicodedata.name('\\uac00'), unicodedata.lookup('latin small letter a'))", "('HANGUL SYLLABLE GA', 'a')\n"),
            ("unicodedata.is_normalized('NFC', '\\u0301a\\u0316')", "True\n"),
            ("unicodedata.unidata_version", "16.0.0\n"),
            ("fnmatch.fnmatch(5, 'a')", "TypeError: expected str, bytes or os.PathLike object, not int"),
            ("fnmatch.fnmatchcase(5, 5)", "TypeError: object of type 'int' has no len()"),
            ("unicodedata.lookup('NO SUCH THING')", "KeyError: \"undefined character name 'NO SUCH THING'\""),
            ("unicodedata.normalize('NFC', 1)", "TypeError: normalize() argument 2 must be str, not int"),
        ]
        for expression, expected in cases:
            with self.subTest(expression=expression):
                self.printed = []
                answer = self.feed("import fnmatch, unicodedata\nprint(" + expression + ")")
                if answer.WhichOneof("outcome") == "complete":
                    self.assertEqual("".join(self.printed), expected)
                else:
                    self.assertEqual(self.exception(answer), expected)

    def test_long_match_finishes_without_a_time_limit(self):
        self.configure()
        answer = self.feed("import fnmatch\nprint(fnmatch.fnmatchcase('a' * 10**6, '*a' * 50 + 'b'))")
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
        self.assertEqual("".join(self.printed), "False\n")

    def test_time_limit_ends_a_long_match_and_a_long_filter(self):
        self.configure(max_feed_duration_micros=1000)
        for code in ("import fnmatch\nfnmatch.fnmatchcase('a' * 10**6, '*a' * 50 + 'b')",
                     "import fnmatch\nx = fnmatch.filter(['ab'] * 10**6, '*[b]')"):
            with self.subTest(code=code):
                self.assertTrue(self.exception(self.feed(code)).startswith("TimeoutError"))

    def test_memory_limit_ends_a_huge_normalisation(self):
        self.configure(max_memory_bytes=64 * 1024 * 1024)
        text = self.exception(self.feed("import unicodedata\nx = unicodedata.normalize('NFKD', '\\ufdfa' * 10**7)"))
        self.assertTrue(text.startswith("MemoryError: memory limit exceeded"), text)
        # The worker goes on answering.
        self.printed = []
        answer = self.feed("import unicodedata\nprint(len(unicodedata.normalize('NFKD', '\\ufdfa' * 10)))")
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
        self.assertEqual("".join(self.printed), "180\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
