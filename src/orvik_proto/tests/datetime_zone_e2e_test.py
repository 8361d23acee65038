#!/usr/bin/python3
"""End-to-end tests of the datetime module under the session's zone, through the host client and
the real worker: for each zone of data/datetime_zone/goldens.json (database zones with whole- and
half-hour changes of the clock, UTC, a named fixed offset) and the fixed clock there, the probe
prints naive times around the changes through timestamp() and astimezone(), instants through
datetime.fromtimestamp and date.fromtimestamp, and datetime.now() and date.today(); the text must
be what CPython 3.11 printed under TZ=<zone> (data/datetime_zone/make_goldens.py).

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WorkerCase, pb  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "data", "datetime_zone", "goldens.json"), encoding="utf-8") as f:
    GOLDENS = json.load(f)


def os_policy(zone, clock):
    fields = {}
    if "utc" in zone:
        fields["timezone"] = pb.SandboxTimeZone(utc=pb.Empty())
    elif "named" in zone:
        fields["timezone"] = pb.SandboxTimeZone(named=zone["named"])
    else:
        fields["timezone"] = pb.SandboxTimeZone(fixed=pb.TimeZone(**zone["fixed"]))
    seconds, micros = clock["fixed"]
    fields["datetime_fixed"] = pb.FixedDateTime(unix_seconds=seconds, microsecond=micros)
    return pb.OsPolicy(**fields)


class DatetimeUnderTheSessionZone(WorkerCase):
    configure_on_setup = False

    def setUp(self):
        super().setUp()
        self.start_worker()

    def test_each_zone(self):
        first = True
        for case in GOLDENS["cases"]:
            with self.subTest(case["name"]):
                if not first:
                    self.assertEqual(self.request(reset=pb.Reset()).WhichOneof("outcome"), "ack")
                first = False
                configure = pb.Configure(protocol_version=9)
                configure.os_policy.CopyFrom(os_policy(case["zone"], case["clock"]))
                self.assertEqual(self.request(configure=configure).WhichOneof("outcome"), "ack")
                answer = self.run_feed(GOLDENS["probe"])
                self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
                self.assertEqual("".join(self.printed), case["printed"])


if __name__ == "__main__":
    unittest.main()
