#!/usr/bin/python3
"""End-to-end tests of the time module and of the date and time types' clock, through the host
client and the real worker:

- under each session zone and fixed clock of data/time_module/goldens.json the probe (the clocks,
  localtime/gmtime/ctime/asctime/strftime of now and of instants, mktime, the zone constants,
  datetime.now(), date.today(), %Z of strptime) prints what CPython 3.11 printed under
  TZ=<zone> with its clock stood in for (data/time_module/make_goldens.py);
- under a clock the host answers, every reading is one operating-system call whose answer
  becomes the value: the floats of time(), the nanoseconds, struct_time and texts made from the
  answer, date.today() and datetime.now(tz) from the host's date and datetime, with the answer
  checked;
- the sleep policies: the machine's sleep capped at its maximum, the host's sleep, no sleep;
- class methods read as values.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
import orvik_host  # noqa: E402
from e2e_support import WorkerCase, pb  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "data", "time_module", "goldens.json"), encoding="utf-8") as f:
    GOLDENS = json.load(f)


def zone_message(zone):
    if "utc" in zone:
        return pb.SandboxTimeZone(utc=pb.Empty())
    if "named" in zone:
        return pb.SandboxTimeZone(named=zone["named"])
    return pb.SandboxTimeZone(fixed=pb.TimeZone(**zone["fixed"]))


class ScriptedAnswers(orvik_host.OsAnswers):
    """Answers the clock and sleep calls from a script and records every call: `answers` maps a
    call kind to a function of the call giving the answer's node (None: not handled)."""

    def __init__(self, answers):
        super().__init__(pb)
        self.answers = answers
        self.calls = []

    def answer(self, call):
        kind = call.WhichOneof("call")
        detail = getattr(call, kind)
        self.calls.append((kind, detail))
        if kind in self.answers:
            node = self.answers[kind](detail)
            if node is None:
                return pb.ExtFunctionResult(not_handled=pb.NotHandled()), None
            return self._value(node)
        return super().answer(call)


class TimeModule(WorkerCase):
    configure_on_setup = False

    def setUp(self):
        super().setUp()
        self.start_worker()

    def configure(self, **policy):
        configure = pb.Configure(protocol_version=9)
        configure.os_policy.CopyFrom(pb.OsPolicy(**policy))
        self.assertEqual(self.request(configure=configure).WhichOneof("outcome"), "ack")

    def run_with(self, code, answers):
        self.printed = []
        answer = orvik_host.run_feed(self.worker, pb, pb.Feed(code=code, skip_type_check=True), answers, self.on_print)
        self.assertIsNotNone(answer, "the worker ended")
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
        return "".join(self.printed)

    def test_each_zone_and_fixed_clock(self):
        first = True
        for case in GOLDENS["cases"]:
            with self.subTest(case["name"]):
                if not first:
                    self.assertEqual(self.request(reset=pb.Reset()).WhichOneof("outcome"), "ack")
                first = False
                seconds, micros = case["clock"]["fixed"]
                self.configure(timezone=zone_message(case["zone"]),
                               datetime_fixed=pb.FixedDateTime(unix_seconds=seconds, microsecond=micros))
                answer = self.run_feed(GOLDENS["probe"])
                self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
                self.assertEqual("".join(self.printed), case["printed"])

    def test_the_host_answers_each_reading(self):
        self.configure(datetime_call_host=pb.Empty(), timezone=zone_message({"named": "Europe/Berlin"}))
        answers = ScriptedAnswers({
            "time": lambda c: pb.OrvikNode(float=1719835200.5) if c.caller != "time.time_ns" else pb.OrvikNode(int=2),
            "date_today": lambda c: pb.OrvikNode(date=pb.Date(year=2024, month=7, day=1)),
            "date_time_now": lambda c: pb.OrvikNode(date_time=pb.DateTime(
                year=2024, month=7, day=1, hour=14, minute=0, second=0, microsecond=5,
                **({"offset_seconds": c.tz.offset_seconds} if c.HasField("tz") else {}))),
        })
        printed = self.run_with(
            "import time\nfrom datetime import date, datetime, timezone, timedelta\n"
            "print(time.time(), time.monotonic(), time.perf_counter(), time.time_ns(), time.perf_counter_ns())\n"
            "print(tuple(time.gmtime()), time.localtime().tm_zone, time.localtime()[:6])\n"
            "print(time.ctime(), '|', time.asctime(), '|', time.strftime('%H:%M %Z'), time.strftime('%j', None))\n"
            "print(repr(date.today()), repr(datetime.now()))\n"
            "print(repr(datetime.now(timezone(timedelta(hours=2)))))\n"
            "print(time.gmtime(0).tm_year, time.mktime((2024, 7, 1, 16, 0, 0, 0, 1, -1)))\n"
            "print(hasattr(time, 'timezone'), time.process_time())\n", answers)
        self.assertEqual(printed,
                         "1719835200.5 1719835200.5 1719835200.5 2000000000 1719835200500000000\n"
                         "(2024, 7, 1, 12, 0, 0, 0, 183, 0, 0, 'UTC') CEST (2024, 7, 1, 14, 0, 0)\n"
                         "Mon Jul  1 14:00:00 2024 | Mon Jul  1 14:00:00 2024 | 14:00 CEST 183\n"
                         "datetime.date(2024, 7, 1) datetime.datetime(2024, 7, 1, 14, 0, 0, 5)\n"
                         "datetime.datetime(2024, 7, 1, 14, 0, 0, 5, tzinfo=datetime.timezone(datetime.timedelta(seconds=7200)))\n"
                         "1970 1719842400.0\n"
                         "False 0.0\n")
        callers = [c.caller for kind, c in answers.calls if kind == "time"]
        self.assertEqual(callers, ["time.time", "time.monotonic", "time.perf_counter", "time.time_ns",
                                   "time.perf_counter_ns", "time.gmtime", "time.localtime", "time.localtime",
                                   "time.ctime", "time.asctime", "time.strftime", "time.strftime"])
        kinds = [kind for kind, _ in answers.calls]
        self.assertEqual(kinds.count("date_today"), 1)
        zones = [c.tz.offset_seconds if c.HasField("tz") else None for kind, c in answers.calls if kind == "date_time_now"]
        self.assertEqual(zones, [None, 7200])

    def test_host_answers_are_checked(self):
        self.configure(datetime_call_host=pb.Empty())
        cases = [
            (pb.OrvikNode(string="x"), "time.time()", "TypeError 'time.time' must be answered with a float, not str"),
            (pb.OrvikNode(string="x"), "time.time_ns()", "TypeError 'time.time' must be answered with a float, not str"),
            (pb.OrvikNode(float=float("nan")), "time.gmtime()", "ValueError Invalid value NaN (not a number)"),
            (pb.OrvikNode(float=9.25e18), "time.time_ns()", "OverflowError timestamp out of range for platform time_t"),
            (pb.OrvikNode(float=-9.3e18), "time.time()", "OverflowError timestamp out of range for platform time_t"),
            (pb.OrvikNode(float=253402300800.0), "time.ctime()", "OverflowError timestamp out of range for platform time_t"),
            (pb.OrvikNode(float=1.5), "time.time_ns()", "1500000000"),
            (pb.OrvikNode(int=3), "time.time()", "3.0"),
            (pb.OrvikNode(date_time=pb.DateTime(year=1970, month=1, day=1)), "time.time_ns()", "0"),
            (pb.OrvikNode(date_time=pb.DateTime(year=2300, month=1, day=1)), "time.time_ns()",
             "OverflowError timestamp out of range for platform time_t"),
            (pb.OrvikNode(date_time=pb.DateTime(year=2300, month=1, day=1)), "time.gmtime().tm_year", "2300"),
        ]
        for node, expression, expected in cases:
            with self.subTest(expression=expression, node=str(node)):
                answers = ScriptedAnswers({"time": lambda c, node=node: node})
                printed = self.run_with(
                    "import time\ntry:\n    print(" + expression + ")\n"
                    "except Exception as e:\n    print(type(e).__name__, e)\n", answers)
                self.assertEqual(printed, expected + "\n")
        for kind, expression, node, expected in [
                ("date_today", "date.today()", pb.OrvikNode(string="2024-01-01"),
                 "RuntimeError invalid return type: date.today requires the host to return a date, got str"),
                ("date_time_now", "datetime.now()", pb.OrvikNode(date=pb.Date(year=2024, month=1, day=1)),
                 "RuntimeError invalid return type: datetime.now requires the host to return a datetime, got date")]:
            with self.subTest(expression=expression):
                answers = ScriptedAnswers({kind: lambda c, node=node: node})
                printed = self.run_with(
                    "from datetime import date, datetime\ntry:\n    print(" + expression + ")\n"
                    "except Exception as e:\n    print(type(e).__name__, e)\n", answers)
                self.assertEqual(printed, expected + "\n")

    def test_now_checks_its_zone_before_asking(self):
        self.configure(datetime_call_host=pb.Empty())
        answers = ScriptedAnswers({})
        printed = self.run_with(
            "from datetime import datetime, date\n"
            "for call in (lambda: datetime.now(5), lambda: date.today(1)):\n"
            "    try:\n        call()\n    except TypeError as e:\n        print(e)\n", answers)
        self.assertEqual(printed, "tzinfo argument must be None or of a tzinfo subclass, not type 'int'\n"
                                  "date.today() takes no arguments (1 given)\n")
        self.assertEqual(answers.calls, [])

    def test_sleep_follows_the_policy(self):
        program = "import time\nprint(time.sleep(5), time.sleep(0.25), time.sleep(True), time.sleep(-0.0))\n"
        for mode, expected in [
                (pb.SleepMode(system=pb.SystemSleep(max_micros=1_000_000)), [("system_sleep", 1.0), ("system_sleep", 0.25),
                                                                             ("system_sleep", 1.0), ("system_sleep", 0.0)]),
                (pb.SleepMode(call_host=pb.Empty()), [("sleep", 5.0), ("sleep", 0.25), ("sleep", 1.0), ("sleep", 0.0)]),
                (pb.SleepMode(zero=pb.Empty()), [])]:
            with self.subTest(mode=str(mode)):
                self.assertEqual(self.request(reset=pb.Reset()).WhichOneof("outcome"), "ack")
                self.configure(sleep=mode)
                answers = ScriptedAnswers({"sleep": lambda c: pb.OrvikNode(none=pb.Empty()),
                                           "system_sleep": lambda c: pb.OrvikNode(none=pb.Empty())})
                self.assertEqual(self.run_with(program, answers), "None None None None\n")
                self.assertEqual([(kind, c.seconds) for kind, c in answers.calls], expected)

    def test_fixed_clock_edges(self):
        self.configure(datetime_fixed=pb.FixedDateTime(unix_seconds=0, microsecond=500_000),
                       timezone=zone_message({"fixed": {"offset_seconds": -18000}}))
        answer = self.run_feed("import time\nfrom datetime import date\n"
                               "print(time.time(), time.time_ns(), time.monotonic(), time.perf_counter_ns(), date.today())\n")
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
        self.assertEqual("".join(self.printed), "0.5 500000000 0.5 500000000 1969-12-31\n")
        self.assertEqual(self.request(reset=pb.Reset()).WhichOneof("outcome"), "ack")
        # An instant past the calendar's end has no reading.
        self.configure(datetime_fixed=pb.FixedDateTime(unix_seconds=253402300800, microsecond=0))
        answer = self.run_feed(
            "import time\nfrom datetime import date, datetime\n"
            "for f in (time.time, time.time_ns, time.monotonic, time.perf_counter_ns, time.gmtime, time.localtime,\n"
            "          time.ctime, time.asctime, lambda: time.strftime('%Y'), date.today, datetime.now):\n"
            "    try:\n        f()\n    except OverflowError as e:\n        print(e)\n")
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
        self.assertEqual("".join(self.printed), "date value out of range\n" * 11)

    def test_strptime_search_under_the_limits(self):
        program = "from datetime import datetime\nprint(datetime.strptime('1' * 3000, '%H' * 3000))\n"
        for limits, expected in [(pb.ResourceLimits(max_feed_duration_micros=50_000), "TimeoutError"),
                                 (pb.ResourceLimits(max_memory_bytes=32 << 20), "MemoryError")]:
            with self.subTest(limits=str(limits)):
                self.assertEqual(self.request(reset=pb.Reset()).WhichOneof("outcome"), "ack")
                configure = pb.Configure(protocol_version=9)
                configure.limits.CopyFrom(limits)
                self.assertEqual(self.request(configure=configure).WhichOneof("outcome"), "ack")
                answer = self.run_feed(program)
                self.assertEqual(answer.WhichOneof("outcome"), "exception", answer)
                self.assertEqual(answer.exception.exception.exc_type, expected)
                answer = self.run_feed("print(1 + 1)\n")
                self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
                self.assertEqual("".join(self.printed), "2\n")

    def test_class_methods_read_as_values(self):
        self.configure(datetime_fixed=pb.FixedDateTime(unix_seconds=1719835200, microsecond=7),
                       timezone=zone_message({"named": "Europe/Berlin"}))
        printed = self.run_feed(
            "from datetime import date, datetime, time\n"
            "now, today, parse = datetime.now, date.today, date.fromisoformat\n"
            "print(repr(now()), repr(today()), repr(parse('2024-01-02')))\n"
            "print(repr(list(map(time.fromisoformat, ['07:08', '09:10:11']))))\n"
            "f = datetime.strptime\n"
            "print(repr(f('2024 5', '%Y %j')), repr(datetime.combine(date(2024, 1, 2), time(3))))\n"
            "g = datetime.fromtimestamp\nprint(repr(g(0)), repr(date.fromordinal(1)))\n")
        self.assertEqual(printed.WhichOneof("outcome"), "complete", printed)
        self.assertEqual("".join(self.printed),
                         "datetime.datetime(2024, 7, 1, 14, 0, 0, 7) datetime.date(2024, 7, 1) datetime.date(2024, 1, 2)\n"
                         "[datetime.time(7, 8), datetime.time(9, 10, 11)]\n"
                         "datetime.datetime(2024, 1, 5, 0, 0) datetime.datetime(2024, 1, 2, 3, 0)\n"
                         "datetime.datetime(1970, 1, 1, 1, 0) datetime.date(1, 1, 1)\n")


if __name__ == "__main__":
    unittest.main()
