#!/usr/bin/python3
"""End-to-end tests of hashlib, base64 and binascii through the worker: the behaviours that are
this system's own where CPython 3.11 words or decides otherwise (3.14's argument names and texts,
the alias table, methods reached only by calling them), and the session's limits inside long
digests, key derivations and large encodings: each stops with the uncatchable TimeoutError or
MemoryError, and the worker goes on answering.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WorkerCase, orvik_host, pb  # noqa: E402

LIMIT = 64 * 1024 * 1024


class HashlibCase(WorkerCase):
    configure_on_setup = False

    def configure(self, **limits):
        if self.worker is not None:
            self.stop_worker()
        self.start_worker(pb.Configure(protocol_version=orvik_host.PROTOCOL_VERSION,
                                       limits=pb.ResourceLimits(**limits)))

    def outcome(self, code):
        self.printed = []
        answer = self.request(feed=pb.Feed(code=code, skip_type_check=True))
        kind = answer.WhichOneof("outcome")
        if kind == "exception":
            e = answer.exception.exception
            return f"{e.exc_type}: {e.message}"
        self.assertEqual(kind, "complete", answer)
        return "".join(self.printed)


class OwnBehaviour(HashlibCase):
    def setUp(self):
        super().setUp()
        self.configure(max_memory_bytes=LIMIT)

    def test_cases(self):
        exclusive = ("TypeError: 'data' and 'string' are mutually exclusive and support for 'string' keyword "
                     "parameter is slated for removal in a future version.")
        cases = [
            ("import hashlib\nprint(hashlib.md5(data=b'abc').hexdigest())", "900150983cd24fb0d6963f7d28e17f72\n"),
            ("import hashlib\nhashlib.md5(b'abc', string=b'abc')", exclusive),
            ("import hashlib\nhashlib.md5(data=None, string=b'x')", exclusive),
            ("import hashlib\nhashlib.blake2b(b'a', string=b'b')", exclusive),
            ("import hashlib\nhashlib.new(5)", "TypeError: new() argument 'name' must be str, not int"),
            ("import hashlib\nhashlib.new('SHA3_256')", "ValueError: unsupported hash type SHA3_256"),
            ("import hashlib\nhashlib.new('Shake_128')", "ValueError: unsupported hash type Shake_128"),
            ("import hashlib\nprint(hashlib.new('blake2b', b'x', digest_size=20).digest_size)", "20\n"),
            ("import hashlib\nhashlib.shake_128().digest(-1)", "ValueError: Cannot convert negative int"),
            ("import hashlib\nhashlib.shake_128().digest(2**64)", "OverflowError: Python int too large for C unsigned long"),
            ("import hashlib\nhashlib.shake_128().digest(2**29)", "ValueError: length is too large"),
            ("import hashlib\nhashlib.blake2b(digest_size=0)",
             "ValueError: digest_size for Blake2b must be between 1 and 64 bytes, here it is 0"),
            ("import hashlib\nhashlib.blake2s(digest_size=33)",
             "ValueError: digest_size for Blake2s must be between 1 and 32 bytes, here it is 33"),
            ("import hashlib\nhashlib.blake2b(digest_size=-1)",
             "ValueError: digest_size for Blake2b must be between 1 and 64 bytes, here it is -1"),
            ("import hashlib\nhashlib.blake2b(digest_size=100, key=b'k' * 65)",
             "ValueError: digest_size for Blake2b must be between 1 and 64 bytes, here it is 100"),
            ("import hashlib\nhashlib.blake2b(leaf_size=-1)", "ValueError: Cannot convert negative int"),
            ("import hashlib\nhashlib.blake2b(node_offset=2**64)", "OverflowError: Python int too large for C unsigned long long"),
            ("import hashlib\nhashlib.blake2b(leaf_size=2**64)", "OverflowError: Python int too large for C unsigned long"),
            ("import hashlib\nprint(hashlib.blake2b(node_offset=2**48).digest_size)", "64\n"),
            ("import hashlib\nhashlib.pbkdf2_hmac('nope', b'p', b's', 0)", "ValueError: unsupported hash type nope"),
            ("import hashlib\nhashlib.pbkdf2_hmac('Sha3_256', b'p', b's', 1)", "ValueError: unsupported hash type Sha3_256"),
            ("import hashlib\nhashlib.pbkdf2_hmac('shake_128', b'p', b's', 1)", "ValueError: key length must be greater than 0."),
            ("import hashlib\nhashlib.pbkdf2_hmac('shake_128', b'p', b's', 1, 16)",
             "ValueError: [Provider routines] xof digests not allowed"),
            ("import hashlib\nhashlib.pbkdf2_hmac('sha256', b'p', b's')",
             "TypeError: pbkdf2_hmac() missing required argument 'iterations' (pos 4)"),
            ("import hashlib\nprint(hashlib.pbkdf2_hmac('sha3_256', b'p', b's', 1).hex())",
             "7b4b11cf751b9faa097113be9ba4d51278e092a8027005ffb827250e93a34b3c\n"),
            ("import hashlib\nh = hashlib.md5()\nh.update", "AttributeError: '_hashlib.HASH' object has no attribute 'update'"),
            ("import hashlib\nh = hashlib.md5()\nh.foo = 1",
             "AttributeError: '_hashlib.HASH' object has no attribute 'foo' and no __dict__ for setting new attributes"),
            ("import hashlib\nh = hashlib.shake_128()\nh.name = 'x'",
             "AttributeError: attribute 'name' of '_hashlib.HASHXOF' objects is not writable"),
            ("import hashlib\nh = hashlib.shake_128()\nh.block_size = 1",
             "AttributeError: attribute 'block_size' of '_hashlib.HASHXOF' objects is not writable"),
            ("import hashlib\na = hashlib.algorithms_available\na.add('x')\n"
             "print(sorted(a) == sorted(hashlib.algorithms_guaranteed | {'x'}), len(hashlib.algorithms_guaranteed))",
             "True 14\n"),
            ("import hashlib\nprint(repr(hashlib.sha1()).startswith('<sha1 _hashlib.HASH object @ 0x'))", "True\n"),
            ("import hashlib\nprint(repr(hashlib.blake2s()).startswith('<_blake2.blake2s object at 0x'))", "True\n"),
            ("import binascii\nbinascii.hexlify(b'ab', '\\xe9')", "ValueError: sep must be ASCII."),
            ("import binascii\nbinascii.hexlify(b'ab', ':', 2**31)", "OverflowError: signed integer is greater than maximum"),
            ("import binascii\nbinascii.hexlify(b'ab', ':', -2**31 - 1)", "OverflowError: signed integer is less than minimum"),
            ("import binascii\nbinascii.hexlify(b'ab', ':', 2**64)", "OverflowError: Python int too large to convert to C long"),
            ("import binascii\nbinascii.a2b_uu(b'')", "binascii.Error: Missing length byte"),
            ("import binascii\nbinascii.a2b_base64(b'YQ==\\n', strict_mode=True)", "binascii.Error: Only base64 data is allowed"),
            ("import base64\nprint(base64.z85encode(b'\\x86\\x4f\\xd2\\x6f\\xb5\\x59\\xf7\\x5b'), base64.z85decode('HelloWorld'))",
             "b'HelloWorld' b'\\x86O\\xd2o\\xb5Y\\xf7['\n"),
            ("import base64\nbase64.z85decode(b'~')", "ValueError: bad z85 character at position 0"),
            ("import base64\nbase64.z85encode('a')", "TypeError: memoryview: a bytes-like object is required, not 'str'"),
        ]
        for code, expected in cases:
            with self.subTest(code=code):
                self.assertEqual(self.outcome(code), expected)


class Limits(HashlibCase):
    def test_memory_limit_stops_large_outputs_before_they_are_built(self):
        self.configure(max_memory_bytes=LIMIT)
        for code in ["import hashlib\nx = hashlib.shake_128().digest(2**29 - 1)",
                     "import hashlib\nx = hashlib.shake_256(b'a').hexdigest(30_000_000)",
                     "import hashlib\nx = hashlib.pbkdf2_hmac('sha256', b'p', b's', 1, 2**31 - 1)",
                     "import base64\nx = base64.b64encode(b'a' * 60_000_000)",
                     "import base64\nx = base64.b16encode(b'a' * 40_000_000)",
                     "import binascii\nx = binascii.hexlify(b'a' * 30_000_000, ':')"]:
            with self.subTest(code=code):
                self.assertTrue(self.outcome(code).startswith("MemoryError: memory limit exceeded"), code)
        self.assertEqual(self.outcome("import base64\nprint(len(base64.b64encode(b'a' * 75_000)))"), "100000\n")
        self.assertEqual(self.outcome("print('alive')"), "alive\n")

    def test_time_limit_stops_long_digests_and_derivations(self):
        self.configure(max_feed_duration_micros=300_000, max_memory_bytes=1 << 30)
        for code in ["import hashlib\nhashlib.pbkdf2_hmac('sha256', b'p', b's', 10**9)",
                     "import hashlib\nh = hashlib.sha3_512()\nb = b'a' * 2**24\nwhile True:\n    h.update(b)",
                     "import hashlib\nhashlib.shake_128().digest(2**29 - 1)"]:
            with self.subTest(code=code):
                self.assertTrue(self.outcome(code).startswith("TimeoutError"), code)
        self.configure(max_memory_bytes=LIMIT)
        self.assertEqual(self.outcome("import hashlib\nprint(hashlib.sha256(b'abc').hexdigest()[:8])"), "ba7816bf\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
