#!/usr/bin/python3
"""End-to-end tests of the limits inside str and bytes work: results whose size depends on the
input (padding, repetition, joins, case mapping, formatting with huge widths and precisions,
replacement, %-formatting) fail with the uncatchable MemoryError of the session's memory limit
before they are built, and the worker goes on answering; a long search stays linear.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WorkerCase, orvik_host, pb  # noqa: E402

LIMIT = 64 * 1024 * 1024


class StringLimits(WorkerCase):
    configure_on_setup = False

    def setUp(self):
        super().setUp()
        self.start_worker(pb.Configure(protocol_version=orvik_host.PROTOCOL_VERSION,
                                       limits=pb.ResourceLimits(max_memory_bytes=LIMIT)))

    def feed(self, code):
        return self.request(feed=pb.Feed(code=code, skip_type_check=True))

    def exception(self, answer):
        self.assertEqual(answer.WhichOneof("outcome"), "exception", answer)
        e = answer.exception.exception
        return f"{e.exc_type}: {e.message}"

    def test_huge_results_fail_before_they_are_built(self):
        programs = [
            "'a'.ljust(10**12)", "'a'.rjust(10**12, '\u00e9')", "'ab'.center(10**11)", "'7'.zfill(10**12)",
            "'x' * 10**12", "'\u00e9' * 10**11", "s = 'a' * 1000\n','.join([s] * 10**6)",
            "('\u0390' * 10**7).upper()", "('\u0390' * 10**7).swapcase()",
            "'{:>1000000000}'.format(1)", "format(1.0, '.2000000000f')", "f'{1.5:.2000000000f}'",
            "'%.1000000000f' % 1.5", "'%1000000000d' % 1", "'%*s' % (10**10, 'a')",
            "('a' * 10**6).replace('a', 'b' * 10**4)", "('\\t' * 10**3).expandtabs(10**6)", "'{0:{1}}'.format('x', 10**10)",
            "b'x' * 10**12", "b'%5000000000s' % b'x'", "b'a'.ljust(10**12)", "b''.join([b'a' * 1000] * 10**6)",
            "(b'a' * 10**6).replace(b'a', b'b' * 10**4)", "('a' * 10**7).split('a')", "(b'a' * 10**7).split(b'a')", "(b'a,' * 10**7).rsplit(b',')", "('a\\n' * 10**7).splitlines()",
        ]
        for code in programs:
            with self.subTest(code=code):
                # Assigned, so that no large value is answered.
                text = self.exception(self.feed("x = " + code if "\n" not in code else code.replace("\n", "\nx = ")))
                self.assertTrue(text.startswith("MemoryError: memory limit exceeded"), text)
        # The worker is alive and the session usable.
        answer = self.feed("len('ok' * 3)")
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)

    def test_search_stays_linear(self):
        answer = self.feed("h = 'a' * 10**7\n"
                           "(h.find('a' * 1000 + 'b'), h.rfind('b' + 'a' * 1000), h.count('a' * 999 + 'c'),"
                           " ('a' * 500 + 'b') in h, h.index('a' * 10**6))")
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)


if __name__ == "__main__":
    unittest.main(verbosity=2)
