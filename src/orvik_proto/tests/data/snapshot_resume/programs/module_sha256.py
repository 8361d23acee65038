import hashlib
h = hashlib.sha256()
h.update(b'abc' * 30)
c = h.copy()
m = hashlib.md5(b'prefix')
x = ext(1)
h.update(str(x).encode())
m.update(b'-tail')
print(h.hexdigest())
print(c.hexdigest(), h.digest_size, h.name)
print(m.hexdigest())
x
