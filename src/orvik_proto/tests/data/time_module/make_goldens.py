#!/usr/bin/python3
"""Writes goldens.json: for each session zone and fixed clock of the time-module tests, what the
probe program prints when CPython 3.11 runs it under TZ=<zone> with its clock functions stood in
for by the fixed instant (monotonic and perf_counter read the same instant, as the session's
clock gives them; the float is the whole seconds plus the nanoseconds / 1e9, both of one sign).
struct_time values are printed field by field, all eleven; gmtime's tm_zone is "UTC" here
where glibc says "GMT". No mktime is asked of a repeated hour: tm_isdst does not choose the
offset here (the earlier one is taken, as datetime's timestamp() takes it). CPython fixes the zone
constants (and the names %Z accepts) from its real clock, so they are printed only under the
clocks of recent years, whose zone rules are today's.

    /usr/bin/python3 src/orvik_proto/tests/data/time_module/make_goldens.py
"""

import datetime
import json
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


def ts(*civil):
    return int(datetime.datetime(*civil, tzinfo=datetime.timezone.utc).timestamp())


INSTANTS = [0, -1, 86399, ts(2024, 3, 31, 0, 59, 59), ts(2024, 3, 31, 1), ts(2024, 10, 27, 0, 30), ts(2024, 7, 1, 12),
            ts(2024, 12, 31, 23, 30), ts(2000, 2, 29, 22), 1_700_000_000.75, -1_000_000_000, 4_000_000_000]
WALLS = [(2024, 1, 15, 12, 0, 0), (2024, 7, 15, 12, 0, 0), (1970, 1, 1, 0, 0, 0), (2024, 2, 29, 23, 59, 59),
         (2024, 1, 1, 0, 0, 60)]
CLOCKS = [(ts(2024, 10, 27, 0, 30), 123456), (ts(2024, 6, 1, 8), 0), (-1, 999999)]

PROBE = """import time
from datetime import date, datetime, timezone
FIELDS = ("tm_year", "tm_mon", "tm_mday", "tm_hour", "tm_min", "tm_sec", "tm_wday", "tm_yday", "tm_isdst", "tm_gmtoff", "tm_zone")
def ST(t):
    return "(" + ", ".join(repr(getattr(t, n)) for n in FIELDS) + ")"
print(time.time(), time.time_ns(), time.monotonic(), time.perf_counter_ns(), time.monotonic_ns() == time.time_ns())
print(ST(time.localtime()), ST(time.gmtime()))
print(time.ctime(), "|", time.asctime(), "|", time.strftime("%Y-%m-%d %H:%M:%S %z %Z %j %U %a"))
print(time.mktime(time.localtime()), time.strftime("%c", time.localtime()))
for t in INSTANTS:
    local = time.localtime(t)
    print(ST(local), time.ctime(t), time.strftime("%c %z %Z", local), time.mktime(local))
for w in WALLS:
    print(time.mktime(w + (0, 1, -1)))
print(datetime.now(), date.today(), datetime.now(timezone.utc))
if time.gmtime().tm_year >= 2000:
    print(time.timezone, time.altzone, time.daylight, time.tzname)
    for name in time.tzname:
        print(name, time.strptime(name + " 2024", "%Z %Y").tm_year)
""".replace("INSTANTS", repr(INSTANTS)).replace("WALLS", repr(WALLS))

CASES = [
    ("berlin", {"named": "Europe/Berlin"}, "Europe/Berlin"),
    ("new_york", {"named": "America/New_York"}, "America/New_York"),
    ("lord_howe", {"named": "Australia/Lord_Howe"}, "Australia/Lord_Howe"),
    ("utc_field", {"utc": True}, "UTC"),
    ("fixed_named_offset", {"fixed": {"offset_seconds": 19800, "name": "IST"}}, "IST-05:30"),
]


def cpython_printed(tz, clock):
    seconds, micros = clock
    stand_ins = f"""import time
_s, _ns = {seconds}, {micros * 1000}
if _s < 0 and _ns > 0:
    _s, _ns = _s + 1, _ns - 1_000_000_000
_S = _s + _ns / 1e9
_NS = {seconds * 1_000_000_000 + micros * 1000}
_lt, _gm, _ct, _asc, _sf = time.localtime, time.gmtime, time.ctime, time.asctime, time.strftime
time.time = time.monotonic = time.perf_counter = lambda: _S
time.time_ns = time.monotonic_ns = time.perf_counter_ns = lambda: _NS
time.localtime = lambda s=None: _lt({seconds} if s is None else s)
time.gmtime = lambda s=None: _gm({seconds} if s is None else s)
time.ctime = lambda s=None: _ct({seconds} if s is None else s)
time.asctime = lambda t=None: _asc(_lt({seconds}) if t is None else t)
time.strftime = lambda f, t=None: _sf(f, _lt({seconds}) if t is None else t)
import datetime as _d
_real = _d.datetime
class _Now(_real):
    @classmethod
    def now(cls, tz=None):
        return _real.fromtimestamp(_S, tz)
class _Today(_d.date):
    @classmethod
    def today(cls):
        return _d.date.fromtimestamp({seconds})
_d.datetime, _d.date = _Now, _Today
"""
    out = subprocess.run(["/usr/bin/python3", "-c", stand_ins + PROBE], env={"TZ": tz}, capture_output=True, text=True,
                         check=True).stdout
    # gmtime's zone is "UTC" here, where glibc names it "GMT".
    lines = out.split("\n")
    head, sep, tail = lines[1].rpartition("'GMT')")
    lines[1] = head + "'UTC')" + tail
    return "\n".join(lines)


def main():
    cases = []
    for name, zone, tz in CASES:
        for clock in CLOCKS:
            cases.append({"name": f"{name} at {clock[0]}", "zone": zone, "clock": {"fixed": list(clock)},
                          "printed": cpython_printed(tz, clock)})
    with open(os.path.join(HERE, "goldens.json"), "w", encoding="utf-8") as f:
        json.dump({"probe": PROBE, "cases": cases}, f, indent=1)
        f.write("\n")


main()
