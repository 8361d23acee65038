# The errors of hashlib's constructors, hash objects, BLAKE2 parameters and pbkdf2_hmac.
import hashlib


def attempt(label, f):
    try:
        result = f()
        print(label, "ok", result)
    except Exception as e:
        print(label, type(e).__name__, e)


h = hashlib.sha256()
s = hashlib.shake_128(b"x")
cases = [
    ("digest arg", lambda: h.digest(4)),
    ("hexdigest arg", lambda: h.hexdigest(1, 2)),
    ("copy arg", lambda: h.copy(1)),
    ("update str", lambda: h.update("a")),
    ("update int", lambda: h.update(1)),
    ("update none", lambda: h.update()),
    ("update two", lambda: h.update(b"a", b"b")),
    ("update kw", lambda: h.update(data=b"")),
    ("digest kw", lambda: h.digest(length=1)),
    ("shake copy arg", lambda: s.copy(1)),
    ("shake float", lambda: s.hexdigest(1.5)),
    ("shake str", lambda: s.digest("4")),
    ("shake zero", lambda: s.digest(0)),
    ("sha256 str", lambda: hashlib.sha256("abc")),
    ("sha256 int", lambda: hashlib.sha256(1)),
    ("sha256 none", lambda: hashlib.sha256(None)),
    ("new str data", lambda: hashlib.new("nope", "text")),
    ("new unknown", lambda: hashlib.new("nope")),
    ("new Blake2b", lambda: hashlib.new("Blake2b")),
    ("b2b size big", lambda: hashlib.blake2b(digest_size=2**40)),
    ("b2b fanout str", lambda: hashlib.blake2b(digest_size=100, fanout="x")),
    ("b2s salt 9", lambda: hashlib.blake2s(salt=b"s" * 9)),
    ("b2b person 17", lambda: hashlib.blake2b(person=b"p" * 17)),
    ("b2b depth 0", lambda: hashlib.blake2b(depth=0)),
    ("b2b depth 256", lambda: hashlib.blake2b(depth=256)),
    ("b2b fanout -1", lambda: hashlib.blake2b(fanout=-1)),
    ("b2b fanout 256", lambda: hashlib.blake2b(fanout=256)),
    ("b2b leaf 2**32", lambda: hashlib.blake2b(leaf_size=2**32)),
    ("b2s offset 2**48", lambda: hashlib.blake2s(node_offset=2**48)),
    ("b2b node depth 256", lambda: hashlib.blake2b(node_depth=256)),
    ("b2b inner 65", lambda: hashlib.blake2b(inner_size=65)),
    ("b2s inner 33", lambda: hashlib.blake2s(inner_size=33)),
    ("b2b key 65", lambda: hashlib.blake2b(key=b"k" * 65)),
    ("b2s key 33", lambda: hashlib.blake2s(key=b"k" * 33)),
    ("b2b key str", lambda: hashlib.blake2b(key="k")),
    ("b2b salt int", lambda: hashlib.blake2b(salt=1)),
    ("b2b data str", lambda: hashlib.blake2b("abc")),
    ("b2b data int", lambda: hashlib.blake2b(1)),
    ("b2b size float", lambda: hashlib.blake2b(digest_size=1.0)),
    ("pbkdf2 iter 0", lambda: hashlib.pbkdf2_hmac("sha256", b"p", b"s", 0)),
    ("pbkdf2 iter 2**31", lambda: hashlib.pbkdf2_hmac("sha256", b"p", b"s", 2**31)),
    ("pbkdf2 iter 2**64", lambda: hashlib.pbkdf2_hmac("sha256", b"p", b"s", 2**64)),
    ("pbkdf2 iter float", lambda: hashlib.pbkdf2_hmac("sha256", b"p", b"s", 1.0)),
    ("pbkdf2 dklen 0", lambda: hashlib.pbkdf2_hmac("sha256", b"p", b"s", 1, 0)),
    ("pbkdf2 dklen 2**31", lambda: hashlib.pbkdf2_hmac("sha256", b"p", b"s", 1, 2**31)),
    ("pbkdf2 dklen str", lambda: hashlib.pbkdf2_hmac("sha256", b"p", b"s", 1, "x")),
    ("pbkdf2 iter first", lambda: hashlib.pbkdf2_hmac("sha256", b"p", b"s", 0, "x")),
    ("pbkdf2 unknown str pw", lambda: hashlib.pbkdf2_hmac("nope", "p", b"s", 1)),
    ("pbkdf2 salt str", lambda: hashlib.pbkdf2_hmac("sha256", b"p", "s", 1)),
    ("pbkdf2 name int", lambda: hashlib.pbkdf2_hmac(1, b"p", b"s", 1)),
]
for label, f in cases:
    attempt(label, f)

for obj in (hashlib.md5(), hashlib.shake_256(), hashlib.blake2b(), hashlib.blake2s()):
    for attribute in ("digest_size",):
        try:
            setattr(obj, attribute, 1)
        except AttributeError as e:
            print(e)
    try:
        obj.foo()
    except AttributeError as e:
        print(e)
    print(type(obj).__name__, repr(obj).split(" object")[0], obj.digest_size, obj.block_size)
try:
    hashlib.blake2b.NOPE
except AttributeError as e:
    print(e)
print(hashlib.md5().hexdigest(), hashlib.sha256().hexdigest())
m = hashlib.md5()
first = m.hexdigest()
print(first == m.hexdigest())
m.update(b"a")
m.update(b"b")
print(m.hexdigest() == hashlib.md5(b"ab").hexdigest())
g = hashlib.algorithms_guaranteed
g.add("x")
print("x" in hashlib.algorithms_available, "x" in hashlib.algorithms_guaranteed)
