#!/usr/bin/python3
"""Writes the goldens of orvik_run_tests with CPython 3.11 (Debian's /usr/bin/python3) as the
oracle: what Python's own text functions give (text_goldens.txt) and what the reference host's
traceback printer gives, through CPython's traceback module and its ast-based carets, for
crafted exceptions (traceback_goldens.txt).

    ORVIK_PYTHON_DIR=build/release/python /usr/bin/python3 tools/orvik_run/tests/data/make_goldens.py

Each line is "kind<TAB>field<TAB>field...", every field hex-encoded UTF-8 (or raw bytes).
"""

import os
import posixpath
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(HERE))))
sys.path.insert(0, os.path.join(REPO, "tools"))
import orvik_host  # noqa: E402

pb = orvik_host.load_protocol(os.environ.get("ORVIK_PYTHON_DIR") or os.path.join(REPO, "build", "release", "python"))


def h(value):
    return (value.encode("utf-8") if isinstance(value, str) else value).hex()


def text_goldens():
    lines = []
    strings = ["", "plain", "it's", 'say "hi"', "both ' and \"", "back\\slash", "tab\tnew\nret\r",
               "\x00\x01\x1f\x7f", "café", "\u200b zero width", "\u00a0nbsp", "\u2028line sep",
               "\U0001f600 emoji", "\ue000 private", "\U000e0001 tag", "\u0378 unassigned", "\x85\xad",
               "\u3000ideographic", "\ufeffbom", "'\"'"]
    for s in strings:
        lines.append(("repr", h(s), h(repr(s))))
    for s in ["", "a", "a\n", "a\nb", "a\r\nb", "a\rb", "a\n\nb\n", "\n", "a\x0bb\x0cc\x1cd\x1de\x1ef\x85g\u2028h\u2029i",
              "a\r", "\r\n\r\n", "x\n\r"]:
        lines.append(("splitlines", h(s), h("\x00".join(s.splitlines()) + ("\x00" if s.splitlines() else ""))))
    for s in ["  x  ", "\t\n x\u3000", "\x1c\x1d\x1e\x1fy\x85", "\u00a0\u2000\u200a\u200bz", "", "   "]:
        lines.append(("strip", h(s), h(s.strip())))
    for text in ["0", "42", " 7 ", "+5", "-5", "-0", "1_000", "_1", "1_", "1__0", "", "x", "1.5", "1e3",
                 "\u0663\u0661", "\uff11\uff12", "\U0001d7ce\U0001d7d7", "18446744073709551615",
                 "18446744073709551616", "99999999999999999999999", "\u20035\u3000", "0x10", "007", "- 5"]:
        try:
            value = int(text)
            result = f"{value}"
        except ValueError:
            result = "ValueError"
        lines.append(("int", h(text), h(result)))
    for path in ["", ".", "/", "//", "///", "a/b/../c", "/a/./b/", "../a", "a/../..", "//a//b", "///a", "a//b/",
                 "/..", "/../x", "a/b/c/../../.."]:
        lines.append(("normpath", h(path), h(posixpath.normpath(path))))
    for a, b in [("", "x"), ("a", "b"), ("a/", "b"), ("a", "/b"), ("/", ""), ("a", "")]:
        lines.append(("join", h(a + "\x00" + b), h(posixpath.join(a, b))))
    for text, offset in [("abc", 0), ("abc", 2), ("abc", 9), ("héllo", 2), ("héllo", 3), ("漢字", 1), ("漢字", 4),
                         ("\U0001f600x", 2), ("\U0001f600x", 5)]:
        lines.append(("byteoffset", h(text), h(str(offset)),
                      h(str(len(text.encode("utf-8")[:offset].decode("utf-8", errors="replace"))))))
    for data in [b"ok", b"\xff", b"a\x80b", b"\xc3", b"\xc3\x28", b"\xe2\x82", b"\xe2\x82\x28", b"\xf0\x9f\x98",
                 b"\xf0\x9f\x98\x28", b"\xed\xa0\x80", b"\xe0\x80\x80", b"\xf4\x90\x80\x80", b"\xf5", b"\xc0\xaf",
                 b"x\xf0\x9fy\xe2"]:
        try:
            data.decode("utf-8")
            message = ""
        except UnicodeDecodeError as error:
            message = str(error)
        lines.append(("utf8", h(data), h(data.decode("utf-8", "replace")), h(message)))
    return lines


def frame(line, column, end_line, end_column, name="f", filename="<python-input-0>", **extra):
    return dict(filename=filename, start=pb.CodeLoc(line=line, column=column),
                end=pb.CodeLoc(line=end_line, column=end_column), frame_name=name, **extra)


# Lines whose one expression is the whole frame range: the carets CPython draws under each.
SEGMENTS = [
    "a + b", "a  +  b", "a+b", "(a) + b", "(a + b) * c", "a * (b + c)", "((a) + (b))", "a ** b", "a // b",
    "a << b", "a @ b", "a.b[c] ** d", "f(x) - g(y)", "'a+b' + c", '"x" "y" + z', "é + ü", "漢 + 字",
    "-a ** b", "not a + b", "a < b", "a and b", "a if b else c", "lambda: a + b", "(x := 1) + 2",
    "f'{a}' + b", 'f"{d["k"]}" + b', "b'x' * 2", "a[b]", "a[b:c]", "a[b, c]", "a[1,]", "a [ b ]",
    "a[b][c]", "a[b] + c[d]", "x.y", "f(x)", "a + b  # note", "a + b + c", "a - -b", "a -b", "a*-b",
    "[1][2]", "{}['k']", "(a, b)[0]", "a[...]", "a[:]", "a[::2]", "a[*b]", "a[b] = 1", "a +", "",
    "a\t+\tb", "a  \u3000+ b", "await a + b", "yield a", "*a + b", "a[b](c)", "a.b.c + d.e",
]


def traceback_goldens():
    cases = []
    for segment in SEGMENTS:
        source = f"x = 1\n    {segment}\n"
        length = len(segment)
        cases.append(("segment", source, [frame(2, 5, 2, 5 + length)], "E", "m"))
        cases.append(("segment-wider", source, [frame(2, 1, 2, 5 + length + 3)], "E", "m"))
    cases += [
        ("multi-line", "def f():\n    return g(1,\n             2)\n", [frame(2, 12, 3, 15)], "ValueError", "bad"),
        ("end-line-missing", "x\n", [frame(1, 1, 9, 3)], "ValueError", "bad"),
        ("hide-caret", "x = a + b\n", [frame(1, 5, 1, 10, hide_caret=True)], "NameError", "name 'a' is not defined"),
        ("no-name", "1 / 0\n", [dict(filename="<python-input-0>", start=pb.CodeLoc(line=1, column=1),
                                     end=pb.CodeLoc(line=1, column=6))], "ZeroDivisionError", "division by zero"),
        ("line-zero", "x\n", [frame(0, 0, 0, 0)], "E", None),
        ("out-of-range", "x\n", [frame(7, 1, 7, 2)], "E", ""),
        ("trailing-spaces", "x = 1 / 0    \n", [frame(1, 5, 1, 10)], "ZeroDivisionError", "division by zero"),
        ("tabs", "\tx = y[0]\n", [frame(1, 6, 1, 10)], "IndexError", "list index out of range"),
        ("columns-reversed", "abcdef\n", [frame(1, 5, 1, 2)], "E", "m"),
        ("column-past-end", "abc\n", [frame(1, 2, 1, 40)], "E", "m"),
        ("whole-line", "foo(bar)\n", [frame(1, 1, 1, 9)], "E", "m"),
        ("preview", "", [frame(3, 5, 3, 9, filename="/lib/m.py", preview_line="    a[1] + b")], "E", "m"),
        ("preview-other-line", "", [frame(3, 1, 4, 2, filename="/lib/m.py", preview_line="    call(x,")], "E", "m"),
        ("unicode-line", "s = 'äöü' + 1\n", [frame(1, 5, 1, 14)], "TypeError", 'can only concatenate str (not "int") to str'),
        ("repeats", "def r():\n    return r()\n", [frame(2, 12, 2, 15, name="r")] * 5, "RecursionError", "deep"),
        ("repeats-three", "def r():\n    return r()\n", [frame(2, 12, 2, 15, name="r")] * 3 + [frame(1, 1, 1, 2)], "E", "m"),
        ("repeats-one-more", "def r():\n    return r()\n", [frame(2, 12, 2, 15, name="r")] * 4, "E", "m"),
        ("syntax", "x = 1\ndef f(:\n", [dict(filename="<python-input-0>", start=pb.CodeLoc(line=2, column=7),
                                            end=pb.CodeLoc(line=2, column=8), hide_frame_name=True)], "SyntaxError", "invalid syntax"),
        ("syntax-zero-end", "  \tif x = = 1:\n", [dict(filename="<python-input-0>", start=pb.CodeLoc(line=1, column=9),
                                                           end=pb.CodeLoc(line=1, column=0), hide_frame_name=True)], "SyntaxError", None),
        ("syntax-before-indent", "    x\n", [dict(filename="<python-input-0>", start=pb.CodeLoc(line=1, column=2),
                                                  end=pb.CodeLoc(line=1, column=3), hide_frame_name=True)], "IndentationError", "unexpected indent"),
        ("syntax-no-text", "", [dict(filename="", start=pb.CodeLoc(line=4, column=2), end=pb.CodeLoc(line=4, column=9),
                                     hide_frame_name=True)], "TabError", "inconsistent use of tabs"),
        ("hidden-other-type", "x = 1\n", [frame(1, 1, 1, 2), dict(filename="<python-input-0>", start=pb.CodeLoc(line=1, column=1),
                                                                 end=pb.CodeLoc(line=1, column=2), hide_frame_name=True)], "ValueError", "v"),
        ("no-frames", "", [], "KeyboardInterrupt", None),
        ("message-lines", "", [], "RuntimeError", "one\ntwo\n"),
    ]
    lines = []
    for name, source, frames, exc_type, message in cases:
        exception = pb.RaisedException(exc_type=exc_type)
        if message is not None:
            exception.message = message
        for f in frames:
            exception.traceback.add(**f)
        display = "/work/prog.py"
        expected = orvik_host.format_exception(exception, orvik_host.SourceLines(display, source))
        body = pb.ServerResponse(exception=pb.ExceptionOutcome(exception=exception)).SerializeToString()
        lines.append(("traceback", h(name), h(body), h(display), h(source), h(expected)))
    return lines


def write(name, lines):
    with open(os.path.join(HERE, name), "w", encoding="ascii") as f:
        for line in lines:
            f.write("\t".join(line) + "\n")


write("text_goldens.txt", text_goldens())
write("traceback_goldens.txt", traceback_goldens())
