#!/usr/bin/python3
"""The C++ runner (orvik_run) against the reference host (tools/orvik_host.py run): the same
command lines through both must give the same standard output, standard error and exit status.

- With the real worker: every program of examples/, tracebacks of many shapes, syntax errors,
  the operating-system calls programs can make today (exists, imports, sleeps, refusals), the
  limits, and the command line itself (help at several widths, every kind of usage error).
- With a scripted worker (fake_worker.py): every operating-system call the hosts answer, with
  paths inside and outside the directory, links, errors and odd names; the environment; the
  clock; sleeps, name lookups and function calls; every outcome, crafted tracebacks, the
  worker's standard error and exit, and a worker that breaks the protocol. There the requests
  each host sent are compared as well.

Run by CTest with ORVIK_WORKER, ORVIK_RUN, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO = os.environ["ORVIK_SOURCE_DIR"]
WORKER = os.environ["ORVIK_WORKER"]
RUN = os.environ["ORVIK_RUN"]
PYTHON_DIR = os.environ["ORVIK_PYTHON_DIR"]
HOST = os.path.join(REPO, "tools", "orvik_host.py")
FAKE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_worker.py")
EXAMPLES = os.path.join(REPO, "examples")


def base_env(**changes):
    env = {k: v for k, v in os.environ.items() if k not in ("COLUMNS", "LINES")}
    env.update(changes)
    return {k: v for k, v in env.items() if v is not None}


def run_both(args, cwd=None, env=None, worker=WORKER):
    env = env if env is not None else base_env()
    common = dict(cwd=cwd or REPO, env=env, capture_output=True, timeout=120)
    reference = subprocess.run(["/usr/bin/python3", HOST, "run", "--worker", worker, *args], **common)
    runner = subprocess.run([RUN, "--worker", worker, *args], **common)
    return reference, runner


class Differential(unittest.TestCase):
    maxDiff = None

    def assert_same(self, args, cwd=None, env=None, worker=WORKER, normalize=None):
        reference, runner = run_both(args, cwd, env, worker)
        expected = (reference.stdout, reference.stderr, reference.returncode)
        got = (runner.stdout, runner.stderr, runner.returncode)
        if normalize:
            expected, got = normalize(expected), normalize(got)
        self.assertEqual(got, expected, f"orvik_run {args} in {cwd or REPO}")
        return reference

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="orvik_run_differential_")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def write(self, name, text, mode="w"):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(text, bytes):
            with open(path, "wb") as f:
                f.write(text)
        else:
            with open(path, mode, encoding="utf-8", newline="") as f:
                f.write(text)
        return path


class RealWorker(Differential):
    def test_the_examples(self):
        names = sorted(n for n in os.listdir(EXAMPLES) if n.endswith(".py"))
        self.assertGreaterEqual(len(names), 7)
        for name in names:
            with self.subTest(name):
                self.assert_same([os.path.join("examples", name)])
                self.assert_same([name], cwd=EXAMPLES)
                self.assert_same([os.path.join(EXAMPLES, name), "--time"], normalize=timed)

    TRACEBACKS = {
        "binop_parens": "def f(a, b):\n    return (a + b) * 2 / (a - a)\nprint(f(1, 2))\n",
        "binop_spaces": "x = 5\ny = 0\nprint(x     //     y)\n",
        "binop_two_char_op": "a = 2\nb = 'x'\nc = a ** b\n",
        "subscript": "d = {'k': 1}\nkey = 'missing'\nprint(d[key])\n",
        "subscript_nested": "xs = [[1, 2], [3]]\nprint(xs[1][5])\n",
        "subscript_slice_key": "d = {}\nd[1:2]\n",
        "call_chain": "def a():\n    return b()\ndef b():\n    return c()\ndef c():\n    return 1 / 0\na()\n",
        "multiline_call": "def f(x, y):\n    return x / y\nf(\n    1,\n    0,\n)\n",
        "unicode_line": "naïve = {'café': 1}\nprint('résumé', naïve['thé'])\n",
        "wide_chars": "s = '漢字テキスト'\nprint(s, int(s))\n",
        "tabs": "def f():\n\treturn 1 / 0\nf()\n",
        "trailing_spaces": "x = 1 / 0   \n",
        "recursion": "def down(n):\n    return down(n + 1)\ndown(0)\n",
        "recursion_mutual": "def a(n):\n    return b(n)\ndef b(n):\n    return a(n)\na(0)\n",
        "no_message": "raise ValueError\n",
        "empty_message": "raise ValueError('')\n",
        "multiline_message": "raise RuntimeError('first\\nsecond')\n",
        "key_error": "{}['k']\n",
        "assert": "assert 1 == 2, 'numbers differ'\n",
        "name_error": "print(undefined_name)\n",
        "custom_class": "class Oops(Exception):\n    pass\ndef go():\n    raise Oops('custom')\ngo()\n",
        "in_comprehension": "def inv(x):\n    return 1 / x\nprint([inv(x) for x in [1, 0]])\n",
        "method_frames": "class A:\n    def m(self):\n        return self.n()\n    def n(self):\n        return [][0]\nA().m()\n",
        "attribute": "x = 5\nx.missing\n",
        "whole_line": "1 / 0\n",
        "form_feed_line": "x = 1\n\x0cy = 1 / 0\n",
        "vertical_tab_in_string": "print('a\x0bb')\nz = 1 / 0\n",
    }

    def test_tracebacks(self):
        for name, program in self.TRACEBACKS.items():
            with self.subTest(name):
                self.assert_same([self.write(name + ".py", program)])

    SYNTAX_ERRORS = {
        "invalid": "x = 1\ndef f(:\n    pass\n",
        "unclosed": "x = (1,\n",
        "indent": "def f():\nreturn 1\n",
        "unexpected_indent": "x = 1\n    y = 2\n",
        "unterminated_string": "s = 'abc\n",
        "indented_line": "if True:\n        x = = 1\n",
        "tab_line": "if True:\n\tx = = 1\n",
        "bad_token": "x = 1 $ 2\n",
        "at_end": "print(1\n",
    }

    def test_syntax_errors(self):
        for name, program in self.SYNTAX_ERRORS.items():
            with self.subTest(name):
                self.assert_same([self.write(name + ".py", program)])

    def test_file_forms(self):
        cases = {
            "crlf.py": b"x = 1\r\nprint(x)\r\ny = 1 / 0\r\n",
            "cr.py": b"x = 1\rprint(x)\ry = [][1]\r",
            "bom.py": "\ufeffprint('bom')\n".encode(),
            "no_newline.py": b"print(2)\n1 / 0",
            "empty.py": b"",
            "latin1.py": b"print('caf\xe9')\n",
            "late_bad_byte.py": b"# " + b"x" * 9000 + b"\nprint(1)\n\xe2\x28\xa1\n",
            "truncated.py": b"print(1)\n\xf0\x9f\x98",
        }
        for name, data in cases.items():
            with self.subTest(name):
                self.assert_same([self.write(name, data)])
        self.assert_same([os.path.join(self.dir, "missing.py")])
        self.assert_same([self.dir])
        self.assert_same(["it's missing.py"])

    def test_os_calls(self):
        self.write("data.txt", "content\n")
        self.write("pkg/__init__.py", "NAME = 'pkg'\n")
        self.write("pkg/inner.py", "VALUE = 7\n")
        self.write("helper.py", "def twice(x):\n    return 2 * x\ndef fail():\n    return 1 / 0\n")
        self.write("broken_module.py", "def f(:\n")
        os.symlink("/etc/passwd", os.path.join(self.dir, "escape"))
        os.symlink("data.txt", os.path.join(self.dir, "inside_link"))
        programs = {
            "exists": "import os.path\nfor p in ['data.txt', 'nope', 'escape', 'inside_link', 'pkg', '/etc/passwd', '../x', '']:\n"
                      "    try:\n        print(p, os.path.exists(p))\n    except Exception as e:\n        print(p, type(e).__name__, e)\n",
            "lexists_samefile": "import os.path\nprint(os.path.lexists('inside_link'))\nprint(os.path.samefile('data.txt', 'inside_link'))\n",
            "imports": "import helper\nimport pkg\nimport pkg.inner\nprint(helper.twice(21), pkg.NAME, pkg.inner.VALUE)\n",
            "import_missing": "import not_a_module_here\n",
            "import_broken": "import broken_module\n",
            "module_traceback": "import helper\nhelper.fail()\n",
            "urandom": "import os\nos.urandom(4)\n",
            "cwd": "import os\nprint(os.getcwd() == os.path.abspath('.'))\n",
            "sleeps": "import asyncio\nasync def w(name, d):\n    await asyncio.sleep(d)\n    print(name)\n"
                      "async def main():\n    await asyncio.gather(w('c', 0.3), w('a', 0.1), w('b', 0.1), w('d', 0))\n"
                      "asyncio.run(main())\n",
            "host_names": "print(hasattr(object(), 'x'))\nundefined_thing\n",
        }
        for name, program in programs.items():
            with self.subTest(name):
                self.assert_same([self.write(name + ".py", program)], cwd=self.dir)
        # The file named from elsewhere: its directory is not the worker's.
        self.assert_same([os.path.join(self.dir, "imports.py")])

    def test_limits(self):
        deep = self.write("deep.py", "def d(n):\n    return d(n + 1)\nd(0)\n")
        spin = self.write("spin.py", "while True:\n    pass\n")
        big = self.write("big.py", "xs = []\nwhile True:\n    xs.append('x' * 1000)\n")
        self.assert_same([deep, "--max-recursion", "40"])
        self.assert_same([spin, "--max-duration-ms", "50"], normalize=timed)
        self.assert_same([big, "--max-memory", "2000000"])
        self.assert_same(["--max-memory=100000000", "--max-recursion=500", "--max-d", "5000",
                          os.path.join(EXAMPLES, "hello.py")])

    def test_type_check(self):
        # The checker's report on standard output in each format, a clean file checked and run,
        # and a file the interpreter rejects that the checker also reports.
        broken = self.write("main.py", "print('ran')\nprint(1 2)\n")
        clean = self.write("clean.py", "print('ran')\n")
        for name in ["full", "concise", "azure", "json", "json-lines", "rdjson", "pylint", "gitlab", "github"]:
            with self.subTest(name):
                reference = self.assert_same(["--check", "--output-format", name, broken], cwd=self.dir)
                self.assertEqual(reference.returncode, 1)
                self.assertIn(b"Expected `,`, found int", reference.stdout)
        self.assertEqual(self.assert_same(["--check", clean], cwd=self.dir).stdout, b"ran\n")
        self.assert_same(["--check", "--time", clean], cwd=self.dir, normalize=timed)
        self.assert_same(["--output-format", "json", broken], cwd=self.dir)

    def test_command_lines(self):
        hello = os.path.join("examples", "hello.py")
        cases = [
            [], [hello, hello], ["--time"], ["--worker"], [hello, "--worker"],
            [hello, "--bogus"], [hello, "-x"], ["--max", "1", hello], ["--max-m", "1e3", hello],
            ["--max-memory", "-5", hello], ["--max-memory", "1.5", hello],
            ["--max-memory", "99999999999999999999", hello], ["--max-memory", "18446744073709551615", hello],
            ["--max-duration-ms", "18446744073709552", hello], ["--max-recursion", " 1_000 ", hello],
            ["--max-recursion", "\u0663", hello], ["--max-recursion", "1__0", hello],
            ["--max-recursion", "", hello], ["--max-recursion", "-0", hello],
            ["--ti", hello], ["--time=1", hello], ["--time=", hello], ["-hx"], ["-h=x"],
            ["--=x", hello], ["--h"], ["--", hello], [hello, "--"], ["--", "--"], ["--"],
            ["--worker", "--time", hello], ["--max-memory", "--", "5", hello],
            ["--python-dir", "x", hello], ["-5"], ["-5", hello], ["a b"], ["-"],
            ["--max-memory=", hello], ["--worker=", hello],
            ["--check", "--output-format", "bad", hello], ["--output-format"], ["--output-format=", hello],
            ["--out", "json-lines", "--ch", hello], ["--output-format", "JSON", hello], ["--check=1", hello],
        ]
        for args in cases:
            with self.subTest(args):
                self.assert_same(args, normalize=timed)

    def test_help_at_every_width(self):
        for columns in ["1", "20", "30", "40", "54", "60", "79", "80", "81", "100", "200", "0", "x", "-3", " 50 "]:
            with self.subTest(columns):
                self.assert_same(["-h"], env=base_env(COLUMNS=columns))
                self.assert_same([], env=base_env(COLUMNS=columns))
                self.assert_same(["--=x"], env=base_env(COLUMNS=columns))
        self.assert_same(["--help"])

    def test_the_worker_program(self):
        hello = os.path.join("examples", "hello.py")
        self.assert_same([hello], worker=os.path.join(self.dir, "no_such_worker"))
        self.assert_same([hello], worker=self.dir)
        self.assert_same([hello], worker="no-such-worker-on-path")
        self.assert_same([hello], worker="/etc/passwd")
        script = self.write("noshebang", "exit 3\n")
        os.chmod(script, 0o755)
        self.assert_same([hello], worker=script)
        failing = self.write("failing_worker", "#!/bin/sh\necho worker says no >&2\nexit 4\n")
        os.chmod(failing, 0o755)
        self.assert_same([hello], worker=failing)

    def test_environment_and_locale(self):
        hello = os.path.join(EXAMPLES, "hello.py")
        for env in [{"PATH": os.environ["PATH"]}, {"LANG": "C"}, {"LC_ALL": "C"}, {"LANG": "en_US.UTF-8"},
                    {"LC_CTYPE": "POSIX"}, {"PYTHONCOERCECLOCALE": "0"}, {"PYTHONCOERCECLOCALE": "warn"}]:
            with self.subTest(env):
                self.assert_same([hello], env=env)

    def test_closed_output(self):
        # A reader that stops early: both end quietly with status 1 or finish unharmed.
        program = self.write("many.py", "for i in range(20000):\n    print(i, 'x' * 50)\n")
        for command in (["/usr/bin/python3", HOST, "run", "--worker", WORKER, program],
                        [RUN, "--worker", WORKER, program]):
            run = subprocess.run(["/bin/bash", "-c", '"$@" | head -c 10 >/dev/null; echo "${PIPESTATUS[0]}"', "bash", *command],
                                 capture_output=True, timeout=120)
            self.assertEqual(run.stderr, b"", command)
            self.assertIn(run.stdout, (b"0\n", b"1\n"), command)


def _times(stderr):
    """The figures of timings, which differ from run to run."""
    stderr = re.sub(rb"execution time: \d+\.\d{3} ms", b"execution time: T ms", stderr)
    return re.sub(rb"limit exceeded: [\d.]+ms", b"limit exceeded: Tms", stderr)


def _without_library_logs(stderr):
    """The reference's Protocol Buffers library reports a string that is not UTF-8 on standard
    error itself, before the host's own message; that line is the library's, not the host's."""
    return re.sub(rb"\[libprotobuf ERROR [^\n]*\n?", b"", stderr, count=1)


def timed(result):
    return (result[0], _times(result[1]), result[2])


class ScriptedWorker(Differential):
    """Both hosts against the same scripted worker: their output and the requests they sent."""

    def play(self, steps, args=None, cwd=None, env=None, files=None):
        scenario = self.write("scenario.json", json.dumps(steps))
        program = self.write("prog.py", "x = 1\ny = 2\nz = x / (y - 2)\n")
        logs = []
        results = []
        log = os.path.join(self.dir, "fake.log")
        for host in ("reference", "runner"):
            if os.path.exists(log):
                os.remove(log)
            environment = dict(env if env is not None else base_env())
            environment.update(FAKE_SCENARIO=scenario, FAKE_LOG=log, ORVIK_PYTHON_DIR=PYTHON_DIR)
            common = dict(cwd=cwd or self.dir, env=environment, capture_output=True, timeout=120)
            command_args = args if args is not None else [program]
            if host == "reference":
                result = subprocess.run(["/usr/bin/python3", HOST, "run", "--worker", FAKE, *command_args], **common)
            else:
                result = subprocess.run([RUN, "--worker", FAKE, *command_args], **common)
            results.append((result.stdout, _without_library_logs(result.stderr), result.returncode))
            with open(log, encoding="utf-8") as f:
                logs.append(f.read())
        self.assertEqual(results[1], results[0])
        self.assertEqual(logs[1], logs[0])
        return results[0], logs[0]

    CONFIGURED = [{"read": True}, {"send": {"ack": {}}}, {"read": True}]

    def os_calls(self, calls, volatile=False):
        """A scenario: configure, then the feed asks the operating-system calls one after the
        other and completes."""
        steps = list(self.CONFIGURED)
        for n, call in enumerate(calls):
            steps += [{"send": {"osCall": dict(callId=n + 1, **call)}},
                      {"read": "volatile" if volatile else True}]
        return steps + [{"send": {"complete": {}}}]

    def test_path_calls(self):
        self.write("data.txt", "line one\r\nline two\rthree\n")
        self.write("bad.txt", b"ok \xff\xfe")
        self.write("bytes.bin", b"\x00\x01\xff")
        self.write("sub/inner.txt", "inner")
        os.symlink("/etc/hostname", os.path.join(self.dir, "escape"))
        os.symlink("data.txt", os.path.join(self.dir, "link"))
        os.symlink("loop_b", os.path.join(self.dir, "loop_a"))
        os.symlink("loop_a", os.path.join(self.dir, "loop_b"))
        os.symlink("missing_target", os.path.join(self.dir, "dangling"))
        for name in ("it's.txt", 'quote"d.txt', "both'\".txt", "tab\there.txt", "é.txt", "zero\u200bwidth.txt"):
            self.write(name, "odd name")
        paths = ["data.txt", "bad.txt", "bytes.bin", "sub", "sub/inner.txt", "sub/../data.txt", "missing.txt",
                 "missing/dir.txt", "data.txt/below", "escape", "link", "loop_a", "dangling", "../outside",
                 "/etc/hostname", self.dir, os.path.join(self.dir, "data.txt"), "", ".", "a\u0000b",
                 "it's.txt", 'quote"d.txt', "both'\".txt", "tab\there.txt", "é.txt", "zero\u200bwidth.txt",
                 "gone/it's\n.txt", "sub//inner.txt", "/", "//etc"]
        for kind in ("exists", "isFile", "isDir", "isSymlink", "readText", "readBytes", "stat", "iterdir", "resolve"):
            with self.subTest(kind):
                # Access times move between the two hosts' runs: stat answers compare by shape.
                self.play(self.os_calls([{kind: path} for path in paths], volatile=kind == "stat"))
        with self.subTest("open"):
            self.play(self.os_calls([{"open": {"path": path, "mode": mode}} for path in paths for mode in ("r", "rb", "w")]))
        for follow in (False, True):
            with self.subTest("scan", follow_symlinks=follow):
                scans = [{"scan": {"path": path, "followSymlinks": follow}} for path in paths]
                scans += [{"scan": {"path": path, "maxDepth": depth, "followSymlinks": follow}}
                          for path in (".", "sub") for depth in (0, 1, 2)]
                self.play(self.os_calls(scans))

    def test_calls_not_handled(self):
        for call in [{"unlink": "x"}, {"writeText": {"path": "x", "text": "y"}},
                     {"mkdir": {"path": "d"}}, {"urandom": {"size": "4"}}, {"sleep": {"seconds": 1}},
                     {"importStubs": {"modules": ["a"]}}, {}]:
            with self.subTest(call):
                self.play(self.os_calls([call]))

    def test_environment(self):
        env = base_env(ORVIK_TEST_SET="value é", ORVIK_TEST_EMPTY="")
        default = {"nodeCount": 2, "nodes": [{"string": "fallback"}, {"list": {"items": [0]}}]}
        for call in [{"getenv": {"key": "ORVIK_TEST_SET"}}, {"getenv": {"key": "ORVIK_TEST_EMPTY"}},
                     {"getenv": {"key": "ORVIK_TEST_UNSET", "default": 1}, "values": default},
                     {"getenv": {"key": "ORVIK_TEST_UNSET"}}, {"getenv": {"key": ""}}, {"getEnviron": {}}]:
            with self.subTest(call):
                self.play(self.os_calls([call]), env=env)
        for env in [{"PATH": os.environ["PATH"]}, {"LANG": "C"}, {"LC_ALL": "C"}, {"LC_CTYPE": "POSIX", "LANG": "C.UTF-8"},
                    {"PYTHONCOERCECLOCALE": "0"}, {"LANG": "xx_YY.UTF-8"}]:
            with self.subTest(env):
                self.play([{"print_environ": True}] + self.os_calls([{"getEnviron": {}}]), env=env)

    def test_environment_with_bytes_outside_utf8(self):
        # A variable whose value is not UTF-8: Python's os.environ holds it with escapes that a
        # wire string cannot carry, so both hosts decline.
        scenario_env = base_env()
        for call in [{"getenv": {"key": "ORVIK_TEST_BYTES"}}, {"getEnviron": {}}, {"getenv": {"key": "PATH"}}]:
            with self.subTest(call):
                steps = self.os_calls([call])
                scenario = self.write("scenario.json", json.dumps(steps))
                program = self.write("prog.py", "pass\n")
                outputs = []
                for command in (["/usr/bin/python3", HOST, "run", "--worker", FAKE, program],
                                [RUN, "--worker", FAKE, program]):
                    log = os.path.join(self.dir, "bytes.log")
                    if os.path.exists(log):
                        os.remove(log)
                    env = {k.encode(): v.encode() for k, v in scenario_env.items()}
                    env.update({b"FAKE_SCENARIO": scenario.encode(), b"FAKE_LOG": log.encode(),
                                b"ORVIK_PYTHON_DIR": PYTHON_DIR.encode(), b"ORVIK_TEST_BYTES": b"caf\xe9"})
                    result = subprocess.run(command, env=env, capture_output=True, timeout=120, cwd=self.dir)
                    with open(log, encoding="utf-8") as f:
                        outputs.append((result.stdout, result.stderr, result.returncode, f.read()))
                self.assertEqual(outputs[1], outputs[0])

    def test_clock(self):
        for call in [{"time": {"caller": c}} for c in
                     ["time.time", "time.time_ns", "time.monotonic", "time.monotonic_ns", "time.perf_counter",
                      "time.perf_counter_ns", "time.process_time", "time.process_time_ns", "time.strftime",
                      "time.localtime", "time.thread_time_ns", ""]] + \
                    [{"dateToday": {}}, {"dateTimeNow": {}}, {"dateTimeNow": {"tz": {"offsetSeconds": 3600}}},
                     {"dateTimeNow": {"tz": {"offsetSeconds": -19800, "name": "IST"}}},
                     {"dateTimeNow": {"tz": {}}}, {"dateTimeNow": {"tz": {"offsetSeconds": 86400}}},
                     {"dateTimeNow": {"tz": {"offsetSeconds": -86399}}}]:
            with self.subTest(call):
                self.play(self.os_calls([call], volatile=True))

    def test_imports(self):
        self.write("mod.py", "A = 1\r\n")
        self.write("pkg/__init__.py", "P = 1\n")
        self.write("pkg/sub.py", "S = 1\n")
        self.write("lib/deep.py", "D = 1\n")
        self.write("bad_text.py", b"\xff\n")
        os.symlink("/etc", os.path.join(self.dir, "etc_link"))
        outside = tempfile.mkdtemp(prefix="orvik_run_outside_")
        try:
            with open(os.path.join(outside, "far.py"), "w") as f:
                f.write("F = 1\n")
            cases = [("mod", [self.dir]), ("mod", ["."]), ("mod", [""]), ("mod", ["/"]), ("pkg", [self.dir]),
                     ("pkg.sub", [os.path.join(self.dir, "pkg")]), ("deep", ["lib", self.dir]),
                     ("deep", [os.path.join(self.dir, "lib")]), ("far", [outside]), ("far", [outside, self.dir]),
                     ("hostname", ["etc_link"]), ("passwd", ["/etc"]), ("missing", [self.dir, "lib"]),
                     ("it's", [self.dir]), ("bad_text", [self.dir]), ("mod", ["a\u0000b"]), ("mod", []),
                     ("a.b.mod", [self.dir]), ("mod", ["/" + self.dir.lstrip("/")]), ("mod", ["//" + self.dir.lstrip("/")])]
            self.play(self.os_calls([{"importModule": {"module": module, "searchPath": search_path}}
                                     for module, search_path in cases]))
        finally:
            shutil.rmtree(outside)

    def test_the_feed_loop(self):
        feed = self.CONFIGURED
        scenarios = {
            "sleeps": feed + [
                {"send": {"osCall": {"callId": 1, "asyncSleep": {"delay": 0.5}}}}, {"read": True},
                {"send": {"osCall": {"callId": 2, "asyncSystemSleep": {"delay": 0.1}}}}, {"read": True},
                {"send": {"osCall": {"callId": 3, "asyncSleep": {"delay": 0.1}}}}, {"read": True},
                {"send": {"osCall": {"callId": 4, "asyncSleep": {}}}}, {"read": True},
                {"send": {"resolveFutures": {"pendingCallIds": [1, 2, 3, 99]}}}, {"read": True},
                {"send": {"resolveFutures": {"pendingCallIds": [1, 4]}}}, {"read": True},
                {"send": {"resolveFutures": {"pendingCallIds": [1]}}}, {"read": True},
                {"send": {"resolveFutures": {"pendingCallIds": [1]}}}],
            "lookups_and_calls": feed + [
                {"send": {"nameLookup": {"name": "x"}}}, {"read": True},
                {"send": {"functionCall": {"functionName": "helper", "callId": 5, "args": [0]}}}, {"read": True},
                {"send": {"print": {"chunks": [{"stream": 1, "text": "out é\n"}, {"stream": 2, "text": "err\n"},
                                               {"stream": 0, "text": "zero "}, {"stream": 3, "text": "three\n"}]}}},
                {"send": {"asyncCalls": {"calls": [{"functionName": "f", "callId": 9}]}}},
                {"send": {"complete": {"root": 0}, "feedExecutionTimeMicros": "1234567"}}],
            "print_before_configure_answer": [{"read": True}, {"send": {"print": {"chunks": [{"stream": 1, "text": "early\n"}]}}},
                                              {"send": {"ack": {}}}, {"read": True}, {"send": {"complete": {}}}],
        }
        for name, steps in scenarios.items():
            with self.subTest(name):
                self.play(steps)
                self.play(steps, args=["--time", os.path.join(self.dir, "prog.py")])

    def test_outcomes(self):
        feed = self.CONFIGURED
        frames = [
            {"filename": "<python-input-0>", "start": {"line": 3, "column": 5}, "end": {"line": 3, "column": 16},
             "frameName": "f"},
            {"filename": "<python-input-0>", "start": {"line": 3, "column": 1}, "end": {"line": 3, "column": 16}},
        ]
        previews = [
            {"filename": "/lib/mod.py", "start": {"line": 10, "column": 5}, "end": {"line": 10, "column": 9},
             "previewLine": "    a[1] + b"},
            {"filename": "/lib/mod.py", "start": {"line": 11, "column": 5}, "end": {"line": 12, "column": 3},
             "previewLine": "\tcall(x,"},
            {"filename": "/lib/mod.py", "start": {"line": 12, "column": 1}, "end": {"line": 12, "column": 2},
             "previewLine": "not on this line", "frameName": "g"},
            {"filename": "/lib/mod.py", "start": {"line": 13, "column": 2}, "end": {"line": 13, "column": 99},
             "previewLine": "  x[ 1 ]", "hideCaret": True},
            {"filename": "<python-input-0>", "start": {"line": 0}, "end": {"line": 0}},
            {"filename": "<python-input-0>", "start": {"line": 99, "column": 1}, "end": {"line": 99, "column": 2}},
            {"filename": "<python-input-0>", "start": {"line": 2, "column": 40}, "end": {"line": 2, "column": 50}},
            {"filename": "<python-input-0>", "start": {"line": 1, "column": 1}, "end": {"line": 3, "column": 4}},
            {"filename": "<python-input-0>", "start": {"line": 3, "column": 9}, "end": {"line": 3, "column": 5}},
        ]
        repeated = [{"filename": "<python-input-0>", "start": {"line": 2, "column": 1}, "end": {"line": 2, "column": 6},
                     "frameName": "r"}]
        syntax = {"filename": "<python-input-0>", "start": {"line": 3, "column": 5}, "end": {"line": 3, "column": 0},
                  "hideFrameName": True}
        exceptions = {
            "frames": {"excType": "ZeroDivisionError", "message": "division by zero", "traceback": frames},
            "previews": {"excType": "KeyError", "message": "'k'", "traceback": previews},
            "repeated_4": {"excType": "RecursionError", "message": "deep", "traceback": repeated * 4},
            "repeated_3": {"excType": "RecursionError", "message": "deep", "traceback": repeated * 3 + frames},
            "repeated_many": {"excType": "RecursionError", "traceback": frames[:1] + repeated * 50 + frames},
            "no_frames": {"excType": "KeyboardInterrupt"},
            "empty_message": {"excType": "ValueError", "message": ""},
            "syntax": {"excType": "SyntaxError", "message": "invalid syntax", "traceback": [syntax]},
            "syntax_after_frames": {"excType": "IndentationError", "message": "", "traceback": frames + [syntax]},
            "syntax_no_line": {"excType": "TabError", "traceback": [dict(syntax, start={"line": 50, "column": 2})]},
            "syntax_negative": {"excType": "SyntaxError", "message": "m",
                                "traceback": [dict(syntax, start={"line": 3, "column": 0}, end={"line": 3, "column": 3})]},
            "hidden_not_syntax": {"excType": "ValueError", "message": "v", "traceback": [syntax]},
            "hidden_after_frames": {"excType": "ValueError", "message": "v", "traceback": frames + [syntax]},
            "dotted_type": {"excType": "json.JSONDecodeError", "message": "Expecting value: line 1 column 1 (char 0)"},
        }
        for name, exception in exceptions.items():
            with self.subTest(name):
                self.play(feed + [{"send": {"exception": {"exception": exception}}}])
        for name, response in {"error_text": {"errorText": {"message": "stopped: because"}},
                               "type_check_report": {"typeCheckReport": {"text": "report text"}},
                               "type_check_report_line": {"typeCheckReport": {"text": "report\n\n"}},
                               "dump": {"dump": {"state": "AAE="}}, "none": {"feedExecutionTimeMicros": "5"},
                               "ack": {"ack": {}}, "name_lookup_twice": {"resolveFutures": {}}}.items():
            with self.subTest(name):
                self.play(feed + [{"send": response}])
                self.play(feed + [{"send": response}], args=["--time", os.path.join(self.dir, "prog.py")])
                for name in ("full", "gitlab", "github"):
                    _, log = self.play(feed + [{"send": response}],
                                       args=["--check", "--output-format", name, os.path.join(self.dir, "prog.py")])
                    self.assertIn("type_check: true", log)
        for name, response in {"configuration_error": {"configurationError": {"message": "bad limits"}},
                               "exception": {"exception": {"exception": {"excType": "RuntimeError", "message": "no"}}},
                               "complete": {"complete": {}}, "os_call": {"osCall": {"callId": 1, "exists": "x"}}}.items():
            with self.subTest("configure " + name):
                self.play([{"read": True}, {"send": response}, {"answer_feed": True}])

    def test_worker_ends(self):
        feed = self.CONFIGURED
        scenarios = {
            "exit_code": feed + [{"send": {"complete": {}}}, {"stderr_hex": "776f726b65723a20e9ff0a"}, {"exit": 3}],
            "exit_before_answer": feed + [{"stderr_hex": "6f6f7073"}, {"exit": 0}],
            "killed": feed + [{"kill": 9}],
            "configure_killed": [{"read": True}, {"kill": 15}],
            "partial_header": feed + [{"send_hex": "0500"}, {"exit": 0}],
            "partial_body": feed + [{"send_hex": "0a000000520001"}, {"exit": 0}],
            "not_protobuf": feed + [{"send_hex": "03000000ffffff"}, {"exit": 0}],
            "bad_utf8_string": feed + [{"send_hex": "080000000a060a04120280ff"}, {"exit": 0}],
            "unknown_fields": feed + [{"send_hex": "09000000a00601c20101785200"}],
            "input_closed": [{"read": True}, {"close_input": True}],
            "stderr_only": [{"stderr_hex": "" + "61" * 200000}, {"read": True}, {"send": {"ack": {}}}, {"read": True},
                            {"send": {"complete": {}}}],
        }
        for name, steps in scenarios.items():
            with self.subTest(name):
                self.play(steps)


if __name__ == "__main__":
    unittest.main()
