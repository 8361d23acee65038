#!/usr/bin/python3
"""End-to-end tests of the os and os.path functions that ask the host: the operating-system
calls they send (paths made absolute against the feed's directory), the host's answers and how
each function checks them (lexists and samefile as two calls, urandom's length, chdir to a file,
expanduser's replies, expandvars), the refusals made before anything is sent, and the pure path
functions against CPython 3.11's results (data/os_path_goldens.json).

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import ast
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WorkerCase, arena, orvik_host, pb  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "data", "os_path_goldens.json"), encoding="utf-8") as f:
    GOLDENS = json.load(f)

DIRECTORY = 0o040755
REGULAR = 0o100644


def value(node):
    return pb.ExtFunctionResult(return_value=0), arena(node)


def integer_node(n):
    """An int node, or a big integer node beyond 64 bits (inode numbers are unsigned 64-bit)."""
    if -2**63 <= n < 2**63:
        return pb.OrvikNode(int=n)
    return pb.OrvikNode(big_int=pb.BigInt(negative=n < 0, magnitude=abs(n).to_bytes((abs(n).bit_length() + 7) // 8, "big")))


def stat_result(mode=REGULAR, ino=0, dev=0, fields=("st_mode", "st_ino", "st_dev")):
    """A stat answer: a named tuple of the given fields (st_mode, st_ino, st_dev by default)."""
    known = {"st_mode": mode, "st_ino": ino, "st_dev": dev, "st_size": 7}
    nodes = [integer_node(known[name]) for name in fields]
    nodes.append(pb.OrvikNode(named_tuple=pb.NamedTupleNode(
        type_name="os.stat_result", field_names=list(fields), values=list(range(len(fields))))))
    return pb.ExtFunctionResult(return_value=len(nodes) - 1), arena(*nodes)


def environment(env):
    nodes, pairs = [], []
    for key, text in env.items():
        nodes += [pb.OrvikNode(string=key), pb.OrvikNode(string=text)]
        pairs.append(pb.NodePair(key=len(nodes) - 2, value=len(nodes) - 1))
    nodes.append(pb.OrvikNode(dict=pb.NodePairs(pairs=pairs)))
    return pb.ExtFunctionResult(return_value=len(nodes) - 1), arena(*nodes)


def boolean(b):
    return value(pb.OrvikNode(bool=b))


class OsSession(WorkerCase):
    """One configured worker per test; feeds run in the directory /home/u unless told."""

    def feed(self, code, cwd="/home/u"):
        return self.request(feed=pb.Feed(code="import os\n" + code, skip_type_check=True, cwd=cwd))

    def resume(self, call_id, answer):
        result, values = answer
        message = pb.ResumeCall(call_id=call_id, result=result)
        if values is not None:
            message.values.CopyFrom(values)
        return self.request(resume_call=message)

    def os_call(self, answer, kind):
        """The OsCall of `answer`, which must be of `kind`; its call id and argument."""
        self.assertEqual(answer.WhichOneof("outcome"), "os_call", answer)
        call = answer.os_call
        self.assertEqual(call.WhichOneof("call"), kind, call)
        return call.call_id, getattr(call, kind)

    def exchange(self, code, replies, cwd="/home/u"):
        """Feeds `code` and answers its OS calls with `replies`, a list of (kind, answer):
        returns the final answer and the arguments of the calls, in order."""
        answer = self.feed(code, cwd)
        sent = []
        for kind, reply in replies:
            call_id, argument = self.os_call(answer, kind)
            sent.append(argument)
            answer = self.resume(call_id, reply)
        return answer, sent


class OsCallTable(OsSession):
    def test_lexists_asks_is_symlink_only_after_a_false_exists(self):
        cases = [
            ("exists", [("exists", boolean(True))], "True", ["/home/u/data/x"]),
            ("missing, no link", [("exists", boolean(False)), ("is_symlink", boolean(False))], "False",
             ["/home/u/data/x", "/home/u/data/x"]),
            ("dangling link", [("exists", boolean(False)), ("is_symlink", boolean(True))], "True",
             ["/home/u/data/x", "/home/u/data/x"]),
            ("not a bool", [("exists", value(pb.OrvikNode(int=1)))],
             "RuntimeError: invalid return type: os.path.lexists requires the host to return a bool, got int", None),
        ]
        for label, replies, expected, sent_paths in cases:
            with self.subTest(label):
                answer, sent = self.exchange("repr(os.path.lexists('data/x'))", replies)
                self.assertEqual(self.result_text(answer), expected)
                if sent_paths is not None:
                    self.assertEqual(sent, sent_paths)

    def test_samefile_stats_both_paths(self):
        cases = [
            # Hosts without inode numbers: the normalised absolute paths decide.
            ("a/./b", "a/b", (0, 0), (0, 0), "True"),
            ("a", "/home/u/a", (0, 0), (0, 0), "True"),
            ("a", "b", (0, 0), (0, 0), "False"),
            ("a", "b", (5, 1), (5, 1), "True"),
            ("a", "a", (5, 1), (6, 1), "False"),
            ("a", "b", (0, 0), (0, 1), "False"),
            # Inode numbers beyond 63 bits arrive as big integers.
            ("a", "b", (2**64 - 1, 2), (2**64 - 1, 2), "True"),
            ("a", "b", (2**64 - 1, 2), (2**64 - 2, 2), "False"),
            ("a", "b", (2**63, 2), (0, 2), "False"),
        ]
        for first, second, id1, id2, expected in cases:
            with self.subTest(f"{first} {second} {id1} {id2}"):
                answer, sent = self.exchange(
                    f"repr(os.path.samefile({first!r}, {second!r}))",
                    [("stat", stat_result(ino=id1[0], dev=id1[1])), ("stat", stat_result(ino=id2[0], dev=id2[1]))])
                self.assertEqual(self.result_text(answer), expected)
                self.assertEqual(sent, [os.path.join("/home/u", first), os.path.join("/home/u", second)])

    def test_samefile_reports_a_bad_second_argument_after_the_first_answer(self):
        cases = [
            ("3", "OSError: [Errno 9] Bad file descriptor: 3"),
            ("b'x'", "TypeError: stat: path should be string, os.PathLike or integer, not bytes"),
            ("'b\\0'", "ValueError: stat: embedded null character in path"),
            ("''", "FileNotFoundError: [Errno 2] No such file or directory: ''"),
        ]
        for second, expected in cases:
            with self.subTest(second):
                answer, sent = self.exchange(f"repr(os.path.samefile('a', {second}))", [("stat", stat_result())])
                self.assertEqual(self.result_text(answer), expected)
                self.assertEqual(sent, ["/home/u/a"])
        answer, _ = self.exchange("repr(os.path.samefile('a', 'b'))", [("stat", value(pb.OrvikNode(int=1)))])
        self.assertEqual(self.result_text(answer), "RuntimeError: invalid return type: os.path.samefile requires the "
                         "host to return a stat result, got int")

    def test_urandom_checks_the_length_and_type_of_the_answer(self):
        cases = [
            (4, value(pb.OrvikNode(bytes=b"\x01\x02\x03\x04")), "b'\\x01\\x02\\x03\\x04'"),
            (0, value(pb.OrvikNode(bytes=b"")), "b''"),
            (4, value(pb.OrvikNode(bytes=b"abc")), "RuntimeError: 'os.urandom' returned 3 bytes, expected 4"),
            (2, value(pb.OrvikNode(string="ab")), "RuntimeError: 'os.urandom' must return bytes, not str"),
            (2, (pb.ExtFunctionResult(not_handled=pb.NotHandled()), None),
             "RuntimeError: 'os.urandom' is not supported in this environment"),
        ]
        for size, reply, expected in cases:
            with self.subTest(f"{size} {expected}"):
                answer, sent = self.exchange(f"repr(os.urandom({size}))", [("urandom", reply)])
                self.assertEqual(self.result_text(answer), expected)
                self.assertEqual(sent[0].size, size)

    def test_chdir_stats_the_target_and_moves_only_into_a_directory(self):
        cases = [
            ("x/../y", "/srv", stat_result(DIRECTORY), "/srv/x/../y", "'/srv/y'"),
            ("tmp", "/", stat_result(DIRECTORY), "/tmp", "'/tmp'"),
            ("/etc/", "/srv", stat_result(DIRECTORY), "/etc/", "'/etc'"),
            ("f.txt", "/srv", stat_result(REGULAR), "/srv/f.txt",
             "NotADirectoryError: [Errno 20] Not a directory: 'f.txt'"),
            ("d", "/srv", stat_result(fields=("st_ino", "st_dev")), "/srv/d",
             "RuntimeError: invalid return type: os.chdir requires the host to return a stat result, "
             "got namedtuple"),
            ("gone", "/srv", (pb.ExtFunctionResult(exception=pb.RaisedException(
                exc_type="FileNotFoundError", message="[Errno 2] No such file or directory: 'gone'")), None),
             "/srv/gone", "FileNotFoundError: [Errno 2] No such file or directory: 'gone'"),
        ]
        for target, cwd, reply, sent_path, expected in cases:
            with self.subTest(target):
                answer, sent = self.exchange(f"os.chdir({target!r})\nrepr(os.getcwd())", [("stat", reply)], cwd=cwd)
                self.assertEqual(sent, [sent_path])
                self.assertEqual(self.result_text(answer), expected)
                if not expected.startswith("'"):
                    # A refused chdir leaves the directory as it was.
                    self.assertEqual(self.result_text(self.feed("repr(os.getcwd())", cwd="")), repr(cwd))

    def test_a_new_directory_outlives_a_feed_dropped_while_suspended(self):
        answer, _ = self.exchange("os.chdir('/tmp')\next()", [("stat", stat_result(DIRECTORY))], cwd="/srv")
        self.assertEqual(answer.WhichOneof("outcome"), "function_call", answer)
        aborted = self.request(abort_feed=pb.AbortFeed(exception=pb.RaisedException(
            exc_type="KeyboardInterrupt", message="stop")))
        self.assertEqual(self.result_text(aborted), "KeyboardInterrupt: stop")
        self.assertEqual(self.result_text(self.feed("repr((os.getcwd(), os.getcwdb()))", cwd="")),
                         "('/tmp', b'/tmp')")

    def test_expanduser_with_the_three_home_replies(self):
        cases = [
            (pb.OrvikNode(none=pb.Empty()), "'~/x'"),
            (pb.OrvikNode(string="/home/u/"), "'/home/u/x'"),
            (pb.OrvikNode(string="/"), "'/x'"),
            (pb.OrvikNode(int=5), "RuntimeError: invalid return type: os.path.expanduser requires the host to "
                                  "return str or None, got int"),
        ]
        for home, expected in cases:
            with self.subTest(expected):
                answer, sent = self.exchange("repr(os.path.expanduser('~/x'))", [("getenv", value(home))])
                self.assertEqual(self.result_text(answer), expected)
                self.assertEqual(sent[0].key, "HOME")

    def test_expandvars_mends_an_unclosed_brace(self):
        # The rest of the text after an unclosed "${" stays as it is, later names included.
        answer, _ = self.exchange("repr(os.path.expandvars('${A $B'))", [("get_environ", environment({"B": "b"}))])
        self.assertEqual(self.result_text(answer), "'${A $B'")
        answer, _ = self.exchange("repr(os.path.expandvars('$A'))", [("get_environ", value(pb.OrvikNode(int=1)))])
        self.assertEqual(self.result_text(answer), "RuntimeError: invalid return type: os.path.expandvars requires "
                         "the host to return a dict, got int")

    def test_realpath_resolves_then_checks_existence_when_strict(self):
        resolved = value(pb.OrvikNode(string="/real/x"))
        cases = [
            ("os.path.realpath('l/x')", [("resolve", resolved)], "'/real/x'", ["/home/u/l/x"]),
            ("os.path.realpath(b'x'.decode())", [("resolve", value(pb.OrvikNode(path="/real//y/")))], "'/real//y/'",
             ["/home/u/x"]),
            ("os.path.realpath('x', strict=True)", [("resolve", resolved), ("exists", boolean(True))], "'/real/x'",
             ["/home/u/x", "/real/x"]),
            ("os.path.realpath('x', strict=1)", [("resolve", resolved), ("exists", boolean(False))],
             "FileNotFoundError: [Errno 2] No such file or directory: '/real/x'", ["/home/u/x", "/real/x"]),
            ("os.path.realpath('x', strict=True)", [("resolve", value(pb.OrvikNode(string="/a\0b")))],
             "ValueError: lstat: embedded null character in path", ["/home/u/x"]),
            ("os.path.realpath('x')", [("resolve", value(pb.OrvikNode(int=1)))],
             "RuntimeError: invalid return type: os.path.realpath requires the host to return a path, got int",
             ["/home/u/x"]),
            ("os.path.realpath('x', strict=True)", [("resolve", resolved), ("exists", value(pb.OrvikNode(int=1)))],
             "RuntimeError: invalid return type: os.path.realpath requires the host to return a bool, got int",
             ["/home/u/x", "/real/x"]),
        ]
        for code, replies, expected, sent_paths in cases:
            with self.subTest(code):
                answer, sent = self.exchange(f"repr({code})", replies)
                self.assertEqual(self.result_text(answer), expected)
                self.assertEqual(sent, sent_paths)

    def test_exists_sends_the_absolute_path(self):
        cases = [("data/x.txt", "/home/u", "/home/u/data/x.txt"), ("data/x.txt", "/", "/data/x.txt"),
                 ("/etc", "/home/u", "/etc")]
        for path, cwd, sent_path in cases:
            with self.subTest(f"{path} in {cwd}"):
                answer, sent = self.exchange(f"repr(os.path.exists({path!r}))", [("exists", boolean(True))], cwd=cwd)
                self.assertEqual(sent, [sent_path])
                self.assertEqual(self.result_text(answer), "True")


class AnsweredWithoutTheHost(OsSession):
    """Calls decided in the worker: nothing reaches the host (the feed completes at once)."""

    def test_answers_and_refusals_before_any_call(self):
        cases = [
            ("os.path.exists('')", "False"),
            ("os.path.exists('a\\0b')", "False"),
            ("os.path.exists(3)", "False"),
            ("os.path.lexists('')", "False"),
            ("os.path.lexists('a\\0b')", "False"),
            ("os.path.exists(b'x')", "TypeError: stat: path should be string, os.PathLike or integer, not bytes"),
            ("os.path.exists(2**40)", "OverflowError: fd is greater than maximum"),
            ("os.path.samefile(3, 'a')", "OSError: [Errno 9] Bad file descriptor: 3"),
            ("os.path.samefile('', 'a')", "FileNotFoundError: [Errno 2] No such file or directory: ''"),
            ("os.path.expanduser('~bob/x')", "'~bob/x'"),
            ("os.path.expanduser(b'x')", "b'x'"),
            ("os.path.expandvars('no dollar')", "'no dollar'"),
            ("os.path.normpath(3)", "TypeError: _path_normpath: path should be string, bytes or os.PathLike, not int"),
            ("os.path.normpath()", "TypeError: _path_normpath() missing required argument 'path' (pos 1)"),
            ("os.path.exists()", "TypeError: exists() missing 1 required positional argument: 'path'"),
            ("os.urandom(-1)", "ValueError: negative argument not allowed"),
            ("os.urandom(1.5)", "TypeError: 'float' object cannot be interpreted as an integer"),
            ("os.urandom(2**70)", "OverflowError: Python int too large to convert to C ssize_t"),
            ("os.urandom()", "TypeError: urandom() takes exactly one argument (0 given)"),
            ("os.urandom(size=1)", "TypeError: urandom() takes no keyword arguments"),
            ("os.chdir('')", "FileNotFoundError: [Errno 2] No such file or directory: ''"),
            ("os.chdir('a\\0')", "ValueError: chdir: embedded null character in path"),
            ("os.chdir(3)", "OSError: [Errno 9] Bad file descriptor: 3"),
            ("os.chdir(b'x')", "TypeError: chdir: path should be string, os.PathLike or integer, not bytes"),
            ("os.getcwd(1)", "TypeError: getcwd() takes no arguments (1 given)"),
            ("os.getcwd()", "'/home/u'"),
            ("os.chdir()", "TypeError: chdir() missing required argument 'path' (pos 1)"),
            ("os.path.realpath('')", "'/home/u'"),
            ("os.path.realpath(b'x')", "TypeError: lstat: path should be string or os.PathLike, not bytes"),
            ("os.path.realpath(3)", "TypeError: expected str, bytes or os.PathLike object, not int"),
            ("os.path.realpath('a', True)", "TypeError: realpath() takes 1 positional argument but 2 were given"),
            ("os.path.realpath()", "TypeError: realpath() missing 1 required positional argument: 'filename'"),
            ("os.path.realpath('a\\0')", "ValueError: lstat: embedded null character in path"),
        ]
        for expression, expected in cases:
            with self.subTest(expression):
                self.assertEqual(self.result_text(self.feed(f"repr({expression})")), expected)


class CPythonGoldens(OsSession):
    def test_pure_path_functions(self):
        cases = GOLDENS["pure"]
        code = "r = []\n" + "".join(
            f"try:\n    r.append(repr(os.path.{expression}))\n"
            f"except Exception as e:\n    r.append(type(e).__name__ + ': ' + str(e))\n"
            for expression, _ in cases) + "repr(r)"
        got = ast.literal_eval(self.result_text(self.feed(code, cwd=GOLDENS["cwd"])))
        for (expression, expected), result in zip(cases, got):
            with self.subTest(expression):
                self.assertEqual(result, expected.get("value", expected.get("error")))

    def test_expanduser_and_expandvars_with_the_hosts_environment(self):
        for home, path, expected in GOLDENS["expanduser"]:
            with self.subTest(f"{path} HOME={home}"):
                text = ast.literal_eval(path)
                text = text.decode() if isinstance(text, bytes) else text
                if not (text == "~" or text.startswith("~/")):
                    answer = self.feed(f"repr(os.path.expanduser({path}))")
                else:
                    answer, _ = self.exchange(f"repr(os.path.expanduser({path}))",
                                                    [("getenv", value(pb.OrvikNode(string=home)))])
                self.assertEqual(self.result_text(answer), expected)
        for path, expected in GOLDENS["expandvars"]:
            with self.subTest(path):
                answer, _ = self.exchange(f"repr(os.path.expandvars({path}))",
                                          [("get_environ", environment(GOLDENS["env"]))])
                self.assertEqual(self.result_text(answer), expected)


class OsModuleCalls(OsSession):
    """The os functions that hand the host one call: what they send and what comes back."""

    def test_environment_and_listings(self):
        listing = (pb.ExtFunctionResult(return_value=3), arena(
            pb.OrvikNode(string="/d/a"), pb.OrvikNode(string="b"), pb.OrvikNode(string="c/"),
            pb.OrvikNode(list=pb.NodeList(items=[0, 1, 2]))))
        cases = [
            ("os.getenv('A')", [("getenv", value(pb.OrvikNode(string="1")))], "'1'"),
            ("os.getenv('A', [1, 'x'])", [("getenv", (pb.ExtFunctionResult(return_value=2), arena(
                pb.OrvikNode(int=1), pb.OrvikNode(string="x"), pb.OrvikNode(list=pb.NodeList(items=[0, 1])))))],
             "[1, 'x']"),
            ("os.getenv('A')", [("getenv", (pb.ExtFunctionResult(not_handled=pb.NotHandled()), None))],
             "RuntimeError: 'os.getenv' is not supported in this environment"),
            ("os.environ['B']", [("get_environ", environment({"B": "2"}))], "'2'"),
            ("(os.environ, os.environ.get('B'))[1]",
             [("get_environ", environment({"B": "2"})), ("get_environ", environment({"B": "3"}))], "'3'"),
            ("os.listdir()", [("iterdir", listing)], "['a', 'b', '']"),
            ("os.listdir(None)", [("iterdir", listing)], "['a', 'b', '']"),
            ("os.listdir('d')", [("iterdir", (pb.ExtFunctionResult(return_value=1), arena(
                pb.OrvikNode(int=1), pb.OrvikNode(list=pb.NodeList(items=[0])))))],
             "RuntimeError: invalid return type: os.listdir requires the host to return a list of paths, got int"),
            ("os.listdir('d')", [("iterdir", value(pb.OrvikNode(string="x")))],
             "RuntimeError: invalid return type: os.listdir requires the host to return a list of paths, got str"),
        ]
        for code, replies, expected in cases:
            with self.subTest(code):
                answer, sent = self.exchange(f"repr({code})", replies)
                self.assertEqual(self.result_text(answer), expected)
        answer, sent = self.exchange("repr(os.getenv('K'))", [("getenv", value(pb.OrvikNode(none=pb.Empty())))])
        self.assertEqual(sent[0].key, "K")
        answer, sent = self.exchange("repr(os.listdir('sub'))", [("iterdir", listing)])
        self.assertEqual(sent, ["/home/u/sub"])

    def test_calls_with_a_path(self):
        none = value(pb.OrvikNode(none=pb.Empty()))
        cases = [
            ("os.stat('x').st_mode", "stat", stat_result(), "/home/u/x", str(REGULAR)),
            ("os.stat('/x', dir_fd=None, follow_symlinks=True).st_ino", "stat", stat_result(ino=9), "/x", "9"),
            ("os.remove('f')", "unlink", none, "/home/u/f", "None"),
            ("os.unlink('f')", "unlink", none, "/home/u/f", "None"),
            ("os.rmdir('d')", "rmdir", none, "/home/u/d", "None"),
            ("os.path.isdir('d')", "is_dir", boolean(True), "/home/u/d", "True"),
            ("os.path.isfile('/f')", "is_file", boolean(False), "/f", "False"),
            ("os.path.islink('l')", "is_symlink", boolean(True), "/home/u/l", "True"),
            ("os.path.ismount('/')", "exists", boolean(True), "/", "True"),
            ("os.path.getsize('f')", "stat", stat_result(fields=("st_mode", "st_size")), "/home/u/f", "7"),
            ("os.path.getmtime('f')", "stat", stat_result(), "/home/u/f",
             "RuntimeError: invalid return type: os.path.getmtime requires the host to return a stat result, "
             "got namedtuple"),
        ]
        for code, kind, reply, sent_path, expected in cases:
            with self.subTest(code):
                answer, sent = self.exchange(f"repr({code})", [(kind, reply)])
                self.assertEqual(sent, [sent_path])
                self.assertEqual(self.result_text(answer), expected)

    def test_mkdir_makedirs_and_rename(self):
        none = value(pb.OrvikNode(none=pb.Empty()))
        for code, path, parents, exist_ok in [("os.mkdir('d')", "/home/u/d", False, False),
                                              ("os.mkdir('d', 0o700)", "/home/u/d", False, False),
                                              ("os.makedirs('/a/b')", "/a/b", True, False),
                                              ("os.makedirs('a', exist_ok=1)", "/home/u/a", True, True)]:
            with self.subTest(code):
                answer, sent = self.exchange(f"repr({code})", [("mkdir", none)])
                self.assertEqual((sent[0].path, sent[0].parents, sent[0].exist_ok), (path, parents, exist_ok))
                self.assertEqual(self.result_text(answer), "None")
        for name in ("rename", "replace"):
            answer, sent = self.exchange(f"repr(os.{name}('a', '/b'))", [("rename", none)])
            self.assertEqual((sent[0].src, sent[0].dst), ("/home/u/a", "/b"))


class OsRefusals(OsSession):
    def test_refused_before_any_call(self):
        cases = [
            ("os.getenv()", "TypeError: os.getenv expected at least 1 argument, got 0"),
            ("os.getenv(1)", "TypeError: str expected, not int"),
            ("os.getenv('a', 1, 2)", "TypeError: os.getenv expected at most 2 arguments, got 3"),
            ("os.listdir('')", "FileNotFoundError: [Errno 2] No such file or directory: ''"),
            ("os.listdir(3)", "OSError: [Errno 9] Bad file descriptor"),
            ("os.listdir('a\\0')", "ValueError: scandir: embedded null character in path"),
            ("os.stat('')", "FileNotFoundError: [Errno 2] No such file or directory: ''"),
            ("os.stat('a\\0')", "ValueError: stat: embedded null character in path"),
            ("os.stat(3)", "OSError: [Errno 9] Bad file descriptor: 3"),
            ("os.stat(True)", "OSError: [Errno 9] Bad file descriptor: True"),
            ("os.stat(-5)", "OSError: [Errno 9] Bad file descriptor: -5"),
            ("os.stat(2**31)", "OverflowError: fd is greater than maximum"),
            ("os.stat(-2**31 - 1)", "OverflowError: fd is less than minimum"),
            ("os.stat(b'x')", "TypeError: stat: path should be string, os.PathLike or integer, not bytes"),
            ("os.stat(1.5)", "TypeError: stat: path should be string, bytes, os.PathLike or integer, not float"),
            ("os.stat('x', dir_fd=0)", "NotImplementedError: dir_fd unavailable on this platform"),
            ("os.stat('x', dir_fd='a')", "TypeError: argument should be integer or None, not str"),
            ("os.stat('x', follow_symlinks=0)", "NotImplementedError: stat: follow_symlinks unavailable on this platform"),
            ("os.stat()", "TypeError: stat() missing 1 required positional argument: 'path'"),
            ("os.mkdir(3)", "TypeError: mkdir: path should be string, bytes or os.PathLike, not int"),
            ("os.mkdir('d', 2**40)", "OverflowError: Python int too large to convert to C int"),
            ("os.mkdir('d', 1.5)", "TypeError: 'float' object cannot be interpreted as an integer"),
            ("os.mkdir('d', dir_fd=1)", "NotImplementedError: dir_fd unavailable on this platform"),
            ("os.makedirs(b'd')", "TypeError: expected str or os.PathLike object, not bytes"),
            ("os.makedirs(3)", "TypeError: expected str, bytes or os.PathLike object, not int"),
            ("os.remove(b'x')", "TypeError: remove: path should be string or os.PathLike, not bytes"),
            ("os.rmdir('')", "FileNotFoundError: [Errno 2] No such file or directory: ''"),
            ("os.rename('a', '')", "FileNotFoundError: [Errno 2] No such file or directory: 'a' -> ''"),
            ("os.rename('a', 'b\\0')", "ValueError: rename: embedded null character in dst"),
            ("os.rename('a', 3)", "TypeError: rename: dst should be string, bytes or os.PathLike, not int"),
            ("os.replace('a', 'b', src_dir_fd=1)",
             "NotImplementedError: replace: src_dir_fd and dst_dir_fd unavailable on this platform"),
            ("os.fspath(b'x')", "b'x'"),
            ("os.fspath('x')", "'x'"),
            ("os.fspath(1)", "TypeError: expected str, bytes or os.PathLike object, not int"),
            ("os.path.isdir(3)", "False"),
            ("os.path.isfile('')", "False"),
            ("os.path.islink(3)", "TypeError: lstat: path should be string, bytes or os.PathLike, not int"),
            ("os.path.getsize(3)", "OSError: [Errno 9] Bad file descriptor: 3"),
            ("os.path.getsize('')", "FileNotFoundError: [Errno 2] No such file or directory: ''"),
            ("os.lstat", "AttributeError: module 'os' has no attribute 'lstat'"),
            ("(os.sep, os.linesep, os.name, os.altsep, os.pardir)", "('/', '\\n', 'posix', None, '..')"),
        ]
        for expression, expected in cases:
            with self.subTest(expression):
                code = (f"try:\n    r = repr({expression})\n"
                        f"except Exception as e:\n    r = type(e).__name__ + ': ' + str(e)\nr")
                self.assertEqual(self.result_text(self.feed(code)), expected)


class ExpandvarsUnderAMemoryLimit(OsSession):
    configure_on_setup = False

    def test_a_result_past_the_limit_is_a_memory_error(self):
        self.start_worker(pb.Configure(protocol_version=orvik_host.PROTOCOL_VERSION,
                                       limits=pb.ResourceLimits(max_memory_bytes=50 * 1024 * 1024)))
        answer, _ = self.exchange("repr(len(os.path.expandvars('$A' * 10000)))",
                                  [("get_environ", environment({"A": "x" * 100_000}))])
        self.assertTrue(self.result_text(answer).startswith("MemoryError"), answer)
        # The worker goes on serving; a result within the limit is built.
        answer, _ = self.exchange("repr(len(os.path.expandvars('$A' * 10)))",
                                  [("get_environ", environment({"A": "x" * 100_000}))])
        self.assertEqual(self.result_text(answer), "1000000")


if __name__ == "__main__":
    unittest.main()
