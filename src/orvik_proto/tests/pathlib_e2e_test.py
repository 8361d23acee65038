#!/usr/bin/python3
"""End-to-end tests of pathlib's Path objects: the pure algebra against CPython 3.14's pathlib
(src/orvik/modules/pathlib/tests/data/path_goldens.json), this system's own refusals, and the
methods that ask the host: the operating-system call each one sends (relative paths made
absolute against the feed's directory), how its answer comes back, and the checks made before
anything is sent.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import ast
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WorkerCase, arena, pb  # noqa: E402

GOLDENS_PATH = os.path.join(os.environ["ORVIK_SOURCE_DIR"], "src", "orvik", "modules", "pathlib", "tests", "data",
                            "path_goldens.json")
with open(GOLDENS_PATH, encoding="utf-8") as f:
    GOLDENS = json.load(f)


def value(node):
    return pb.ExtFunctionResult(return_value=0), arena(node)


def nodes_value(*nodes):
    return pb.ExtFunctionResult(return_value=len(nodes) - 1), arena(*nodes)


def raised(exc_type, message):
    return pb.ExtFunctionResult(exception=pb.RaisedException(exc_type=exc_type, message=message)), None


NOT_HANDLED = (pb.ExtFunctionResult(not_handled=pb.NotHandled()), None)


class PathSession(WorkerCase):
    def feed(self, code, cwd="/home/u"):
        return self.request(feed=pb.Feed(code="from pathlib import Path\n" + code, skip_type_check=True, cwd=cwd))

    def resume(self, call_id, answer):
        result, values = answer
        message = pb.ResumeCall(call_id=call_id, result=result)
        if values is not None:
            message.values.CopyFrom(values)
        return self.request(resume_call=message)

    def exchange(self, code, replies, cwd="/home/u"):
        """Feeds `code`, answers its OS calls with `replies` (kind, answer): the final answer and
        the calls' arguments."""
        answer = self.feed(code, cwd)
        sent = []
        for kind, reply in replies:
            self.assertEqual(answer.WhichOneof("outcome"), "os_call", answer)
            self.assertEqual(answer.os_call.WhichOneof("call"), kind, answer.os_call)
            sent.append(getattr(answer.os_call, kind))
            answer = self.resume(answer.os_call.call_id, reply)
        return answer, sent


class PureAlgebra(PathSession):
    def test_against_cpython(self):
        cases = GOLDENS["cases"]
        code = "r = []\n" + "".join(
            f"try:\n    r.append(repr({expression}))\n"
            f"except Exception as e:\n    r.append(type(e).__name__ + ': ' + str(e))\n"
            for expression, _ in cases) + "repr(r)"
        got = ast.literal_eval(self.result_text(self.feed(code, cwd=GOLDENS["cwd"])))
        for (expression, expected), result in zip(cases, got):
            with self.subTest(expression):
                self.assertEqual(result, expected.get("value", expected.get("error")))

    def test_own_forms_and_refusals(self):
        cases = [
            # A backslash is a separator and a leading "//" folds to one "/".
            ("Path('a\\\\b')", "PosixPath('a/b')"),
            ("Path('//a//b/')", "PosixPath('/a/b')"),
            ("Path(1)", "TypeError: expected str or Path, got int"),
            ("Path('a', b'b')", "TypeError: expected str or Path, got bytes"),
            ("Path(x='a')", "TypeError: Path() takes no keyword arguments"),
            ("Path('a').joinpath(3)", "TypeError: expected str or Path, got int"),
            ("Path('a').parents", "AttributeError: 'PosixPath' object has no attribute 'parents'"),
            ("Path('a').touch()", "AttributeError: 'PosixPath' object has no attribute 'touch'"),
            ("Path('a').with_name(1)", "TypeError: expected string, not int"),
            ("Path('a').with_suffix()", "TypeError: with_suffix() takes exactly one argument (0 given)"),
            ("Path('a').with_stem('a', 'b')", "TypeError: with_stem() takes exactly one argument (2 given)"),
            ("Path('a').match(3)", "TypeError: argument should be a str or an os.PathLike object where __fspath__ "
             "returns a str, not 'int'"),
            ("Path('a').is_absolute(1)", "TypeError: is_absolute() takes no arguments (1 given)"),
            ("Path.cwd(1)", "TypeError: Path.cwd() takes 1 positional argument but 2 were given"),
            ("Path('a') / 3", "TypeError: unsupported operand type(s) for /: 'PosixPath' and 'int'"),
            ("Path('a') < 'b'", "TypeError: '<' not supported between instances of 'PosixPath' and 'str'"),
        ]
        for expression, expected in cases:
            with self.subTest(expression):
                code = f"try:\n    r = repr({expression})\nexcept Exception as e:\n    r = type(e).__name__ + ': ' + str(e)\nr"
                self.assertEqual(self.result_text(self.feed(code)), expected)


class HostMethods(PathSession):
    def test_calls_and_their_answers(self):
        stat = nodes_value(pb.OrvikNode(int=0o100644), pb.OrvikNode(int=7), pb.OrvikNode(named_tuple=pb.NamedTupleNode(
            type_name="os.stat_result", field_names=["st_mode", "st_size"], values=[0, 1])))
        cases = [
            ("Path('d/x').exists()", "exists", value(pb.OrvikNode(bool=True)), "/home/u/d/x", "True"),
            ("Path('/x').is_file()", "is_file", value(pb.OrvikNode(bool=False)), "/x", "False"),
            ("Path('x').is_dir()", "is_dir", value(pb.OrvikNode(bool=True)), "/home/u/x", "True"),
            ("Path('x').is_symlink()", "is_symlink", value(pb.OrvikNode(bool=False)), "/home/u/x", "False"),
            ("Path('x').read_text()", "read_text", value(pb.OrvikNode(string="hi\n")), "/home/u/x", "'hi\\n'"),
            ("Path('x').read_bytes()", "read_bytes", value(pb.OrvikNode(bytes=b"\x00")), "/home/u/x", "b'\\x00'"),
            ("Path('x').stat().st_size", "stat", stat, "/home/u/x", "7"),
            ("Path('x').resolve()", "resolve", value(pb.OrvikNode(path="/real//x/")), "/home/u/x",
             "PosixPath('/real/x')"),
            ("Path('x').absolute()", "absolute", value(pb.OrvikNode(string="/home/u/x")), "/home/u/x", "'/home/u/x'"),
            ("Path('d').rmdir()", "rmdir", value(pb.OrvikNode(none=pb.Empty())), "/home/u/d", "None"),
            ("Path('/x').read_text()", "read_text", NOT_HANDLED, "/x", "PermissionError: Permission denied: '/x'"),
            ("Path('x').read_text()", "read_text", raised("FileNotFoundError", "[Errno 2] No such file or directory: 'x'"),
             "/home/u/x", "FileNotFoundError: [Errno 2] No such file or directory: 'x'"),
        ]
        for code, kind, reply, sent_path, expected in cases:
            with self.subTest(code):
                answer, sent = self.exchange(f"repr({code})", [(kind, reply)])
                self.assertEqual(sent, [sent_path])
                self.assertEqual(self.result_text(answer), expected)

    def test_writes_mkdir_and_unlink(self):
        none = value(pb.OrvikNode(none=pb.Empty()))
        answer, sent = self.exchange("repr(Path('f').write_text('é'))", [("write_text", value(pb.OrvikNode(int=1)))])
        self.assertEqual((sent[0].path, sent[0].text, self.result_text(answer)), ("/home/u/f", "é", "1"))
        answer, sent = self.exchange("repr(Path('f').write_bytes(b'ab'))", [("write_bytes", value(pb.OrvikNode(int=2)))])
        self.assertEqual((sent[0].path, sent[0].data, self.result_text(answer)), ("/home/u/f", b"ab", "2"))
        for code, parents, exist_ok in [("Path('d').mkdir()", False, False),
                                        ("Path('d').mkdir(0o700, True, exist_ok=1)", True, True)]:
            with self.subTest(code):
                answer, sent = self.exchange(f"repr({code})", [("mkdir", none)])
                self.assertEqual((sent[0].path, sent[0].parents, sent[0].exist_ok), ("/home/u/d", parents, exist_ok))
        missing = raised("FileNotFoundError", "[Errno 2] No such file or directory: 'f'")
        for code, reply, expected in [
            ("Path('f').unlink()", none, "None"),
            ("Path('f').unlink(missing_ok=True)", missing, "None"),
            ("Path('f').unlink()", missing, "FileNotFoundError: [Errno 2] No such file or directory: 'f'"),
            ("Path('f').unlink(True)", raised("PermissionError", "no"), "PermissionError: no"),
        ]:
            with self.subTest(code):
                answer, sent = self.exchange(f"repr({code})", [("unlink", reply)])
                self.assertEqual((sent, self.result_text(answer)), (["/home/u/f"], expected))

    def test_iterdir_rename_and_replace(self):
        listing = nodes_value(pb.OrvikNode(string="x"), pb.OrvikNode(string="/elsewhere/y.txt"),
                              pb.OrvikNode(path="z"), pb.OrvikNode(list=pb.NodeList(items=[0, 1, 2])))
        none = value(pb.OrvikNode(none=pb.Empty()))
        cases = [
            ("Path('/d').iterdir()", "iterdir", listing, "/d", "[PosixPath('/d/x'), PosixPath('/d/y.txt'), PosixPath('/d/z')]"),
            ("Path('.').iterdir()", "iterdir", listing, "/home/u/.", "[PosixPath('x'), PosixPath('y.txt'), PosixPath('z')]"),
            ("Path('sub').iterdir()", "iterdir", value(pb.OrvikNode(int=3)), "/home/u/sub",
             "RuntimeError: invalid return type: Path.iterdir requires the host to return a list of paths, got int"),
            ("Path('sub').iterdir()", "iterdir", NOT_HANDLED, "/home/u/sub",
             "PermissionError: Permission denied: '/home/u/sub'"),
        ]
        for code, kind, reply, sent_path, expected in cases:
            with self.subTest(code):
                answer, sent = self.exchange(f"repr({code})", [(kind, reply)])
                self.assertEqual(sent, [sent_path])
                self.assertEqual(self.result_text(answer), expected)
        for method in ("rename", "replace"):
            with self.subTest(method):
                answer, sent = self.exchange(f"repr(Path('a').{method}('b/c'))", [("rename", none)])
                self.assertEqual((sent[0].src, sent[0].dst), ("/home/u/a", "/home/u/b/c"))
                self.assertEqual(self.result_text(answer), "PosixPath('b/c')")
                answer, sent = self.exchange(f"repr(Path('a').{method}(target=Path('/t')))",
                                             [("rename", raised("FileNotFoundError", "[Errno 2] gone"))])
                self.assertEqual(self.result_text(answer), "FileNotFoundError: [Errno 2] gone")

    def test_refusals_before_any_call(self):
        cases = [
            ("Path('a\\0').exists()", "False"),
            ("Path('a\\0').is_file()", "False"),
            ("Path('a').exists(1)", "TypeError: exists() takes no arguments (1 given)"),
            ("Path('a').stat(follow_symlinks=False)",
             "NotImplementedError: stat: follow_symlinks unavailable on this platform"),
            ("Path('a').stat(False)", "TypeError: Path.stat() takes 1 positional argument but 2 were given"),
            ("Path('a\\0').stat()", "ValueError: stat: embedded null character in path"),
            ("Path('a').write_text()", "TypeError: Path.write_text() missing 1 required positional argument: 'data'"),
            ("Path('a').write_text(b'x')", "TypeError: data must be str, not bytes"),
            ("Path('a').write_text('x', 'y')", "TypeError: write_text() takes exactly one argument (2 given)"),
            # Keywords are never taken, and the count names the positional arguments alone.
            ("Path('a').write_text('x', encoding='utf-8')", "TypeError: write_text() takes exactly one argument (1 given)"),
            ("Path('a').write_text(data='x')", "TypeError: write_text() takes exactly one argument (0 given)"),
            ("Path('a').write_bytes(b'x', b'y', b'z')", "TypeError: write_bytes() takes exactly one argument (3 given)"),
            ("Path('a').append_text()", "TypeError: Path.append_text() missing 1 required positional argument: 'data'"),
            ("Path('a').append_bytes(b'x', newline='')", "TypeError: append_bytes() takes exactly one argument (1 given)"),
            ("Path('a').write_bytes('x')", "TypeError: memoryview: a bytes-like object is required, not 'str'"),
            ("Path('a').mkdir(2**40)", "OverflowError: Python int too large to convert to C int"),
            ("Path('a').mkdir(1.5)", "TypeError: 'float' object cannot be interpreted as an integer"),
            ("Path('a').iterdir(1)", "TypeError: iterdir() takes no arguments (1 given)"),
            ("Path('a').rename(b'b')", "TypeError: rename: dst should be string or os.PathLike, not bytes"),
            ("Path('a').replace(3)", "TypeError: replace: dst should be string, bytes or os.PathLike, not int"),
            ("Path('a').rename()", "TypeError: Path.rename() missing 1 required positional argument: 'target'"),
            ("Path('a').rename('')", "FileNotFoundError: [Errno 2] No such file or directory: 'a' -> ''"),
        ]
        for expression, expected in cases:
            with self.subTest(expression):
                code = f"try:\n    r = repr({expression})\nexcept Exception as e:\n    r = type(e).__name__ + ': ' + str(e)\nr"
                self.assertEqual(self.result_text(self.feed(code)), expected)


if __name__ == "__main__":
    unittest.main()
