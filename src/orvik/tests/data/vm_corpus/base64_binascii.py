# base64 and binascii both ways over pseudo-random input: every encoder on random bytes, every
# decoder on random text over its alphabet with padding, line breaks, spaces and junk; then the
# fixed cases and the error texts.
import base64
import binascii

state = 77


def rand(n):
    global state
    out = []
    for _ in range(n):
        state = (state * 1103515245 + 12345) % 2147483648
        out.append((state >> 16) & 255)
    return out


def rand_bytes(n):
    return bytes(rand(n))


def rand_text(n, alphabet):
    return bytes(alphabet[v % len(alphabet)] for v in rand(n))


def show(label, f, *args, **kwargs):
    try:
        print(label, f(*args, **kwargs))
    except Exception as e:
        print(label, type(e).__name__, e)


encoders = [("b64encode", base64.b64encode), ("standard_b64encode", base64.standard_b64encode),
            ("urlsafe_b64encode", base64.urlsafe_b64encode), ("b32encode", base64.b32encode),
            ("b32hexencode", base64.b32hexencode), ("b16encode", base64.b16encode),
            ("encodebytes", base64.encodebytes), ("b85encode", base64.b85encode), ("a85encode", base64.a85encode),
            ("hexlify", binascii.hexlify), ("b2a_base64", binascii.b2a_base64), ("b2a_qp", binascii.b2a_qp)]
for n in list(range(0, 40)) + [57, 58, 100, 200]:
    data = rand_bytes(n)
    for label, f in encoders:
        show(label, f, data)
    show("b85 pad", base64.b85encode, data, pad=True)
    show("a85 opts", base64.a85encode, data, foldspaces=True, pad=True, adobe=True, wrapcol=7)
    show("a85 wrap", base64.a85encode, data, wrapcol=3)
    show("qp tabs", binascii.b2a_qp, data, quotetabs=True, istext=False, header=True)
    show("uu", binascii.b2a_uu, data[:45], backtick=n % 2 == 1)
    show("crc32", binascii.crc32, data, n * 7919)
    show("crc_hqx", binascii.crc_hqx, data, n * 31)
    show("hex sep", binascii.hexlify, data, "-", n % 7 - 3)
    show("alt", base64.b64encode, data, b"*!")

b64_alphabet = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/" * 3 + b"===\n -_!\xff"
for _ in range(400):
    text = rand_text(rand(1)[0] % 24, b64_alphabet)
    show("a2b_base64", binascii.a2b_base64, text)
    show("b64decode", base64.b64decode, text)
    show("urlsafe", base64.urlsafe_b64decode, text)
    show("decodebytes", base64.decodebytes, text)

b32_alphabet = b"ABCDEFGHIJKLMNOPQRSTUVWXYZ234567abcxyz01=" + b"=" * 10
for _ in range(300):
    text = rand_text(8 * (rand(1)[0] % 4), b32_alphabet)
    show("b32decode", base64.b32decode, text)
    show("b32 fold", base64.b32decode, text, casefold=True, map01=b"L")
    show("b32hex", base64.b32hexdecode, text, True)
for _ in range(200):
    text = rand_text(rand(1)[0] % 9, b"0123456789ABCDEFabcdefg")
    show("b16decode", base64.b16decode, text)
    show("b16 fold", base64.b16decode, text, True)
    show("unhexlify", binascii.unhexlify, text)

b85_alphabet = b"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&()*+-;<=>?@^_`{|}~" + b"\x7f,"
a85_alphabet = bytes(range(33, 118)) + b"zzyy \n\t\x0cv~"
for _ in range(300):
    show("b85decode", base64.b85decode, rand_text(rand(1)[0] % 13, b85_alphabet))
    text = rand_text(rand(1)[0] % 13, a85_alphabet)
    show("a85decode", base64.a85decode, text)
    show("a85 fold", base64.a85decode, text, foldspaces=True)
    show("a85 ignore", base64.a85decode, text, ignorechars=b"~z")
    show("a85 adobe", base64.a85decode, b"<~" + text + b"~>", adobe=True)

qp_alphabet = b"ab=_ \t\r\n.0123456789ABCDEFabcdefz\x00\xe9"
for _ in range(400):
    text = rand_text(rand(1)[0] % 30, qp_alphabet)
    show("a2b_qp", binascii.a2b_qp, text)
    show("a2b_qp header", binascii.a2b_qp, text, True)
    show("b2a_qp", binascii.b2a_qp, text)
    show("b2a_qp all", binascii.b2a_qp, text, True, True, True)
    show("b2a_qp bin", binascii.b2a_qp, text, False, False)
for n in (70, 73, 74, 75, 76, 77, 80, 150, 160):
    show("qp long", binascii.b2a_qp, b"a" * n)
    show("qp long esc", binascii.b2a_qp, b"\xff" * (n // 3))
    show("qp long mix", binascii.b2a_qp, (b"ab=" * n)[:n] + b"\r\nx")

uu_alphabet = bytes(range(32, 97)) + b"\n\r\x01a"
for _ in range(300):
    text = bytes([32 + rand(1)[0] % 64]) + rand_text(rand(1)[0] % 12, uu_alphabet)
    show("a2b_uu", binascii.a2b_uu, text)

fixed = [
    ("b32 fooba", base64.b32encode, (b"fooba",), {}),
    ("b32hex fooba", base64.b32hexencode, (b"fooba",), {}),
    ("a85 Man", base64.a85encode, (b"Man is",), {"adobe": True}),
    ("a85 wrap", base64.a85encode, (b"abcdefgh",), {"wrapcol": 5, "adobe": True}),
    ("a85 wrap1", base64.a85encode, (b"abcdefgh",), {"wrapcol": 1, "adobe": True}),
    ("a85 empty", base64.a85encode, (b"",), {"adobe": True}),
    ("a85 z", base64.a85encode, (b"\x00\x00\x00\x00",), {}),
    ("a85 one zero", base64.a85encode, (b"\x00",), {}),
    ("a85 one zero pad", base64.a85encode, (b"\x00",), {"pad": True}),
    ("a85 spaces", base64.a85encode, (b"    ",), {"foldspaces": True}),
    ("qp 80", binascii.b2a_qp, (b"a" * 80,), {}),
    ("hex sep", binascii.hexlify, (b"\x01\x02\x03", ":"), {}),
    ("hex sep 2", binascii.hexlify, (b"\x01\x02\x03", ":", 2), {}),
    ("hex sep -2", binascii.hexlify, (b"\x01\x02\x03", ":", -2), {}),
    ("hex sep 0", binascii.hexlify, (b"\x01\x02\x03", ":", 0), {}),
    ("hex sep 5", binascii.hexlify, (b"\x01\x02\x03", ":", 5), {}),
    ("hex sep empty", binascii.hexlify, (b"", ":"), {}),
    ("hex sep ff", binascii.hexlify, (b"ab", b"\xff"), {}),
    ("b2a_hex kw", binascii.b2a_hex, (), {"data": b"ab", "sep": b" ", "bytes_per_sep": 1}),
    ("uu A", binascii.b2a_uu, (b"A",), {}),
    ("uu A tick", binascii.b2a_uu, (b"A",), {"backtick": True}),
    ("uu empty", binascii.b2a_uu, (b"",), {}),
    ("uu empty tick", binascii.b2a_uu, (b"",), {"backtick": True}),
    ("uu abc", binascii.b2a_uu, (b"abc",), {}),
    ("crc32 check", binascii.crc32, (b"123456789",), {}),
    ("crc32 -1", binascii.crc32, (b"", -1), {}),
    ("crc32 5", binascii.crc32, (b"", 5), {}),
    ("crc32 big", binascii.crc32, (b"abc", 2**70 + 3), {}),
    ("crc32 bool", binascii.crc32, (b"abc", True), {}),
    ("hqx check", binascii.crc_hqx, (b"123456789", 0), {}),
    ("hqx ffff", binascii.crc_hqx, (b"123456789", 0xFFFF), {}),
    ("hqx start", binascii.crc_hqx, (b"", 0x12345), {}),
    ("b64 newline", binascii.b2a_base64, (b"a",), {"newline": False}),
    ("b64 alt", base64.b64encode, (b"\xfb\xff",), {"altchars": b"-_"}),
    ("b64dec alt", base64.b64decode, ("-_8=",), {"altchars": "-_"}),
    ("urlsafe both", base64.urlsafe_b64decode, (b"-_8=+/8=",), {}),
    ("b32 map01", base64.b32decode, (b"M1======",), {"map01": b"Y"}),
    ("b32 fold", base64.b32decode, (b"my======",), {"casefold": True}),
    ("b16 casefold", base64.b16decode, (b"abc",), {"casefold": True}),
    ("b85 abc", base64.b85encode, (b"abc",), {}),
    ("b85 abc pad", base64.b85encode, (b"abc",), {"pad": True}),
    ("b85 decode", base64.b85decode, (b"VPa!s",), {}),
    ("a85 9jqo", base64.a85decode, (b"9jqo^",), {}),
    ("a85 adobe", base64.a85decode, (b"<~9jqo^~>",), {"adobe": True}),
    ("a85 ignore none", base64.a85decode, (b"9j qo^",), {"ignorechars": b""}),
    ("a85 ignore space", base64.a85decode, (b"9j qo^",), {"ignorechars": b" "}),
    ("a85 frames overlap", base64.a85decode, (b"<~>",), {"adobe": True}),
    ("encodebytes 57", base64.encodebytes, (b"x" * 57,), {}),
    ("encodebytes 58", base64.encodebytes, (b"x" * 58,), {}),
    ("qp decode", binascii.a2b_qp, (b"a=\rxyz\nb",), {}),
    ("qp crlf", binascii.b2a_qp, (b"a\r\nb\nc",), {}),
    ("qp lf first", binascii.b2a_qp, (b"\na\r\n",), {}),
]
for label, f, args, kwargs in fixed:
    show(label, f, *args, **kwargs)

errors = [
    ("b64 alt 3", base64.b64encode, (b"x",), {"altchars": b"abc"}),
    ("b64 alt str", base64.b64encode, (b"x",), {"altchars": "ab"}),
    ("b64 alt int", base64.b64encode, (b"x",), {"altchars": 5}),
    ("b64 str", base64.b64encode, ("a",), {}),
    ("b32 str", base64.b32encode, ("a",), {}),
    ("b85 str", base64.b85encode, ("a",), {}),
    ("a85 str", base64.a85encode, ("a",), {}),
    ("b16 str", base64.b16encode, ("a",), {}),
    ("b64dec e", base64.b64decode, ("\xe9",), {}),
    ("b64dec int", base64.b64decode, (5,), {}),
    ("b64dec alt 3", base64.b64decode, (b"YQ==",), {"altchars": b"abc"}),
    ("decodebytes str", base64.decodebytes, ("YQ==",), {}),
    ("encodebytes str", base64.encodebytes, ("YQ==",), {}),
    ("b16 odd", base64.b16decode, (b"0",), {}),
    ("b16 bad", base64.b16decode, (b"0g",), {}),
    ("b16 lower", base64.b16decode, (b"ab",), {}),
    ("b32 7", base64.b32decode, (b"MY=====",), {}),
    ("b32 pad 8", base64.b32decode, (b"========",), {}),
    ("b32 inner pad", base64.b32decode, (b"M=Y=====",), {}),
    ("b32 map01 2", base64.b32decode, (b"M1======",), {"map01": b"YY"}),
    ("a85 z inside", base64.a85decode, (b"!z",), {}),
    ("a85 y", base64.a85decode, (b"y",), {}),
    ("a85 y inside", base64.a85decode, (b"!y",), {"foldspaces": True}),
    ("a85 overflow", base64.a85decode, (b"uuuuu",), {}),
    ("a85 frame", base64.a85decode, (b"9jqo^",), {"adobe": True}),
    ("a85 formfeed", base64.a85decode, (b"9j\x0cqo",), {}),
    ("a85 wrap str", base64.a85encode, (b"abcd",), {"wrapcol": "x"}),
    ("a85 wrap float", base64.a85encode, (b"abcdefgh",), {"wrapcol": 5.5}),
    ("b85 bad", base64.b85decode, (b"ab,cd",), {}),
    ("b85 overflow", base64.b85decode, (b"|NsC0~",), {}),
    ("b85 tilde", base64.b85decode, (b"~",), {}),
    ("unhex odd", binascii.unhexlify, ("abc",), {}),
    ("unhex zz", binascii.unhexlify, ("zz",), {}),
    ("unhex e", binascii.unhexlify, ("\xe9",), {}),
    ("unhex kw", binascii.unhexlify, (), {"hexstr": "ab"}),
    ("unhex two", binascii.unhexlify, ("ab", "cd"), {}),
    ("a2b_hex none", binascii.a2b_hex, (), {}),
    ("a2b_uu kw", binascii.a2b_uu, (), {"data": b""}),
    ("hex sep 2 chars", binascii.hexlify, (b"ab", "::"), {}),
    ("hex sep int", binascii.hexlify, (b"ab", 5), {}),
    ("hex sep list", binascii.hexlify, (b"ab", [1]), {}),
    ("hex str", binascii.hexlify, ("ab",), {}),
    ("hex bps float", binascii.hexlify, (b"ab", ":", 1.5), {}),
    ("uu 46", binascii.b2a_uu, (b"x" * 46,), {}),
    ("uu str", binascii.b2a_uu, ("x",), {}),
    ("a2b_uu trailing", binascii.a2b_uu, (b"!00  x",), {}),
    ("a2b_uu illegal", binascii.a2b_uu, (b"!\x01",), {}),
    ("a2b_uu short", binascii.a2b_uu, (b"#",), {}),
    ("a2b_uu space", binascii.a2b_uu, (b" ",), {}),
    ("crc32 float", binascii.crc32, (b"a", 1.0), {}),
    ("hqx missing", binascii.crc_hqx, (b"a",), {}),
    ("crc32 str", binascii.crc32, ("a",), {}),
    ("qp str", binascii.b2a_qp, ("a",), {}),
    ("b2a_base64 str", binascii.b2a_base64, ("a",), {}),
    ("a2b_base64 lone", binascii.a2b_base64, (b"YWJjZ",), {}),
    ("a2b_base64 pad", binascii.a2b_base64, (b"YQ",), {}),
    ("a2b_base64 Y", binascii.a2b_base64, (b"Y",), {}),
    ("a2b_base64 stop", binascii.a2b_base64, (b"QQ==QUJD",), {}),
    ("a2b_base64 stop2", binascii.a2b_base64, (b"YQ==YQ==",), {}),
    ("a2b_base64 spaced pad", binascii.a2b_base64, (b"QQ=\n=",), {}),
    ("strict ok", binascii.a2b_base64, (b"YQ==",), {"strict_mode": True}),
    ("strict leading", binascii.a2b_base64, (b"=YQ==",), {"strict_mode": True}),
    ("strict discontinuous", binascii.a2b_base64, (b"YQ=a",), {"strict_mode": True}),
    ("strict excess data", binascii.a2b_base64, (b"YQ==YQ==",), {"strict_mode": True}),
    ("strict empty", binascii.a2b_base64, (b"",), {"strict_mode": True}),
    ("validate", base64.b64decode, (b"YW Jj",), {"validate": True}),
    ("b64decode kw", base64.b64decode, (), {"s": b"YQ==", "validate": False}),
    ("b64encode missing", base64.b64encode, (), {}),
    ("b64encode extra", base64.b64encode, (b"a", None, None), {}),
    ("b64encode kw", base64.b64encode, (b"a",), {"nope": 1}),
]
for label, f, args, kwargs in errors:
    show(label, f, *args, **kwargs)
print(base64.MAXBINSIZE, base64.MAXLINESIZE, issubclass(binascii.Error, ValueError), issubclass(binascii.Incomplete, Exception))
