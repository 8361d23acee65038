#!/usr/bin/python3
"""End-to-end tests of open() and file objects, os.scandir, os.walk and Path.glob: the calls a
file sends (one read of the whole file, one call per write) and how their answers are applied,
with scripted host answers; then small programs run through the host client over a real
temporary directory (the host answering reads and writes there), against what CPython 3.11
prints for the same programs on the same files (data/files_goldens.json, written by
data/files_goldens.py).

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WorkerCase, arena, orvik_host, pb  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "data", "files_goldens.json"), encoding="utf-8") as f:
    GOLDENS = json.load(f)


def value(node):
    return pb.ExtFunctionResult(return_value=0), arena(node)


def handle(path, mode, position=0):
    return value(pb.OrvikNode(file_handle=pb.FileHandle(path=path, mode=mode, position=position)))


def text(s):
    return value(pb.OrvikNode(string=s))


def data(b):
    return value(pb.OrvikNode(bytes=b))


def count(n):
    return value(pb.OrvikNode(int=n))


def raised(exc_type, message):
    return pb.ExtFunctionResult(exception=pb.RaisedException(exc_type=exc_type, message=message)), None


def stat_size(size):
    nodes = [pb.OrvikNode(int=size), pb.OrvikNode(named_tuple=pb.NamedTupleNode(
        type_name="os.stat_result", field_names=["st_size"], values=[0]))]
    return pb.ExtFunctionResult(return_value=1), arena(*nodes)


def scan_answer(entries):
    nodes, items = [], []
    for path, is_dir, is_file, is_link in entries:
        base = len(nodes)
        nodes += [pb.OrvikNode(string=path), pb.OrvikNode(bool=is_dir), pb.OrvikNode(bool=is_file),
                  pb.OrvikNode(bool=is_link)]
        nodes.append(pb.OrvikNode(tuple=pb.NodeList(items=[base, base + 1, base + 2, base + 3])))
        items.append(len(nodes) - 1)
    nodes.append(pb.OrvikNode(list=pb.NodeList(items=items)))
    return pb.ExtFunctionResult(return_value=len(nodes) - 1), arena(*nodes)


class FileSession(WorkerCase):
    def feed(self, code, cwd="/srv"):
        return self.request(feed=pb.Feed(code=code, skip_type_check=True, cwd=cwd))

    def exchange(self, code, replies, cwd="/srv"):
        """Feeds `code`, answers its OS calls with `replies` (kind, answer): the final answer and
        the calls' arguments."""
        answer = self.feed(code, cwd)
        sent = []
        for kind, (result, values) in replies:
            self.assertEqual(answer.WhichOneof("outcome"), "os_call", answer)
            self.assertEqual(answer.os_call.WhichOneof("call"), kind, answer.os_call)
            sent.append(getattr(answer.os_call, kind))
            message = pb.ResumeCall(call_id=answer.os_call.call_id, result=result)
            if values is not None:
                message.values.CopyFrom(values)
            answer = self.request(resume_call=message)
        return answer, sent


GUARD = "try:\n    r = repr({})\nexcept Exception as e:\n    r = type(e).__name__ + ': ' + str(e)\nr"


class FileCalls(FileSession):
    def test_open_sends_the_path_and_mode_and_keeps_the_name(self):
        answer, sent = self.exchange("f = open('f')\nrepr((f.name, f.mode, f.closed, f))", [("open", handle("f", "r"))])
        self.assertEqual((sent[0].path, sent[0].mode), ("/srv/f", "r"))
        self.assertEqual(self.result_text(answer), "('f', 'r', False, <_io.TextIOWrapper name='f' mode='r'>)")
        answer, sent = self.exchange("repr(open(b'/x/g', 'ab'))", [("open", handle("/x/g", "ab", 3))])
        self.assertEqual(self.result_text(answer), "<_io.BufferedWriter name=b'/x/g' mode='ab'>")
        answer, _ = self.exchange("open('f', newline='x')", [("open", handle("f", "r"))])
        self.assertEqual(self.result_text(answer), "ValueError: illegal newline value: x")
        answer, _ = self.exchange("open('f')", [("open", text("no handle"))])
        self.assertEqual(self.result_text(answer), "RuntimeError: invalid return type: open requires the host to return a file handle")
        answer, _ = self.exchange("open('/etc/f')", [("open", (pb.ExtFunctionResult(not_handled=pb.NotHandled()), None))])
        self.assertEqual(self.result_text(answer), "PermissionError: Permission denied: '/etc/f'")

    def test_attributes_follow_the_mode(self):
        cases = [
            # mode, the file's type name, its encoding or the error of reading it
            ("rb", "_io.BufferedReader", "AttributeError: '_io.BufferedReader' object has no attribute 'encoding'"),
            ("ab", "_io.BufferedWriter", "AttributeError: '_io.BufferedWriter' object has no attribute 'encoding'"),
            ("wb", "_io.BufferedWriter", "AttributeError: '_io.BufferedWriter' object has no attribute 'encoding'"),
            ("a", "_io.TextIOWrapper", "'utf-8'"),
            ("w", "_io.TextIOWrapper", "'utf-8'"),
        ]
        for mode, type_name, encoding in cases:
            with self.subTest(mode):
                opened = f"f = open('f', {mode!r})\n"
                answer, _ = self.exchange(opened + "repr((f.mode, f.closed, f))", [("open", handle("f", mode))])
                self.assertEqual(self.result_text(answer), f"({mode!r}, False, <{type_name} name='f' mode={mode!r}>)")
                answer, _ = self.exchange(opened + GUARD.format("f.encoding"), [("open", handle("f", mode))])
                self.assertEqual(self.result_text(answer), encoding)
                answer, _ = self.exchange(opened + GUARD.format("f.unknown"), [("open", handle("f", mode))])
                self.assertEqual(self.result_text(answer), f"AttributeError: '{type_name}' object has no attribute 'unknown'")

    def test_mode_and_argument_refusals_before_any_call(self):
        cases = [
            ("open('f', 'rw')", "ValueError: must have exactly one of create/read/write/append mode"),
            ("open('f', 'rbb')", "ValueError: invalid mode: binary mode specified twice"),
            ("open('f', '')", "ValueError: Must have exactly one of create/read/write/append mode and at most one plus"),
            ("open('f', 'x')", "ValueError: exclusive creation mode is not supported"),
            ("open('f', 'r+')", "ValueError: update modes ('+') are not yet supported"),
            ("open('f', 'wb', newline='')", "ValueError: binary mode doesn't take a newline argument"),
            ("open('f', buffering=0, encoding='latin-1')", "TypeError: 'buffering' argument is not yet supported"),
            ("open('f', encoding=5)", "TypeError: open() argument 'encoding' must be str or None, not int"),
            ("open('f', encoding='latin-1')", "TypeError: 'encoding' argument is not yet supported"),
            ("open('f', errors='strict')", "TypeError: 'errors' argument is not yet supported"),
            ("open('f', closefd=False)", "TypeError: 'closefd' argument is not yet supported"),
            ("open('f', mode=1)", "TypeError: open() argument 'mode' must be str, not int"),
            ("open(3)", "TypeError: expected str, bytes or os.PathLike object, not int"),
            ("open(b'\\xff')", "UnicodeDecodeError: can't decode bytes path as UTF-8"),
            ("open('a\\0')", "ValueError: embedded null byte"),
            ("open()", "TypeError: open() missing required argument 'file' (pos 1)"),
        ]
        for expression, expected in cases:
            with self.subTest(expression):
                self.assertEqual(self.result_text(self.feed(GUARD.format(expression))), expected)

    def test_reads_ask_once_per_buffer(self):
        code = "f = open('f')\nr = [f.read(0), f.read(2), f.tell(), f.readline(), f.read(), f.read(), f.tell()]\nrepr(r)"
        answer, sent = self.exchange(code, [("open", handle("f", "r")), ("read_bytes", data("h\u00e9llo\nrest".encode()))])
        self.assertEqual(sent[1], "/srv/f")
        self.assertEqual(self.result_text(answer), "['', 'hé', 2, 'llo\\n', 'rest', '', 10]")
        for newline, lines in [("None", "['a\\n', 'b\\n', 'c']"), ("''", "['a\\r\\n', 'b\\r', 'c']"),
                               ("'\\n'", "['a\\r\\n', 'b\\rc']"), ("'\\r'", "['a\\r', '\\nb\\r', 'c']"),
                               ("'\\r\\n'", "['a\\r\\n', 'b\\rc']")]:
            with self.subTest(newline):
                answer, _ = self.exchange(f"repr(open('f', newline={newline}).readlines())",
                                          [("open", handle("f", "r")), ("read_bytes", data(b"a\r\nb\rc"))])
                self.assertEqual(self.result_text(answer), lines)
        answer, _ = self.exchange("f = open('f', 'rb')\nrepr((f.seek(100), f.read(), f.tell()))",
                                  [("open", handle("f", "rb")), ("read_bytes", data(b"0123456789"))])
        self.assertEqual(self.result_text(answer), "(100, b'', 100)")
        # A failed read leaves the file unloaded: the next read asks again.
        answer, _ = self.exchange("f = open('f')\ntry:\n    f.read()\nexcept OSError:\n    pass\nrepr(f.read())",
                                  [("open", handle("f", "r")), ("read_bytes", raised("OSError", "busy")),
                                   ("read_bytes", data(b"ok"))])
        self.assertEqual(self.result_text(answer), "'ok'")

    def test_iteration_next_and_with(self):
        code = ("out = []\nwith open('f') as f:\n    for line in f:\n        out.append(line)\n"
                "out.append(f.closed)\ng = open('f')\nout += [next(g), next(g, 'end'), next(g, 'end')]\nrepr(out)")
        answer, sent = self.exchange(code, [("open", handle("f", "r")), ("read_bytes", data(b"1\n2")),
                                            ("open", handle("f", "r")), ("read_bytes", data(b"x"))])
        self.assertEqual(self.result_text(answer), "['1\\n', '2', True, 'x', 'end', 'end']")
        code = "try:\n    with open('f') as f:\n        raise KeyError(1)\nexcept KeyError:\n    pass\nrepr((f.closed, f.close(), f.close()))"
        answer, _ = self.exchange(code, [("open", handle("f", "r"))])
        self.assertEqual(self.result_text(answer), "(True, None, None)")
        answer, _ = self.exchange("f = open('f')\nf.close()\nf.tell()", [("open", handle("f", "r"))])
        self.assertEqual(self.result_text(answer), "ValueError: I/O operation on closed file.")

    def test_writes_are_one_call_each(self):
        code = "f = open('f', 'w')\nrepr((f.write('abcde'), f.tell()))"
        answer, sent = self.exchange(code, [("open", handle("f", "w")), ("append_text", count(5))])
        self.assertEqual((sent[1].path, sent[1].text, self.result_text(answer)), ("/srv/f", "abcde", "(5, 5)"))
        # Newline translation: the characters the program wrote, when the host wrote them all.
        code = "f = open('f', 'w', newline='\\r\\n')\nrepr((f.write('a\\nb'), f.tell()))"
        answer, sent = self.exchange(code, [("open", handle("f", "w")), ("append_text", count(4))])
        self.assertEqual((sent[1].text, self.result_text(answer)), ("a\r\nb", "(3, 4)"))
        # A short write is reported as the count the host wrote.
        answer, _ = self.exchange(code, [("open", handle("f", "w")), ("append_text", count(2))])
        self.assertEqual(self.result_text(answer), "(2, 2)")
        answer, _ = self.exchange("open('f', 'w').write('abc')", [("open", handle("f", "w")), ("append_text", count(9))])
        self.assertEqual(self.result_text(answer), "RuntimeError: Internal error in orvik: write count exceeds the supplied data length")
        code = "f = open('f', 'wb')\nf.write(b'abcd')\nf.seek(4)\nrepr(f.write(b'xy'))"
        answer, sent = self.exchange(code, [("open", handle("f", "wb")), ("write_bytes_at", count(4)),
                                            ("write_bytes_at", count(2))])
        self.assertEqual([(s.offset, s.data) for s in sent[1:]], [(0, b"abcd"), (4, b"xy")])
        self.assertEqual(self.result_text(answer), "2")
        answer, _ = self.exchange("f = open('f', 'wb')\nf.seek(4)\n" + GUARD.format("f.write(b'xy')"), [("open", handle("f", "wb"))])
        self.assertEqual(self.result_text(answer), "NotImplementedError: writing past the end of a file is not supported")
        answer, _ = self.exchange("repr(open('f', 'a').write('x'))", [("open", handle("f", "a", 7)), ("append_text", count(1))])
        self.assertEqual(self.result_text(answer), "1")

    def test_seek_rules(self):
        cases = [
            ("f.seek(0, 3)", "ValueError: whence value 3 unsupported"),
            ("f.seek(-1)", "OSError: [Errno 22] Invalid argument"),
            ("(f.seek(2), f.seek(1, 1), f.seek(0, 2), f.tell())", "(2, 3, 7, 7)"),
            ("f.seek(2**63)", "OverflowError: Python int too large to convert to C ssize_t"),
            ("f.seek(2**62, 1) and f.seek(2**62, 1) and f.seek(2**62, 1)", "OverflowError: Python int too large to convert to C ssize_t"),
            ("f.seek()", "TypeError: seek expected at least 1 argument, got 0"),
        ]
        for expression, expected in cases:
            with self.subTest(expression):
                answer, _ = self.exchange(f"f = open('f', 'a')\n" + GUARD.format(expression), [("open", handle("f", "a", 7))])
                self.assertEqual(self.result_text(answer), expected)
        # A failed positional write makes the length unknown: seek(0, 2) then asks the host.
        code = ("f = open('f', 'wb')\ntry:\n    f.write(b'abc')\nexcept OSError:\n    pass\n"
                "r = [f.tell(), f.seek(-1, 2), f.tell()]\nrepr(r)")
        answer, sent = self.exchange(code, [("open", handle("f", "wb")), ("write_bytes_at", raised("OSError", "full")),
                                            ("stat", stat_size(10))])
        self.assertEqual((sent[2], self.result_text(answer)), ("/srv/f", "[0, 9, 9]"))
        code = "f = open('f', 'wb')\ntry:\n    f.write(b'abc')\nexcept OSError:\n    pass\nf.seek(1, 2)"
        answer, _ = self.exchange(code, [("open", handle("f", "wb")), ("write_bytes_at", raised("OSError", "full")),
                                         ("stat", stat_size(2**63 - 1))])
        self.assertEqual(self.result_text(answer), "OverflowError: Python int too large to convert to C ssize_t")

    def test_scan_answers(self):
        answer, sent = self.exchange("import os\nrepr([e.name for e in os.scandir('d')])",
                                     [("scan", scan_answer([("b", False, True, False), ("a", True, False, False)]))])
        self.assertEqual((sent[0].path, sent[0].max_depth, self.result_text(answer)), ("/srv/d", 1, "['a', 'b']"))
        answer, _ = self.exchange("import os\nos.scandir('d')", [("scan", value(pb.OrvikNode(string="x")))])
        self.assertEqual(self.result_text(answer), "RuntimeError: invalid return type: os.scandir: expected a list of "
                                              "(path, is_dir, is_file, is_symlink) tuples, got str")
        listing = scan_answer([("", True, False, False), ("a.py", False, True, False), ("b.txt", False, True, False)])
        answer, sent = self.exchange("from pathlib import Path\nrepr(list(Path('src').glob('pkg/*.py')))", [("scan", listing)])
        self.assertEqual((sent[0].path, list(sent[0].pattern), sent[0].max_depth), ("/srv/src/pkg", ["*.py"], 1))
        self.assertEqual(self.result_text(answer), "[PosixPath('src/pkg/a.py')]")
        # The request shapes: the literal prefix folded into the path, the depth, the links followed.
        shapes = [
            ("Path('a').glob('b/')", "/srv/a/b", [], 0, False),
            ("Path('a').glob('b/c.txt', case_sensitive=True)", "/srv/a", ["b", "c.txt"], 2, True),
            ("Path('.').rglob('*.py')", "/srv/.", ["**", "*.py"], None, False),
            ("Path('x').glob('*/y', recurse_symlinks=True)", "/srv/x", ["*", "y"], 2, True),
        ]
        for code, path, pattern, depth, follow in shapes:
            with self.subTest(code):
                answer, sent = self.exchange(f"from pathlib import Path\nrepr(list({code}))", [("scan", scan_answer([]))])
                scan = sent[0]
                self.assertEqual((scan.path, list(scan.pattern), scan.max_depth if scan.HasField("max_depth") else None,
                                  scan.follow_symlinks), (path, pattern, depth, follow))
                self.assertEqual(self.result_text(answer), "[]")
        answer, _ = self.exchange("import os\nerrors = []\ndef keep(e):\n    errors.append(e)\nrepr((list(os.walk('x', onerror=keep)), errors))",
                                  [("scan", raised("FileNotFoundError", "[Errno 2] gone"))])
        self.assertEqual(self.result_text(answer), "([], [FileNotFoundError('[Errno 2] gone')])")
        matches = pb.ExtFunctionResult(return_value=2), arena(
            pb.OrvikNode(string="matches"), pb.OrvikNode(list=pb.NodeList(items=[])),
            pb.OrvikNode(dict=pb.NodePairs(pairs=[pb.NodePair(key=0, value=1)])))
        answer, _ = self.exchange("import os\nos.scandir('d')", [("scan", matches)])
        self.assertEqual(self.result_text(answer), "RuntimeError: invalid return type: os.scandir: glob matches answer only a glob scan")
        answer, _ = self.exchange("from pathlib import Path\nrepr(list(Path('d').walk()))", [("scan", text("x"))])
        self.assertEqual(self.result_text(answer), "RuntimeError: invalid return type: Path.walk: expected a list of "
                                              "(path, is_dir, is_file, is_symlink) tuples, got str")
        # A walk of the empty path fails at once, without the host; the callback cannot step the walk.
        answer = self.feed("import os\ne = []\ndef keep(x):\n    e.append(x)\nrepr((list(os.walk('', onerror=keep)), e))")
        self.assertEqual(self.result_text(answer), "([], [FileNotFoundError(\"[Errno 2] No such file or directory: ''\")])")
        code = "import os\ndef cb(e):\n    next(w)\nw = os.walk('x', onerror=cb)\nnext(w)"
        answer, _ = self.exchange(code, [("scan", raised("FileNotFoundError", "gone"))])
        self.assertEqual(self.result_text(answer), "ValueError: generator already executing")
        answer, _ = self.exchange("from pathlib import Path\nrepr(list(Path('x').glob('*')))",
                                  [("scan", raised("FileNotFoundError", "gone"))])
        self.assertEqual(self.result_text(answer), "[]")
        self.assertEqual(self.result_text(self.feed(GUARD.format("Path('a').glob('/x')").replace("try:", "from pathlib import Path\ntry:", 1))),
                         "NotImplementedError: Non-relative patterns are unsupported")


class RealFiles(FileSession):
    """The goldens' programs over a real directory, the host client answering from it."""

    def test_programs_print_what_cpython_prints(self):
        for case in GOLDENS["cases"]:
            with self.subTest(case["label"]), tempfile.TemporaryDirectory() as root:
                for name, content in GOLDENS["files"].items():
                    path = os.path.join(root, name)
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "wb") as f:
                        f.write(content.encode("utf-8"))
                for name, target in GOLDENS["links"].items():
                    os.symlink(target, os.path.join(root, name))
                self.printed = []
                root = os.path.realpath(root)
                answer = orvik_host.run_feed(self.worker, pb, pb.Feed(code=case["code"], skip_type_check=True, cwd=root),
                                             orvik_host.OsAnswers(pb, root=root, writes=True), self.on_print)
                self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
                self.assertEqual("".join(self.printed), case["output"])


if __name__ == "__main__":
    unittest.main()
