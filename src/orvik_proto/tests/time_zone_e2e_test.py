#!/usr/bin/python3
"""End-to-end tests of the time module's `timezone`, `altzone`, `daylight` and `tzname` through
the host client and the real worker: for each time zone and clock policy of
data/time_zone/goldens.json (database zones with and without daylight time in either
hemisphere, UTC, explicit offsets with and without a name and with seconds, fixed clocks in
winter and summer and at the ends of the calendar, the real clock and a clock the host answers)
the line the probe program prints must be what CPython 3.11 printed or, where it cannot say,
what the zone rules give (data/time_zone/make_goldens.py).

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WorkerCase, pb  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "data", "time_zone", "goldens.json"), encoding="utf-8") as f:
    GOLDENS = json.load(f)


def os_policy(zone, clock):
    """The OsPolicy message of a golden case (None: Configure without one)."""
    if zone is None and clock == "system":
        return None
    fields = {}
    if zone is not None:
        if "utc" in zone:
            fields["timezone"] = pb.SandboxTimeZone(utc=pb.Empty())
        elif "named" in zone:
            fields["timezone"] = pb.SandboxTimeZone(named=zone["named"])
        else:
            fields["timezone"] = pb.SandboxTimeZone(fixed=pb.TimeZone(**zone["fixed"]))
    if clock == "system":
        fields["datetime_system"] = pb.Empty()
    elif clock == "call_host":
        fields["datetime_call_host"] = pb.Empty()
    else:
        seconds, micros = clock["fixed"]
        fields["datetime_fixed"] = pb.FixedDateTime(unix_seconds=seconds, microsecond=micros)
    return pb.OsPolicy(**fields)


class TimeZoneAttributes(WorkerCase):
    """One worker per test, configured by each test with its policy."""

    configure_on_setup = False

    def setUp(self):
        super().setUp()
        self.start_worker()

    def configure(self, policy):
        configure = pb.Configure(protocol_version=9)
        if policy is not None:
            configure.os_policy.CopyFrom(policy)
        self.assertEqual(self.request(configure=configure).WhichOneof("outcome"), "ack")

    def run_program(self, code):
        answer = self.run_feed(code)
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
        return "".join(self.printed)

    def test_each_zone_and_clock_policy(self):
        first = True
        for case in GOLDENS["cases"]:
            with self.subTest(case["name"]):
                if not first:
                    self.assertEqual(self.request(reset=pb.Reset()).WhichOneof("outcome"), "ack")
                first = False
                self.configure(os_policy(case["zone"], case["clock"]))
                self.assertEqual(self.run_program(GOLDENS["probe"]), case["printed"])

    def test_absent_attributes_raise_and_leave_the_rest(self):
        self.configure(os_policy({"named": "Europe/Berlin"}, "call_host"))
        printed = self.run_program(
            "import time\n"
            "try:\n"
            "    time.tzname\n"
            "except AttributeError as e:\n"
            "    print(e)\n"
            "print(hasattr(time, 'timezone'), hasattr(time, 'time'))\n")
        self.assertEqual(printed, "module 'time' has no attribute 'tzname'\nFalse True\n")

    def test_attribute_types_and_repeated_imports(self):
        self.configure(os_policy({"fixed": {"offset_seconds": 19800}}, {"fixed": [0, 0]}))
        printed = self.run_program(
            "import time\n"
            "a = (time.timezone, time.altzone, time.daylight, time.tzname)\n"
            "from time import tzname, daylight\n"
            "print(type(time.daylight).__name__, type(tzname).__name__, type(tzname[0]).__name__)\n"
            "print(a == (time.timezone, time.altzone, daylight, tzname))\n")
        self.assertEqual(printed, "int tuple str\nTrue\n")


if __name__ == "__main__":
    unittest.main()
