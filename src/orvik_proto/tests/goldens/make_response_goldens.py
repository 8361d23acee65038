#!/usr/bin/python3
"""Writes response_goldens.h: responses encoded by python3-protobuf from tools/proto/orvik.proto.

Run with Debian's /usr/bin/python3 (it sees python3-protobuf):
    protoc --python_out=/tmp -I tools/proto orvik.proto
    PYTHONPATH=/tmp /usr/bin/python3 src/orvik_proto/tests/goldens/make_response_goldens.py
The response tests build the same responses, check that the measured length equals the encoded
length, and compare the bytes with these; equal bytes are bytes python3-protobuf reads back.
"""
import os
import orvik_pb2 as pb

UUID = bytes(range(0xA0, 0xB0))
U64_MAX = 2**64 - 1


def frame(**kw):
    return pb.StackFrame(**kw)


cases = {}

cases["ACK_CONFIGURE"] = pb.ServerResponse(ack=pb.Ack(), execution_clock=0)
cases["ACK"] = pb.ServerResponse(ack=pb.Ack())
cases["NO_OUTCOME"] = pb.ServerResponse()
cases["PRINT_HI"] = pb.ServerResponse(print=pb.PrintOutput(chunks=[pb.PrintChunk(stream=1, text="hi\n")]))
cases["PRINT_STREAMS"] = pb.ServerResponse(print=pb.PrintOutput(chunks=[
    pb.PrintChunk(stream=2, text="err \u00e9"), pb.PrintChunk(stream=0, text=""),
    pb.PrintChunk(stream=-1, text="x")]))
cases["FUNCTION_CALL_BARE"] = pb.ServerResponse(function_call=pb.FunctionCall(function_name="ext", values=pb.Arena()))
cases["FUNCTION_CALL_FULL"] = pb.ServerResponse(
    function_call=pb.FunctionCall(
        function_name="fetch", args=[0, 1, 300], kwargs=[pb.NodePair(key=2, value=3), pb.NodePair()],
        call_id=4294967295, object_id=pb.Uuid(data=UUID), allow_eager_await=True, values=pb.Arena(),
        position=pb.CallPosition(filename="<python-input-0>", start=3, end=9)),
    total_execution_time_micros=1500000, max_suspensions=1000, feed_execution_time_micros=250)
cases["OS_CALL_IMPORT_STUBS"] = pb.ServerResponse(
    os_call=pb.OsCall(call_id=4294967295, import_stubs=pb.OsCall.ImportStubs(modules=["numpy", "attrs"]),
                      position=pb.CallPosition(filename="<python-input-0>", start=0, end=12)),
    max_suspensions=1000)
cases["OS_CALL_EXISTS"] = pb.ServerResponse(
    os_call=pb.OsCall(exists="", allow_eager_await=True, position=pb.CallPosition()))
cases["NAME_LOOKUP"] = pb.ServerResponse(
    name_lookup=pb.NameLookup(name="json", object_id=pb.Uuid(data=UUID),
                              position=pb.CallPosition(filename="m.py")),
    max_suspensions=0)
cases["NAME_LOOKUP_BARE"] = pb.ServerResponse(name_lookup=pb.NameLookup())
cases["RESOLVE_FUTURES"] = pb.ServerResponse(
    resolve_futures=pb.ResolveFutures(pending_call_ids=[1, 2, 128, 4294967295],
                                      position=pb.CallPosition(filename="f", start=1, end=2)))
cases["RESOLVE_FUTURES_EMPTY"] = pb.ServerResponse(resolve_futures=pb.ResolveFutures())
cases["COMPLETE_ROOT_0"] = pb.ServerResponse(complete=pb.Complete(values=pb.Arena()), max_suspensions=1000)
cases["COMPLETE_ROOT_5"] = pb.ServerResponse(complete=pb.Complete(root=5, values=pb.Arena()))
cases["EXCEPTION_FULL"] = pb.ServerResponse(
    exception=pb.ExceptionOutcome(exception=pb.RaisedException(
        exc_type="UnicodeDecodeError", message="",
        traceback=[
            frame(filename="<python-input-3>", start=pb.CodeLoc(line=1, column=0),
                  end=pb.CodeLoc(line=1, column=12), frame_name="<module>",
                  preview_line="b'\\xff'.decode()", hide_caret=True),
            frame(filename="", start=pb.CodeLoc(), end=pb.CodeLoc(), frame_name="",
                  preview_line="", hide_frame_name=True),
        ],
        data=pb.ExcData(unicode_error=pb.UnicodeErrorData(
            encoding="utf-8", object_bytes=b"", start=0, end=1, reason="invalid start byte")))),
    feed_pending=False, max_suspensions=7, max_feed_duration_micros=0, max_turn_duration_micros=1,
    max_total_sleep_micros=U64_MAX)
cases["EXCEPTION_JSON"] = pb.ServerResponse(
    exception=pb.ExceptionOutcome(exception=pb.RaisedException(
        exc_type="json.JSONDecodeError", message="Expecting value: line 1 column 1 (char 0)",
        data=pb.ExcData(json_error=pb.JsonErrorData(msg="Expecting value", doc="", pos=0,
                                                    lineno=1, colno=1)))),
    feed_pending=True)
cases["EXCEPTION_TEXT_OBJECT"] = pb.ServerResponse(
    exception=pb.ExceptionOutcome(exception=pb.RaisedException(
        exc_type="UnicodeEncodeError",
        data=pb.ExcData(unicode_error=pb.UnicodeErrorData(object_str="\u20ac", start=0, end=1)))))
cases["TYPE_CHECK_REPORT"] = pb.ServerResponse(
    type_check_report=pb.TypeCheckReport(text="error[invalid-assignment]"), feed_pending=True)
cases["TYPE_CHECK_REPORT_EMPTY"] = pb.ServerResponse(type_check_report=pb.TypeCheckReport(), feed_pending=False)
cases["DUMP"] = pb.ServerResponse(dump=pb.DumpOutput(state=b"ORVIK\x00\x11\x00\xa0"))
cases["DUMP_EMPTY"] = pb.ServerResponse(dump=pb.DumpOutput())
cases["ERROR_TEXT"] = pb.ServerResponse(error_text=pb.ErrorText(message="suspension payload could not be restored: x"),
                                       max_suspensions=0)
cases["CONFIGURATION_ERROR"] = pb.ServerResponse(
    configuration_error=pb.ConfigurationError(message="invalid execution_clock"))
cases["ASYNC_CALLS"] = pb.ServerResponse(async_calls=pb.AsyncCalls(calls=[
    pb.FunctionCall(function_name="notify", args=[0], call_id=3, values=pb.Arena())]))
cases["USAGE_ONLY"] = pb.ServerResponse(
    total_execution_time_micros=U64_MAX, max_suspensions=U64_MAX, script_name="",
    feed_execution_time_micros=1, max_feed_duration_micros=U64_MAX, max_turn_duration_micros=0,
    max_total_sleep_micros=16384, feed_pending=True, execution_clock=-1)
cases["LOAD_ANSWER"] = pb.ServerResponse(ack=pb.Ack(), script_name="a.py", max_suspensions=1000,
                                        execution_clock=0)

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "response_goldens.h"), "w") as out:
    out.write("// Generated by make_response_goldens.py with python3-protobuf; do not edit.\n")
    out.write("#pragma once\n\nnamespace orvik::proto::goldens {\n\n")
    for name, message in cases.items():
        out.write(f'inline constexpr const char* {name} = "{message.SerializeToString().hex(" ")}";\n')
    out.write("\n}  // namespace orvik::proto::goldens\n")
