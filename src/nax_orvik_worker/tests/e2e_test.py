#!/usr/bin/python3
"""End-to-end tests: the real worker executables, driven through the host client.

Run by CTest with ORVIK_WORKER, ORVIK_PANICKING_WORKER, ORVIK_UNCOUNTED_WORKER, ORVIK_PYTHON_DIR
and ORVIK_SOURCE_DIR set.
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import (  # noqa: E402
    WORKER, frame, orvik_host, pb, responses, run_raw, split_frames)

PANICKING_WORKER = os.environ["ORVIK_PANICKING_WORKER"]
UNCOUNTED_WORKER = os.environ["ORVIK_UNCOUNTED_WORKER"]

MALFORMED = "protocol violation: malformed request: failed to decode Protobuf message: "
USAGE_FIELDS = ("max_suspensions", "script_name", "max_feed_duration_micros",
                "max_turn_duration_micros", "max_total_sleep_micros", "feed_pending",
                "execution_clock")


class WorkerTest(unittest.TestCase):
    def assert_exception(self, response, exc_type, message):
        self.assertEqual(response.WhichOneof("outcome"), "exception")
        exception = response.exception.exception
        self.assertEqual(exception.exc_type, exc_type)
        self.assertEqual(exception.message, message)
        self.assertEqual(len(exception.traceback), 0)
        self.assertFalse(exception.HasField("data"))

    def assert_no_usage(self, response):
        for name in USAGE_FIELDS:
            self.assertFalse(response.HasField(name), name)
        self.assertEqual(response.total_execution_time_micros, 0)
        self.assertEqual(response.feed_execution_time_micros, 0)


class Frames(WorkerTest):
    def test_input_closed_at_once(self):
        code, out, err = run_raw(b"")
        self.assertEqual((code, out, err), (0, b"", ""))

    def test_empty_frame_is_a_request_without_kind(self):
        code, out, err = run_raw(frame(b""))
        self.assertEqual(code, 0)
        self.assertEqual(err, "")
        [answer] = responses(out)
        self.assert_exception(answer, "RuntimeError", "protocol violation: request has no kind")
        self.assert_no_usage(answer)

    def test_frame_above_the_maximum(self):
        code, out, err = run_raw(bytes.fromhex("01 00 00 10"))
        self.assertEqual(code, 76)
        text = "malformed request frame: frame of 268435457 bytes exceeds maximum of 268435456 bytes"
        self.assertEqual(err, "nax-orvik-worker fatal error: " + text + "\n")
        [answer] = responses(out)
        self.assertEqual(answer.WhichOneof("outcome"), "error_text")
        self.assertEqual(answer.error_text.message, text)
        self.assert_no_usage(answer)

    def test_input_ending_inside_a_frame(self):
        cases = [
            bytes.fromhex("05 00"),                      # inside the length
            bytes.fromhex("05 00 00 00 52 00"),          # inside the body
            frame(bytes.fromhex("52 00"))[:-1],
            frame(b"") + bytes.fromhex("00"),            # after a whole frame
        ]
        for data in cases:
            with self.subTest(data=data.hex(" ")):
                code, out, err = run_raw(data)
                self.assertEqual(code, 76)
                text = "malformed request frame: stream ended mid-frame"
                self.assertEqual(err, "nax-orvik-worker fatal error: " + text + "\n")
                self.assertEqual(responses(out)[-1].error_text.message, text)

    def test_malformed_bodies_are_answered_and_the_loop_reads_on(self):
        cases = [
            ("1A 03 0A 01 FF", "Feed.code: ClientRequest.kind: invalid string value: data is not "
                               "UTF-8 encoded"),
            ("1A 02 08 05", "Feed.code: ClientRequest.kind: invalid wire type: Varint (expected "
                            "LengthDelimited)"),
            ("0E", "invalid wire type value: 6"),
            ("7B", "invalid varint"),
            ("1A 01 0A", "Feed.code: ClientRequest.kind: invalid varint"),
        ]
        for body, error in cases:
            with self.subTest(body=body):
                data = frame(bytes.fromhex(body)) + frame(bytes.fromhex("52 00"))
                code, out, err = run_raw(data)
                self.assertEqual((code, err), (0, ""))
                bodies = split_frames(out)
                self.assertEqual(len(bodies), 2)
                answer = pb.ServerResponse.FromString(bodies[0])
                self.assert_exception(answer, "RuntimeError", MALFORMED + error)
                self.assert_no_usage(answer)
                self.assertEqual(bodies[1], bytes.fromhex("52 00"))

    def test_decode_budget(self):
        # Each ResumeFutures of 129 empty results grows its vector to 256 elements; a Reset
        # member replaces it, so the next one grows a vector of its own. Growth is charged and
        # never credited back, so 12000 rounds charge more than 1 GiB (for elements of 176 bytes
        # or more; a FutureResult is 256) while little memory is held at any time.
        futures = bytes.fromhex("0A 00") * 129
        round_trip = b"\x32" + bytes.fromhex("82 02") + futures + bytes.fromhex("4A 00")
        data = frame(round_trip * 12000) + frame(bytes.fromhex("52 00"))
        code, out, err = run_raw(data)
        self.assertEqual((code, err), (0, ""))
        answer, ack = responses(out)
        self.assert_exception(answer, "RuntimeError",
                              MALFORMED + "ResumeFutures.results: ClientRequest.kind: frame "
                              "exceeds decode memory budget")
        self.assertEqual(ack.WhichOneof("outcome"), "ack")


class Requests(WorkerTest):
    def test_shutdown_is_answered_then_the_worker_exits(self):
        with orvik_host.Worker([WORKER], pb) as worker:
            worker.send_body(bytes.fromhex("52 00"))
            self.assertEqual(worker.recv_body(), bytes.fromhex("52 00"))
            # Nothing after Shutdown is read.
            worker.send(pb.ClientRequest())
            self.assertIsNone(worker.recv_body())
            self.assertEqual(worker.finish(), (0, ""))

    def test_noop_gets_no_answer(self):
        with orvik_host.Worker([WORKER], pb) as worker:
            worker.send(pb.ClientRequest(noop=pb.Noop()))
            worker.send(pb.ClientRequest(noop=pb.Noop(), traceparent="00-1-2-01"))
            answer, early = worker.call(pb.ClientRequest())
            self.assertEqual(early, [])
            self.assert_exception(answer, "RuntimeError", "protocol violation: request has no kind")
            self.assertEqual(worker.finish(), (0, ""))

    def test_unknown_fields_are_skipped(self):
        # Field 13 and a group: a request with no kind.
        code, out, err = run_raw(frame(bytes.fromhex("6A 02 08 01 7B 08 01 7C 52 00")))
        self.assertEqual((code, err), (0, ""))
        [answer] = responses(out)
        self.assertEqual(answer.WhichOneof("outcome"), "ack")

    def test_closed_standard_output_gives_exit_code_3(self):
        with orvik_host.Worker([WORKER], pb) as worker:
            worker.process.stdout.close()
            worker.send(pb.ClientRequest())
            code, err = worker.finish()
            self.assertEqual(code, 3)
            self.assertEqual(err, "")


class Process(WorkerTest):
    def test_panic_sends_a_last_frame_and_exits_101(self):
        cases = [
            ("dump", pb.Dump(), "internal error: entered unreachable code: the test session was "
                                "asked for a Dump"),
            ("load", pb.Load(), "uncaught C++ exception: the test session cannot load"),
        ]
        for kind, message, text in cases:
            with self.subTest(kind=kind):
                with orvik_host.Worker([PANICKING_WORKER], pb) as worker:
                    # The real handler still answers the other requests.
                    answer, _ = worker.call(pb.ClientRequest())
                    self.assertEqual(answer.WhichOneof("outcome"), "exception")
                    answer, _ = worker.call(pb.ClientRequest(**{kind: message}))
                    self.assertEqual(answer.WhichOneof("outcome"), "error_text")
                    head, _, tail = answer.error_text.message.partition("\n")
                    # (A compiler cache may hand the compiler paths relative to the build.)
                    where = (r"(\.\./)*src/nax_orvik_worker/tests/panicking_worker\.cpp"
                             if kind == "dump" else r".+")
                    self.assertRegex(head, rf"^worker panicked: panicked at {where}:\d+:\d+:$")
                    self.assertEqual(tail, text)
                    self.assert_no_usage(answer)
                    self.assertIsNone(worker.recv_body())
                    code, err = worker.finish()
                    self.assertEqual(code, 101)
                    self.assertIn("thread 'orvik-worker' panicked at ", err)
                    self.assertIn(text, err)

    def test_worker_without_the_counting_allocator_refuses_to_start(self):
        code, out, err = run_raw(frame(b""), worker=UNCOUNTED_WORKER)
        self.assertEqual(code, 1)
        self.assertEqual(out, b"")
        self.assertEqual(err, "nax-orvik-worker: cannot set the memory limit: orvik-alloc is not "
                              "installed as the global allocator\n")

    def test_the_worker_defines_every_form_of_operator_new_and_delete(self):
        symbols = subprocess.run(["nm", "--defined-only", "-C", WORKER], capture_output=True,
                                 text=True, check=True).stdout
        defined = {line.split(" ", 2)[2] for line in symbols.splitlines() if line.count(" ") >= 2}
        forms = []
        for op in ("operator new", "operator new[]"):
            for args in ("unsigned long", "unsigned long, std::nothrow_t const&",
                         "unsigned long, std::align_val_t",
                         "unsigned long, std::align_val_t, std::nothrow_t const&"):
                forms.append(f"{op}({args})")
        for op in ("operator delete", "operator delete[]"):
            for args in ("void*", "void*, unsigned long", "void*, std::nothrow_t const&",
                         "void*, std::align_val_t", "void*, unsigned long, std::align_val_t",
                         "void*, std::align_val_t, std::nothrow_t const&"):
                forms.append(f"{op}({args})")
        self.assertEqual(len(forms), 20)
        for form in forms:
            self.assertIn(form, defined)

    def test_host_command_line_ping(self):
        host = os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools", "orvik_host.py")
        done = subprocess.run([sys.executable, host, "--python-dir", os.environ["ORVIK_PYTHON_DIR"],
                               "ping", "--worker", WORKER], capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, "the worker answers\n")


if __name__ == "__main__":
    unittest.main()
