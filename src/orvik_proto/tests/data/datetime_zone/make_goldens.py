#!/usr/bin/python3
"""Writes goldens.json: for each session zone of the datetime zone tests, what the probe program
prints when CPython 3.11 runs it under TZ=<zone>: naive datetimes around the changes of the
clock (a skipped and a repeated hour, in whole and half hours) through timestamp() and
astimezone(), instants around the changes through datetime.fromtimestamp and
date.fromtimestamp, and datetime.now() / date.today() under the session's fixed clock.

    /usr/bin/python3 src/orvik_proto/tests/data/datetime_zone/make_goldens.py

A skipped or repeated wall time takes the offset CPython's timestamp() gives it with fold=0: the
offset before the change. This system's astimezone() of a naive value reads the same instant
(one rule for both); CPython's astimezone() takes the other offset inside a skipped hour, so its
lines come from the instant of timestamp() made local. CPython reads its clock from the system,
so its now() and today() are stood in for by fromtimestamp of the fixed instant. A datetime here
has no fold, so CPython's ", fold=1" is left out of its reprs.
"""

import datetime
import json
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


def ts(*civil):
    return int(datetime.datetime(*civil, tzinfo=datetime.timezone.utc).timestamp())


WALLS = [(2024, 3, 31, 1, 30), (2024, 3, 31, 2, 0), (2024, 3, 31, 2, 30), (2024, 3, 31, 3, 0),
         (2024, 10, 27, 1, 30), (2024, 10, 27, 2, 0), (2024, 10, 27, 2, 30), (2024, 10, 27, 3, 0),
         (2024, 3, 10, 2, 30), (2024, 11, 3, 1, 30), (2024, 4, 7, 1, 45), (2024, 10, 6, 2, 15),
         (2024, 1, 15, 12, 0), (2024, 6, 15, 12, 0), (1970, 1, 1, 0, 0), (2100, 7, 1, 12, 0),
         (1900, 1, 1, 12, 0), (9999, 12, 30, 12, 0)]
INSTANTS = [ts(2024, 3, 31, 0, 59, 59), ts(2024, 3, 31, 1), ts(2024, 10, 27, 0, 59, 59), ts(2024, 10, 27, 1),
            ts(2024, 10, 27, 1, 30), ts(2024, 3, 10, 6, 59, 59), ts(2024, 3, 10, 7), ts(2024, 11, 3, 5, 30),
            ts(2024, 11, 3, 6, 30), 0, -1_000_000_000, 4_000_000_000, 1_700_000_000.25]
FIXED_CLOCK = (ts(2024, 10, 27, 0, 30), 123456)

PROBE = """from datetime import date, datetime, timedelta, timezone
for w in WALLS:
    d = datetime(*w)
    local = LOCAL(d)
    print(d, d.timestamp(), repr(local), local.tzname(), local.astimezone(timezone.utc))
for t in INSTANTS:
    print(repr(datetime.fromtimestamp(t)), date.fromtimestamp(t))
print(repr(NOW()), TODAY())
""".replace("WALLS", repr(WALLS)).replace("INSTANTS", repr(INSTANTS))

# (name, zone, CPython's TZ). zone as in the time-zone tests: {"named": name}, {"utc": True} or
# {"fixed": {"offset_seconds": s, "name": text}}.
CASES = [
    ("berlin", {"named": "Europe/Berlin"}, "Europe/Berlin"),
    ("new_york", {"named": "America/New_York"}, "America/New_York"),
    ("lord_howe_half_hour_changes", {"named": "Australia/Lord_Howe"}, "Australia/Lord_Howe"),
    ("kolkata", {"named": "Asia/Kolkata"}, "Asia/Kolkata"),
    ("utc_field", {"utc": True}, "UTC"),
    ("fixed_named_offset", {"fixed": {"offset_seconds": 19800, "name": "IST"}}, "IST-05:30"),
]


def cpython_printed(tz):
    seconds, micros = FIXED_CLOCK
    stand_ins = (f"NOW = lambda: datetime.fromtimestamp({seconds}) + timedelta(microseconds={micros})\n"
                 f"TODAY = lambda: date.fromtimestamp({seconds})\n"
                 "LOCAL = lambda d: datetime.fromtimestamp(d.timestamp(), timezone.utc).astimezone()\n")
    return subprocess.run(["/usr/bin/python3", "-c", "from datetime import timezone\n" + stand_ins + PROBE], env={"TZ": tz},
                          capture_output=True, text=True, check=True).stdout.replace(", fold=1", "")


def main():
    cases = [{"name": name, "zone": zone, "clock": {"fixed": list(FIXED_CLOCK)}, "printed": cpython_printed(tz)}
             for name, zone, tz in CASES]
    probe = "from datetime import date, datetime\nNOW = lambda: datetime.now()\nTODAY = lambda: date.today()\nLOCAL = lambda d: d.astimezone()\n" + PROBE
    with open(os.path.join(HERE, "goldens.json"), "w", encoding="utf-8") as f:
        json.dump({"probe": probe, "cases": cases}, f, indent=1)
        f.write("\n")


main()
