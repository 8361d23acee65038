#!/usr/bin/python3
"""The host side of nax-orvik-worker: a library and a command line.

The worker speaks in frames over its standard input and output: a 4-byte little-endian length,
then a Protocol Buffers body (ClientRequest in, ServerResponse out; tools/proto/orvik.proto).
The Python module of that schema, orvik_pb2, is generated at build time into build/<config>/python.

Run with Debian's /usr/bin/python3, which sees python3-protobuf.

    orvik_host.py run FILE.py [--worker PATH] [--time] [--max-memory BYTES]
                  [--max-duration-ms MS] [--max-recursion N]
                                                run a file as one feed: its print output on our
                                                standard output and error, an uncaught
                                                exception as CPython prints it (exit status 1)
    orvik_host.py dump FILE.py SNAPSHOT [--at N] [--worker PATH]
                                                run the file as `run` does to its Nth suspension
                                                (1 by default: a host call, an operating-system
                                                call, a name lookup or a wait) and write the
                                                session's snapshot to SNAPSHOT
    orvik_host.py load SNAPSHOT [FILE.py] [--worker PATH]
                                                load a snapshot into a new worker and answer the
                                                run it holds to its end, as `run` does; a
                                                snapshot of an idle session then runs FILE.py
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


class HostFailure(Exception):
    """The run cannot go on; the message is printed after "orvik_host: "."""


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
        try:
            self.send(request)
        except BrokenPipeError:
            # The worker reads no more: its answer is the end of its output.
            return None, []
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


def _byte_column(line, column):
    """A 1-based character column of `line` as the 0-based UTF-8 byte offset CPython keeps."""
    return len(line[: max(column - 1, 0)].encode("utf-8"))


class SourceLines:
    """The lines the traceback shows: the run file's own text for its feed's frames (the host
    knows it better than the wire's previews), the frame's preview otherwise."""

    def __init__(self, display_name=None, source=None):
        self.display_name = display_name
        self.lines = source.splitlines() if source is not None else None

    def file_name(self, frame):
        if self.display_name and frame.filename.startswith("<python-input-"):
            return self.display_name
        return frame.filename

    def line(self, frame, number):
        if self.lines is not None and frame.filename.startswith("<python-input-"):
            return self.lines[number - 1] if 0 < number <= len(self.lines) else None
        if number == frame.start.line and frame.HasField("preview_line"):
            return frame.preview_line
        return None


def format_exception(exception, sources=None):
    """A raised exception as CPython 3.11 prints it: the traceback with its source lines and
    carets, then "Type: message" (a syntax error in CPython's own layout)."""
    import traceback

    sources = sources or SourceLines()
    frames = list(exception.traceback)
    syntax = None
    if frames and frames[-1].hide_frame_name:
        syntax = frames.pop()
    summaries = []
    for frame in frames:
        line = sources.line(frame, frame.start.line)
        colno = end_colno = end_lineno = None
        if line is not None and not frame.hide_caret:
            end_line = sources.line(frame, frame.end.line) if frame.end.line != frame.start.line else line
            end_lineno = frame.end.line
            colno = _byte_column(line, frame.start.column)
            end_colno = _byte_column(end_line or "", frame.end.column)
        name = frame.frame_name if frame.HasField("frame_name") else "<module>"
        # CPython's printer counts the line's break among the characters it strips.
        summaries.append(traceback.FrameSummary(
            sources.file_name(frame), frame.start.line, name, lookup_line=False,
            line=line + "\n" if line is not None else "", end_lineno=end_lineno, colno=colno,
            end_colno=end_colno))
    text = ""
    if summaries:
        text += "Traceback (most recent call last):\n"
        text += "".join(traceback.StackSummary.from_list(summaries).format())
    message = exception.message if exception.HasField("message") else None
    if syntax is not None and exception.exc_type in ("SyntaxError", "IndentationError", "TabError"):
        line = sources.line(syntax, syntax.start.line)
        error_class = {"SyntaxError": SyntaxError, "IndentationError": IndentationError,
                       "TabError": TabError}[exception.exc_type]
        error = error_class(message, (sources.file_name(syntax), syntax.start.line, syntax.start.column,
                                      line, syntax.end.line, syntax.end.column))
        text += "".join(traceback.format_exception_only(error_class, error))
        return text.rstrip("\n")
    if syntax is not None:
        # A frame without a name that is not a syntax error's: shown like any other.
        summaries_text = traceback.StackSummary.from_list([traceback.FrameSummary(
            sources.file_name(syntax), syntax.start.line, "<module>", lookup_line=False,
            line=(sources.line(syntax, syntax.start.line) or "") + "\n")]).format()
        if not summaries:
            text += "Traceback (most recent call last):\n"
        text += "".join(summaries_text)
    text += f"{exception.exc_type}: {message}" if message else exception.exc_type
    return text


def print_output(response):
    for chunk in response.print.chunks:
        stream = sys.stderr if chunk.stream == 2 else sys.stdout
        stream.write(chunk.text)
        stream.flush()


def report(answer, sources=None):
    """Shows one answer; returns the exit code for the command line."""
    if answer is None:
        return 1
    outcome = answer.WhichOneof("outcome")
    if outcome in ("complete", "ack"):
        return 0
    if outcome == "exception":
        print(format_exception(answer.exception.exception, sources), file=sys.stderr)
        return 1
    if outcome == "type_check_report":
        # The checker's diagnostics, as a type checker's command line prints them: on standard
        # output, ending with a line break.
        text = answer.type_check_report.text
        sys.stdout.write(text if text.endswith("\n") else text + "\n")
        sys.stdout.flush()
        return 1
    if outcome in ("error_text", "configuration_error"):
        print(getattr(answer, outcome).message, file=sys.stderr)
        return 1
    print(f"orvik_host: the worker answered with an unhandled outcome: {outcome}", file=sys.stderr)
    return 1


# -- operating-system calls answered from the real machine

class OsAnswers:
    """Answers the worker's operating-system calls where that is safe: reading files and
    directories under the current directory (opening them for reading included), the
    environment and the clock. Everything else is answered as not handled, and the program sees
    the interpreter's own refusal. With `writes` (a test host over a directory of its own, never
    the command line's), files and directories under the root may also be created, written,
    renamed and removed."""

    def __init__(self, pb, root=None, writes=False):
        self.pb = pb
        self.root = os.path.realpath(root or os.getcwd())
        self.writes = writes

    def _inside(self, path):
        real = os.path.realpath(os.path.join(self.root, path))
        return real == self.root or real.startswith(self.root + os.sep)

    def _value(self, node):
        pb = self.pb
        values = pb.Arena(node_count=1, nodes=[node])
        return pb.ExtFunctionResult(return_value=0), values

    def _stat(self, st):
        """os.stat's result: the ten fields the os stub declares, as a named tuple."""
        pb = self.pb
        names = ["st_mode", "st_ino", "st_dev", "st_nlink", "st_uid", "st_gid", "st_size"]
        nodes = [pb.OrvikNode(int=getattr(st, name) & (2**63 - 1)) for name in names]
        for name in ("st_atime", "st_mtime", "st_ctime"):
            names.append(name)
            nodes.append(pb.OrvikNode(float=getattr(st, name + "_ns") / 1e9))
        nodes.append(pb.OrvikNode(named_tuple=pb.NamedTupleNode(
            type_name="os.stat_result", field_names=names, values=list(range(len(names))))))
        return pb.ExtFunctionResult(return_value=len(nodes) - 1), pb.Arena(node_count=len(nodes), nodes=nodes)

    def _os_error(self, error, path):
        pb = self.pb
        kind = {2: "FileNotFoundError", 13: "PermissionError", 20: "NotADirectoryError",
                21: "IsADirectoryError"}.get(error.errno, "OSError")
        message = f"[Errno {error.errno}] {error.strerror}: {path!r}"
        return pb.ExtFunctionResult(exception=pb.RaisedException(exc_type=kind, message=message)), None

    def answer(self, call):
        """The result and value arena for one OsCall message."""
        pb = self.pb
        kind = call.WhichOneof("call")
        node = pb.OrvikNode
        try:
            if kind in ("exists", "is_file", "is_dir", "is_symlink", "read_text", "read_bytes", "stat", "iterdir"):
                path = getattr(call, kind)
                if not self._inside(path):
                    return pb.ExtFunctionResult(not_handled=pb.NotHandled()), None
                full = os.path.join(self.root, path)
                if kind == "exists":
                    return self._value(node(bool=os.path.exists(full)))
                if kind == "is_file":
                    return self._value(node(bool=os.path.isfile(full)))
                if kind == "is_dir":
                    return self._value(node(bool=os.path.isdir(full)))
                if kind == "is_symlink":
                    return self._value(node(bool=os.path.islink(full)))
                try:
                    if kind == "stat":
                        return self._stat(os.stat(full))
                    if kind == "iterdir":
                        names = sorted(os.listdir(full))
                        nodes = [node(string=name) for name in names]
                        nodes.append(node(list=pb.NodeList(items=list(range(len(names))))))
                        return pb.ExtFunctionResult(return_value=len(nodes) - 1), pb.Arena(
                            node_count=len(nodes), nodes=nodes)
                    if kind == "read_text":
                        with open(full, encoding="utf-8") as f:
                            return self._value(node(string=f.read()))
                    with open(full, "rb") as f:
                        return self._value(node(bytes=f.read()))
                except OSError as error:
                    return self._os_error(error, path)
            if kind == "resolve":
                if not self._inside(call.resolve):
                    return pb.ExtFunctionResult(not_handled=pb.NotHandled()), None
                real = os.path.realpath(os.path.join(self.root, call.resolve))
                return self._value(node(string=real))
            if kind == "open":
                return self._open(call.open)
            if kind == "scan":
                return self._scan(call.scan)
            if self.writes and kind in ("write_text", "append_text", "write_bytes", "append_bytes",
                                        "write_bytes_at", "mkdir", "unlink", "rmdir", "rename"):
                return self._write(kind, getattr(call, kind))
            if kind == "getenv":
                value = os.environ.get(call.getenv.key)
                if value is None:
                    nodes = list(call.values.nodes)
                    return pb.ExtFunctionResult(return_value=call.getenv.default), pb.Arena(
                        node_count=len(nodes), nodes=nodes)
                return self._value(node(string=value))
            if kind == "get_environ":
                nodes = []
                pairs = []
                for key, value in os.environ.items():
                    nodes.append(node(string=key))
                    nodes.append(node(string=value))
                    pairs.append(pb.NodePair(key=len(nodes) - 2, value=len(nodes) - 1))
                nodes.append(node(dict=pb.NodePairs(pairs=pairs)))
                return pb.ExtFunctionResult(return_value=len(nodes) - 1), pb.Arena(
                    node_count=len(nodes), nodes=nodes)
            if kind == "import_module":
                return self._module_file(call.import_module)
            if kind == "time":
                return self._value(self._clock(call.time.caller))
            if kind in ("sleep", "system_sleep"):
                # time.sleep: the program waits here (the worker has capped a system sleep).
                import time
                time.sleep(max(0.0, getattr(call, kind).seconds))
                return self._value(node(none=pb.Empty()))
            if kind == "date_today":
                import datetime
                today = datetime.date.today()
                return self._value(node(date=pb.Date(year=today.year, month=today.month, day=today.day)))
            if kind == "date_time_now":
                return self._value(self._now(call.date_time_now))
        except (ValueError, OSError):
            pass
        return pb.ExtFunctionResult(not_handled=pb.NotHandled()), None

    def _scan(self, request):
        """A directory scan under the root: (path, is_dir, is_file, is_symlink) for the scanned
        path itself ("") and every entry below it to `max_depth` levels (all without one),
        through links to directories only with `follow_symlinks`, each directory once; names
        in sorted order. The pattern is left to the worker."""
        pb = self.pb
        if not self._inside(request.path):
            return pb.ExtFunctionResult(not_handled=pb.NotHandled()), None
        full = os.path.join(self.root, request.path)
        if not os.path.lexists(full):
            return self._os_error(FileNotFoundError(2, os.strerror(2)), request.path)
        limit = request.max_depth if request.HasField("max_depth") else None
        flags = lambda p: (os.path.isdir(p), os.path.isfile(p), os.path.islink(p))
        entries = [("",) + flags(full)]
        top = (os.path.realpath(full),)
        stack = [(full, "", 0, top)] if os.path.isdir(full) and (limit is None or limit > 0) else []
        while stack:
            directory, relative, depth, ancestors = stack.pop()
            try:
                names = sorted(os.listdir(directory))
            except OSError:
                continue
            below = []
            for name in names:
                path = os.path.join(directory, name)
                rel = f"{relative}/{name}" if relative else name
                is_dir, is_file, is_link = flags(path)
                entries.append((rel, is_dir, is_file, is_link))
                real = os.path.realpath(path)
                # A link back to a directory being listed is not entered again.
                if (is_dir and (not is_link or request.follow_symlinks) and (limit is None or depth + 1 < limit)
                        and self._inside(path) and real not in ancestors):
                    below.append((path, rel, depth + 1, ancestors + (real,)))
            stack.extend(reversed(below))
        nodes = []
        tuples = []
        for rel, is_dir, is_file, is_link in entries:
            base = len(nodes)
            nodes += [pb.OrvikNode(string=rel), pb.OrvikNode(bool=is_dir), pb.OrvikNode(bool=is_file),
                      pb.OrvikNode(bool=is_link)]
            nodes.append(pb.OrvikNode(tuple=pb.NodeList(items=[base, base + 1, base + 2, base + 3])))
            tuples.append(len(nodes) - 1)
        nodes.append(pb.OrvikNode(list=pb.NodeList(items=tuples)))
        return pb.ExtFunctionResult(return_value=len(nodes) - 1), pb.Arena(node_count=len(nodes), nodes=nodes)

    def _open(self, request):
        """open(): a file under the root opened for reading (for any mode with `writes`) is
        answered with its handle: the path as asked, the mode, the position (the end for an
        append, in characters for a text file)."""
        pb = self.pb
        if not self._inside(request.path) or (request.mode not in ("r", "rb") and not self.writes):
            return pb.ExtFunctionResult(not_handled=pb.NotHandled()), None
        full = os.path.join(self.root, request.path)
        binary = "b" in request.mode
        try:
            if binary:
                with open(full, request.mode):
                    pass
            else:
                with open(full, request.mode, encoding="utf-8", newline=""):
                    pass
            position = 0
            if request.mode.startswith("a"):
                if binary:
                    position = os.path.getsize(full)
                else:
                    with open(full, encoding="utf-8", newline="") as f:
                        position = len(f.read())
        except OSError as error:
            return self._os_error(error, request.path)
        return self._value(pb.OrvikNode(file_handle=pb.FileHandle(
            path=request.path, mode=request.mode, position=position)))

    def _write(self, kind, request):
        """The writing calls of a host with `writes`, under the root only."""
        pb = self.pb
        paths = (request.src, request.dst) if kind == "rename" else (request.path,)
        if not all(self._inside(p) for p in paths):
            return pb.ExtFunctionResult(not_handled=pb.NotHandled()), None
        full = [os.path.join(self.root, p) for p in paths]
        none = self._value(pb.OrvikNode(none=pb.Empty()))
        try:
            if kind in ("write_text", "append_text"):
                with open(full[0], "w" if kind == "write_text" else "a", encoding="utf-8", newline="") as f:
                    return self._value(pb.OrvikNode(int=f.write(request.text)))
            if kind in ("write_bytes", "append_bytes"):
                with open(full[0], "wb" if kind == "write_bytes" else "ab") as f:
                    return self._value(pb.OrvikNode(int=f.write(request.data)))
            if kind == "write_bytes_at":
                with open(full[0], "r+b") as f:
                    f.seek(request.offset)
                    return self._value(pb.OrvikNode(int=f.write(request.data)))
            if kind == "mkdir":
                if request.parents:
                    os.makedirs(full[0], exist_ok=request.exist_ok)
                elif not (request.exist_ok and os.path.isdir(full[0])):
                    os.mkdir(full[0])
                return none
            if kind == "unlink":
                os.unlink(full[0])
                return none
            if kind == "rmdir":
                os.rmdir(full[0])
                return none
            os.replace(full[0], full[1])
            return none
        except OSError as error:
            return self._os_error(error, paths[0])

    def _module_file(self, request):
        """A module's source for an import: <last>/__init__.py (a package), then <last>.py, in each
        directory of the search path. A directory inside this host's root (the worker's current
        directory when the feed names it) is answered with its absolute path, as CPython names
        module files; any other directory is read relative to the root. Nothing outside the root
        is read."""
        pb = self.pb
        last = request.module.rsplit(".", 1)[-1]
        for directory in request.search_path:
            if not self._inside(directory) or not os.path.isabs(directory):
                directory = directory.lstrip("/")
            for candidate in (os.path.join(directory, last, "__init__.py"), os.path.join(directory, last + ".py")):
                full = os.path.join(self.root, candidate)
                if not self._inside(candidate) or not os.path.isfile(full):
                    continue
                with open(full, encoding="utf-8") as f:
                    source = f.read()
                return pb.ExtFunctionResult(module_file=pb.ModuleFile(path=candidate, source=source)), None
        return pb.ExtFunctionResult(error=f"No module named {request.module!r}"), None

    def _clock(self, caller):
        """Seconds since the epoch as a float, for every clock reading: the worker makes the
        nanoseconds, broken-down times and texts itself from it (monotonic and perf_counter read
        their own clocks)."""
        import time
        node = self.pb.OrvikNode
        readers = {
            "time.monotonic": time.monotonic, "time.perf_counter": time.perf_counter,
            "time.process_time": time.process_time,
        }
        base = caller[: -len("_ns")] if caller.endswith("_ns") else caller
        return node(float=readers.get(base, time.time)())

    def _now(self, request):
        import datetime
        pb = self.pb
        if request.HasField("tz"):
            zone = datetime.timezone(datetime.timedelta(seconds=request.tz.offset_seconds))
            now = datetime.datetime.now(zone)
            fields = dict(offset_seconds=request.tz.offset_seconds)
            if request.tz.HasField("name"):
                fields["timezone_name"] = request.tz.name
        else:
            now = datetime.datetime.now()
            fields = {}
        return pb.OrvikNode(date_time=pb.DateTime(
            year=now.year, month=now.month, day=now.day, hour=now.hour, minute=now.minute,
            second=now.second, microsecond=now.microsecond, **fields))


class Sleeps:
    """The asyncio sleeps of a run: each is answered with a future, and when the worker waits
    for its futures the sleeps that end first are resolved, in the order they end (those that
    end together in the order they began). The clock is the sleeps' own: nothing waits."""

    def __init__(self, pb):
        self.pb = pb
        self.now = 0.0
        self.pending = {}  # call id -> (end, order)
        self.started = 0

    def start(self, call):
        kind = call.WhichOneof("call")
        if kind not in ("async_sleep", "async_system_sleep"):
            return None
        self.started += 1
        self.pending[call.call_id] = (self.now + getattr(call, kind).delay, self.started)
        return self.pb.ExtFunctionResult(future=call.call_id)

    def resolve(self, call_ids):
        """The ResumeFutures for the sleeps among `call_ids` that end first, or None."""
        pb = self.pb
        ours = sorted((self.pending[c], c) for c in call_ids if c in self.pending)
        if not ours:
            return None
        self.now = max(self.now, ours[0][0][0])
        due = [c for (end, _), c in ours if end <= self.now]
        for c in due:
            del self.pending[c]
        none = pb.ExtFunctionResult(return_value=0)
        return pb.ResumeFutures(results=[pb.FutureResult(call_id=c, result=none) for c in due],
                                values=pb.Arena(node_count=1, nodes=[pb.OrvikNode(none=pb.Empty())]))


SUSPENSIONS = ("resolve_futures", "name_lookup", "function_call", "os_call")


def run_feed(worker, pb, feed, os_answers, on_print, stop_at=None):
    """Sends a feed and answers it until it ends (`answer_run`); returns the last answer."""
    answer, early = worker.call(pb.ClientRequest(feed=feed))
    return answer_run(worker, pb, answer, early, os_answers, on_print, stop_at)


def answer_run(worker, pb, answer, early, os_answers, on_print, stop_at=None):
    """Answers a run's operating-system calls and sleeps until it ends; returns the last answer.
    This host defines no names and no functions of its own: a name lookup is answered as
    undefined and a function call as not found, so the program sees the NameError (or the
    AttributeError, or hasattr's False) that Python gives. With `stop_at` N, the run's Nth
    suspension (counting from 1) is returned unanswered."""
    sleeps = Sleeps(pb)
    suspensions = 0
    while True:
        for response in early:
            on_print(response)
        outcome = answer.WhichOneof("outcome") if answer is not None else None
        if outcome in SUSPENSIONS:
            suspensions += 1
            if stop_at is not None and suspensions >= stop_at:
                return answer
        if outcome == "resolve_futures":
            resume = sleeps.resolve(answer.resolve_futures.pending_call_ids)
            if resume is None:
                return answer
            request = pb.ClientRequest(resume_futures=resume)
        elif outcome == "name_lookup":
            request = pb.ClientRequest(resume_name_lookup=pb.ResumeNameLookup(undefined=pb.Empty()))
        elif outcome == "function_call":
            call = answer.function_call
            result = pb.ExtFunctionResult(error=call.function_name)
            request = pb.ClientRequest(resume_call=pb.ResumeCall(call_id=call.call_id, result=result))
        elif outcome == "os_call":
            call = answer.os_call
            result = sleeps.start(call)
            values = None
            if result is None:
                result, values = os_answers.answer(call)
            resume = pb.ResumeCall(call_id=call.call_id, result=result)
            if values is not None:
                resume.values.CopyFrom(values)
            request = pb.ClientRequest(resume_call=resume)
        else:
            return answer
        answer, early = worker.call(request)


def dump_to(worker, pb, path):
    """Asks the worker for its snapshot and writes it to `path`; a HostFailure when the worker
    refuses or the file cannot be written."""
    answer, early = worker.call(pb.ClientRequest(dump=pb.Dump()))
    for response in early:
        print_output(response)
    if answer is None or answer.WhichOneof("outcome") != "dump":
        report(answer)
        raise HostFailure("the worker made no snapshot")
    try:
        with open(path, "wb") as f:
            f.write(answer.dump.state)
    except OSError as error:
        raise HostFailure(f"can't write file {path!r}: [Errno {error.errno}] {error.strerror}")


def configure_for_run(pb, args):
    """The Configure of a `run`: the file's name as the script name, the limits asked for and,
    with --check, type checking with the chosen output format (its wire value is its index in
    DIAGNOSTIC_FORMATS + 1)."""
    configure = pb.Configure(protocol_version=PROTOCOL_VERSION, script_name=os.path.basename(args.file))
    if args.check:
        configure.type_check = True
        configure.type_check_format = DIAGNOSTIC_FORMATS.index(args.output_format) + 1
    if args.max_memory is not None:
        configure.limits.max_memory_bytes = args.max_memory
    if args.max_duration_ms is not None:
        configure.limits.max_feed_duration_micros = args.max_duration_ms * 1000
    if args.max_recursion is not None:
        configure.limits.max_recursion_depth = args.max_recursion
    return configure


def read_program(path):
    """The file's text; a HostFailure when it cannot be read."""
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError as error:
        raise HostFailure(f"can't open file {path!r}: [Errno {error.errno}] {error.strerror}")
    except UnicodeDecodeError as error:
        raise HostFailure(f"can't read file {path!r}: {error}")


def start_worker(path, pb):
    try:
        return Worker([path], pb)
    except OSError as error:
        raise HostFailure(f"can't start the worker {path!r}: [Errno {error.errno}] {error.strerror}")


def run_file(pb, args):
    from google.protobuf.message import DecodeError

    code = read_program(args.file)
    # CPython names the main script by its absolute path.
    sources = SourceLines(os.path.abspath(args.file), code)
    with start_worker(args.worker, pb) as worker:
        try:
            configure = configure_for_run(pb, args)
            answer, early = worker.call(pb.ClientRequest(configure=configure))
            for response in early:
                print_output(response)
            status = report(answer)
            if status == 0:
                # The worker's current directory is this host's, so imports find the modules
                # beside it.
                os_answers = OsAnswers(pb)
                feed = pb.Feed(code=code, skip_type_check=not args.check, cwd=os_answers.root)
                answer = run_feed(worker, pb, feed, os_answers, print_output,
                                  args.dump_at if args.dump_to else None)
                outcome = answer.WhichOneof("outcome") if answer is not None else None
                if args.dump_to and outcome in SUSPENSIONS + ("complete",):
                    dump_to(worker, pb, args.dump_to)
                if args.dump_to and outcome in SUSPENSIONS:
                    print(f"orvik_host: the run waits at its {_ordinal(args.dump_at)} stop; its snapshot "
                          f"is in {args.dump_to}", file=sys.stderr)
                    status = 0
                else:
                    status = report(answer, sources)
                if args.time and answer is not None:
                    print(f"execution time: {answer.feed_execution_time_micros / 1000:.3f} ms",
                          file=sys.stderr)
        except ProtocolError as error:
            raise HostFailure(str(error))
        except DecodeError:
            raise HostFailure("the worker's response does not decode")
        try:
            exit_code, stderr = worker.finish()
        except subprocess.TimeoutExpired:
            raise HostFailure("the worker did not end within 60 seconds of its input's end")
        sys.stderr.write(stderr)
        if exit_code != 0:
            print(f"orvik_host: the worker exited with code {exit_code}", file=sys.stderr)
            return status or 1
        return status


def _ordinal(n):
    suffix = "th" if 10 <= n % 100 <= 20 else {1: "st", 2: "nd", 3: "rd"}.get(n % 10, "th")
    return f"{n}{suffix}"


def load_file(pb, args):
    """Loads a snapshot into a new worker and answers the run it holds to its end, as `run`
    does; an idle session's snapshot is loaded and, with a file, that file is fed to it."""
    try:
        with open(args.snapshot, "rb") as f:
            state = f.read()
    except OSError as error:
        raise HostFailure(f"can't open file {args.snapshot!r}: [Errno {error.errno}] {error.strerror}")
    from google.protobuf.message import DecodeError

    with start_worker(args.worker, pb) as worker:
        try:
            configure = pb.Configure(protocol_version=PROTOCOL_VERSION, load=pb.Load(state=state))
            answer, early = worker.call(pb.ClientRequest(configure=configure))
            os_answers = OsAnswers(pb)
            answer = answer_run(worker, pb, answer, early, os_answers, print_output)
            outcome = answer.WhichOneof("outcome") if answer is not None else None
            sources = None
            if outcome == "ack" and args.file:
                code = read_program(args.file)
                sources = SourceLines(os.path.abspath(args.file), code)
                feed = pb.Feed(code=code, skip_type_check=True, cwd=os_answers.root)
                answer = run_feed(worker, pb, feed, os_answers, print_output)
            status = report(answer, sources)
        except ProtocolError as error:
            raise HostFailure(str(error))
        except DecodeError:
            raise HostFailure("the worker's response does not decode")
        try:
            exit_code, stderr = worker.finish()
        except subprocess.TimeoutExpired:
            raise HostFailure("the worker did not end within 60 seconds of its input's end")
        sys.stderr.write(stderr)
        if exit_code != 0:
            print(f"orvik_host: the worker exited with code {exit_code}", file=sys.stderr)
            return status or 1
        return status


def command_load(args):
    return _command(load_file, args)


def command_run(args):
    return _command(run_file, args)


def _command(body, args):
    pb = load_protocol(args.python_dir, args.worker)
    try:
        return body(pb, args)
    except HostFailure as failure:
        try:
            print(f"orvik_host: {failure}", file=sys.stderr)
        except BrokenPipeError:
            _discard_closed_output()
        return 1
    except BrokenPipeError:
        # Our own standard output or error is closed: the run ends quietly.
        _discard_closed_output()
        return 1


def _discard_closed_output():
    """Points closed standard streams at /dev/null, so that exiting does not fail on them."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    for stream in (sys.stdout, sys.stderr):
        try:
            os.dup2(devnull, stream.fileno())
        except (OSError, ValueError, AttributeError):
            pass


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


def limit(maximum):
    """The argparse type of a limit: an int from 0 to `maximum` (the wire's unsigned 64 bits)."""
    def convert(text):
        value = int(text)
        if not 0 <= value <= maximum:
            raise ValueError(text)
        return value
    convert.__name__ = "non-negative int"  # argparse names the type in its error
    return convert


# The checker's output formats, in the order of their wire values (1 to 9).
DIAGNOSTIC_FORMATS = ("full", "concise", "azure", "json", "json-lines", "rdjson", "pylint", "gitlab", "github")


def output_format(text):
    """The argparse type of --output-format: one of DIAGNOSTIC_FORMATS."""
    if text not in DIAGNOSTIC_FORMATS:
        raise ValueError(text)
    return text


output_format.__name__ = "format"  # argparse names the type in its error


def snapshot_parser():
    """The parser of the snapshot verbs, `dump` and `load`. It is apart from the main parser, whose
    texts `orvik_run` (tools/orvik_run) repeats word for word."""
    parser = argparse.ArgumentParser(prog="orvik_host.py", description="Snapshots of nax-orvik-worker runs.")
    parser.add_argument("--python-dir", help="the folder holding the generated orvik_pb2.py")
    sub = parser.add_subparsers(dest="command", required=True)
    dump = sub.add_parser("dump", help="run a Python file to a stop and write the session's snapshot")
    dump.add_argument("file")
    dump.add_argument("dump_to", metavar="snapshot")
    dump.add_argument("--at", dest="dump_at", type=limit(2**32), default=1, metavar="N",
                      help="the suspension to stop at, counting from 1 (default: 1); a run that "
                           "completes first is dumped as the idle session it leaves")
    dump.add_argument("--worker", default=DEFAULT_WORKER)
    dump.set_defaults(func=command_run, time=False, max_memory=None, max_duration_ms=None, max_recursion=None,
                      check=False, output_format="full")
    load = sub.add_parser("load", help="load a snapshot into a new worker and continue its run")
    load.add_argument("snapshot")
    load.add_argument("file", nargs="?",
                      help="a Python file to feed when the snapshot holds an idle session")
    load.add_argument("--worker", default=DEFAULT_WORKER)
    load.set_defaults(func=command_load)
    return parser


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if argv and argv[0] in ("dump", "load"):
        args = snapshot_parser().parse_args(argv)
        return args.func(args)
    parser = argparse.ArgumentParser(description="Host client of nax-orvik-worker.")
    parser.add_argument("--python-dir", help="the folder holding the generated orvik_pb2.py")
    sub = parser.add_subparsers(dest="command", required=True)
    run = sub.add_parser("run", help="run a Python file through the worker")
    run.add_argument("file")
    run.add_argument("--worker", default=DEFAULT_WORKER)
    run.add_argument("--time", action="store_true", help="print the worker's execution time")
    run.add_argument("--max-memory", type=limit(2**64 - 1), metavar="BYTES",
                     help="the session's memory limit")
    run.add_argument("--max-duration-ms", type=limit((2**64 - 1) // 1000), metavar="MS",
                     help="the feed's time limit")
    run.add_argument("--max-recursion", type=limit(2**64 - 1), metavar="N",
                     help="the recursion depth limit")
    run.add_argument("--check", action="store_true",
                     help="type-check the file first; when the checker reports anything, print "
                          "its report instead of running the file")
    run.add_argument("--output-format", type=output_format, default="full", metavar="FORMAT",
                     help="the report's format with --check: " + ", ".join(DIAGNOSTIC_FORMATS) +
                          " (default: full)")
    run.set_defaults(func=command_run, dump_to=None, dump_at=1)
    ping = sub.add_parser("ping", help="check that the worker answers")
    ping.add_argument("--worker", default=DEFAULT_WORKER)
    ping.set_defaults(func=command_ping)
    args = parser.parse_args(argv)
    return args.func(args)


if __name__ == "__main__":
    sys.exit(main())
