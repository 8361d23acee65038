# The csv module over in-memory lines and a collecting target: readers, writers, dialects and
# their parameters, the QUOTE_* modes, DictReader and DictWriter, and the error texts.
import csv


def show(label, f):
    try:
        print(label, repr(f()))
    except Exception as e:
        print(label, type(e).__name__ + ":", str(e))


class Sink:
    def __init__(self):
        self.parts = []

    def write(self, s):
        self.parts.append(s)
        return len(s)

    def text(self):
        return "".join(self.parts)


def read(lines, **kw):
    return list(csv.reader(lines, **kw))


def write(rows, **kw):
    sink = Sink()
    w = csv.writer(sink, **kw)
    for row in rows:
        w.writerow(row)
    return sink.text()


# Reading.
show("plain", lambda: read(["a,b\r\n", "c,d\r\n"]))
show("quoted", lambda: read(['"a,b",c\n', '"x""y",z\n']))
show("multiline field", lambda: read(['"x\n', 'y"\n', "last\n"]))
show("empty lines", lambda: read(["", "\n", "\r\n", "a\n"]))
show("trailing comma", lambda: read(["a,\n", ",\n", ",,\n"]))
show("spaces", lambda: read(["a, b,  c\n"], skipinitialspace=True))
show("space delimiter", lambda: read(["a  b   c\n"], delimiter=" ", skipinitialspace=True))
show("escapechar", lambda: read(["a\\,b,c\n", '"q\\"x",y\n'], escapechar="\\"))
show("escape at end", lambda: read(["a\\", "b\n"], escapechar="\\"))
show("no doublequote", lambda: read(['"a"b"\n'], doublequote=False))
show("stray after quote", lambda: read(['"ab"c,d\n']))
show("strict stray", lambda: read(['"ab"c,d\n'], strict=True))
show("strict end", lambda: read(['"abc'], strict=True))
show("unterminated", lambda: read(['"abc']))
show("quote none", lambda: read(['"a",b\n'], quoting=csv.QUOTE_NONE))
show("nonnumeric", lambda: read(['1.5,"1.5",,x\n'], quoting=csv.QUOTE_NONNUMERIC))
show("nonnumeric ok", lambda: read(['1.5,"1.5",,2\n'], quoting=csv.QUOTE_NONNUMERIC))
show("strings", lambda: read(['1,"a",,""\n'], quoting=csv.QUOTE_STRINGS))
show("notnull", lambda: read(['1,"a",,""\n'], quoting=csv.QUOTE_NOTNULL))
show("tab dialect", lambda: read(["a\tb\n"], dialect="excel-tab"))
show("cr in field", lambda: read(["a\rb\n"]))
show("bytes line", lambda: read([b"a,b"]))
show("int line", lambda: read([1]))
show("not iterable", lambda: csv.reader(5))
show("unicode", lambda: read(["é;ü\n", '«x»;"é""e"\n'], delimiter=";"))
show("unicode quote", lambda: read(["«a;b»;c\n"], delimiter=";", quotechar="«"))
show("big field", lambda: len(read(["x" * 131072])[0][0]))
show("too big field", lambda: read(["x" * 131073]))
show("too big quoted", lambda: read(['"' + "x" * 131073 + '"']))
# Non-ASCII special characters share their first byte with plain characters (é and è, ¶ and ·);
# the field limit counts characters, not bytes, and holds across runs, doubled quotes and escapes.
show("unicode delimiter", lambda: read(["aèbéc\n", "èé\n"], delimiter="é"))
show("unicode quote shared byte", lambda: read(["«a»«b«»»,«è¬»\n"], quotechar="«"))
show("unicode escape", lambda: read(["aé,bèé\n"], escapechar="é"))
show("big unicode field", lambda: len(read(["é" * 131072])[0][0]))
show("too big unicode field", lambda: read(["é" * 131073]))
show("big doubled quotes", lambda: len(read(['"' + "é" * 131070 + '""x"'])[0][0]))
show("too big doubled quotes", lambda: read(['"' + "é" * 131071 + '""x"']))
show("too big escaped", lambda: read(["é" * 131072 + "\\,"], escapechar="\\"))
show("too big over lines", lambda: read(['"' + "é" * 100000 + "\n", "é" * 31072 + '"\n']))
show("big over lines", lambda: len(read(['"' + "é" * 100000 + "\n", "é" * 31071 + '"\n'])[0][0]))


def line_nums():
    r = csv.reader(["a\n", '"b\n', 'c"\n', "d\n"])
    out = [r.line_num]
    for row in r:
        out.append((row, r.line_num))
    return out


show("line_num", line_nums)


def after_error():
    r = csv.reader(['"a"b\n', "c\n"], strict=True)
    out = []
    try:
        next(r)
    except csv.Error as e:
        out.append(str(e))
    out.append(next(r))
    return out


show("after error", after_error)


class Lines:
    def __init__(self, lines):
        self.lines = lines

    def __iter__(self):
        return iter(self.lines)


show("iterable class", lambda: read(Lines(["a,b\n", "c\n"])))
show("tuple source", lambda: read(("1,2", "3")))

# Writing.
show("default", lambda: write([["a", 1, None, 2.5], ["x,y", 'q"r', "l\nm", "c\rd"]]))
show("float repr", lambda: write([[1.0, 1e16, 0.1, -0.0, True, False]]))
show("empty row", lambda: write([[]]))
show("one empty", lambda: write([[""]]))
show("one none", lambda: write([[None]]))
show("one none notnull", lambda: write([[None]], quoting=csv.QUOTE_NOTNULL))
show("one none strings", lambda: write([[None]], quoting=csv.QUOTE_STRINGS))
show("one empty none mode", lambda: write([[""]], quoting=csv.QUOTE_NONE))
show("all", lambda: write([["a", 1, None]], quoting=csv.QUOTE_ALL))
show("nonnumeric write", lambda: write([["a", 1, 1.5, True, None, 2j, [1]]], quoting=csv.QUOTE_NONNUMERIC))
show("strings write", lambda: write([["a", 1, None, ""]], quoting=csv.QUOTE_STRINGS))
show("notnull write", lambda: write([["a", 1, None, ""]], quoting=csv.QUOTE_NOTNULL))
show("none mode escape", lambda: write([["a,b", 'q"', "e\\"]], quoting=csv.QUOTE_NONE, escapechar="\\"))
show("none mode no escape", lambda: write([["a,b"]], quoting=csv.QUOTE_NONE))
show("no doublequote escape", lambda: write([['a"b']], doublequote=False, escapechar="\\"))
show("no doublequote no escape", lambda: write([['a"b']], doublequote=False))
show("escapechar minimal", lambda: write([["a\\b"]], escapechar="\\"))
show("lineterminator", lambda: write([["a", "b|c"], ["d"]], lineterminator="|\n", delimiter=";"))
show("unix", lambda: write([["a", 1]], dialect="unix"))
show("tuple row", lambda: write([("a", "b")]))
show("generator row", lambda: write([iter(["a", "b"])]))
show("string row", lambda: write(["abc"]))
show("int row", lambda: write([5]))
show("unicode write", lambda: write([["é", "«x»", "a;b"]], delimiter=";", quotechar="«"))
show("unicode terminator", lambda: write([["a¶b", "a·b", "é"], ["c"]], lineterminator="¶"))
show("unicode delimiter write", lambda: write([["aèb", "aéb", 'q"'], [""]], delimiter="é"))
show("unicode escape write", lambda: write([["a,bé", "è"]], quoting=csv.QUOTE_NONE, escapechar="é"))


class Shown:
    def __str__(self):
        return "shown,here"


show("str of instance", lambda: write([[Shown(), 10**30]]))


def writerows():
    sink = Sink()
    w = csv.writer(sink)
    result = w.writerows([["a"], ["b", "c"]])
    return result, sink.text()


show("writerows", writerows)
show("writerow result", lambda: csv.writer(Sink()).writerow(["abc", "d"]))
show("writerows empty", lambda: csv.writer(Sink()).writerows([]))
show("writerow two args", lambda: csv.writer(Sink()).writerow(["a"], ["b"]))
show("writerow none", lambda: csv.writer(Sink()).writerow())
show("writer no write", lambda: csv.writer(5))


class NotCallable:
    write = 5


show("writer write not callable", lambda: csv.writer(NotCallable()))

# Arguments and dialects.
show("reader no args", lambda: csv.reader())
show("reader three", lambda: csv.reader([], "excel", 3))
show("writer no args", lambda: csv.writer())
show("reader unknown keyword", lambda: csv.reader([], foo=1))
show("reader keyword csvfile", lambda: csv.reader(csvfile=[]))
show("dialect twice", lambda: csv.reader([], "excel", dialect="unix"))
show("unknown dialect", lambda: csv.reader([], "nope"))
show("dialect int", lambda: csv.reader([], 1).dialect.delimiter)
show("delimiter empty", lambda: csv.reader([], delimiter=""))
show("delimiter int", lambda: csv.reader([], delimiter=1))
show("delimiter none", lambda: csv.reader([], delimiter=None))
show("escapechar long", lambda: csv.reader([], escapechar="ab"))
show("quotechar int", lambda: csv.reader([], quotechar=1))
show("quoting bool", lambda: csv.reader([], quoting=True))
show("quoting 6", lambda: csv.reader([], quoting=6))
show("quoting -1", lambda: csv.reader([], quoting=-1))
show("quoting big", lambda: csv.reader([], quoting=2**40))
show("quoting str", lambda: csv.reader([], quoting="1"))
show("lineterminator int", lambda: csv.writer(Sink(), lineterminator=5))
show("quotechar none", lambda: csv.reader(['"a",b'], quotechar=None).dialect.quoting)
show("quotechar none excel", lambda: csv.reader([], "excel", quotechar=None))
show("quotechar none all", lambda: csv.reader([], quotechar=None, quoting=csv.QUOTE_ALL))
show("delimiter newline", lambda: csv.reader([], delimiter="\n"))
show("quotechar space skip", lambda: csv.reader([], quotechar=" ", skipinitialspace=True))
show("escapechar space skip", lambda: csv.reader([], escapechar=" ", skipinitialspace=True))
show("delimiter in terminator", lambda: csv.writer(Sink(), delimiter="|", lineterminator="|"))
show("delimiter escapechar", lambda: csv.reader([], delimiter=";", escapechar=";"))
show("delimiter quotechar", lambda: csv.reader([], delimiter=";", quotechar=";"))
show("escapechar quotechar", lambda: csv.reader([], escapechar="x", quotechar="x"))
show("empty lineterminator", lambda: write([["a"]], lineterminator=""))


def dialect_fields(d):
    return (d.delimiter, d.quotechar, d.escapechar, d.doublequote, d.skipinitialspace,
            d.lineterminator, d.quoting, d.strict)


show("excel", lambda: dialect_fields(csv.get_dialect("excel")))
show("excel-tab", lambda: dialect_fields(csv.get_dialect("excel-tab")))
show("unix attr", lambda: dialect_fields(csv.unix_dialect))
show("excel attr", lambda: dialect_fields(csv.excel))
show("excel_tab attr", lambda: dialect_fields(csv.excel_tab))
show("get_dialect underscore", lambda: csv.get_dialect("excel_tab"))
show("get_dialect int", lambda: csv.get_dialect(1))
show("get_dialect none", lambda: csv.get_dialect())
show("two get_dialect", lambda: csv.get_dialect("excel") is csv.get_dialect("excel"))
show("list_dialects", lambda: sorted(csv.list_dialects()))
show("list_dialects arg", lambda: csv.list_dialects(1))
show("field_size_limit", lambda: csv.field_size_limit())
show("field_size_limit str", lambda: csv.field_size_limit("10"))
show("field_size_limit bool", lambda: csv.field_size_limit(True))
show("Dialect delimiter", lambda: dialect_fields(csv.Dialect(delimiter=";")))
show("Dialect none", lambda: dialect_fields(csv.Dialect(None)))
show("Dialect base", lambda: dialect_fields(csv.Dialect("unix", delimiter="|")))
show("Dialect of Dialect", lambda: dialect_fields(csv.Dialect(csv.get_dialect("excel-tab"))))
show("doublequote list", lambda: csv.Dialect(doublequote=[]).doublequote)
show("strict str", lambda: csv.Dialect(strict="yes").strict)


class Semi:
    delimiter = ";"
    quotechar = "'"


show("object dialect", lambda: dialect_fields(csv.reader([], Semi).dialect))
show("object dialect read", lambda: read(["'a;b';c\n"], dialect=Semi))
show("keyword over dialect", lambda: dialect_fields(csv.writer(Sink(), "unix", delimiter=";").dialect))


def readonly():
    r = csv.reader([])
    out = []
    for name in ("dialect", "line_num", "foo"):
        try:
            setattr(r, name, 1)
        except AttributeError as e:
            out.append(str(e))
    return out


show("reader readonly", readonly)


def dialect_readonly():
    try:
        csv.excel.delimiter = ";"
    except AttributeError as e:
        return str(e)


show("dialect readonly", dialect_readonly)
show("reader dialects distinct", lambda: csv.reader([]).dialect is csv.reader([]).dialect)
show("reader iter self", lambda: (lambda r: iter(r) is r)(csv.reader([])))
show("writer iter", lambda: iter(csv.writer(Sink())))
show("writer next", lambda: next(csv.writer(Sink())))
show("reader unknown attr", lambda: csv.reader([]).foo)
show("reader method", lambda: csv.reader([]).writerow([]))
show("type names", lambda: (type(csv.reader([])).__name__, type(csv.writer(Sink())).__name__))
show("repr start", lambda: repr(csv.reader([])).startswith("<_csv.reader object at 0x"))
show("error is Exception", lambda: issubclass(csv.Error, Exception))
show("constants", lambda: (csv.QUOTE_MINIMAL, csv.QUOTE_ALL, csv.QUOTE_NONNUMERIC, csv.QUOTE_NONE,
                           csv.QUOTE_STRINGS, csv.QUOTE_NOTNULL, csv.__version__))

# DictReader.
show("dictreader", lambda: list(csv.DictReader(["a,b\n", "1,2\n"])))
show("dictreader restkey", lambda: list(csv.DictReader(["a,b\n", "1,2,3\n"], restkey="x")))
show("dictreader restval", lambda: list(csv.DictReader(["a,b,c\n", "1\n"], restval="?")))
show("dictreader blank lines", lambda: list(csv.DictReader(["a,b\n", "\n", "1,2\n", "\n", "\n", "3,4\n"])))
show("dictreader fieldnames", lambda: list(csv.DictReader(["1,2\n"], fieldnames=["x", "y"])))
show("dictreader fieldnames iterator", lambda: csv.DictReader([], fieldnames=iter(["x", "y"])).fieldnames)
show("dictreader fieldnames tuple", lambda: csv.DictReader([], fieldnames=("x", "y")).fieldnames)
show("dictreader empty", lambda: csv.DictReader([]).fieldnames)
show("dictreader dialect", lambda: list(csv.DictReader(["a;b\n", "1;2\n"], delimiter=";")))
show("dictreader bad keyword", lambda: csv.DictReader([], foo=1))
show("dictreader no f", lambda: csv.DictReader())


def dictreader_state():
    r = csv.DictReader(["a,b\n", "\n", "1,2\n"])
    out = [r.line_num, r.fieldnames, r.line_num]
    out.append(next(r))
    out.append(r.line_num)
    out.append(r.dialect)
    r.fieldnames = None
    try:
        next(r)
    except Exception as e:
        out.append(type(e).__name__ + ": " + str(e))
    return out


show("dictreader state", dictreader_state)


def dictreader_line_num():
    r = csv.DictReader(["a\n", "1\n", "2\n"])
    try:
        r.line_num = 5
    except AttributeError as e:
        return str(e)


show("dictreader line_num set", dictreader_line_num)


def dictreader_reassign_header():
    r = csv.DictReader(["a,b\n", "c,d\n", "1,2\n"])
    r.fieldnames = None
    return r.fieldnames, list(r)


show("dictreader reread header", dictreader_reassign_header)


# DictWriter.
def dict_write(rows, fieldnames, header=True, **kw):
    sink = Sink()
    w = csv.DictWriter(sink, fieldnames, **kw)
    if header:
        w.writeheader()
    for row in rows:
        w.writerow(row)
    return sink.text()


show("dictwriter", lambda: dict_write([{"a": 1, "b": "x,y"}, {"b": 2}], ["a", "b"]))
show("dictwriter restval", lambda: dict_write([{"a": 1}], ["a", "b"], restval="-"))
show("dictwriter extra raise", lambda: dict_write([{"a": 1, "c": 2, "d": 3}], ["a", "b"]))
show("dictwriter extra ignore", lambda: dict_write([{"a": 1, "c": 2}], ["a", "b"], extrasaction="ignore"))
show("dictwriter IGNORE", lambda: csv.DictWriter(Sink(), ["a"], extrasaction="IGNORE").extrasaction)
show("dictwriter bad action", lambda: csv.DictWriter(Sink(), ["a"], extrasaction="x"))
show("dictwriter int action", lambda: csv.DictWriter(Sink(), ["a"], extrasaction=1))
show("dictwriter int fieldnames", lambda: csv.DictWriter(5, 5))
show("dictwriter list row", lambda: dict_write([[1, 2]], ["a", "b"], header=False))
show("dictwriter list row ignore", lambda: dict_write([[1, 2]], ["a", "b"], header=False, extrasaction="ignore"))
show("dictwriter no fieldnames", lambda: csv.DictWriter(Sink()))
show("dictwriter no write", lambda: csv.DictWriter(5, ["a"]))
show("dictwriter dialect", lambda: dict_write([{"a": 1, "b": 2}], ["a", "b"], dialect="unix"))
show("dictwriter iterator fieldnames", lambda: csv.DictWriter(Sink(), iter(["a", "b"])).fieldnames)


def dictwriter_results():
    sink = Sink()
    w = csv.DictWriter(sink, ["a", "b"])
    return w.writeheader(), w.writerow({"a": 1}), w.writerows([{"a": 2}, {"b": 3}]), sink.text()


show("dictwriter results", dictwriter_results)


def dictwriter_writerows_stops():
    sink = Sink()
    w = csv.DictWriter(sink, ["a"])
    try:
        w.writerows([{"a": 1}, {"z": 2}, {"a": 3}])
    except ValueError as e:
        return str(e), sink.text()


show("dictwriter writerows stops", dictwriter_writerows_stops)


def dictwriter_raise_upper():
    sink = Sink()
    w = csv.DictWriter(sink, ["a"])
    w.extrasaction = "RAISE"
    w.writerow({"a": 1, "b": 2})
    return sink.text()


show("dictwriter RAISE assigned", dictwriter_raise_upper)
show("dictwriter writerow keyword", lambda: csv.DictWriter(Sink(), ["a"]).writerow(rowdict={}))
show("dictwriter writeheader arg", lambda: csv.DictWriter(Sink(), ["a"]).writeheader(1))
show("dictreader writerow", lambda: csv.DictReader([]).writerow({}))


# Round trips of generated tables: fields of quotes, delimiters, line breaks and spaces.
def tables():
    seed = [12345]

    def rand(n):
        seed[0] = (seed[0] * 1103515245 + 12345) % 2147483648
        return seed[0] % n

    alphabet = ['a', 'b', ',', ';', '"', "'", '\n', '\r', ' ', '\t', 'é', '\\', '|']
    dialects = [{}, {"delimiter": ";"}, {"quoting": csv.QUOTE_ALL}, {"delimiter": "\t", "quotechar": "'"},
                {"quoting": csv.QUOTE_NONE, "escapechar": "\\"}, {"doublequote": False, "escapechar": "\\"},
                {"lineterminator": "\n"}, {"quoting": csv.QUOTE_NOTNULL}, {"delimiter": "|", "lineterminator": "\r\n"}]
    out = []
    for t in range(60):
        kw = dialects[t % len(dialects)]
        rows = []
        for r in range(1 + rand(4)):
            row = []
            for f in range(1 + rand(4)):
                row.append("".join(alphabet[rand(len(alphabet))] for _ in range(rand(6))))
            rows.append(row)
        try:
            text = write(rows, **kw)
        except csv.Error as e:
            out.append((t, "write error", str(e)))
            continue
        lines = text.splitlines(True)
        try:
            back = read(lines, **kw)
        except csv.Error as e:
            back = "read error: " + str(e)
        out.append((t, text, back))
    return out


for entry in tables():
    print(repr(entry))
