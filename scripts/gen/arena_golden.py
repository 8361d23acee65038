#!/usr/bin/python3
"""Writes src/orvik_proto/tests/data/arena_all_kinds.hex: an Arena holding every value-node kind,
encoded by python3-protobuf from tools/proto/orvik.proto (Debian's /usr/bin/python3 and
python3-protobuf are the oracle):

    /usr/bin/python3 scripts/gen/arena_golden.py [path/to/orvik.proto] > src/orvik_proto/tests/data/arena_all_kinds.hex

The test decodes these bytes into a value graph, checks the nodes, and encodes the graph back
byte for byte. One line per node (hex of the whole OrvikNode body), after a first line with the
hex of the whole Arena message.
"""
import os
import subprocess
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
proto = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tools/proto/orvik.proto")
out_dir = tempfile.mkdtemp()
subprocess.check_call(["protoc", f"--proto_path={os.path.dirname(proto)}", f"--python_out={out_dir}", proto])
sys.path.insert(0, out_dir)
import orvik_pb2 as pb  # noqa: E402

UUID = bytes(range(16))
UUID2 = bytes(range(100, 116))

a = pb.Arena()


def add(**kw):
    n = a.nodes.add()
    for k, v in kw.items():
        if isinstance(v, dict):
            getattr(n, k).SetInParent()
            for fk, fv in v.items():
                field = getattr(getattr(n, k), fk)
                if isinstance(fv, list):
                    field.extend(fv)
                elif hasattr(field, "CopyFrom") and not isinstance(fv, (int, float, str, bytes)):
                    field.CopyFrom(fv)
                else:
                    setattr(getattr(n, k), fk, fv)
        elif isinstance(v, pb.Empty):
            getattr(n, k).SetInParent()
        else:
            setattr(n, k, v)
    return len(a.nodes) - 1


s_x = add(string="x")                                    # 0
add(ellipsis=pb.Empty())                                 # 1
add(none=pb.Empty())                                     # 2
add(not_implemented=pb.Empty())                          # 3
add(bool=False)                                          # 4
add(bool=True)                                           # 5
add(int=-1)                                              # 6
add(int=0)                                               # 7
add(int=-(2**63))                                        # 8
n = a.nodes.add(); n.big_int.magnitude = b"\x01\x00"      # 9: 256
n = a.nodes.add(); n.big_int.negative = True; n.big_int.magnitude = bytes.fromhex("0123456789abcdef0123456789")  # 10
n = a.nodes.add(); n.big_int.magnitude = b"\x00"         # 11: zero
add(float=0.0)                                           # 12
add(float=-2.5e-300)                                     # 13
add(string="")                                           # 14
add(string="h\u00e9llo \U0001F600")                      # 15
add(bytes=b"")                                           # 16
add(bytes=b"\x00\xff")                                   # 17
n = a.nodes.add(); n.list.SetInParent()                  # 18: empty list
n = a.nodes.add(); n.list.items.extend([0, 1])           # 19
n = a.nodes.add(); n.tuple.items.extend([19, 18, 300 - 300])  # 20
n = a.nodes.add(); n.named_tuple.type_name = "Point"; n.named_tuple.field_names.extend(["x", ""]); n.named_tuple.values.extend([6, 7])  # 21
n = a.nodes.add(); p = n.dict.pairs.add(); p.key = 0; p.value = 6; p = n.dict.pairs.add(); p.key = 15; p.value = 0  # 22
n = a.nodes.add(); n.set.items.extend([6])               # 23
n = a.nodes.add(); n.frozen_set.SetInParent()            # 24
n = a.nodes.add(); n.date.year = 2000; n.date.month = 2; n.date.day = 29  # 25
n = a.nodes.add(); n.time.hour = 23; n.time.microsecond = 999999; n.time.offset_seconds = 0; n.time.timezone_name = ""; n.time.fold = 1  # 26
n = a.nodes.add(); n.time.SetInParent()                  # 27: midnight, naive
n = a.nodes.add(); d = n.date_time; d.year = 1; d.month = 1; d.day = 1; d.second = 59; d.offset_seconds = -86399; d.timezone_name = "X"  # 28
n = a.nodes.add(); t = n.time_delta; t.days = -1000000; t.seconds = 86399; t.microseconds = 1  # 29
n = a.nodes.add(); n.time_zone.offset_seconds = -3600; n.time_zone.name = "CET"  # 30
n = a.nodes.add(); n.time_zone.SetInParent()             # 31: UTC, no name
n = a.nodes.add(); n.exception.exc_type = "ZeroDivisionError"; n.exception.arg = "division by zero"  # 32
n = a.nodes.add(); n.exception.exc_type = "KeyError"     # 33
n = a.nodes.add(); n.type.name = "int"; n.type.origin = 1  # 34
n = a.nodes.add(); n.type.name = "json.JSONDecodeError"; n.type.origin = 1  # 35
n = a.nodes.add(); ty = n.type; ty.name = "Point"; ty.id.data = UUID; ty.origin = 2; ty.is_dataclass = True; pr = ty.attrs.pairs.add(); pr.key = 0; pr.value = 6; ty.eq = 1; ty.eq_fields.extend(["x", "y"]); ty.hash = 3  # 36
n = a.nodes.add(); ty = n.type; ty.name = "Host"; ty.id.data = UUID2; ty.origin = 3; ty.hash = 1; ty.hash_fields.extend(["k"])  # 37
n = a.nodes.add(); ci = n.class_instance; ci.class_type = 36; ci.instance_id.data = UUID2; ci.attrs.SetInParent()  # 38
n = a.nodes.add(); ci = n.class_instance; ci.class_type = 37; ci.instance_id.data = UUID; pr = ci.attrs.pairs.add(); pr.key = 0; pr.value = 38  # 39
n = a.nodes.add(); n.function.name = "f"; n.function.docstring = ""; n.function.is_async = True  # 40
n = a.nodes.add(); n.function.SetInParent()              # 41
add(builtin_function="len")                              # 42
add(builtin_function="type.mro")                         # 43
add(path="/tmp/x")                                       # 44
add(path="")                                             # 45
n = a.nodes.add(); fh = n.file_handle; fh.path = "/f"; fh.mode = "rb"; fh.position = 2**40  # 46
n = a.nodes.add(); fh = n.file_handle; fh.mode = "wb+"   # 47
add(repr="<object at 0x1>")                              # 48
add(cycle="[...]")                                       # 49
n = a.nodes.add(); n.complex.real = 0.0; n.complex.imag = 0.0  # 50
n = a.nodes.add(); n.complex.real = -1.5; n.complex.imag = float("inf")  # 51
n = a.nodes.add(); m = n.module; m.name = "math"; m.id.data = UUID; m.attrs.SetInParent()  # 52
n = a.nodes.add(); m = n.module; m.id.data = UUID2; pr = m.attrs.pairs.add(); pr.key = 0; pr.value = 52  # 53
add(decimal="-1.50E+3")                                  # 54
add(decimal="")                                          # 55
a.node_count = len(a.nodes)

print(a.SerializeToString().hex())
for n in a.nodes:
    print(n.SerializeToString().hex())
