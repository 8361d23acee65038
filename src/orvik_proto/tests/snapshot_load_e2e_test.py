#!/usr/bin/python3
"""End-to-end tests of Load's rules through real worker processes: the session states it accepts
and refuses, the versions it reads, the reconciliation of a restored session with the worker's
own Configure (limits, clock, the older protocol's positional writes), the script name, type-check
state and module stubs it restores, and whole dumps made by the worker and then forged (cbor2
decodes them and encodes them back byte for byte), each refused with its text while the worker
goes on answering.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import copy
import os
import sys
import unittest

import cbor2

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WORKER, orvik_host, pb  # noqa: E402

PV = "protocol violation: "
LOAD_ERROR = PV + "failed to load session: "
DECODE_ERROR = LOAD_ERROR + "malformed dump payload: decode error: "
MiB = 1 << 20

# An idle session holding a little of everything the forged cases change.
IDLE_PROGRAM = """import itertools, csv, random
p = itertools.permutations([1, 2, 3])
next(p)
rd = csv.reader(['a;b'], delimiter=';')
try:
    try:
        raise TypeError('a')
    except TypeError as e:
        raise ValueError('b') from e
except ValueError as e:
    err = e
xs = [1, 2]
r = random.Random(5)
"""


class Worker:
    def __init__(self, configure=None, **settings):
        self.worker = orvik_host.Worker([WORKER], pb)
        if configure is None:
            configure = pb.Configure(**{"protocol_version": 9, "script_name": "main.py", **settings})
        self.configure_answer = self.call(configure=configure) if configure is not False else None

    def call(self, **kind):
        answer, _ = self.worker.call(pb.ClientRequest(**kind))
        assert answer is not None, "the worker ended"
        return answer

    def feed(self, code):
        return self.call(feed=pb.Feed(code=code, skip_type_check=True))

    def dump(self):
        answer = self.call(dump=pb.Dump())
        assert answer.WhichOneof("outcome") == "dump", answer
        return answer.dump.state

    def load(self, state):
        return self.call(load=pb.Load(state=state))

    def close(self):
        self.call(shutdown=pb.Shutdown())
        code, stderr = self.worker.finish()
        self.worker.__exit__(None, None, None)
        assert code == 0, stderr


def message(answer):
    assert answer.WhichOneof("outcome") == "exception", answer
    return answer.exception.exception.message


def dumped(program, **settings):
    w = Worker(**settings)
    answer = w.feed(program)
    state = w.dump()
    w.close()
    return state, answer


def decode(state):
    return state[:8], cbor2.loads(state[8:])


def encode(header, payload):
    return header + cbor2.dumps(payload)


def tracker_of(state):
    payload = decode(state)[1]["state"]
    record = payload["Idle"] if "Idle" in payload else next(iter(payload["Suspended"].values()))["snapshot"]["repl"]
    return record["heap"]["tracker"]


def entry(payload, test):
    """The first heap entry whose payload `test` accepts."""
    for e in payload["state"]["Idle"]["heap"]["entries"]:
        if e is not None and test(e["D"]):
            return e["D"]
    raise AssertionError("no such heap entry")


class LoadRules(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.idle, answer = dumped(IDLE_PROGRAM)
        assert answer.WhichOneof("outcome") == "complete", answer

    def test_the_first_request_may_be_a_load_and_a_started_session_refuses_one(self):
        w = Worker(configure=False)
        answer = w.load(self.idle)
        self.assertEqual(answer.WhichOneof("outcome"), "ack", answer)
        self.assertEqual(answer.script_name, "main.py")
        started = PV + "Load requires a session that has not started (a feed has already run)"
        self.assertEqual(message(w.load(self.idle)), started)  # a second Load
        # The restored globals are there.
        complete = w.feed("repr((xs, next(p), str(err), err.__cause__))").complete
        self.assertEqual(complete.values.nodes[complete.root].string,
                         "([1, 2], (1, 3, 2), 'b', TypeError('a'))")
        w.close()
        # A Dump builds the interpreter state: the session has started.
        w = Worker()
        w.dump()
        self.assertEqual(message(w.load(self.idle)), started)
        w.close()

    def test_versions_13_to_17_are_read_and_no_other(self):
        header, payload = decode(self.idle)
        for version in (13, 14, 15, 16, 17):
            with self.subTest(version=version):
                w = Worker(configure=False)
                state = b"ORVIK\x00" + version.to_bytes(2, "little") + self.idle[8:]
                self.assertEqual(w.load(state).WhichOneof("outcome"), "ack")
                complete = w.feed("xs").complete
                self.assertEqual(complete.values.nodes[complete.root].WhichOneof("kind"), "list")
                w.close()
        w = Worker(configure=False)
        cases = [
            (b"ORVIK\x00\x0c\x00" + self.idle[8:], "dump format version 12 is older than 13, the oldest this build reads"),
            (b"ORVIK\x00\x12\x00" + self.idle[8:], "dump format version 18 is newer than 17, the newest this build reads"),
            (b"ORVIC\x00\x11\x00" + self.idle[8:], "not a orvik dump"),
            (self.idle + b"\x00", "malformed dump payload: decode error: trailing bytes after the payload"),
            (self.idle[:-1], "malformed dump payload: end of input bytes"),
        ]
        for state, text in cases:
            with self.subTest(text):
                self.assertEqual(message(w.load(state)), LOAD_ERROR + text)
        self.assertEqual(w.load(self.idle).WhichOneof("outcome"), "ack")
        w.close()

    def test_limits_become_the_stricter_of_the_snapshot_and_the_configure(self):
        state, _ = dumped("x = 1", limits=pb.ResourceLimits(max_memory_bytes=64 * MiB, max_recursion_depth=500))
        cases = [
            (pb.ResourceLimits(max_memory_bytes=128 * MiB), 64 * MiB, 500, None),
            (pb.ResourceLimits(max_memory_bytes=32 * MiB), 32 * MiB, 500, None),
            (None, 64 * MiB, 500, None),
            (pb.ResourceLimits(max_recursion_depth=200, gc_interval=500000), 64 * MiB, 200, 100000),
            (pb.ResourceLimits(gc_interval=7), 64 * MiB, 500, 7),
        ]
        for limits, memory, depth, gc in cases:
            with self.subTest(limits=str(limits)):
                configure = pb.Configure(protocol_version=9, load=pb.Load(state=state))
                if limits is not None:
                    configure.limits.CopyFrom(limits)
                w = Worker(configure=configure)
                self.assertEqual(w.configure_answer.WhichOneof("outcome"), "ack", w.configure_answer)
                self.assertTrue(w.configure_answer.HasField("execution_clock"))
                got = tracker_of(w.dump())["limits"]
                w.close()
                self.assertEqual((got["max_memory"], got["max_recursion_depth"], got["gc_interval"]), (memory, depth, gc))

    def test_a_refused_configure_does_not_run_its_load(self):
        w = Worker(configure=pb.Configure(protocol_version=9, execution_clock=1, load=pb.Load(state=self.idle)))
        self.assertEqual(w.configure_answer.WhichOneof("outcome"), "configuration_error")
        self.assertEqual(message(w.call(feed=pb.Feed(code="1"))), PV + "session has not been configured")
        w.close()

    def test_a_snapshot_of_another_clock_or_a_one_shot_run_is_refused(self):
        header, payload = decode(self.idle)
        cpu = copy.deepcopy(payload)
        cpu["state"]["Idle"]["heap"]["tracker"]["execution_clock"] = "cpu"
        one_shot = copy.deepcopy(payload)
        one_shot["state"] = {"Running": {"Complete": {"graph": {"nodes": ["None"]}, "root": 0}}}
        w = Worker()
        self.assertEqual(message(w.load(encode(header, cpu))), PV + "snapshot execution clock differs from Configure")
        self.assertEqual(message(w.load(encode(header, one_shot))), PV + "dump holds a one-shot run, not a repl session")
        self.assertEqual(w.load(self.idle).WhichOneof("outcome"), "ack")
        w.close()

    def test_the_older_protocol_refuses_a_suspended_positional_write(self):
        state, stop = dumped("import os\nx = os.path.exists('f.bin')\nx")
        self.assertEqual(stop.WhichOneof("outcome"), "os_call")
        header, payload = decode(state)
        call = payload["state"]["Suspended"]["OsCall"]

        def at(function_call):
            forged = copy.deepcopy(payload)
            forged["state"]["Suspended"]["OsCall"]["function_call"] = function_call
            return encode(header, forged)

        path = call["function_call"]["Exists"]
        open_as = lambda kind, binary: {"Open": {"path": path, "mode": {kind: binary}}}  # noqa: E731
        cases = [
            ("write at", at({"WriteBytesAt": {"path": path, "offset": 3, "data": b"xy"}}), True),
            ("wb+", at(open_as("WriteUpdate", True)), True),
            ("rb+", at(open_as("ReadUpdate", True)), True),
            ("ab+", at(open_as("AppendUpdate", True)), True),
            ("create wb+", at({"CreateExclusive": {"path": path, "mode": {"WriteUpdate": True}, "permissions": 438}}),
             True),
            ("wb", at(open_as("Write", True)), False),
            ("w+", at(open_as("WriteUpdate", False)), False),
            ("exists", state, False),
        ]
        for name, forged, positional in cases:
            for version in (8, 9):
                with self.subTest(name, protocol=version):
                    w = Worker(protocol_version=version)
                    answer = w.load(forged)
                    if positional and version == 8:
                        self.assertEqual(message(answer), PV + "snapshot requires positional filesystem writes")
                    else:
                        self.assertEqual(answer.WhichOneof("outcome"), "os_call", answer)
                        # The resource figures of the restored run come with the stop.
                        self.assertEqual(answer.max_suspensions, 1000)
                        self.assertGreater(answer.total_execution_time_micros, 0)
                    w.close()

    def test_the_script_name_type_check_state_and_module_stubs_come_back(self):
        settings = dict(script_name="tool.py", type_check=True, type_check_stubs="def helper() -> int: ...\n",
                        type_check_format=3, type_check_color=True)
        w = Worker(**settings)
        self.assertEqual(w.call(feed=pb.Feed(code="import os\nx: int = 1\n")).WhichOneof("outcome"), "complete")
        first = w.dump()
        w.close()
        w = Worker(configure=pb.Configure(protocol_version=9, load=pb.Load(state=first)))
        self.assertEqual(w.configure_answer.script_name, "tool.py")
        again = w.dump()
        # A feed the checker refuses is answered with its report, in the restored format.
        report = w.call(feed=pb.Feed(code="y: int = 'a'\n("))
        w.close()
        self.assertEqual(decode(again)[1]["type_check"], decode(first)[1]["type_check"])
        self.assertEqual(decode(first)[1]["type_check"]["config"], {"format": "Azure", "color": True})
        self.assertEqual(decode(again)[1]["script_name"], "tool.py")
        self.assertEqual(decode(again)[1]["module_stubs"], decode(first)[1]["module_stubs"])
        self.assertEqual(report.WhichOneof("outcome"), "type_check_report", report)

    def test_forged_dumps_are_refused_with_their_texts_and_the_worker_answers_on(self):
        header, payload = decode(self.idle)
        self.assertEqual(encode(header, payload), self.idle)
        idle = lambda p: p["state"]["Idle"]  # noqa: E731
        entries = idle(payload)["heap"]["entries"]

        def kind(name, inner=None):
            return lambda d: name in d and (inner is None or inner in d[name])

        def forge(change):
            forged = copy.deepcopy(payload)
            change(forged)
            return encode(header, forged)

        def set_item(get, key, value):
            def change(p):
                get(p)[key] = value
            return change

        cases = [
            ("a reference past the heap", set_item(lambda p: idle(p)["globals"], 0, {"C": len(entries) + 5}),
             "snapshot refers to a heap entry that does not exist"),
            ("a chained cause past the heap",
             set_item(lambda p: entry(p, lambda d: "X" in d and d["X"]["chain"])["X"]["chain"], "cause",
                      len(entries) + 5),
             f"snapshot heap entry 14 refers to heap entry {len(entries) + 5}, which does not exist"),
            ("a generator state of 623 words",
             lambda p: entry(p, kind("Random"))["Random"]["rng"]["state"].pop(),
             "invalid length 623, expected a generator state of 624 words"),
            ("a permutations index at n",
             set_item(lambda p: entry(p, kind("Itertools", "Permutations"))["Itertools"]["Permutations"]["indices"],
                      0, 3), "snapshot itertools state: a permutations whose indices do not fit its pool"),
            ("a global too few", lambda p: idle(p)["globals"].pop(), "snapshot session has 8 globals for 9 global names"),
            ("a global too many", lambda p: idle(p)["globals"].append("U"),
             "snapshot session has 10 globals for 9 global names"),
            ("assert annotations of 0 bytes",
             set_item(lambda p: idle(p)["options"], "assert_message_annotations", {"MaxBytes": 0}),
             "invalid value: integer `0`, expected a nonzero u32"),
            ("a dialect whose delimiter is its quote character",
             set_item(lambda p: entry(p, kind("Csv", "Reader"))["Csv"]["Reader"]["dialect"], "delimiter", 34),
             "snapshot csv dialect: bad delimiter or quotechar value"),
        ]
        w = Worker(configure=False)
        for name, change, text in cases:
            with self.subTest(name):
                refusal = message(w.load(forge(change)))
                self.assertEqual(refusal, DECODE_ERROR + text)
        self.assertEqual(w.load(self.idle).WhichOneof("outcome"), "ack")
        w.close()


# A dump suspended inside an except block: its exception stack holds the handled exception with
# the traceback of its raise.
HANDLER_PROGRAM = """import os
def fail():
    raise ValueError('x')
try:
    fail()
except ValueError:
    seen = os.path.exists('f')
repr(seen)
"""


# A dump suspended while a finished task holds the error it failed with.
FAILED_TASK_PROGRAM = """import asyncio, os
async def fail():
    raise ValueError('x')
async def main():
    t = asyncio.create_task(fail())
    await asyncio.sleep(0)
    seen = os.path.exists('f')
    try:
        await t
    except ValueError as e:
        return repr(e), seen
repr(asyncio.run(main()))
"""


def raise_record(payload, handled):
    """The first raise record the dump holds: one of a handled exception (read through the
    buffered route, as the entry of an exception stack is untagged) or any other (read
    directly)."""
    stack = [(payload, False)]
    while stack:
        item, in_handled = stack.pop()
        if isinstance(item, dict):
            if {"exc", "frame", "hide_caret"} <= set(item) and isinstance(item["frame"], dict) and in_handled == handled:
                return item
            frozen = set(item) == {"value", "error"}
            stack.extend((v, in_handled or (frozen and k == "error")) for k, v in item.items())
        elif isinstance(item, list):
            stack.extend((v, in_handled) for v in item)
    raise AssertionError("the dump holds no such raise record")


def with_deep_traceback(state, depth, handled):
    """The dump with a traceback made `depth` frames deep, each frame's parent the next (the
    bytes are spliced in: cbor2 would recurse once per frame)."""
    header, payload = decode(state)
    record = raise_record(payload, handled)
    frame = record["frame"]
    parent_mark, frame_mark = b"\x00parent mark", b"\x00frame mark"
    frame["parent"] = parent_mark
    one = cbor2.dumps(frame)
    before, after = one.split(cbor2.dumps(parent_mark))
    chain = before * depth + cbor2.dumps(None) + after * depth
    record["frame"] = frame_mark
    body = cbor2.dumps(payload)
    assert body.count(cbor2.dumps(frame_mark)) == 1
    return header + body.replace(cbor2.dumps(frame_mark), chain)


class DeepTraceback(unittest.TestCase):
    """A traceback a million frames deep is read, answered and freed without native recursion over
    its depth (the worker is built with AddressSanitizer, whose stack a recursion that deep would
    overflow, and whose leak check fails the worker's exit)."""

    def check(self, program, handled, answers):
        state, stop = dumped(program)
        self.assertEqual(stop.WhichOneof("outcome"), "os_call", stop)
        deep = with_deep_traceback(state, 1_000_000, handled)
        self.assertGreater(len(deep), 40 * 1_000_000)
        w = Worker(configure=False)
        # Cut short after the traceback, and with a byte too many, the dump is refused whole.
        self.assertEqual(message(w.load(deep[:-1])), LOAD_ERROR + "malformed dump payload: end of input bytes")
        self.assertEqual(message(w.load(deep + b"\x00")),
                         LOAD_ERROR + "malformed dump payload: decode error: trailing bytes after the payload")
        answer = w.load(deep)
        # The file does not exist.
        self.assertEqual(answer.WhichOneof("outcome"), "os_call", answer)
        answer = w.call(resume_call=pb.ResumeCall(
            call_id=answer.os_call.call_id, result=pb.ExtFunctionResult(return_value=0),
            values=pb.Arena(node_count=1, nodes=[pb.OrvikNode(bool=False)])))
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
        self.assertEqual(answer.complete.values.nodes[answer.complete.root].string, answers[0])
        complete = w.feed(answers[1]).complete
        self.assertEqual(complete.values.nodes[complete.root].string, answers[2])
        w.close()

    def test_a_handled_exceptions_traceback(self):
        self.check(HANDLER_PROGRAM, True,
                   ["False", "try:\n    fail()\nexcept ValueError as e:\n    err = e\nrepr(err)", "ValueError('x')"])

    def test_a_failed_tasks_traceback(self):
        self.check(FAILED_TASK_PROGRAM, False,
                   ["(\"ValueError('x')\", False)", "async def g():\n    return 5\nrepr(asyncio.run(g()))", "5"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
