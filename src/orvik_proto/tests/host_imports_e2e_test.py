#!/usr/bin/python3
"""End-to-end tests of imports answered by the host client with module files: every program of
data/host_imports/cases.py runs in a fresh worker whose current directory is data/host_imports/tree
(the host client's root), and its printed text plus the uncaught exception ("Type: message") must
equal the committed golden (data/host_imports/goldens.json, from CPython 3.11 running the program
as a script in that directory). Packages and submodules, nested imports, the circular-import
message, a raising or non-compiling module asked for again, missing names and star imports.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import REPO, configured_worker, orvik_host, pb, printed_chunks  # noqa: E402

DATA = os.path.join(REPO, "src", "orvik_proto", "tests", "data", "host_imports")
TREE = os.path.realpath(os.path.join(DATA, "tree"))
sys.path.insert(0, DATA)
from cases import CASES  # noqa: E402


class CountingAnswers(orvik_host.OsAnswers):
    """The host client's answers, counting the imports asked for."""

    def __init__(self):
        super().__init__(pb, root=TREE)
        self.imports = []

    def answer(self, call):
        if call.WhichOneof("call") == "import_module":
            self.imports.append((call.import_module.module, list(call.import_module.search_path)))
        return super().answer(call)


def run_program(program):
    """The program's printed text and uncaught exception, and the imports the host was asked for."""
    printed = []

    def on_print(response):
        printed.extend(printed_chunks(response))

    answers = CountingAnswers()
    with configured_worker(pb.Configure(protocol_version=orvik_host.PROTOCOL_VERSION,
                                        script_name="main.py")) as worker:
        answer = orvik_host.run_feed(worker, pb, pb.Feed(code=program, skip_type_check=True, cwd=TREE),
                                     answers, on_print)
        text = "".join(printed)
        outcome = answer.WhichOneof("outcome") if answer is not None else None
        if outcome == "exception":
            exc = answer.exception.exception
            text += f"{exc.exc_type}: {exc.message}\n" if exc.message else f"{exc.exc_type}\n"
        elif outcome != "complete":
            text += f"<outcome {outcome}>\n"
        worker.call(pb.ClientRequest(shutdown=pb.Shutdown()))
        exit_code, stderr = worker.finish()
        if exit_code != 0:
            text += f"<worker exit {exit_code}: {stderr[-500:]}>\n"
    return text.replace(TREE, "{DIR}"), answers.imports


class HostImports(unittest.TestCase):
    def test_programs_match_the_goldens(self):
        with open(os.path.join(DATA, "goldens.json"), encoding="utf-8") as f:
            goldens = json.load(f)
        self.assertEqual(sorted(goldens), sorted(CASES), "goldens.json is current (make_goldens.py)")
        for name, program in CASES.items():
            with self.subTest(name):
                self.assertEqual(run_program(program)[0], goldens[name])

    def test_the_search_paths_asked_for(self):
        # A top-level import searches the current directory, a submodule its package's __path__;
        # a module that raised is asked for again, a registered one is not.
        cases = [
            ("import p.sub\nimport p.sub", [("p", [TREE]), ("p.sub", [TREE + "/p"])]),
            ("from p import sub", [("p", [TREE]), ("p.sub", [TREE + "/p"])]),
            ("import q\nimport plain", [("q", [TREE]), ("q.inner", [TREE + "/q"]), ("plain", [TREE])]),
            ("for i in range(2):\n    try:\n        import raising\n    except ValueError:\n        pass",
             [("raising", [TREE]), ("raising", [TREE])]),
            ("try:\n    from p import nope\nexcept ImportError:\n    pass", [("p", [TREE]), ("p.nope", [TREE + "/p"])]),
            ("try:\n    from plain import nope\nexcept ImportError:\n    pass", [("plain", [TREE])]),
        ]
        for program, asked in cases:
            with self.subTest(program):
                self.assertEqual(run_program(program)[1], asked)


if __name__ == "__main__":
    unittest.main()
