#!/usr/bin/python3
"""End-to-end tests of the host runner: the programs of examples/ run through the host client and
the real worker, compared with what CPython 3.11 printed for them (examples/goldens/, written by
scripts/gen/example_goldens.py), and the runner's traceback printer against CPython's own text.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import contextlib
import io
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import REPO, WORKER, orvik_host, pb  # noqa: E402

EXAMPLES = os.path.join(REPO, "examples")

# Every example, by the name of its golden.
EXAMPLES_RUN = sorted(name[:-5] for name in os.listdir(os.path.join(EXAMPLES, "goldens")))


def golden(name):
    with open(os.path.join(EXAMPLES, "goldens", name + ".json"), encoding="utf-8") as f:
        return json.load(f)


def run_host(path, *options):
    """Runs the host's `run` command in this process; returns (stdout, stderr, status)."""
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        status = orvik_host.main(["--python-dir", os.environ["ORVIK_PYTHON_DIR"], "run", path,
                                  "--worker", WORKER, *options])
    return out.getvalue(), err.getvalue(), status


class TracebackPrinterTest(unittest.TestCase):
    def test_tracebacks_print_as_cpython_prints_them(self):
        # The frames CPython reported, sent as the worker sends them: CPython's text comes back.
        checked = 0
        for name in sorted(os.listdir(os.path.join(EXAMPLES, "goldens"))):
            expected = golden(name[:-5])
            if not expected.get("exception"):
                continue
            path = os.path.join(EXAMPLES, name[:-5] + ".py")
            with open(path, encoding="utf-8") as f:
                source = f.read()
            exception = pb.RaisedException(exc_type=expected["exception"]["type"],
                                           message=expected["exception"]["message"])
            for frame in expected["exception"]["frames"]:
                exception.traceback.add(
                    filename="<python-input-0>", frame_name=frame["name"],
                    start=pb.CodeLoc(line=frame["start"][0], column=frame["start"][1]),
                    end=pb.CodeLoc(line=frame["end"][0], column=frame["end"][1]))
            sources = orvik_host.SourceLines(os.path.join("{REPO}", "examples", name[:-5] + ".py"), source)
            self.assertEqual(orvik_host.format_exception(exception, sources) + "\n", expected["stderr"], name)
            checked += 1
        self.assertGreaterEqual(checked, 2)

    def test_syntax_errors_without_a_traceback_header(self):
        exception = pb.RaisedException(exc_type="SyntaxError", message="invalid syntax")
        exception.traceback.add(filename="<python-input-0>", start=pb.CodeLoc(line=2, column=7),
                                end=pb.CodeLoc(line=2, column=8), hide_frame_name=True)
        sources = orvik_host.SourceLines("/tmp/bad.py", "x = 1\ndef f(:\n")
        # CPython 3.11: python3 /tmp/bad.py
        self.assertEqual(orvik_host.format_exception(exception, sources),
                         '  File "/tmp/bad.py", line 2\n    def f(:\n          ^\nSyntaxError: invalid syntax')

    def test_exceptions_without_frames_or_message(self):
        self.assertEqual(orvik_host.format_exception(pb.RaisedException(exc_type="KeyboardInterrupt")),
                         "KeyboardInterrupt")
        self.assertEqual(orvik_host.format_exception(
            pb.RaisedException(exc_type="RuntimeError", message="protocol violation: x")),
            "RuntimeError: protocol violation: x")


class RunnerTest(unittest.TestCase):
    def test_examples_match_cpython(self):
        self.assertEqual(EXAMPLES_RUN, sorted(n[:-3] for n in os.listdir(EXAMPLES) if n.endswith(".py")))
        for name in EXAMPLES_RUN:
            expected = golden(name)
            stdout, stderr, status = run_host(os.path.join(EXAMPLES, name + ".py"))
            self.assertEqual(stdout, expected["stdout"], name)
            self.assertEqual(stderr.replace(REPO, "{REPO}"), expected["stderr"], name)
            self.assertEqual(status, expected["status"], name)

    def test_a_program_with_a_result_and_a_syntax_error(self, ):
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            good = os.path.join(folder, "good.py")
            with open(good, "w", encoding="utf-8") as f:
                f.write("x = 5\ny = 'text'\nx\n")
            self.assertEqual(run_host(good), ("", "", 0))
            stdout, stderr, status = run_host(good, "--time")
            self.assertEqual(status, 0)
            self.assertRegex(stderr, r"^execution time: \d+\.\d{3} ms\n$")
            bad = os.path.join(folder, "bad.py")
            with open(bad, "w", encoding="utf-8") as f:
                f.write("x = (1,\n")
            stdout, stderr, status = run_host(bad)
            self.assertEqual(status, 1)
            self.assertTrue(stderr.startswith(f'  File "{bad}", line '), stderr)
            self.assertIn("\nSyntaxError: ", stderr)
            self.assertNotIn("Traceback", stderr)

    def test_limits_reach_configure(self):
        import argparse
        cases = [
            ([], {}),
            (["--max-memory", "1048576"], {"max_memory_bytes": 1048576}),
            (["--max-duration-ms", "250"], {"max_feed_duration_micros": 250000}),
            (["--max-recursion", "50"], {"max_recursion_depth": 50}),
            (["--check"], {"type_check_format": 1}),
            (["--check", "--output-format", "concise"], {"type_check_format": 2}),
            (["--check", "--output-format", "github"], {"type_check_format": 9}),
            (["--output-format", "github"], {}),
        ]
        for options, limits in cases:
            parser = argparse.ArgumentParser()
            parser.add_argument("file")
            parser.add_argument("--max-memory", type=int)
            parser.add_argument("--max-duration-ms", type=int)
            parser.add_argument("--max-recursion", type=int)
            parser.add_argument("--check", action="store_true")
            parser.add_argument("--output-format", default="full")
            configure = orvik_host.configure_for_run(pb, parser.parse_args(["dir/prog.py", *options]))
            self.assertEqual(configure.type_check, "type_check_format" in limits, options)
            self.assertEqual(configure.type_check_format, limits.pop("type_check_format", 0))
            self.assertEqual(configure.script_name, "prog.py")
            self.assertEqual(configure.protocol_version, orvik_host.PROTOCOL_VERSION)
            for field in ("max_memory_bytes", "max_feed_duration_micros", "max_recursion_depth"):
                if field in limits:
                    self.assertEqual(getattr(configure.limits, field), limits[field])
                else:
                    self.assertFalse(configure.limits.HasField(field), field)
        # The limits are accepted by the worker.
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "p.py")
            with open(path, "w", encoding="utf-8") as f:
                f.write("x = 1\n")
            self.assertEqual(run_host(path, "--max-memory", str(1 << 30), "--max-duration-ms", "5000",
                                      "--max-recursion", "500"), ("", "", 0))


class OsAnswersTest(unittest.TestCase):
    def test_reads_under_the_directory_only(self):
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "data.txt"), "w", encoding="utf-8") as f:
                f.write("héllo")
            answers = orvik_host.OsAnswers(pb, folder)
            result, values = answers.answer(pb.OsCall(call_id=1, read_text="data.txt"))
            self.assertEqual(result.WhichOneof("kind"), "return_value")
            self.assertEqual(values.nodes[result.return_value].string, "héllo")
            result, _ = answers.answer(pb.OsCall(call_id=1, exists="missing.txt"))
            self.assertEqual(result.WhichOneof("kind"), "return_value")
            result, _ = answers.answer(pb.OsCall(call_id=1, read_text="missing.txt"))
            self.assertEqual(result.exception.exc_type, "FileNotFoundError")
            self.assertEqual(result.exception.message, "[Errno 2] No such file or directory: 'missing.txt'")
            for call in (pb.OsCall(call_id=1, read_text="../outside.txt"),
                         pb.OsCall(call_id=1, read_text="/etc/passwd"),
                         pb.OsCall(call_id=1, unlink="data.txt"),
                         pb.OsCall(call_id=1, write_text=pb.OsCall.WriteText(path="x", text="y"))):
                result, _ = answers.answer(call)
                self.assertEqual(result.WhichOneof("kind"), "not_handled", call)
            os.environ["ORVIK_HOST_TEST_VARIABLE"] = "set"
            result, values = answers.answer(pb.OsCall(call_id=1, getenv=pb.OsCall.Getenv(key="ORVIK_HOST_TEST_VARIABLE")))
            self.assertEqual(values.nodes[result.return_value].string, "set")
            result, values = answers.answer(pb.OsCall(call_id=1, time=pb.OsCall.Time(caller="time.time")))
            self.assertGreater(values.nodes[result.return_value].float, 1.6e9)


if __name__ == "__main__":
    unittest.main()
