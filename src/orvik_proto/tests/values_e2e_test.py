#!/usr/bin/python3
"""End-to-end checks of values on the wire: request frames whose value arenas the worker must
refuse, written by python3-protobuf (or by hand where protobuf itself refuses to write them),
answered through the real worker.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import os
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WORKER, frame, pb  # noqa: E402

MALFORMED = "protocol violation: malformed request: failed to decode Protobuf message: "
SHUTDOWN = b"\x52\x00"


def answers(*bodies):
    data = b"".join(frame(b) for b in bodies + (SHUTDOWN,))
    done = subprocess.run([WORKER], input=data, capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr
    out, frames = done.stdout, []
    while out:
        (n,) = struct.unpack("<I", out[:4])
        frames.append(pb.ServerResponse.FromString(out[4:4 + n]))
        out = out[4 + n:]
    return frames


def feed_with(*nodes):
    request = pb.ClientRequest()
    request.feed.SetInParent()
    for build in nodes:
        build(request.feed.values.nodes.add())
    return request.SerializeToString()


def date(y, m, d):
    def build(n):
        n.date.year, n.date.month, n.date.day = y, m, d
    return build


class RefusedValues(unittest.TestCase):
    def check(self, body, message):
        first, _shutdown = answers(body)
        self.assertEqual(first.WhichOneof("outcome"), "exception")
        self.assertEqual(first.exception.exception.exc_type, "RuntimeError")
        self.assertEqual(first.exception.exception.message, message)

    def test_date_out_of_range(self):
        self.check(feed_with(date(2024, 13, 1)),
                   MALFORMED + "Feed.values: ClientRequest.kind: invalid value for Date.month: "
                   "13 is outside the range 1..=12")
        self.check(feed_with(date(1900, 2, 29)),
                   MALFORMED + "Feed.values: ClientRequest.kind: invalid value for Date.day: "
                   "29 is outside the range 1..=28")

    def test_string_node_that_is_not_utf8(self):
        # ClientRequest.feed { values { nodes { string: FF } } }: protobuf will not write it.
        self.check(bytes.fromhex("1A 07 1A 05 12 03 42 01 FF"),
                   MALFORMED + "OrvikNode.kind: Feed.values: ClientRequest.kind: invalid string value: "
                   "data is not UTF-8 encoded")

    def test_a_bad_third_node_refuses_the_request(self):
        def integer(n):
            n.int = 5

        def unknown_builtin(n):
            n.builtin_function = "print "
        self.check(feed_with(integer, integer, unknown_builtin),
                   MALFORMED + "Feed.values: ClientRequest.kind: unknown builtin function print ")

    def test_unknown_type_name_and_file_mode(self):
        def int_type(n):
            n.type.name = "Int"
            n.type.origin = 1

        def file_mode(n):
            n.file_handle.mode = "rw"
        self.check(feed_with(int_type), MALFORMED + "Feed.values: ClientRequest.kind: unknown type name Int")
        self.check(feed_with(file_mode), MALFORMED + "Feed.values: ClientRequest.kind: invalid file mode rw")


if __name__ == "__main__":
    unittest.main()
