# The tomllib module's surface where CPython 3.11 and this interpreter agree: loads and load,
# their argument errors, the exception type, and documents of every non-date kind.
import tomllib


def show(label, f):
    try:
        print(label, repr(f()))
    except Exception as e:
        print(label, type(e).__name__ + ":", str(e))


class Binary:
    def __init__(self, data):
        self.data = data

    def read(self):
        return self.data


class Reader:
    def read(self):
        return "a = 1"


show("empty", lambda: tomllib.loads(""))
show("scalars", lambda: tomllib.loads("s = 'x'\ni = 7\nf = 2.5\nb = true\nbig = 123456789012345678901234567890\nh = 0xff"))
show("tables", lambda: tomllib.loads("[a.b]\nc = [1, 'two', {d = 3}]\n[[t]]\nx = 1\n[[t]]\nx = 2\n"))
show("specials", lambda: tomllib.loads("a = inf\nb = -inf\nc = nan"))
show("bytes", lambda: tomllib.loads(b"a = 1"))
show("int", lambda: tomllib.loads(5))
show("no args", lambda: tomllib.loads())
show("two args", lambda: tomllib.loads("a = 1", "b"))
show("keyword s", lambda: tomllib.loads(s="a = 1"))
show("parse_float", lambda: tomllib.loads("a = 1.5", parse_float=float))
show("decode error", lambda: tomllib.loads("a = 1\nb = \n"))
show("error is ValueError", lambda: issubclass(tomllib.TOMLDecodeError, ValueError))
show("error name", lambda: tomllib.TOMLDecodeError.__name__)
show("load bytes", lambda: tomllib.load(Binary(b"x = 'caf\xc3\xa9'\n")))
show("load bad utf8", lambda: tomllib.load(Binary(b"x = '\xff'")))
show("load bom", lambda: tomllib.load(Binary(b"\xef\xbb\xbfx = 1")))
show("load text", lambda: tomllib.load(Reader()))
show("load no read", lambda: tomllib.load(3))
show("load path", lambda: tomllib.load("a.toml"))
show("load int result", lambda: tomllib.load(Binary(3)))


def caught():
    try:
        tomllib.loads("[a]\n[a]")
    except tomllib.TOMLDecodeError as e:
        return "caught " + str(e)


show("except", caught)
show("date types", lambda: [type(v).__name__ for v in tomllib.loads(
    "a = 1979-05-27\nb = 07:32:00\nc = 1979-05-27T07:32:00Z\nd = 1979-05-27T07:32:00").values()])
