#!/usr/bin/python3
"""Writes src/orvik_proto/tests/data/os_calls.hex: one OsCall per operating-system call kind, in
the interpreter's order, encoded by python3-protobuf from tools/proto/orvik.proto (one hex line
each). The test builds the same calls, checks that its encoding matches byte for byte, and that
decoding these bytes gives the calls back.

    /usr/bin/python3 scripts/gen/os_call_golden.py [path/to/orvik.proto] > src/orvik_proto/tests/data/os_calls.hex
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


def call(i, build):
    m = pb.OsCall()
    m.call_id = i + 1
    m.allow_eager_await = i % 2 == 1
    m.position.filename = "<python-input-0>"
    m.position.start = i
    m.position.end = i + 3
    build(m)
    print(m.SerializeToString().hex())


paths = ["exists", "is_file", "is_dir", "is_symlink", "read_text", "read_bytes", "stat", "iterdir"]
calls = [lambda m, a=a: setattr(m, a, f"/p/{a}") for a in paths]


def scan(m):
    m.scan.path = "src"
    m.scan.max_depth = 0
    m.scan.pattern.extend(["**", "*.py"])
    m.scan.case_sensitive = False
    m.scan.recurse_symlinks = True


calls.append(scan)                                                   # 8 Scan
calls.append(lambda m: setattr(m, "resolve", "a/../b"))              # 9
calls.append(lambda m: setattr(m, "absolute", ""))                   # 10
def wt(m): m.write_text.path = "/t"; m.write_text.text = "h\u00e9"
def at(m): m.append_text.path = "/t"
def wb(m): m.write_bytes.path = "/b"; m.write_bytes.data = b"\x00\xff"
def ab(m): m.append_bytes.data = b"x"
def wba(m): m.write_bytes_at.path = "/b"; m.write_bytes_at.offset = 2**40; m.write_bytes_at.data = b"yz"
def op(m): m.open.path = "/o"; m.open.mode = "rb"
def ce(m): m.create_exclusive.path = "/c"; m.create_exclusive.mode = "wb+"; m.create_exclusive.permissions = 0o644
def mk(m): m.mkdir.path = "/d"; m.mkdir.exist_ok = True
calls += [wt, at, wb, ab, wba, op, ce, mk]                            # 11..18
calls.append(lambda m: setattr(m, "unlink", "/u"))                   # 19
calls.append(lambda m: setattr(m, "rmdir", "/r"))                    # 20
def rn(m): m.rename.src = "/s"; m.rename.dst = "/d"
def ge(m):
    m.getenv.key = "HOME"
    m.getenv.default = 1
    m.values.node_count = 2
    m.values.nodes.add().string = "fallback"
    n = m.values.nodes.add(); n.list.items.append(0)
def env(m): m.get_environ.SetInParent()
def today(m): m.date_today.SetInParent()
def now(m): m.date_time_now.tz.offset_seconds = -3600; m.date_time_now.tz.name = "X"
def ur(m): m.urandom.size = 16
def tm(m): m.time.caller = "time.perf_counter_ns"
def sl(m): m.sleep.seconds = 1.5
def ssl(m): m.system_sleep.seconds = 0.0
def asl(m): m.async_sleep.delay = 0.25
def assl(m): m.async_system_sleep.delay = 3.0
def imp(m): m.import_module.module = "pkg.mod"; m.import_module.search_path.extend(["/lib", ""])
def stubs(m): m.import_stubs.modules.extend(["a", "b.c"])
def hints(m): m.get_type_hints.class_id = bytes(range(16))
calls += [rn, ge, env, today, now, ur, tm, sl, ssl, asl, assl, imp, stubs, hints]   # 21..34
assert len(calls) == 35
for i, c in enumerate(calls):
    call(i, c)
