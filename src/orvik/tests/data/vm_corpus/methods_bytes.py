# golden: CPython 3.14
# The methods of bytes, on constants and on bytes made at run time, with their error paths.
made = bytes([104, 101, 108, 108, 111, 32, 119, 111, 114, 108, 100])  # b'hello world', a heap object


def attempt(label, f):
    try:
        print(label, repr(f()))
    except Exception as exc:
        print(label, type(exc).__name__ + ":", exc)


# search and count
for hay, args in [(b"abcabc", (b"c",)), (b"abcabc", (b"c", -3)), (b"abcabc", (b"c", 0, -4)), (b"abc", (b"c", 1, 100)),
                  (b"abc", (b"",)), (b"abc", (b"", 3)), (b"abc", (b"", 4)), (b"aaaa", (b"aa",)), (b"ababa", (b"aba",)),
                  (b"abc", (b"a", None, None)), (b"abc", (b"abcd",)), (b"", (b"a",)), (made, (b"o",)), (made, (b"o", 5)),
                  (b"abc", (b"b", True))]:
    print(hay, args, hay.find(*args), hay.rfind(*args), hay.count(*args))
    attempt("index", lambda: hay.index(*args))
    attempt("rindex", lambda: hay.rindex(*args))
big = b"x" * 200000 + b"needle" + b"y" * 70000 + b"needle"
print(big.find(b"needle"), big.rfind(b"needle"), big.count(b"needle"), (b"ab" * 70000).count(b"ba"))
straddle = b"." * 65533 + b"abcdef" + b"."
print(straddle.find(b"abcdef"), straddle.rfind(b"abcdef"), straddle.count(b"abcdef"))
for label, f in [("find keyword", lambda: b"abc".find(sub=b"a")), ("find float start", lambda: b"abc".find(b"a", 1.5)),
                 ("find str both", lambda: b"abc".find("a", "x")), ("index absent", lambda: b"abc".index(b"z")),
                 ("rindex absent", lambda: b"abc".rindex(b"a", 1))]:
    attempt(label, f)

# affixes and partition
for args in [(b"",), (b"", 3), (b"", 4), (b"b", 1), (b"abcd",), ((b"x", b"a"),), ((),), (b"a", -3), (b"c", 0, 2)]:
    print(args, b"abc".startswith(*args), b"abc".endswith(*args))
print(made.startswith(b"hello"), made.endswith((b"x", b"world")), b"abc".endswith(b"b", 0, 2))
for label, f in [("startswith str", lambda: b"abc".startswith("a")),
                 ("startswith int", lambda: b"abc".startswith(1)),
                 ("removeprefix none", lambda: b"abc".removeprefix()),
                 ("removeprefix str", lambda: b"abc".removeprefix("a")),
                 ("partition empty", lambda: b"abc".partition(b"")),
                 ("partition str", lambda: b"abc".partition("b")),
                 ("rpartition two", lambda: b"abc".rpartition(b"a", b"b"))]:
    attempt(label, f)
print(b"abc".removeprefix(b"ab"), b"abc".removeprefix(b"x"), b"abc".removesuffix(b""), b"abc".removesuffix(b"bc"))
print(made.removesuffix(b" world"), b"a,b,c".partition(b","), b"a,b,c".rpartition(b","))
print(b"abc".partition(b"x"), b"abc".rpartition(b"x"), made.partition(b" "), b"aXbXc".rpartition(b"X"))

# justify, zfill, strip
print(b"ab".ljust(5), b"ab".rjust(5, b"*"), b"ab".center(5, b"*"), b"abc".center(6, b"*"), b"ab".center(7, b"*"))
print(b"abc".center(4), b"ab".center(5), b"abc".ljust(2), b"abc".ljust(-1), b"abc".zfill(0), made.center(15, b"="))
print(b"7".zfill(3), b"-4".zfill(3), b"+".zfill(3), b"a-".zfill(3), b"".zfill(2), b"12".zfill(True))
print(b"  a  ".strip(), b"\t\x0b a\r\n".strip(), b"xxaxx".strip(b"x"), b"xxaxx".lstrip(b"x"), b"xxaxx".rstrip(b"x"))
print(b"abc".strip(b""), b"   ".strip(), b"abc".strip(None), b"xyaxbyx".strip(b"yx"), b"\x1c a \xa0".strip())
print(b"  a  ".lstrip(), b"  a  ".rstrip(), made.strip(b"hd"), b"aaa".lstrip(b"a"))
for label, f in [("ljust str width", lambda: b"ab".ljust("5")), ("zfill none", lambda: b"4".zfill()),
                 ("zfill big", lambda: b"4".zfill(2 ** 63)),
                 ("strip str", lambda: b"abc".strip("a")), ("rjust float", lambda: b"ab".rjust(2.5))]:
    attempt(label, f)

# case and classification
print(b"aB\xe9z".upper(), b"aB\xe9z".lower(), b"aB\xe9z".swapcase(), b"".lower(), made.upper(), made.title())
print(b"hello wORLD 2x".title(), b"x1y".title(), b"they're".title(), b"hELLO".capitalize(), b"1ABC".capitalize())
for value in [b"", b"abc1", b"123", b"A1", b"Hello World", b"HeLLo", b"A B", b"1", b" \t\n\x0b\x0c\r", b"\x1c",
              b"\xe9", b"\x80", b"abc", b"ABC", b"a b", made]:
    print(value, value.isalnum(), value.isalpha(), value.isascii(), value.isdigit(), value.islower(), value.isspace(),
          value.istitle(), value.isupper())
for label, f in [("upper arg", lambda: b"abc".upper(1)), ("isalpha keyword", lambda: b"abc".isalpha(x=1)),
                 ("no method", lambda: b"abc".nosuchmethod()), ("list method", lambda: b"abc".append(1)),
                 ("str method", lambda: b"abc".casefold())]:
    attempt(label, f)

# join
print(b",".join([b"a", b"b", b"c"]), b",".join([]), b",".join([b"a"]), b"".join((b"x", b"y")), b"-".join([made, b"!"]))
print(b",".join(x for x in [b"a", b"b"]), b"+".join({b"k": 1}), b"..".join(iter([b"1", b"2", b"3"])))


class Chunks:
    def __iter__(self):
        return iter([b"p", b"q"])


class NoIter:
    __iter__ = None


print(b"/".join(Chunks()))
for label, f in [("join ints", lambda: b"-".join(b"ab")), ("join str item", lambda: b",".join([b"a", "b"])),
                 ("join int", lambda: b",".join(5)), ("join str", lambda: b",".join("ab")),
                 ("join none", lambda: b",".join()), ("join no iter", lambda: b",".join(NoIter())),
                 ("join two", lambda: b",".join([], []))]:
    attempt(label, f)

# decode
for data in [b"caf\xc3\xa9", b"\xff", b"a\xe2\x82", b"\xe2\x28\xa1", b"\xed\xa0\x80", b"ok", b"\xff\xfeA\x00",
             b"\xfe\xff\x00A", b"A\x00\x00\xd8", b"A\x00\x00", b"\x00\xdc", b"\xf0\x9f\x98\x80", b"\xc0\xaf"]:
    for encoding in ["utf-8", "ascii", "utf-16", "utf-16-le", "utf-16-be", "utf-32", "utf-32-le", "UTF8"]:
        for errors in ["strict", "ignore", "replace", "backslashreplace"]:
            attempt(f"{data!r} {encoding} {errors}", lambda: data.decode(encoding, errors))
print(b"abc".decode(errors="strict"), b"abc".decode(encoding="ascii"), b"abc".decode("ascii", "bogus"), made.decode())
print(repr(b"\xff\xfe\x00\x00A\x00\x00\x00".decode("utf-32")), repr(b"A\x00\x00\x00".decode("utf-32")))
for label, f in [("unknown encoding", lambda: b"abc".decode("nope")), ("latin-1", lambda: b"\xff".decode("latin-1x")),
                 ("bad handler", lambda: b"\xff".decode("utf-8", "bogus")),
                 ("xmlcharref", lambda: b"\xff".decode("utf-8", "xmlcharrefreplace")),
                 ("int encoding", lambda: b"abc".decode(1)), ("int errors", lambda: b"abc".decode("ascii", 2)),
                 ("three", lambda: b"abc".decode("ascii", "strict", 3)), ("keyword", lambda: b"abc".decode(x=1))]:
    attempt(label, f)
print(str(b"caf\xc3\xa9", "utf-8"), str(b"A\x00", "utf-16-le"), str(b"\xff", "ascii", "replace"), str(b"x\xffy", errors="ignore"))
attempt("str ascii", lambda: str(b"\xe9", "ascii"))
attempt("str unknown", lambda: str(b"a", "nope"))

# bytes of a str
print(bytes("café", "utf-8"), bytes("A", "utf-16"), bytes("é", "ascii", "replace"), bytes("x", encoding="utf-32-be"))
attempt("bytes ascii", lambda: bytes("é", "ascii"))
attempt("bytes unknown", lambda: bytes("a", "nope"))
attempt("bytes errors only", lambda: bytes("a", errors="strict"))

# split, rsplit, splitlines
for value, args in [(b"  a  b  ", ()), (b"", ()), (b"a b c", (None, 1)), (b"  a b  ", (None, 0)), (b"a,b,,c", (b",",)),
                    (b"", (b",",)), (b"a,b,c", (b",", 1)), (b"a,b,c", (b",", 0)), (b"xaxxbx", (b"x",)),
                    (b"xaxxbx", (b"x", 1)), (b"axbxc", (b"x", 1)), (b"xa", (b"x",)), (b"ab", (b"abc",)),
                    (b"a\x00b\x1cc\xa0d e\x0bf\x0cg", ()), (b"a  b  c  ", (None, 1)), (b"  a b c", (None, 1)),
                    (b"aaa", (b"aa",)), (b"a::b::c", (b"::", -1)), (made, ())]:
    print(value, args, value.split(*args), value.rsplit(*args))
print(b"  a b  ".split(maxsplit=0), b"a-b-c".rsplit(sep=b"-", maxsplit=1), b"a b".split(None, True))
long_split = (b"x" * 5000).split(b"x")
print(len(long_split), long_split[:2], len((b"a " * 3000).split()))
for value in [b"a\nb\r\nc\rd", b"a\n", b"\n", b"", b"a\x0bb\x0cc", b"\r\r\n\n", b"x\r"]:
    print(value, value.splitlines(), value.splitlines(True), value.splitlines(keepends=[]))
print(b"a\nb".splitlines(1), b"a\nb".splitlines(keepends=1))
for label, f in [("split empty", lambda: b"abc".split(b"")), ("rsplit empty", lambda: b"abc".rsplit(b"")),
                 ("split str", lambda: b"abc".split("b")), ("split str maxsplit", lambda: b"abc".split(b"b", "x")),
                 ("split three", lambda: b"abc".split(b"b", 1, 2)),
                 ("split keyword", lambda: b"abc".split(x=1)), ("splitlines two", lambda: b"a".splitlines(1, 2)),
                 ("split big", lambda: b"abc".split(b"b", 2 ** 63))]:
    attempt(label, f)

# replace and translate
print(b"aaa".replace(b"a", b"b"), b"aaa".replace(b"a", b"b", 2), b"aaa".replace(b"a", b"b", 0), b"aaaa".replace(b"aa", b"x"))
print(b"ab".replace(b"", b"-"), b"".replace(b"", b"x"), b"ab".replace(b"", b"-", 1), b"ab".replace(b"", b"-", 2),
      b"ab".replace(b"", b"-", 3), b"ab".replace(b"", b"-", 0))
print(b"aabab".replace(b"ab", b"x"), b"aabab".replace(b"ab", b"x", 1), b"aaa".replace(b"aa", b"b"), b"ab".replace(b"abc", b"z"))
print(made.replace(b"o", b"0"), b"abc".replace(b"b", b"", -5), len((b"ab" * 100).replace(b"a", b"xyz")))
for label, f in [("replace str", lambda: b"ab".replace("a", b"x")), ("replace str new", lambda: b"ab".replace(b"a", "x")),
                 ("replace big", lambda: b"a".replace(b"a", b"b", 2 ** 63)),
                 ("replace float", lambda: b"a".replace(b"a", b"b", 1.0))]:
    attempt(label, f)
table = bytes(range(255, -1, -1))
print(b"abc".translate(None), b"abc".translate(None, b"b"), b"abc".translate(None, b""), b"\x00\x01".translate(table))
print(made.translate(bytes.maketrans(b"lo", b"01")), b"hello".translate(bytes.maketrans(b"", b""), b"l"), b"".translate(table))
for label, f in [("translate short", lambda: b"abc".translate(b"xyz")), ("translate str", lambda: b"abc".translate("x" * 256)),
                 ("translate none delete", lambda: b"abc".translate(None, None)),
                 ("translate delete str", lambda: b"abc".translate(None, "a"))]:
    attempt(label, f)

# hex and fromhex
print(b"\x01\xab".hex(), b"".hex(), b"".hex(":"), b"\x01\x02\x03".hex(":"), b"\x01\x02\x03".hex(":", 2))
print(b"\x01\x02\x03".hex(":", -2), b"\x01\x02\x03".hex(":", 0), b"\x01\x02\x03".hex(":", 5), b"\x01\x02".hex(b"-"))
print(made.hex(" ", 4), b"\x01\x02\x03\x04\x05".hex(sep="_", bytes_per_sep=-2))
for label, f in [("hex per big", lambda: b"\x01".hex(":", 2 ** 31)), ("hex per str", lambda: b"\x01".hex(":", "x"))]:
    attempt(label, f)
print(bytes.fromhex(""), bytes.fromhex("   "), bytes.fromhex("0A bc"))
print(bytes.fromhex("DEADbeef"), b"".fromhex("41 42"), type(bytes.fromhex("")))
for text in ["0 A", "a", "abc", "abc ", "abcdg", "zz", "1x"]:
    attempt(repr(text), lambda: bytes.fromhex(text))
for label, f in [("fromhex none", lambda: bytes.fromhex()), ("fromhex two", lambda: bytes.fromhex("a", "b"))]:
    attempt(label, f)
print(bytes.maketrans(b"", b"") == bytes(range(256)), bytes.maketrans(b"aa", b"xy")[97], len(bytes.maketrans(b"ab", b"cd")))
for label, f in [("maketrans lengths", lambda: bytes.maketrans(b"ab", b"abc")), ("maketrans str", lambda: bytes.maketrans("a", b"b")),
                 ("maketrans int", lambda: bytes.maketrans(b"a", 1)), ("maketrans one", lambda: bytes.maketrans(b"a")),
                 ("maketrans keyword", lambda: bytes.maketrans(b"a", to=b"b"))]:
    attempt(label, f)

# equal constants and heap objects read alike
print(hash(b"abc") == hash(bytes([97, 98, 99])), b"abc" == bytes([97, 98, 99]).lower())
