#!/usr/bin/python3
"""Reads a file of response frames written by the worker's encoder and checks that
python3-protobuf parses each one as a ServerResponse with no unknown field and serializes it
back to the very same bytes (same fields, same order, same presence)."""
import os
import struct
import sys

sys.path.insert(0, os.environ["ORVIK_PYTHON_DIR"])
import orvik_pb2 as pb  # noqa: E402

data = open(sys.argv[1], "rb").read()
count = 0
while data:
    (length,) = struct.unpack("<I", data[:4])
    body, data = data[4:4 + length], data[4 + length:]
    assert len(body) == length, f"frame {count} is cut off"
    message = pb.ServerResponse.FromString(body)
    again = message.SerializeToString()
    message.DiscardUnknownFields()
    if message.SerializeToString() != again:
        sys.exit(f"frame {count}: unknown fields")
    if again != body:
        sys.exit(f"frame {count}: read back differently\n ours:   {body.hex(' ')}\n python: {again.hex(' ')}")
    count += 1
print(f"{count} responses read back")
