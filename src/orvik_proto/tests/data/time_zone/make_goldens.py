#!/usr/bin/python3
"""Writes goldens.json: for each session configuration of the time-zone tests (zone and clock
policy), the line the probe program prints for the time module's `timezone`, `altzone`,
`daylight` and `tzname`.

    /usr/bin/python3 src/orvik_proto/tests/data/time_zone/make_goldens.py

The worker probes the zone on 1 January and 1 July of the clock's year (UTC), the smaller offset
being standard time. For database zones the offsets and abbreviations come from CPython's
zoneinfo at those two instants; whenever the clock's year is this year, CPython's own time module
under TZ=<zone> is asked as well and must agree. Zone names of offsets without an abbreviation
come from datetime.timezone.tzname (the same "UTC+HH:MM[:SS]" texts). A clock with no reading
(the host answers it) or one outside the years 1 to 9999 leaves the four attributes out.
"""

import datetime
import json
import os
import subprocess
import sys
import zoneinfo

HERE = os.path.dirname(os.path.abspath(__file__))

PROBE = """import time
if hasattr(time, 'timezone'):
    print(time.timezone, time.altzone, time.daylight, time.tzname)
else:
    print(hasattr(time, 'altzone'), hasattr(time, 'daylight'), hasattr(time, 'tzname'))
"""

ABSENT = "False False False\n"


def ts(*civil):
    return int(datetime.datetime(*civil, tzinfo=datetime.timezone.utc).timestamp())


WINTER_2026 = ts(2026, 1, 15, 12)
SUMMER_2026 = ts(2026, 7, 15, 12)

# (name, zone, clock). zone: None (no timezone field), {"utc": True}, {"named": name} or
# {"fixed": {"offset_seconds": s, "name": optional}}. clock: "system", "call_host" or
# {"fixed": [unix_seconds, microsecond]}.
CASES = [
    ("default_policy", None, "system"),
    ("berlin_winter", {"named": "Europe/Berlin"}, {"fixed": [WINTER_2026, 0]}),
    ("berlin_summer", {"named": "Europe/Berlin"}, {"fixed": [SUMMER_2026, 250000]}),
    ("berlin_1975_no_daylight_time", {"named": "Europe/Berlin"}, {"fixed": [ts(1975, 6, 1), 0]}),
    ("berlin_real_clock", {"named": "Europe/Berlin"}, "system"),
    ("kolkata_winter", {"named": "Asia/Kolkata"}, {"fixed": [WINTER_2026, 0]}),
    ("kolkata_summer", {"named": "Asia/Kolkata"}, {"fixed": [SUMMER_2026, 0]}),
    ("sydney_daylight_in_january", {"named": "Australia/Sydney"}, {"fixed": [WINTER_2026, 0]}),
    ("lord_howe_half_hour_daylight", {"named": "Australia/Lord_Howe"}, {"fixed": [SUMMER_2026, 0]}),
    ("sao_paulo_numeric_abbreviation", {"named": "America/Sao_Paulo"}, {"fixed": [WINTER_2026, 0]}),
    ("kolkata_year_9999", {"named": "Asia/Kolkata"}, {"fixed": [ts(9999, 12, 31, 23, 59, 59), 999999]}),
    ("new_york_2037", {"named": "America/New_York"}, {"fixed": [ts(2037, 3, 1), 0]}),
    ("new_york_2038_after_last_transition", {"named": "America/New_York"}, {"fixed": [ts(2038, 3, 1), 0]}),
    ("utc_field", {"utc": True}, {"fixed": [SUMMER_2026, 0]}),
    ("utc_by_name", {"named": "Etc/UTC"}, {"fixed": [WINTER_2026, 0]}),
    ("fixed_530_unnamed", {"fixed": {"offset_seconds": 19800}}, {"fixed": [SUMMER_2026, 0]}),
    ("fixed_530_named", {"fixed": {"offset_seconds": 19800, "name": "IST"}}, {"fixed": [SUMMER_2026, 0]}),
    ("fixed_minus_530_unnamed", {"fixed": {"offset_seconds": -19800}}, {"fixed": [WINTER_2026, 0]}),
    ("fixed_with_seconds", {"fixed": {"offset_seconds": 19815}}, {"fixed": [WINTER_2026, 0]}),
    ("fixed_minus_15_seconds", {"fixed": {"offset_seconds": -15}}, {"fixed": [WINTER_2026, 0]}),
    ("fixed_zero_unnamed", {"fixed": {"offset_seconds": 0}}, {"fixed": [WINTER_2026, 0]}),
    ("fixed_named_real_clock", {"fixed": {"offset_seconds": -36000, "name": "HST"}}, "system"),
    ("fixed_year_1", {"fixed": {"offset_seconds": 3600}}, {"fixed": [ts(1, 1, 1), 0]}),
    ("host_clock_database_zone", {"named": "Europe/Berlin"}, "call_host"),
    ("host_clock_fixed_zone", {"fixed": {"offset_seconds": 19800, "name": "IST"}}, "call_host"),
    ("clock_after_year_9999", {"named": "Europe/Berlin"}, {"fixed": [ts(9999, 12, 31, 23, 59, 59) + 1, 0]}),
    ("clock_before_year_1", {"fixed": {"offset_seconds": 0}}, {"fixed": [ts(1, 1, 1) - 1, 0]}),
]


def line(standard, daylight):
    """The probe's line for two (offset east, name) readings."""
    tzname = (standard[1], daylight[1])
    return f"{-standard[0]} {-daylight[0]} {int(standard[0] != daylight[0])} {tzname!r}\n"


def time_module_line(tz):
    run = subprocess.run([sys.executable, "-c", PROBE], env={"TZ": tz}, capture_output=True, text=True,
                         check=True)
    return run.stdout


def posix_tz(offset, name):
    sign = "-" if offset >= 0 else "+"
    m = abs(offset)
    return f"{name}{sign}{m // 3600:02}:{m // 60 % 60:02}:{m % 60:02}"


def clock_year(clock):
    if clock == "call_host":
        return None
    if clock == "system":
        return datetime.datetime.now(datetime.timezone.utc).year
    seconds, _ = clock["fixed"]
    if seconds < ts(1, 1, 1) or seconds > ts(9999, 12, 31, 23, 59, 59):
        return None
    return (datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc) + datetime.timedelta(seconds=seconds)).year


def expected(zone, clock):
    year = clock_year(clock)
    if year is None:
        return ABSENT
    this_year = datetime.datetime.now(datetime.timezone.utc).year
    if zone is None or "utc" in zone:
        zone = {"fixed": {"offset_seconds": 0, "name": "UTC"}}
    if "named" in zone:
        info = zoneinfo.ZoneInfo(zone["named"])
        readings = []
        for month in (1, 7):
            at = datetime.datetime(year, month, 1, tzinfo=info)
            readings.append((int(at.utcoffset().total_seconds()), at.tzname()))
        jan, jul = readings
        standard, daylight = (jan, jul) if jan[0] < jul[0] else (jul, jan)
        out = line(standard, daylight)
        if year == this_year:
            assert time_module_line(zone["named"]) == out, (zone, out)
        return out
    offset = zone["fixed"]["offset_seconds"]
    name = zone["fixed"].get("name")
    if name is None:
        name = datetime.timezone(datetime.timedelta(seconds=offset)).tzname(None)
    else:
        assert time_module_line(posix_tz(offset, name)) == line((offset, name), (offset, name))
    return line((offset, name), (offset, name))


def main():
    goldens = {"probe": PROBE, "cases": []}
    for name, zone, clock in CASES:
        goldens["cases"].append({"name": name, "zone": zone, "clock": clock, "printed": expected(zone, clock)})
    with open(os.path.join(HERE, "goldens.json"), "w", encoding="utf-8") as f:
        json.dump(goldens, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
