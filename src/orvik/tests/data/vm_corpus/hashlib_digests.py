# The digests of hashlib over pseudo-random messages: one update, updates in slices across the
# block boundaries, copies, SHAKE lengths around the rates, BLAKE2 parameters and pbkdf2_hmac.
import hashlib

state = 2024


def rand_bytes(n):
    global state
    out = []
    for _ in range(n):
        state = (state * 1103515245 + 12345) % 2147483648
        out.append((state >> 16) & 255)
    return bytes(out)


names = ["md5", "sha1", "sha224", "sha256", "sha384", "sha512", "sha3_224", "sha3_256", "sha3_384",
         "sha3_512", "shake_128", "shake_256", "blake2b", "blake2s"]
print(sorted(hashlib.algorithms_guaranteed) == sorted(names), set(names) <= hashlib.algorithms_available)


def out(h):
    if h.name.startswith("shake"):
        return h.hexdigest(40)
    return h.hexdigest()


for name in names:
    for n in (0, 1, 55, 56, 63, 64, 65, 71, 72, 73, 103, 104, 111, 112, 127, 128, 129, 135, 136, 137, 143, 144, 167, 168, 169, 300):
        data = rand_bytes(n)
        h = hashlib.new(name, data)
        sliced = getattr(hashlib, name)()
        for at in range(0, n, 7):
            sliced.update(data[at:at + 7])
        print(name, n, out(h), out(sliced) == out(h))
    h = getattr(hashlib, name)(b"abc")
    print(name, h.name, h.digest_size, h.block_size, h.digest().hex() == h.hexdigest() if not name.startswith("shake") else h.digest(9).hex() == h.hexdigest(9))
    c = h.copy()
    c.update(b"def")
    print(name, out(h) == out(getattr(hashlib, name)(b"abc")), out(c) == out(getattr(hashlib, name)(b"abcdef")))

big = rand_bytes(3000) * 34
for name in names:
    print(name, len(big), out(hashlib.new(name, big)))

for name in ("shake_128", "shake_256"):
    h = hashlib.new(name, b"x" * 200)
    for length in (0, 1, 32, 135, 136, 137, 167, 168, 169, 337):
        print(name, length, h.hexdigest(length))
    print(name, h.digest(length=8).hex(), h.digest(True).hex(), h.digest(169)[:32] == h.digest(32))

print(hashlib.blake2s(b"x", digest_size=20, key=b"k", salt=b"s", person=b"p", fanout=2, depth=3, leaf_size=5,
                      node_offset=2**47, node_depth=4, inner_size=7, last_node=True).hexdigest())
for ctor, limit in ((hashlib.blake2b, 64), (hashlib.blake2s, 32)):
    field = limit // 4
    for size in (1, 16, 20, limit):
        for key in (b"", b"k", rand_bytes(limit)):
            for n in (0, 1, limit * 2, limit * 2 + 1):
                data = rand_bytes(n)
                print(ctor.__name__, size, len(key), n, ctor(data, digest_size=size, key=key).hexdigest())
    print(ctor(b"m", salt=rand_bytes(field), person=rand_bytes(field)).hexdigest())
    print(ctor(b"m", salt=b"s", person=b"p").hexdigest())
    print(ctor(b"m", fanout=0, depth=255, leaf_size=2**32 - 1, node_depth=255, inner_size=limit).hexdigest())
    print(ctor(b"m", last_node=True).hexdigest() == ctor(b"m", last_node=1).hexdigest(), ctor(b"m", digest_size=True).digest_size)
    print(ctor(b"m", node_offset=2**48 - 1).hexdigest())
    print(ctor.MAX_DIGEST_SIZE, ctor.MAX_KEY_SIZE, ctor.PERSON_SIZE, ctor.SALT_SIZE, ctor().SALT_SIZE)
    print(ctor(b"abc", digest_size=16).hexdigest() == hashlib.new(ctor.__name__, b"abc", digest_size=16).hexdigest())
print(hashlib.blake2b(node_offset=2**64 - 1).hexdigest())
print(hashlib.md5(string=b"abc").hexdigest() == hashlib.md5(b"abc").hexdigest())
print(hashlib.md5(b"", usedforsecurity=False).hexdigest(), hashlib.sha1(b"", usedforsecurity="x").hexdigest())
for alias in ("SHA256", "sha-256", "sha2-256", "sha3-256", "SHAKE128", "blake2b512", "BLAKE2S-256", "ssl3-md5"):
    print(alias, hashlib.new(alias).name)
print(hashlib.new(name="md5", data=b"a").hexdigest())

for name in ("md5", "sha1", "sha224", "sha256", "sha384", "sha512", "sha3_224", "sha3_256", "sha3_384", "sha3_512", "blake2b", "blake2s"):
    for dklen in (None, 1, 33, 100):
        print(name, dklen, hashlib.pbkdf2_hmac(name, b"password", b"salt", 3, dklen).hex())
print(hashlib.pbkdf2_hmac("sha1", b"password", b"salt", 1, 20).hex())
print(hashlib.pbkdf2_hmac("sha1", b"password", b"salt", 2, 20).hex())
print(hashlib.pbkdf2_hmac("sha1", b"password", b"salt", 4096, 20).hex())
print(hashlib.pbkdf2_hmac("sha1", b"passwordPASSWORDpassword", b"saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25).hex())
print(hashlib.pbkdf2_hmac("md5", b"p", b"s", 2).hex(), hashlib.pbkdf2_hmac("SHA256", b"p", b"s", True).hex())
long_password = rand_bytes(100)
print(hashlib.pbkdf2_hmac("sha256", long_password, b"s", 2) == hashlib.pbkdf2_hmac("sha256", hashlib.sha256(long_password).digest(), b"s", 2))
print(hashlib.pbkdf2_hmac("sha256", b"p", b"s", 2, 33)[:32] == hashlib.pbkdf2_hmac("sha256", b"p", b"s", 2, 32))
print(hashlib.pbkdf2_hmac(hash_name="sha512", password=b"p" * 128, salt=b"", iterations=5).hex())
