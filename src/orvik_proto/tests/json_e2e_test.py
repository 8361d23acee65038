#!/usr/bin/python3
"""End-to-end tests of json in the worker: values and decode errors cross the protocol; nesting
under a recursion limit far above what the worker's native stack holds ends in RecursionError,
encoding and decoding alike, and the worker serves the next feed; a memory-limited session
refuses a huge indent before building it; documents loaded from inside hooks, each with its own
shared strings, stay within a small memory limit.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WorkerCase, orvik_host, pb  # noqa: E402


class Json(WorkerCase):
    configure_on_setup = False

    def configure(self, **limits):
        self.start_worker(pb.Configure(protocol_version=orvik_host.PROTOCOL_VERSION, script_name="case.py",
                                       limits=pb.ResourceLimits(**limits)))

    def outcome(self, program):
        """What the feed printed, and its exception as "Type: message" (None when it completed)."""
        answer = self.run_feed(program)
        kind = answer.WhichOneof("outcome")
        if kind == "complete":
            return "".join(self.printed), None
        self.assertEqual(kind, "exception", answer)
        exc = answer.exception.exception
        return "".join(self.printed), f"{exc.exc_type}: {exc.message}" if exc.HasField("message") else exc.exc_type

    def test_values_and_errors_cross_the_protocol(self):
        self.configure()
        cases = [
            ("import json\nprint(json.dumps({'a': [1, 2.5, None, True]}, indent=1, sort_keys=True))",
             ('{\n "a": [\n  1,\n  2.5,\n  null,\n  true\n ]\n}\n', None)),
            ("import json\nprint(json.loads('{\"k\": [\"\\\\u00e9\", 1e400, -0]}'))", ("{'k': ['\u00e9', inf, 0]}\n", None)),
            ("import json\njson.loads('[1,\\n 2,\\n x]')",
             ("", "json.JSONDecodeError: Expecting value: line 3 column 2 (char 9)")),
            ("import json\ntry:\n    json.loads('{\"a\" 1}')\nexcept ValueError as e:\n    print(type(e).__name__, e)",
             ("JSONDecodeError Expecting ':' delimiter: line 1 column 6 (char 5)\n", None)),
        ]
        for program, expected in cases:
            with self.subTest(program):
                self.assertEqual(self.outcome(program), expected)

    def test_deep_nesting_meets_the_native_stack_as_recursion_error(self):
        self.configure(max_recursion_depth=1_000_000)
        program = ("import json\nx = []\nfor i in range(100000):\n    x = [x]\n"
                   "d = {}\nfor i in range(100000):\n    d = {'k': d}\n"
                   "class N:\n    pass\n"
                   "for f in (lambda: json.dumps(x), lambda: json.dumps(d), lambda: json.dumps(x, indent=1),\n"
                   "          lambda: json.dumps(N(), default=lambda o: [N()])):\n"
                   "    try:\n        f()\n    except RecursionError as e:\n        print(e)\n")
        self.assertEqual(self.outcome(program), ("maximum recursion depth exceeded\n" * 4, None))
        self.assertEqual(self.outcome("import json\nprint(json.dumps([[[1]]]), json.loads('[' * 200 + ']' * 200) != [])"),
                         ("[[[1]]] True\n", None))

    def test_a_huge_indent_fails_before_it_is_built(self):
        self.configure(max_memory_bytes=64 * 1024 * 1024)
        printed, raised = self.outcome("import json\njson.dumps([1], indent=10**12)")
        self.assertTrue(raised.startswith("MemoryError: memory limit exceeded"), raised)
        self.assertEqual(self.outcome("import json\nprint(json.dumps([1], indent=2))"), ("[\n  1\n]\n", None))

    def test_documents_loaded_inside_hooks_stay_small(self):
        # Twelve nested documents of shared middle-length strings, each decoded from the
        # parse_float hook of the one before, under 16 MiB.
        self.configure(max_memory_bytes=16 * 1024 * 1024)
        program = ("import json\n"
                   "doc = '[' + ', '.join(['\"a shared string of 24 bytes ' + str(i % 50) + '\"' for i in range(400)]) + ', 1.5]'\n"
                   "level = 0\n"
                   "def hook(s):\n"
                   "    global level\n"
                   "    level += 1\n"
                   "    if level < 11:\n"
                   "        return len(json.loads(doc, parse_float=hook))\n"
                   "    return float(s)\n"
                   "print(json.loads(doc, parse_float=hook)[-1], level)\n")
        self.assertEqual(self.outcome(program), ("401 11\n", None))


if __name__ == "__main__":
    unittest.main(verbosity=2)
