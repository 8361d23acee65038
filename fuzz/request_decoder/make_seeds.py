#!/usr/bin/python3
"""Writes the seed corpus of the request decoder fuzzer: one request body of every kind, made
by python3-protobuf from tools/proto/orvik.proto, plus the request goldens of the decoder tests.

    protoc --python_out=/tmp -I tools/proto orvik.proto
    PYTHONPATH=/tmp /usr/bin/python3 fuzz/request_decoder/make_seeds.py
"""
import hashlib
import os
import re

import orvik_pb2 as pb

here = os.path.dirname(os.path.abspath(__file__))
repo = os.path.dirname(os.path.dirname(here))

exc = pb.RaisedException(exc_type="ValueError", message="m", traceback=[
    pb.StackFrame(filename="f.py", start=pb.CodeLoc(line=1, column=0), end=pb.CodeLoc(line=1, column=3),
                  preview_line="abc")])
values = pb.Arena(node_count=3, nodes=[
    pb.OrvikNode(int=-5), pb.OrvikNode(string="s"),
    pb.OrvikNode(list=pb.NodeList(items=[0, 1])),
    pb.OrvikNode(date=pb.Date(year=2000, month=2, day=29)),
    pb.OrvikNode(big_int=pb.BigInt(negative=True, magnitude=b"\x01\x00")),
    pb.OrvikNode(type=pb.Type(name="C", id=pb.Uuid(data=bytes(16)), origin=2, attrs=pb.NodePairs())),
])
requests = [
    pb.ClientRequest(),
    pb.ClientRequest(configure=pb.Configure(
        protocol_version=9, script_name="main.py", limits=pb.ResourceLimits(max_memory_bytes=1 << 20),
        os_policy=pb.OsPolicy(datetime_fixed=pb.FixedDateTime(unix_seconds=1, microsecond=2),
                              timezone=pb.SandboxTimeZone(named="Europe/Paris"),
                              sleep=pb.SleepMode(system=pb.SystemSleep(max_micros=5)),
                              random_seed=pb.RandomSeed(float=0.5), process_time_elapsed=pb.Empty()),
        feed=pb.Feed(code="x = 1"))),
    pb.ClientRequest(install_dependencies=pb.InstallDependencies(requirements=["a"])),
    pb.ClientRequest(feed=pb.Feed(code="print(x)", inputs=[pb.NamedRef(name="x", value=2)], values=values,
                                  async_functions=["f"])),
    pb.ClientRequest(resume_call=pb.ResumeCall(call_id=1, result=pb.ExtFunctionResult(exception=exc))),
    pb.ClientRequest(resume_name_lookup=pb.ResumeNameLookup(values=values, value=1)),
    pb.ClientRequest(resume_futures=pb.ResumeFutures(results=[
        pb.FutureResult(call_id=1, result=pb.ExtFunctionResult(module_file=pb.ModuleFile(path="m", source="s")))])),
    pb.ClientRequest(dump=pb.Dump()),
    pb.ClientRequest(load=pb.Load(state=b"ORVIK\x00\x11\x00")),
    pb.ClientRequest(reset=pb.Reset()),
    pb.ClientRequest(shutdown=pb.Shutdown(), traceparent="00-1-2-01"),
    pb.ClientRequest(abort_feed=pb.AbortFeed(exception=pb.RaisedException(
        exc_type="UnicodeDecodeError",
        data=pb.ExcData(unicode_error=pb.UnicodeErrorData(encoding="utf-8", object_str="x", end=1))))),
    pb.ClientRequest(noop=pb.Noop()),
]
bodies = [r.SerializeToString() for r in requests]
goldens = open(os.path.join(repo, "src/orvik_proto/tests/goldens/request_goldens.h")).read()
for literal in re.findall(r'=\s*((?:\s*"[0-9a-f ]*")+);', goldens):
    bodies.append(bytes.fromhex("".join(re.findall(r'"([0-9a-f ]*)"', literal))))
for body in bodies:
    with open(os.path.join(here, "seeds", hashlib.sha1(body).hexdigest()[:16]), "wb") as out:
        out.write(body)
print(f"{len(bodies)} seeds")
