#!/usr/bin/python3
"""The host side of nax-orvik-worker: a library and a command line.

The worker speaks in frames over its standard input and output: a 4-byte little-endian length,
then a Protocol Buffers body (ClientRequest in, ServerResponse out; tools/proto/orvik.proto).
The Python module of that schema, orvik_pb2, is generated at build time into build/<config>/python.

Run with Debian's /usr/bin/python3, which sees python3-protobuf.

    orvik_host.py run FILE.py [--worker PATH]   run a file: Configure, Feed, print the outcome
    orvik_host.py ping [--worker PATH]          check that the worker answers

As a library:

    pb = load_protocol(python_dir)
    with Worker([path], pb) as w:
        answer, early = w.call(pb.ClientRequest(shutdown=pb.Shutdown()))
        code, stderr = w.finish()
"""

import argparse
import importlib
import os
import struct
import subprocess
import sys
import threading

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_WORKER = os.path.join(REPO, "build", "release", "bin", "nax-orvik-worker")
PROTOCOL_VERSION = 9


def load_protocol(python_dir=None, worker=None):
    """Imports orvik_pb2 from python_dir, $ORVIK_PYTHON_DIR, or the python/ folder beside the
    worker's bin/ folder."""
    candidates = [python_dir, os.environ.get("ORVIK_PYTHON_DIR")]
    if worker:
        candidates.append(os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(worker))), "python"))
    for folder in candidates:
        if folder and os.path.exists(os.path.join(folder, "orvik_pb2.py")):
            if folder not in sys.path:
                sys.path.insert(0, folder)
            return importlib.import_module("orvik_pb2")
    raise RuntimeError("orvik_pb2.py not found; build the worker first (scripts/build release)")


class ProtocolError(Exception):
    """The worker's output is not a whole frame."""


class Worker:
    """One worker process. Standard error is collected in the background, so that a worker that
    writes much of it never blocks."""

    def __init__(self, argv, pb, env=None):
        self.pb = pb
        self.process = subprocess.Popen(
            argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        self._stderr = []
        self._stderr_reader = threading.Thread(target=self._drain_stderr, daemon=True)
        self._stderr_reader.start()

    def _drain_stderr(self):
        for chunk in iter(lambda: self.process.stderr.read1(65536), b""):
            self._stderr.append(chunk)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self._stderr_reader.join()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            try:
                stream.close()
            except (BrokenPipeError, OSError):
                pass

    # -- writing

    def send_bytes(self, data):
        """Writes raw bytes to the worker's input (frames, or anything else)."""
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def send_body(self, body):
        self.send_bytes(struct.pack("<I", len(body)) + body)

    def send(self, request):
        self.send_body(request.SerializeToString())

    def close_input(self):
        self.process.stdin.close()

    # -- reading

    def recv_body(self):
        """The next frame's body, or None when the worker's output ended between frames."""
        header = self.process.stdout.read(4)
        if not header:
            return None
        if len(header) < 4:
            raise ProtocolError(f"output ended inside a frame header ({len(header)} bytes)")
        (length,) = struct.unpack("<I", header)
        body = self.process.stdout.read(length)
        if len(body) < length:
            raise ProtocolError(f"output ended inside a frame of {length} bytes")
        return body

    def recv(self):
        """The next ServerResponse, or None when the output ended."""
        body = self.recv_body()
        return None if body is None else self.pb.ServerResponse.FromString(body)

    def call(self, request):
        """Sends a request; returns its own answer (None if the worker ended) and the print and
        async_calls frames that came before it."""
        self.send(request)
        early = []
        while True:
            response = self.recv()
            if response is None or response.WhichOneof("outcome") not in ("print", "async_calls"):
                return response, early
            early.append(response)

    def finish(self, timeout=60):
        """Closes the worker's input, waits for it to end and returns (exit code, stderr text)."""
        try:
            self.process.stdin.close()
        except (BrokenPipeError, OSError):
            pass
        code = self.process.wait(timeout)
        self._stderr_reader.join()
        return code, b"".join(self._stderr).decode("utf-8", "replace")


def format_exception(exception):
    """A raised exception as a Python traceback."""
    lines = []
    if exception.traceback:
        lines.append("Traceback (most recent call last):")
        for frame in exception.traceback:
            where = f'  File "{frame.filename}", line {frame.start.line}'
            if frame.HasField("frame_name") and not frame.hide_frame_name:
                where += f", in {frame.frame_name}"
            lines.append(where)
            if frame.HasField("preview_line"):
                lines.append("    " + frame.preview_line.strip())
    head = exception.exc_type
    lines.append(f"{head}: {exception.message}" if exception.HasField("message") else head)
    return "\n".join(lines)


def print_output(response):
    for chunk in response.print.chunks:
        stream = sys.stderr if chunk.stream == 2 else sys.stdout
        stream.write(chunk.text)
        stream.flush()


def report(answer):
    """Shows one answer; returns the exit code for the command line."""
    if answer is None:
        return 1
    outcome = answer.WhichOneof("outcome")
    if outcome in ("complete", "ack"):
        return 0
    if outcome == "exception":
        print(format_exception(answer.exception.exception), file=sys.stderr)
        return 1
    if outcome in ("error_text", "configuration_error", "type_check_report"):
        text = getattr(answer, outcome)
        print(text.message if outcome != "type_check_report" else text.text, file=sys.stderr)
        return 1
    print(f"orvik_host: the worker answered with an unhandled outcome: {outcome}", file=sys.stderr)
    return 1


def command_run(args):
    pb = load_protocol(args.python_dir, args.worker)
    with open(args.file, encoding="utf-8") as f:
        code = f.read()
    with Worker([args.worker], pb) as worker:
        configure = pb.Configure(protocol_version=PROTOCOL_VERSION,
                                 script_name=os.path.basename(args.file))
        answer, early = worker.call(pb.ClientRequest(configure=configure))
        for response in early:
            print_output(response)
        status = report(answer)
        if status == 0:
            answer, early = worker.call(pb.ClientRequest(feed=pb.Feed(code=code)))
            for response in early:
                print_output(response)
            status = report(answer)
        exit_code, stderr = worker.finish()
        sys.stderr.write(stderr)
        if exit_code != 0:
            print(f"orvik_host: the worker exited with code {exit_code}", file=sys.stderr)
            return status or 1
        return status


def command_ping(args):
    pb = load_protocol(args.python_dir, args.worker)
    with Worker([args.worker], pb) as worker:
        answer, _ = worker.call(pb.ClientRequest(shutdown=pb.Shutdown()))
        exit_code, stderr = worker.finish()
        sys.stderr.write(stderr)
        if answer is not None and answer.WhichOneof("outcome") == "ack" and exit_code == 0:
            print("the worker answers")
            return 0
        print(f"orvik_host: no answer to Shutdown (exit code {exit_code})", file=sys.stderr)
        return 1


def main(argv=None):
    parser = argparse.ArgumentParser(description="Host client of nax-orvik-worker.")
    parser.add_argument("--python-dir", help="the folder holding the generated orvik_pb2.py")
    sub = parser.add_subparsers(dest="command", required=True)
    run = sub.add_parser("run", help="run a Python file through the worker")
    run.add_argument("file")
    run.add_argument("--worker", default=DEFAULT_WORKER)
    run.set_defaults(func=command_run)
    ping = sub.add_parser("ping", help="check that the worker answers")
    ping.add_argument("--worker", default=DEFAULT_WORKER)
    ping.set_defaults(func=command_ping)
    args = parser.parse_args(argv)
    return args.func(args)


if __name__ == "__main__":
    sys.exit(main())
