"""The harness the end-to-end tests share: the wire protocol module, the worker under test, raw
frames, small message builders and a test case with one configured worker per test.

The tests are run by CTest with Debian's /usr/bin/python3 and ORVIK_SOURCE_DIR, ORVIK_PYTHON_DIR
(the generated orvik_pb2) and ORVIK_WORKER set; each test file puts tools/ on sys.path and imports
this module:

    sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
    from e2e_support import REPO, WORKER, orvik_host, pb  # noqa: E402
"""

import os
import struct
import subprocess
import unittest

import orvik_host

REPO = os.environ["ORVIK_SOURCE_DIR"]
pb = orvik_host.load_protocol(os.environ["ORVIK_PYTHON_DIR"])
WORKER = os.environ["ORVIK_WORKER"]


# -- Raw frames

def frame(body):
    """A frame: 4 length bytes (little-endian) and the body."""
    return struct.pack("<I", len(body)) + body


def run_raw(data, worker=WORKER):
    """Feeds raw bytes to a worker; returns (exit code, stdout bytes, stderr text)."""
    done = subprocess.run([worker], input=data, capture_output=True, timeout=120)
    return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")


def split_frames(data):
    """The bodies of the frames a worker wrote."""
    frames = []
    while data:
        (length,) = struct.unpack("<I", data[:4])
        frames.append(data[4:4 + length])
        data = data[4 + length:]
        assert len(frames[-1]) == length, "the worker wrote a partial frame"
    return frames


def responses(stdout):
    return [pb.ServerResponse.FromString(body) for body in split_frames(stdout)]


# -- Messages

def arena(*nodes):
    return pb.Arena(node_count=len(nodes), nodes=list(nodes))


def raised(exc_type, message):
    return pb.RaisedException(exc_type=exc_type, message=message)


def value_result(node):
    """A ResumeCall result answering with one value, and its arena."""
    return pb.ExtFunctionResult(return_value=0), arena(node)


def printed_chunks(response):
    """The texts of a print response's chunks."""
    return [chunk.text for chunk in response.print.chunks]


# -- Workers

def configured_worker(configure):
    """A started worker whose Configure was answered with ack (outside a test case)."""
    worker = orvik_host.Worker([WORKER], pb)
    answer, _ = worker.call(pb.ClientRequest(configure=configure))
    assert answer is not None and answer.WhichOneof("outcome") == "ack", answer
    return worker


# -- One worker per test

class WorkerCase(unittest.TestCase):
    """One worker per test, configured with `Configure(protocol_version=9)` unless the class sets
    `configure_on_setup = False`; print output that arrives before an answer is collected in
    `printed`; the worker must end with exit code 0."""

    configure_on_setup = True

    def setUp(self):
        self.worker = None
        self.printed = []
        if self.configure_on_setup:
            self.start_worker(pb.Configure(protocol_version=orvik_host.PROTOCOL_VERSION))

    def start_worker(self, configure=None):
        """Starts a worker, configured with `configure` (answered with ack) unless it is None;
        returns the responses that came before the ack."""
        self.worker = orvik_host.Worker([WORKER], pb)
        self.printed = []
        if configure is None:
            return []
        answer, early = self.worker.call(pb.ClientRequest(configure=configure))
        self.assertIsNotNone(answer, "the worker ended")
        self.assertEqual(answer.WhichOneof("outcome"), "ack", answer)
        return early

    def stop_worker(self):
        code, stderr = self.worker.finish()
        self.worker.__exit__(None, None, None)
        self.worker = None
        self.assertEqual(code, 0, stderr)

    def tearDown(self):
        if self.worker is not None:
            self.stop_worker()

    def on_print(self, response):
        self.printed.extend(printed_chunks(response))

    def request(self, **kind):
        """Sends one request; returns its answer (print output before it goes to `printed`)."""
        answer, early = self.worker.call(pb.ClientRequest(**kind))
        for response in early:
            self.on_print(response)
        self.assertIsNotNone(answer, "the worker ended")
        return answer

    def result_text(self, answer):
        """The str value of a complete answer (feeds that end in repr(...) or a str), or
        "Type: message" for an exception."""
        kind = answer.WhichOneof("outcome")
        if kind == "exception":
            e = answer.exception.exception
            return f"{e.exc_type}: {e.message}"
        self.assertEqual(kind, "complete", answer)
        return answer.complete.values.nodes[answer.complete.root].string

    def run_feed(self, code):
        """Runs `code` as one feed through the host client's loop (operating-system calls and
        sleeps answered by `orvik_host.OsAnswers`); returns the final answer, the printed text
        in `printed`."""
        self.printed = []
        answer = orvik_host.run_feed(self.worker, pb, pb.Feed(code=code, skip_type_check=True),
                                     orvik_host.OsAnswers(pb), self.on_print)
        self.assertIsNotNone(answer, "the worker ended")
        return answer
