#!/usr/bin/python3
"""Hostile programs against the session's limits, end to end through the host client.

Each case configures a session with small limits, feeds a program (or values) built to break
them, and checks that the worker answers with the limit's own error within a deadline, never
crashes, and, where the session lives on, answers the next feed normally.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WORKER, orvik_host, pb  # noqa: E402


MB = 1_000_000
# Far above any limit below: a worker still busy this long after its feed is hung.
DEADLINE_SECONDS = 60

MEMORY = r"memory limit exceeded: \d+ bytes > {} bytes"
FEED_TIME = r"feed time limit exceeded: \S+ > {}ms"
RECURSION = r"maximum recursion depth exceeded.*"


def nested(depth, opening, closing, inner="0"):
    return opening * depth + inner + closing * depth


class Session:
    """One worker with a configured session; a watchdog kills it past the deadline."""

    def __init__(self, memory=None, duration_ms=None, recursion=None):
        self.worker = orvik_host.Worker([WORKER], pb)
        self.killed = False
        self.watchdog = threading.Timer(DEADLINE_SECONDS, self._kill)
        self.watchdog.start()
        configure = pb.Configure(protocol_version=orvik_host.PROTOCOL_VERSION, script_name="hostile.py")
        if memory is not None:
            configure.limits.max_memory_bytes = memory
        if duration_ms is not None:
            configure.limits.max_feed_duration_micros = duration_ms * 1000
        if recursion is not None:
            configure.limits.max_recursion_depth = recursion
        answer, _ = self.worker.call(pb.ClientRequest(configure=configure))
        assert answer is not None and answer.WhichOneof("outcome") == "ack", answer

    def _kill(self):
        self.killed = True
        self.worker.process.kill()

    def feed(self, code="", inputs=(), nodes=(), on_call=None):
        """Sends a feed; answers function calls with on_call(call) -> (ExtFunctionResult, Arena).
        Returns (answer, print responses, seconds taken)."""
        request = pb.ClientRequest(feed=pb.Feed(code=code, skip_type_check=True))
        for name, value in inputs:
            request.feed.inputs.add(name=name, value=value)
        if nodes:
            request.feed.values.node_count = len(nodes)
            request.feed.values.nodes.extend(nodes)
        started = time.monotonic()
        answer, prints = self.worker.call(request)
        while answer is not None and answer.WhichOneof("outcome") == "function_call" and on_call:
            result, values = on_call(answer.function_call)
            resume = pb.ResumeCall(call_id=answer.function_call.call_id, result=result)
            if values is not None:
                resume.values.CopyFrom(values)
            answer, more = self.worker.call(pb.ClientRequest(resume_call=resume))
            prints += more
        return answer, prints, time.monotonic() - started

    def finish(self):
        code, stderr = self.worker.finish(DEADLINE_SECONDS)
        self.watchdog.cancel()
        self.worker.__exit__()
        return code, stderr


def int_node(n):
    return pb.OrvikNode(int=n)


def list_node(*items):
    return pb.OrvikNode(list=pb.NodeList(items=list(items)))


def result_of(answer):
    """The Python value of a Complete answer's scalar result."""
    node = answer.complete.values.nodes[answer.complete.root]
    return getattr(node, node.WhichOneof("kind"))


class LimitCase(unittest.TestCase):
    def check_error(self, answer, exc_type, message):
        self.assertIsNotNone(answer, "the worker ended without an answer")
        self.assertEqual(answer.WhichOneof("outcome"), "exception", answer)
        exception = answer.exception.exception
        self.assertEqual(exception.exc_type, exc_type, exception.message)
        self.assertRegex(exception.message, "^(?:" + message + ")$")

    def check_alive(self, session):
        answer, _, _ = session.feed("6 * 7")
        self.assertIsNotNone(answer)
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
        self.assertEqual(result_of(answer), 42)

    def check_clean_exit(self, session):
        code, stderr = session.finish()
        self.assertFalse(session.killed, "the worker hung past the deadline")
        self.assertEqual((code, stderr), (0, ""))

    def run_table(self, cases, limits, max_seconds=None):
        """Runs every case in one session, which must stay alive across them all: each error
        gives back what its feed held. A worker that ended is replaced after its failure."""
        session = Session(**limits)
        try:
            for name, code, exc_type, message in cases:
                with self.subTest(name):
                    if session.worker.process.poll() is not None:
                        session = Session(**limits)
                    answer, _, seconds = session.feed(code)
                    self.check_error(answer, exc_type, message)
                    if max_seconds is not None:
                        self.assertLess(seconds, max_seconds)
                    self.check_alive(session)
        finally:
            self.check_clean_exit(session)


class Memory(LimitCase):
    LIMIT = 40 * MB

    def test_growth_stops_with_memory_error(self):
        m = MEMORY.format(self.LIMIT)
        cases = [
            ("list repeat", "[0] * 10**9", "MemoryError", m),
            ("str repeat", "'x' * 10**10", "MemoryError", m),
            ("bytes repeat", "b'x' * 10**10", "MemoryError", m),
            ("tuple repeat", "(1,) * 10**9", "MemoryError", m),
            ("in-place repeat", "x = [1]\nx *= 10**9", "MemoryError", m),
            ("list doubling by concatenation", "x = [0]\nwhile True:\n    x = x + x", "MemoryError", m),
            ("list doubling by repetition", "x = [0] * 1000\nwhile True:\n    x = x * 2", "MemoryError", m),
            ("list doubling in place", "x = [0]\nwhile True:\n    x += x", "MemoryError", m),
            ("tuple doubling", "x = (0,)\nwhile True:\n    x = x + x", "MemoryError", m),
            ("str doubling", "x = 'x' * 1000\nwhile True:\n    x = x + x", "MemoryError", m),
            ("str doubling in place", "x = 'x' * 1000\nwhile True:\n    x += x", "MemoryError", m),
            ("bytes doubling", "x = b'x' * 1000\nwhile True:\n    x = x + x", "MemoryError", m),
            ("huge power", "10**10**8", "MemoryError", m),
            ("huge negative power", "-7**10**8", "MemoryError", m),
            ("huge shift", "1 << 10**10", "MemoryError", m),
            ("huge product", "x = 1 << 2 * 10**8\nx * x", "MemoryError", m),
            ("huge bytes of an int", "(1).to_bytes(10**9, 'big')", "MemoryError", m),
            ("dict growing without end", "d = {}\ni = 0\nwhile True:\n    d[i] = i\n    i += 1", "MemoryError", m),
            ("dict comprehension", "{i: i for i in range(10**9)}", "MemoryError", m),
            ("set comprehension", "{i for i in range(10**9)}", "MemoryError", m),
            ("list comprehension", "[i for i in range(10**9)]", "MemoryError", m),
            ("list of lists", "[[0] * 1000 for i in range(10**6)]", "MemoryError", m),
            # Many small objects: freeing them at the error must not end the worker.
            ("list of pairs", "[(i, i) for i in range(10**8)]", "MemoryError", m),
            ("list of enumerate pairs", "list(enumerate(range(10**8)))", "MemoryError", m),
            ("list of zip pairs", "list(zip(range(10**8), range(10**8)))", "MemoryError", m),
            ("dict of small lists", "{i: [i] for i in range(10**8)}", "MemoryError", m),
            ("list from a range", "list(range(10**9))", "MemoryError", m),
            ("tuple from a range", "tuple(range(10**9))", "MemoryError", m),
            ("starred unpacking", "a, *b = range(10**9)", "MemoryError", m),
            ("starred call", "print(*range(10**9))", "MemoryError", m),
            ("deep recursion grows frames", "def f(n):\n    return f(n + 1)\nf(0)", "MemoryError", m),
            ("deep recursion through __init__", "class A:\n    def __init__(self):\n        A()\nA()", "MemoryError", m),
            ("format width", "f'{1:>1000000000}'", "MemoryError", m),
            ("format precision", "f'{1.5:.1000000000f}'", "MemoryError", m),
            # The regular-expression walks check before their results grow, and the engine before
            # its backtrack stack does.
            ("findall over a long text", "import re\nre.findall('a', 'a' * 10**7)", "MemoryError", m),
            ("finditer over a long text", "import re\nre.finditer('a', 'a' * 10**6)", "MemoryError", m),
            ("split into single characters", "import re\nre.split('', 'a' * 10**7)", "MemoryError", m),
            ("substitution with a long result", "import re\nre.sub('', 'x' * 1000, 'a' * 10**5)", "MemoryError", m),
            ("backtracking over a long text", "import re\nre.match('(?:ab|ac)*d', 'ab' * 5 * 10**6)", "MemoryError", m),
        ]
        # A recursion limit far above what the memory allows: the frames meet the memory limit.
        self.run_table(cases, dict(memory=self.LIMIT, recursion=10**9))

    def test_a_whole_run_that_meets_the_limit_among_small_objects(self):
        # The run's objects are freed when it ends at the error; the worker must report the
        # MemoryError instead of ending at the allocator's hard limit.
        programs = {
            "pairs": "[(i, i) for i in range(10**8)]\n",
            "enumerate": "list(enumerate(range(10**8)))\n",
            "zip": "list(zip(range(10**8), range(10**8)))\n",
            "caught then assigned": "try:\n    x = [(i, i) for i in range(10**8)]\nexcept MemoryError:\n    pass\n",
        }
        host = os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools", "orvik_host.py")
        with tempfile.TemporaryDirectory() as tmp:
            for name, program in programs.items():
                with self.subTest(name):
                    path = os.path.join(tmp, "program.py")
                    with open(path, "w") as f:
                        f.write(program)
                    done = subprocess.run(
                        [sys.executable, host, "run", "--worker", WORKER, "--max-memory", str(64 * MB), path],
                        capture_output=True, text=True, timeout=120,
                        env=dict(os.environ, ORVIK_PYTHON_DIR=os.environ["ORVIK_PYTHON_DIR"]))
                    self.assertEqual(done.returncode, 1, done.stderr)
                    self.assertRegex(done.stderr, "(?m)^MemoryError: " + MEMORY.format(64 * MB) + "$")
                    self.assertNotIn("exited with code", done.stderr)

    def test_deep_chain_of_lists(self):
        build = "x = []\nfor i in range(100000):\n    x = [x]\n"
        session = Session(memory=self.LIMIT)
        # Its repr and str stop at the recursion limit with the list's mark; sent back to the
        # host, it is cut off.
        for how in ("repr", "str"):
            answer, _, _ = session.feed(build + how + "(x)")
            self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
            self.assertEqual(result_of(answer), "[" * 1000 + "..." + "]" * 1000)
        answer, _, _ = session.feed("x")
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
        nodes = answer.complete.values.nodes
        self.assertLess(len(nodes), 100000)
        self.assertIn("repr", [n.WhichOneof("kind") for n in nodes])
        self.check_alive(session)
        self.check_clean_exit(session)


class Time(LimitCase):
    LIMIT_MS = 300

    def test_loops_stop_at_the_time_limit(self):
        t = FEED_TIME.format(self.LIMIT_MS)
        cases = [
            ("empty loop", "while True: pass", "TimeoutError", t),
            ("float arithmetic", "x = 0.5\nwhile True:\n    x = x * 1.0000001 + 0.1", "TimeoutError", t),
            ("big integer products", "x = 10**100000\nwhile True:\n    x * x", "TimeoutError", t),
            ("exceptions in a loop", "while True:\n    try:\n        1 / 0\n    except ZeroDivisionError:\n        pass",
             "TimeoutError", t),
            ("the limit is not caught", "while True:\n    try:\n        while True: pass\n    except BaseException:\n        pass",
             "TimeoutError", t),
            # (Its condition keeps the list empty: a fast build would otherwise reach the memory limit
            # before the time limit.)
            ("comprehension", "[0 for i in range(10**12) if i < 0]", "TimeoutError", t),
            ("huge sorted with a key function",
             "def k(x):\n    for _ in range(10):\n        x = -x\n    return x\nsorted(range(3 * 10**6), key=k)",
             "TimeoutError", t),
            # Native loops over a list that call a short Python function: each call runs fewer
            # instructions than a nested loop's own periodic check waits for, and the few rounds
            # of the outer loop never reach it either.
            ("min with a short key function",
             "def k(x):\n    return x\nL = [0] * 10**6\nfor _ in range(50):\n    min(L, key=k)", "TimeoutError", t),
            ("list.sort with a short key function",
             "def k(x):\n    return x\nL = [0] * 10**6\nfor _ in range(50):\n    L.sort(key=k)", "TimeoutError", t),
            ("list of a map over a short function",
             "def f(x):\n    return x\nL = [0] * 10**6\nfor _ in range(50):\n    list(map(f, L))", "TimeoutError", t),
            ("reduce with a short function",
             "import functools\ndef f(x, y):\n    return x\nL = [0] * 10**6\nfor _ in range(50):\n"
             "    functools.reduce(f, L)", "TimeoutError", t),
            ("huge sorted with a Python comparison",
             "class K:\n    def __init__(self, v):\n        self.v = v\n"
             "    def __lt__(self, o):\n        return self.v > o.v\n"
             "sorted([K(i * 7919 % 300007) for i in range(300000)])", "TimeoutError", t),
            # The regular-expression engine checks the time inside one search and between the
            # replacements of a substitution.
            ("catastrophic regular expression", "import re\nre.match('(a+)+$', 'a' * 40 + 'b')", "TimeoutError", t),
            # A modular power too long for one library call goes step by step, the time checked.
            ("long modular power", "pow(3, 2**2000, 2**640000 + 1)", "TimeoutError", t),
            ("substitution over a long text", "import re\nwhile True:\n    re.sub('', '-', 'x' * 10**6)",
             "TimeoutError", t),
        ]
        # Reported within a few intervals of the limit, even under the sanitizers.
        self.run_table(cases, dict(duration_ms=self.LIMIT_MS, memory=200 * MB), max_seconds=10 * self.LIMIT_MS / 1000)

    def test_huge_power_without_a_memory_limit(self):
        # One power of a 41 MB result takes the library seconds; it is built in steps that check
        # the time, so it stops within about twice the limit (2.7 s when it was one step).
        session = Session(duration_ms=self.LIMIT_MS)
        answer, _, _ = session.feed("10**10**8")
        self.check_error(answer, "TimeoutError", FEED_TIME.format(self.LIMIT_MS))
        elapsed = re.match(r"feed time limit exceeded: (\S+?)(m?s) > ", answer.exception.exception.message)
        seconds = float(elapsed.group(1)) / (1000 if elapsed.group(2) == "ms" else 1)
        self.assertLess(seconds, 5 * self.LIMIT_MS / 1000)
        self.check_alive(session)
        self.check_clean_exit(session)


class IntegerSizes(LimitCase):
    """Results no integer can hold (more words than the big-integer library counts) are refused
    before the library is asked, which would end the process itself: under a memory limit high
    enough for every memory estimate to pass, with the MemoryError of the limit (the worker
    lives on); without a memory limit, on the allocator's failure path (exit 65, its line)."""

    HUGE_LIMIT = 10**13

    def test_beyond_the_word_count_under_a_huge_limit(self):
        m = r"memory limit exceeded: \d+ bytes > {} bytes".format(self.HUGE_LIMIT)
        cases = [
            ("power", "2 ** (2**40)", "MemoryError", m),
            ("power of a big base", "(2**100) ** (2**34)", "MemoryError", m),
            ("power of a small odd base", "3 ** (2**38)", "MemoryError", m),
            ("power in place", "x = 7\nx **= 2**40", "MemoryError", m),
            ("builtin pow", "pow(10, 2**40)", "MemoryError", m),
            ("shift", "1 << 2**40", "MemoryError", m),
            ("shift of a big value", "(2**200) << 2**40", "MemoryError", m),
            ("factorial", "import math\nmath.factorial(2**33)", "MemoryError", m),
            ("permutations", "import math\nmath.perm(2**40, 2**34)", "MemoryError", m),
            ("random bits", "import random\nrandom.getrandbits(2**40)", "MemoryError", m),
        ]
        self.run_table(cases, dict(memory=self.HUGE_LIMIT, duration_ms=20000))

    def test_below_the_limits_nothing_is_refused(self):
        session = Session(memory=self.HUGE_LIMIT)
        answer, _, _ = session.feed("((1 << 10**6) * (3 ** 10**5)).bit_length() + int('f' * 10**5, 16).bit_length()")
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
        self.assertEqual(result_of(answer), ((1 << 10**6) * (3 ** 10**5)).bit_length() + 4 * 10**5)
        self.check_alive(session)
        self.check_clean_exit(session)

    def test_beyond_the_word_count_without_a_memory_limit(self):
        for name, code in [("power", "2 ** (2**62)"), ("shift", "1 << 2**62"), ("random bits", "import random\nrandom.getrandbits(2**62)")]:
            with self.subTest(name):
                session = Session()
                answer, _, _ = session.feed(code)
                self.assertIsNone(answer)
                code_, stderr = session.finish()
                self.assertFalse(session.killed, "the worker hung past the deadline")
                self.assertEqual(code_, 65)
                self.assertRegex(stderr, r"^orvik worker: allocation of \d+ bytes failed\n$")


class Recursion(LimitCase):
    DEEP = "for i in range(100000):\n    x = [x]\n    y = [y]\n"

    def test_recursion_errors(self):
        r = RECURSION
        cases = [
            ("function", "def f(n):\n    return f(n + 1)\nf(0)", "RecursionError", r),
            ("mutual __repr__",
             "class A:\n    def __repr__(self):\n        return repr(B())\n"
             "class B:\n    def __repr__(self):\n        return repr(A())\nrepr(A())", "RecursionError", r),
            ("__eq__", "class A:\n    def __eq__(self, o):\n        return self == o\nA() == A()", "RecursionError", r),
            ("__lt__", "class A:\n    def __lt__(self, o):\n        return self < o\nA() < A()", "RecursionError", r),
            ("__add__", "class A:\n    def __add__(self, o):\n        return self + o\nA() + 1", "RecursionError", r),
            ("__str__", "class A:\n    def __str__(self):\n        return str(self)\nstr(A())", "RecursionError", r),
            ("__bool__", "class A:\n    def __bool__(self):\n        return bool(self)\nbool(A())", "RecursionError", r),
            ("__iter__", "class A:\n    def __iter__(self):\n        return iter(A())\nlist(A())", "RecursionError", r),
        ]
        self.run_table(cases + self.deep_data_cases(), dict(recursion=200, memory=100 * MB))

    def deep_data_cases(self):
        r = RECURSION
        return [
            ("deep list equality", "x = []\ny = []\n" + self.DEEP + "x == y", "RecursionError", r),
            ("deep tuple ordering", "x = ()\ny = ()\n" + self.DEEP.replace("[x]", "(x,)").replace("[y]", "(y,)") + "x < y",
             "RecursionError", r),
        ]

    # The text of a container nested past the recursion limit: the levels below the limit, then
    # the mark of the container at the limit ("..." for a list, "{...}" for a dict), whichever
    # way the text is asked for.
    DEEP_TEXTS = [
        ("deep list repr", "x = []\ny = 0\n" + DEEP + "s = repr(x)\n", "[", "]", "..."),
        ("deep dict repr", "x = {}\ny = 0\n" + DEEP.replace("[x]", "{1: x}") + "s = repr(x)\n", "{1: ", "}", "{...}"),
        ("deep list in str", "x = []\ny = 0\n" + DEEP + "s = str(x)\n", "[", "]", "..."),
        ("deep list in an f-string", "x = []\ny = 0\n" + DEEP + "s = f'{x}'\n", "[", "]", "..."),
        ("deep dict formatted", "x = {}\ny = 0\n" + DEEP.replace("[x]", "{1: x}") + "s = format(x)\n", "{1: ", "}", "{...}"),
        ("deep list printed", "x = []\ny = 0\n" + DEEP + "print(x)\ns = repr(x)\n", "[", "]", "..."),
    ]

    def check_deep_texts(self, limits, levels):
        """Each text is `levels` openings, the mark and the closings (levels None: the native
        stack's guard decides, so only the shape is checked)."""
        session = Session(**limits)
        try:
            for name, code, opening, closing, mark in self.DEEP_TEXTS:
                with self.subTest(name):
                    answer, _, _ = session.feed(code + "n = s.count(%r)\n'%%d %%d %%d' %% (n, s.endswith(%r + %r * n), len(s))"
                                                % (opening, mark, closing))
                    self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
                    count, shape, length = map(int, result_of(answer).split())
                    self.assertEqual(shape, 1, name)
                    if levels is not None:
                        self.assertEqual(count, levels)
                    else:
                        self.assertLess(count, 100000)
                    self.assertEqual(length, count * (len(opening) + len(closing)) + len(mark))
                    self.check_alive(session)
        finally:
            self.check_clean_exit(session)

    def test_deep_data_texts_stop_at_the_limit(self):
        self.check_deep_texts(dict(recursion=200, memory=100 * MB), 200)

    def test_deep_data_under_a_huge_limit(self):
        # A configured limit far beyond the native stack: the walks stop at the stack's guard.
        self.run_table(self.deep_data_cases(), dict(recursion=10**9, memory=100 * MB))
        self.check_deep_texts(dict(recursion=10**9, memory=100 * MB), None)

    def test_recursion_error_is_caught(self):
        session = Session(recursion=100)
        answer, _, _ = session.feed(
            "def f():\n    return f()\ntry:\n    f()\nexcept RecursionError:\n    r = 'caught'\nr")
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
        self.assertEqual(result_of(answer), "caught")
        self.check_clean_exit(session)

    def test_traceback_keeps_the_innermost_thousand_frames(self):
        # As Python prints it (CPython 3.11 shows the 1000 most recent frames of this traceback);
        # a recursion that met the memory limit would otherwise send a traceback larger than the
        # memory the run had.
        session = Session(recursion=3000)
        answer, _, _ = session.feed("def f(n):\n    return g(n + 1)\ndef g(n):\n    return f(n + 1)\nf(0)")
        self.check_error(answer, "RecursionError", RECURSION)
        frames = answer.exception.exception.traceback
        self.assertEqual(len(frames), 1000)
        self.assertNotIn("<module>", [frame.frame_name for frame in frames])
        self.check_alive(session)
        self.check_clean_exit(session)

    def test_deeply_nested_source(self):
        cases = [
            ("brackets", "x = " + nested(10000, "[", "]")),
            ("parentheses", "x = " + nested(10000, "(", ")")),
            ("braces", "x = " + nested(10000, "{", "}")),
            ("unary minus", "x = " + "-" * 10000 + "1"),
            ("not", "x = " + "not " * 10000 + "1"),
            ("calls", "x = " + "f(" * 5000 + ")" * 5000),
            ("subscripts", "x = a" + "[0]" * 10000),
            ("attribute chain", "x = a" + ".b" * 10000),
            ("lambda", "x = " + "lambda: " * 5000 + "0"),
            ("conditional expressions", "x = " + "1 if 1 else " * 5000 + "1"),
            ("nested blocks", "".join(" " * i + "if 1:\n" for i in range(1000)) + " " * 1000 + "pass\n"),
            ("f-strings", "x = " + "f'{" * 1000 + "1" + "}'" * 1000),
            ("unclosed brackets", "x = " + "[" * 10000),
            # Raised by eval at run time, so the message carries the source's place as Python's does.
            ("eval of parentheses", "eval('(' * 3000 + '1' + ')' * 3000)"),
        ]
        located = {"eval of parentheses": " (<string>, line 1)"}
        session = Session()
        for name, code in cases:
            with self.subTest(name):
                answer, _, _ = session.feed(code)
                self.assertIsNotNone(answer)
                self.assertEqual(answer.WhichOneof("outcome"), "exception", answer)
                exception = answer.exception.exception
                if name == "unclosed brackets":
                    self.assertEqual(exception.exc_type, "SyntaxError", exception.message)
                else:
                    self.assertEqual((exception.exc_type, exception.message),
                                     ("SyntaxError", "Source is too deeply nested" + located.get(name, "")))
                self.check_alive(session)
        self.check_clean_exit(session)


class Resources(LimitCase):
    def test_printing_a_lot(self):
        # 100 MB in print chunks of at most 8192 bytes, through every buffer of the road.
        session = Session(memory=300 * MB, duration_ms=60000)
        answer, prints, _ = session.feed("s = 'x' * 10**6\nfor i in range(100):\n    print(s)")
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
        total = 0
        for response in prints:
            for chunk in response.print.chunks:
                self.assertLessEqual(len(chunk.text.encode()), 8192)
                total += len(chunk.text)
        self.assertEqual(total, 100 * (10**6 + 1))
        self.check_alive(session)
        self.check_clean_exit(session)

    def test_host_calls_answered_one_by_one(self):
        calls = 20000
        session = Session(memory=50 * MB, duration_ms=60000)
        answered = []

        def on_call(call):
            answered.append(call.call_id)
            return pb.ExtFunctionResult(return_value=0), pb.Arena(node_count=1, nodes=[int_node(1)])

        answer, _, _ = session.feed(f"n = 0\nfor i in range({calls}):\n    n += f(i)\nn",
                                    inputs=[("f", 0)], nodes=[pb.OrvikNode(function=pb.Function(name="f"))],
                                    on_call=on_call)
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
        self.assertEqual(result_of(answer), calls)
        self.assertEqual(len(answered), calls)
        self.check_alive(session)
        self.check_clean_exit(session)


class HostValues(LimitCase):
    INVALID = "protocol violation: invalid inputs: invalid value for Arena: "

    def refused(self, session, nodes, root=0):
        answer, _, _ = session.feed("x", inputs=[("x", root)], nodes=nodes)
        self.assertIsNotNone(answer)
        self.assertEqual(answer.WhichOneof("outcome"), "exception", answer)
        self.assertEqual(answer.exception.exception.exc_type, "RuntimeError")
        return answer.exception.exception.message

    def test_out_of_range_references(self):
        cases = [
            ("root", [int_node(1)], 5),
            ("list item", [list_node(7)], 0),
            ("list item at the count", [list_node(1)], 0),
            ("dict key", [pb.OrvikNode(dict=pb.NodePairs(pairs=[pb.NodePair(key=9, value=0)]))], 0),
            ("huge index", [list_node(2**32 - 1)], 0),
            ("self reference", [list_node(0)], 0),
            ("forward reference cycle", [list_node(1), list_node(0)], 0),
        ]
        session = Session(memory=50 * MB)
        for name, nodes, root in cases:
            with self.subTest(name):
                message = self.refused(session, nodes, root)
                self.assertTrue(message.startswith(self.INVALID), message)
        self.check_alive(session)
        self.check_clean_exit(session)

    def test_node_count_beyond_the_nodes(self):
        session = Session(memory=50 * MB)
        request = pb.ClientRequest(feed=pb.Feed(code="x", skip_type_check=True))
        request.feed.inputs.add(name="x", value=0)
        request.feed.values.node_count = 2**32 - 1
        request.feed.values.nodes.append(int_node(3))
        answer, _ = session.worker.call(request)
        self.assertIsNotNone(answer)
        self.assertIn(answer.WhichOneof("outcome"), ("exception", "complete"), answer)
        self.check_alive(session)
        self.check_clean_exit(session)

    def test_deeply_nested_values(self):
        depth = 100000
        nodes = [pb.OrvikNode(list=pb.NodeList())] + [list_node(i) for i in range(depth)]
        session = Session(memory=100 * MB)
        answer, _, _ = session.feed("x", inputs=[("x", depth)], nodes=nodes)
        self.assertIsNotNone(answer)
        if answer.WhichOneof("outcome") == "complete":
            # Sent back, the chain is cut off below the export's depth limit.
            self.assertLess(len(answer.complete.values.nodes), depth)
        else:
            self.assertEqual(answer.WhichOneof("outcome"), "exception", answer)
        answer, _, _ = session.feed("n = 0\ny = x\nwhile y:\n    y = y[0]\n    n += 1\nn",
                                    inputs=[("x", depth)], nodes=nodes)
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
        self.assertEqual(result_of(answer), depth)
        self.check_alive(session)
        self.check_clean_exit(session)

    def test_huge_big_integers(self):
        magnitude = b"\xff" * (4 * MB)
        session = Session(memory=50 * MB, duration_ms=5000)
        nodes = [pb.OrvikNode(big_int=pb.BigInt(negative=True, magnitude=magnitude))]
        answer, _, _ = session.feed("x.bit_length() if hasattr(x, 'bit_length') else (x < 0)",
                                    inputs=[("x", 0)], nodes=nodes)
        self.assertIsNotNone(answer)
        answer, _, _ = session.feed("x ** 100", inputs=[("x", 0)], nodes=nodes)
        self.check_error(answer, "MemoryError", MEMORY.format(50 * MB))
        # Its decimal text is refused by the digit limit before any conversion (a conversion of
        # ten million digits would take seconds, past the time limit).
        digits = re.escape("Exceeds the limit (4300 digits) for integer string conversion; "
                           "use sys.set_int_max_str_digits() to increase the limit")
        for code in ("str(x)", "repr(x)", "f'{x}'", "print(x)", "ValueError(x).args[0] is x and str(ValueError(x))"):
            with self.subTest(code):
                answer, _, _ = session.feed(code, inputs=[("x", 0)], nodes=nodes)
                self.check_error(answer, "ValueError", digits)
        # A magnitude of leading zeros is the number it ends with.
        nodes = [pb.OrvikNode(big_int=pb.BigInt(magnitude=b"\x00" * MB + b"\x05"))]
        answer, _, _ = session.feed("x", inputs=[("x", 0)], nodes=nodes)
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
        self.assertEqual(result_of(answer), 5)
        self.check_alive(session)
        self.check_clean_exit(session)


if __name__ == "__main__":
    unittest.main()
