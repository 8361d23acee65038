#!/usr/bin/python3
"""A scripted worker for the differential test: it plays the steps of a scenario and writes
every request it reads to a log, so that two hosts driven by the same scenario can be compared
on what they send as well as on what they print.

The scenario is the JSON file named by $FAKE_SCENARIO, a list of steps:
    {"answer_feed": true}   read one request, log it and answer it as complete (when there is
                            one)
    {"read": true}          read one request and log it ("volatile": log a clock answer's
                            shape and whether it is near now, not its value)
    {"send": {...}}         write a ServerResponse, given in Protocol Buffers' JSON form
    {"send_hex": "..."}     write these bytes as they are
    {"stderr_hex": "..."}   write these bytes to standard error
    {"print_environ": true} log this process's environment
    {"exit": N}             end with exit code N; {"kill": N} end by signal N
    {"close_input": true}   close standard input (the host's next request finds no reader)
After the last step the worker reads (and logs) requests until its input ends, then exits 0.
The log is the file named by $FAKE_LOG.
"""

import datetime
import json
import os
import struct
import sys
import time

sys.path.insert(0, os.environ["ORVIK_PYTHON_DIR"])
import orvik_pb2 as pb  # noqa: E402
from google.protobuf import json_format, text_format  # noqa: E402

stdin = sys.stdin.buffer
stdout = sys.stdout.buffer
log = open(os.environ["FAKE_LOG"], "a", encoding="utf-8")


def read_request():
    header = stdin.read(4)
    if len(header) < 4:
        return None
    (length,) = struct.unpack("<I", header)
    return pb.ClientRequest.FromString(stdin.read(length))


def near(seconds, reference):
    return abs(seconds - reference) < 30


def volatile_shape(request):
    """A clock answer without its value: the node kinds, and whether the time is now."""
    values = request.resume_call.values
    parts = [request.resume_call.result.WhichOneof("kind")]
    for node in values.nodes:
        kind = node.WhichOneof("kind")
        if kind == "float":
            parts.append(f"float near={near(node.float, time.time()) or node.float < 1e6}")
        elif kind == "int":
            parts.append(f"int near={near(node.int / 1e9, time.time()) or node.int < 1e15}")
        elif kind == "date":
            today = datetime.date.today()
            parts.append(f"date near={abs((datetime.date(node.date.year, node.date.month, node.date.day) - today).days) <= 1}")
        elif kind == "date_time":
            dt = node.date_time
            # The plain fields are always named (a zero one is absent from the wire, so listing
            # what was sent would depend on the second the clock was read); of the optional ones,
            # those that were sent.
            fields = sorted(f.name for f in dt.DESCRIPTOR.fields
                            if f.containing_oneof is None or dt.HasField(f.name))
            moment = datetime.datetime(dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second)
            offset = dt.offset_seconds if dt.HasField("offset_seconds") else None
            if offset is None:
                reference = datetime.datetime.now()
            else:
                reference = datetime.datetime.utcnow() + datetime.timedelta(seconds=offset)
            parts.append(f"date_time {fields} near={abs((moment - reference).total_seconds()) < 30}"
                         f" offset={offset} name={dt.timezone_name if dt.HasField('timezone_name') else None}")
        else:
            parts.append(kind)
    return " ".join(parts)


def log_request(request, volatile=False):
    if request is None:
        log.write("request: end of input\n")
    elif volatile:
        log.write(f"request (volatile): {volatile_shape(request)}\n")
    else:
        log.write("request:\n" + text_format.MessageToString(request, as_utf8=True))
    log.flush()


def send(message):
    body = json_format.ParseDict(message, pb.ServerResponse()).SerializeToString()
    stdout.write(struct.pack("<I", len(body)) + body)
    stdout.flush()


def main():
    with open(os.environ["FAKE_SCENARIO"], encoding="utf-8") as f:
        steps = json.load(f)
    for step in steps:
        if "read" in step:
            log_request(read_request(), step["read"] == "volatile")
        elif "answer_feed" in step:
            request = read_request()
            log_request(request)
            if request is None:
                return
            send({"complete": {}})
        elif "send" in step:
            send(step["send"])
        elif "send_hex" in step:
            stdout.write(bytes.fromhex(step["send_hex"]))
            stdout.flush()
        elif "stderr_hex" in step:
            sys.stderr.buffer.write(bytes.fromhex(step["stderr_hex"]))
            sys.stderr.buffer.flush()
        elif "print_environ" in step:
            log.write(f"environ: {sorted(os.environb.items())}\n")
            log.flush()
        elif "exit" in step:
            log.close()
            os._exit(step["exit"])
        elif "kill" in step:
            log.close()
            os.kill(os.getpid(), step["kill"])
        elif "close_input" in step:
            os.close(0)
            stdin = None  # noqa: F841
            log.write("closed input\n")
            log.flush()
            # Stay until the host closes our output side; answer nothing more.
            time.sleep(0.2)
            send({"ack": {}})
            return
    while True:
        request = read_request()
        log_request(request)
        if request is None:
            return


if __name__ == "__main__":
    main()
