#!/usr/bin/python3
"""Writes datetime_cases.txt, lines `group<TAB>expression<TAB>result`, for the expression goldens
of the datetime module (the program runs under the session's default zone, UTC).

Results come from CPython 3.11 (/usr/bin/python3); where both CPython 3.11 and CPython 3.14 (the
npm pyodide package under Node, found through NODE_PATH) raise the same exception type, the line
is 3.14's, whose messages this system gives. The groups:

- the hand-picked cases of each type (construction and its range errors, attributes, reprs and
  str, arithmetic, the division family, ISO text both ways, replace, timezone names);
- `random-*`: seeded random dates, datetimes, times and timedeltas through construction,
  arithmetic and comparison across kinds, isoformat/fromisoformat, replace, timestamps and
  fromtimestamp, astimezone, utcoffset, weekdays, ordinals, combine and the division family;
- OURS: the cases where this system answers otherwise on purpose (integer-only timedelta
  components, keyword-only replace, the narrower ISO forms and the integer timestamp fallback of
  fromisoformat, the comparison of naive and aware values, double division of microsecond totals).

Usage: NODE_PATH=/tmp/pyo/node_modules /usr/bin/python3 gen_datetime_cases.py
"""
import pathlib
import random
import subprocess
import sys
import tempfile
from datetime import date, datetime, time, timedelta, timezone

HERE = pathlib.Path(__file__).resolve().parent
PRELUDE = "from datetime import date, datetime, time, timedelta, timezone\n"

GROUPS = {}


def add(group, *exprs):
    GROUPS.setdefault(group, []).extend(exprs)


add("date",
    "date(2024, 2, 29)", "date(2023, 2, 29)", "date(1900, 2, 29)", "date(0, 13, 40)", "date(2024, 13, 1)",
    "date(2024, 0, 1)", "date(2020, 1, 300)", "date(2021, 4, 31)", "date(2021, 4, -1)", "date(True, 1, 1)",
    "date(2**31, 1, 1)", "date(2**70, 1, 1)", "date(1.5, 1, 1)", "date(2024, 1)", "date(year=2024, month=5, day=6)",
    "date.max", "date.min", "date.resolution", "date.max == date.max", "date.max is date.max",
    "date(2024, 1, 1).isoweekday()", "date(2024, 1, 1).weekday()", "date(1970, 1, 1).toordinal()",
    "date.fromordinal(1)", "date.fromordinal(719163)", "date.fromordinal(3652059)", "date.fromordinal(0)",
    "date.fromordinal(-5)", "date.fromordinal(3652060)", "date.fromordinal(2**31)",
    "date(2024, 2, 29).replace(year=2023)", "date(2024, 2, 29).replace(year=2028, day=1)", "date(2024, 2, 29).replace()",
    "date(2024, 3, 1) - date(2024, 2, 1)", "date(2024, 2, 1) - date(2024, 3, 1)",
    "date(2024, 3, 1) - timedelta(hours=1)", "date(2024, 3, 1) + timedelta(hours=-1)",
    "date(2024, 3, 1) - timedelta(hours=-1)", "date(9999, 12, 31) + timedelta(days=1)",
    "date(1, 1, 1) - timedelta(days=1)", "timedelta(days=3) + date(2024, 2, 27)",
    "date(2024, 1, 1) == date(2024, 1, 1)", "date(2024, 1, 1) != date(2024, 1, 2)",
    "date(2024, 1, 1) == datetime(2024, 1, 1)", "date(2024, 1, 1) < date(2024, 1, 2)",
    "sorted([date(2024, 5, 1), date(2023, 1, 9), date(2024, 1, 1)])", "date(2024, 1, 1) + 1",
    "str(date(5, 6, 7))", "date(5, 6, 7).isoformat()", "date(2024, 1, 1).weekday(1)",
    "date(2024, 1, 1).year", "date(2024, 1, 1).month", "date(2024, 1, 1).day",
    "date.fromisoformat('2024-02-29')", "date.fromisoformat('2023-02-29')", "date.fromisoformat('2024-1-01')",
    "date.fromisoformat('2024-01-01T00:00:00')", "date.fromisoformat('')", "date.fromisoformat('0000-01-01')",
    "date.fromisoformat(5)", "date.fromtimestamp(-0.5)", "date.fromtimestamp(86400 * 365)",
    "date.fromtimestamp(float('nan'))", "date.fromtimestamp('1')", "date.fromtimestamp(1e20)",
    "date.today(1)", "hash(date(2024, 1, 1)) == hash(date(2024, 1, 1))", "len({date(2024, 1, 1), date(2024, 1, 1)})",
    "bool(date.min)", "isinstance(datetime(2024, 1, 1), date)")

add("timedelta",
    "timedelta()", "timedelta(0)", "timedelta(1)", "timedelta(seconds=-1)", "timedelta(microseconds=-1)",
    "timedelta(hours=-1)", "timedelta(1, 2, 3)", "timedelta(weeks=1, days=1, hours=1, minutes=1, seconds=1, milliseconds=1, microseconds=1)",
    "timedelta(milliseconds=1)", "timedelta(True)", "timedelta(1, 2, 3, 4)", "timedelta(1, 2, 3, 4, hours=1)",
    "timedelta(1, days=2)", "timedelta(foo=1)", "timedelta(days=999999999, hours=24)",
    "timedelta(days=-999999999) == timedelta.min", "timedelta(days=-999999999, microseconds=-1)",
    "timedelta(weeks=2**63-1)", "timedelta(days=2**63)",
    "timedelta.max", "timedelta.min", "timedelta.resolution",
    "str(timedelta(seconds=-1))", "str(timedelta(0))", "str(timedelta(days=1))", "str(timedelta(days=-1))",
    "str(timedelta(days=2, hours=1, minutes=2, seconds=3, microseconds=4))", "str(timedelta(days=-5, microseconds=7))",
    "timedelta(microseconds=-1).days", "timedelta(microseconds=-1).seconds", "timedelta(microseconds=-1).microseconds",
    "timedelta(days=1).total_seconds()", "timedelta(microseconds=1).total_seconds()", "timedelta.max.total_seconds()",
    "timedelta(days=1).total_seconds(1)", "timedelta(days=1) == timedelta(hours=24)",
    "hash(timedelta(days=1)) == hash(timedelta(hours=24))", "timedelta(0) == 0", "bool(timedelta(0))",
    "bool(timedelta(microseconds=1))", "timedelta(microseconds=5) / 2", "timedelta(microseconds=7) / 2",
    "timedelta(microseconds=-5) / 2", "timedelta(microseconds=-7) / 2", "timedelta(microseconds=5) // 2",
    "timedelta(microseconds=-5) // 2", "timedelta(hours=1) / timedelta(minutes=40)",
    "timedelta(hours=1) // timedelta(minutes=40)", "timedelta(hours=1) % timedelta(minutes=40)",
    "divmod(timedelta(hours=-1), timedelta(minutes=40))", "timedelta(1) / 0", "timedelta(1) // False",
    "timedelta(1) % timedelta(0)", "divmod(timedelta(1), timedelta(0))", "timedelta(1) % 3",
    "timedelta.max // timedelta.resolution", "-timedelta(hours=1)", "+timedelta(hours=1)", "abs(timedelta(hours=-1))",
    "timedelta(hours=1) * 3", "3 * timedelta(hours=1)", "timedelta(hours=1) - timedelta(hours=3)",
    "timedelta(hours=1) < timedelta(hours=2)", "max(timedelta(1), timedelta(-1), timedelta(0))",
    "timedelta.max + timedelta(microseconds=1)", "timedelta(1).foo()")

add("timezone",
    "timezone.utc", "timezone(timedelta(0))", "timezone(timedelta(0)) is timezone.utc",
    "timezone(timedelta(0), 'UTC')", "timezone(timedelta(0), 'UTC') is timezone.utc",
    "timezone(timedelta(hours=24))", "timezone(-timedelta(hours=24))",
    "timezone(timedelta(hours=23, minutes=59, seconds=59))", "timezone(timedelta(microseconds=1))",
    "timezone(timedelta(days=2, microseconds=1))", "timezone(timedelta(0), None)", "timezone(3600)",
    "timezone(timedelta(hours=-5)).tzname(None)", "timezone(timedelta(seconds=-1)).tzname(None)",
    "timezone(timedelta(hours=5, minutes=30), 'IST')", "timezone(timedelta(hours=5, minutes=30), \"it's\")",
    "timezone.max", "timezone.min", "timezone.max is timezone.max", "timezone.max.utcoffset(None)",
    "timezone.utc.dst(5)", "timezone.utc.dst()", "timezone.utc.dst(None)", "timezone.utc.utcoffset(datetime(2024, 1, 1))",
    "timezone(timedelta(0), 'X') == timezone.utc", "hash(timezone(timedelta(0), 'X')) == hash(timezone.utc)",
    "timezone(timedelta(hours=1)) == timezone(timedelta(hours=1), 'CET')", "timezone.utc == 0",
    "str(timezone(timedelta(hours=5, minutes=30)))", "str(timezone.utc)", "str(timezone(timedelta(0), 'Z'))",
    "timezone(timedelta(hours=-3))", "timezone(timedelta(seconds=3661))", "timezone(offset=timedelta(hours=2), name='B')")

add("time",
    "time()", "time(9, 5)", "time(12, 30, 0, 1)", "time(1, 30, fold=1)", "time(12, tzinfo=timezone.utc)",
    "time(24)", "time(-1)", "time(0, 60)", "time(0, 0, 60)", "time(0, 0, 0, 1000000)", "time(fold=2)",
    "time(tzinfo=5)", "time.min", "time.max", "time.resolution",
    "time(9, 5).isoformat()", "time(9, 5, 0, 1500).isoformat()", "time(9, 5, 0, 1500).isoformat('milliseconds')",
    "time(9, 5, 7).isoformat(timespec='hours')", "time(9, 5).isoformat('minutes')", "time(9, 5).isoformat('HOURS')",
    "time(9, 5).isoformat(timespec=None)", "time(12, tzinfo=timezone.utc).isoformat()",
    "time(12, tzinfo=timezone(timedelta(seconds=-30))).isoformat()", "str(time(9, 5, 0, 1500, timezone(timedelta(hours=1))))",
    "time(12).utcoffset()", "time(12).tzname()", "time(12, tzinfo=timezone.utc).dst()", "time(12, tzinfo=timezone.utc).tzname()",
    "time(12, tzinfo=timezone(timedelta(hours=-2))).utcoffset()",
    "time(12).replace(hour=24)", "time(12).replace(hour=1.0)", "time(12, tzinfo=timezone.utc).replace(tzinfo=None)",
    "time(12).replace(tzinfo=5)", "time(12).replace(minute=5, fold=1)", "time(12).utcoffset(1)", "time(12).foo()",
    "time.fromisoformat('24:00')", "time.fromisoformat(1230)", "time.fromisoformat()",
    "time.fromisoformat('12:30:00+00:00').tzinfo is timezone.utc", "time.fromisoformat('12:30:45.5')",
    "time.fromisoformat('12:30Z')", "time.fromisoformat('12:00+05:30')", "time.fromisoformat('12:00+0530')",
    "time.fromisoformat('12:00:00.1234567')", "time.fromisoformat('12:00:00.')", "time.fromisoformat('23:59:60')",
    "time.fromisoformat('12:00+24:00')", "time.fromisoformat('12:00+23:59')",
    "time(12, tzinfo=timezone(timedelta(hours=1))) == time(11, tzinfo=timezone.utc)",
    "time(12) == time(12, tzinfo=timezone.utc)", "time(0, 30, tzinfo=timezone(timedelta(hours=1))) < time(0, 0, tzinfo=timezone.utc)",
    "time(1, fold=1) == time(1)", "hash(time(1, fold=1)) == hash(time(1))", "time(1).fold", "time(1, 2, 3, 4).microsecond",
    "bool(time(0))", "sorted([time(5), time(1), time(3)])")

add("datetime",
    "datetime(2024, 2, 29)", "datetime(2023, 2, 29)", "datetime(2024, 1, 1, 24)", "datetime(2024, 1, 1, -1)",
    "datetime(2024, 1, 1, 25, 61)", "datetime(2024, 1, 1, 0, 0, 60)", "datetime(2024, 1, 1, fold=1)",
    "datetime(2024, 1, 1, fold=2)", "datetime(2024, 1, 1, tzinfo=5)", "datetime(True, 1, 1)", "datetime(2**31, 1, 1)",
    "datetime.max", "datetime.min", "datetime.resolution", "datetime.max.microsecond",
    "datetime(2024, 1, 1, 0, 0, 0, 5)", "datetime(2024, 1, 1, 0, 0, 7)", "datetime(2024, 1, 1, tzinfo=timezone.utc)",
    "datetime(2024, 1, 1, tzinfo=timezone(timedelta(0), 'UTC'))", "datetime(2024, 1, 1, tzinfo=timezone(timedelta(seconds=19800)))",
    "datetime(2024, 1, 1).isoformat()", "datetime(2024, 1, 1, 0, 0, 0, 5).isoformat()",
    "datetime(2024, 1, 1, 0, 0, 0, 999999).isoformat(timespec='milliseconds')",
    "datetime(2024, 3, 5, 7, 8, 9, 120, timezone(timedelta(hours=5, minutes=30))).isoformat(' ')",
    "datetime(2024, 3, 5, 7, tzinfo=timezone.utc).isoformat(timespec='hours')", "datetime(2024, 1, 1).isoformat('')",
    "datetime(2024, 1, 1).isoformat('ab')", "datetime(2024, 1, 1).isoformat('é')", "datetime(2024, 1, 1).isoformat(5)",
    "datetime(2024, 1, 1).isoformat(timespec='Seconds')", "datetime(2024, 1, 1, tzinfo=timezone(timedelta(seconds=3661))).isoformat()",
    "datetime(2024, 1, 1, tzinfo=timezone(timedelta(hours=-1))).isoformat()",
    "datetime(2024, 1, 1, tzinfo=timezone.utc).timestamp()", "datetime(2024, 1, 1).timestamp()",
    "datetime(1, 1, 1, 12).timestamp()", "datetime(1, 1, 1).astimezone()", "datetime(9999, 12, 31).astimezone(timezone.utc)",
    "datetime(9999, 12, 31, 23, tzinfo=timezone(timedelta(hours=-2))).astimezone(timezone.utc)",
    "datetime(2024, 1, 1, 12).astimezone()", "datetime(2024, 1, 1, 12, tzinfo=timezone.utc).astimezone(timezone(timedelta(hours=3), 'X'))",
    "datetime(2024, 1, 1).tzname()", "datetime(2024, 1, 1).utcoffset()", "datetime(2024, 1, 1).dst()",
    "datetime(2024, 1, 1, tzinfo=timezone.utc).dst()", "datetime(2024, 1, 1, tzinfo=timezone(timedelta(hours=5, minutes=30))).tzname()",
    "datetime(2024, 1, 1).weekday()", "datetime(2024, 1, 1).isoweekday()", "datetime(1, 1, 1).toordinal()",
    "datetime(2024, 1, 1).toordinal(1)", "datetime(2024, 1, 1).replace(hour=24)", "datetime(2024, 1, 1, tzinfo=timezone.utc).replace(tzinfo=None)",
    "datetime(2024, 1, 1).replace(year=2020, microsecond=3, tzinfo=timezone.utc)", "datetime(2024, 1, 1).now()",
    "datetime(2024, 1, 1).ctime()", "datetime(2024, 1, 1).fromordinal(1)",
    "datetime(2024, 1, 1, 12, tzinfo=timezone(timedelta(hours=2))) == datetime(2024, 1, 1, 10, tzinfo=timezone.utc)",
    "hash(datetime(2024, 1, 1, 12, tzinfo=timezone(timedelta(hours=2)))) == hash(datetime(2024, 1, 1, 10, tzinfo=timezone.utc))",
    "datetime(2024, 1, 1) == datetime(2024, 1, 1, tzinfo=timezone.utc)", "datetime(9999, 12, 31, 23, 59) + timedelta(minutes=1)",
    "datetime(1, 1, 1) - timedelta(microseconds=1)", "datetime(2024, 3, 1) - datetime(2024, 2, 1)",
    "datetime(2024, 1, 1, tzinfo=timezone.utc) - datetime(2024, 1, 1, tzinfo=timezone(timedelta(hours=5)))",
    "datetime(2024, 1, 1, 0, 0, 0, 500).microsecond", "str(datetime(2024, 1, 1))", "str(datetime(2024, 1, 2, 3, 4, 5, 6, timezone.utc))",
    "str(datetime(1, 1, 1, tzinfo=timezone(-timedelta(hours=5, minutes=30))))",
    "(datetime(2024, 1, 1, tzinfo=timezone.utc) + timedelta(1)).tzinfo is timezone.utc", "datetime(2024, 1, 1).tzinfo",
    "datetime(2024, 1, 1, 5, 6, 7, 8, timezone.utc).date()", "datetime(2024, 1, 1, 5, 6, 7, 8, timezone.utc).time()",
    "datetime(2024, 1, 1, 5, 6, 7, 8, timezone.utc).timetz()",
    "datetime.fromisoformat('2024-01-15')", "datetime.fromisoformat('2024-01-15T10:30')", "datetime.fromisoformat('2024-01-15 10:30')",
    "datetime.fromisoformat('2024-01-15_10:30')", "datetime.fromisoformat('2024-01-15T10:30Z').tzinfo is timezone.utc",
    "datetime.fromisoformat('2024-01-15T10:30+05:30')", "datetime.fromisoformat('2024-01-15X10:30')",
    "datetime.fromisoformat('0000-01-01')", "datetime.fromisoformat('2024-01-15T10:30:00.1234567')",
    "datetime.fromisoformat(5)", "datetime.fromisoformat('a', 'b')", "datetime.fromisoformat('2024-01-15T10:30:45,25-03:00')",
    "datetime.fromtimestamp(0)", "datetime.fromtimestamp(1.5)", "datetime.fromtimestamp(1.5e-6)", "datetime.fromtimestamp(2.5e-6)",
    "datetime.fromtimestamp(-0.5)", "datetime.fromtimestamp(float('nan'))", "datetime.fromtimestamp(1e300)",
    "datetime.fromtimestamp('1')", "datetime.fromtimestamp(-62135596800)", "datetime.fromtimestamp(253402300800, timezone.utc)",
    "datetime.fromtimestamp(86400 * 365.25 * 30, timezone(timedelta(hours=-8)))", "datetime.fromtimestamp(0, tz=timezone.utc)",
    "datetime.fromordinal(1)", "datetime.fromordinal(0)", "datetime.fromordinal(738000)",
    "datetime.combine(date(2024, 1, 1), time(5, 6, tzinfo=timezone.utc))", "datetime.combine(datetime(2024, 1, 1, 9), time(5))",
    "datetime.combine(date(2024, 1, 1), time(5, tzinfo=timezone.utc), tzinfo=None)", "datetime.combine(1, time())",
    "datetime.combine(date(2024, 1, 1), 2)", "datetime.combine(date(2024, 1, 1), time(1), timezone(timedelta(hours=1)))",
    "sorted([datetime(2024, 1, 2), datetime(2023, 5, 5), datetime(2024, 1, 1, 23)])",
    "datetime(2024, 1, 1, tzinfo=timezone.utc) < datetime(2024, 1, 1, 1, tzinfo=timezone(timedelta(hours=2)))")

# ---- seeded random values ---------------------------------------------------------------------------

rng = random.Random(61)
ZONES = ["timezone.utc", "timezone(timedelta(hours=5, minutes=30))", "timezone(timedelta(hours=-8), 'PST')",
         "timezone(timedelta(minutes=-90))", "timezone(timedelta(hours=23, minutes=59))", "timezone(timedelta(0), 'Z')"]
SPECS = ["auto", "hours", "minutes", "seconds", "milliseconds", "microseconds"]


def rdate(ends=True):
    first, last = (1, 3652059) if ends else (2, 3652058)
    d = date.fromordinal(rng.choice([rng.randint(first, last), rng.randint(700000, 760000), first, last]))
    return f"date({d.year}, {d.month}, {d.day})"


def rdatetime(aware=None):
    # The first and the last day of the calendar have no local reading for a naive value here.
    d = eval(rdate(ends=False))
    us = rng.choice([0, rng.randint(0, 999999)])
    tz = "" if (aware is False or (aware is None and rng.random() < 0.4)) else ", " + rng.choice(ZONES)
    return f"datetime({d.year}, {d.month}, {d.day}, {rng.randint(0, 23)}, {rng.randint(0, 59)}, {rng.randint(0, 59)}, {us}{tz})"


def rtime():
    tz = "" if rng.random() < 0.5 else ", " + rng.choice(ZONES)
    return f"time({rng.randint(0, 23)}, {rng.randint(0, 59)}, {rng.randint(0, 59)}, {rng.choice([0, rng.randint(0, 999999)])}{tz})"


def rdelta(big=False):
    # Totals below 2**53 microseconds, where the double divisions round once.
    limit = 4 * 10**15 if big else 10**13
    return f"timedelta(microseconds={rng.randint(-limit, limit)})"


for _ in range(60):
    a, b, td = rdate(), rdate(), rdelta(rng.random() < 0.3)
    add("random-date", f"{a}", f"str({a})", f"{a}.isoformat()", f"{a}.weekday()", f"{a}.isoweekday()",
        f"{a}.toordinal()", f"date.fromordinal({a}.toordinal())", f"date.fromisoformat({a}.isoformat())",
        f"{a} + {td}", f"{a} - {td}", f"{a} - {b}", f"{a} < {b}", f"{a} >= {b}", f"{a} == {b}",
        f"{a}.replace(day=28, month={rng.randint(1, 12)})", f"datetime.combine({a}, {rtime()})")

for _ in range(60):
    a, b, td = rdatetime(), rdatetime(), rdelta(rng.random() < 0.3)
    na, nb = rdatetime(False), rdatetime(False)
    spec, sep = rng.choice(SPECS), rng.choice(["T", " ", "x"])
    add("random-datetime", f"{a}", f"str({a})", f"{a}.isoformat({sep!r}, {spec!r})",
        f"datetime.fromisoformat({a}.isoformat())", f"{a} + {td}", f"{a} - {td}", f"{na} - {nb}",
        f"{a}.utcoffset()", f"{a}.tzname()", f"{a}.weekday()", f"{a}.toordinal()", f"{a}.date()", f"{a}.timetz()",
        f"{na} < {nb}", f"{na} == {nb}", f"{a}.replace(minute=7, second=0)",
        f"{a}.astimezone({rng.choice(ZONES)})", f"{na}.astimezone()", f"{na}.timestamp()")
    aw, bw = rdatetime(True), rdatetime(True)
    add("random-datetime", f"{aw} - {bw}", f"{aw} < {bw}", f"{aw} == {aw}.astimezone({rng.choice(ZONES)})",
        f"hash({aw}) == hash({aw}.astimezone({rng.choice(ZONES)}))", f"{aw}.timestamp()",
        f"datetime.fromtimestamp({aw}.timestamp(), {rng.choice(ZONES)})", f"datetime.fromtimestamp({rng.randint(-62135596800, 253402214400)})",
        f"datetime.fromtimestamp({rng.uniform(-2e10, 2e10)!r}, timezone.utc)")

for _ in range(60):
    x, y = rdelta(rng.random() < 0.5), rdelta(rng.random() < 0.5)
    k = rng.choice([rng.randint(1, 1000), -rng.randint(1, 10**4), 7, -3])
    parts = ", ".join(f"{n}={rng.randint(-10**6, 10**6)}" for n in rng.sample(
        ["days", "seconds", "microseconds", "milliseconds", "minutes", "hours", "weeks"], 3))
    add("random-timedelta", f"{x}", f"str({x})", f"{x}.days", f"{x}.seconds", f"{x}.microseconds",
        f"{x}.total_seconds()", f"{x} + {y}", f"{x} - {y}", f"{x} * {k}", f"{x} // {k}", f"{x} / {k}",
        f"{x} // {y}", f"{x} % {y}", f"divmod({x}, {y})", f"{x} / {y}", f"-{x}", f"abs({x})", f"{x} < {y}",
        f"{x} == {y}", f"timedelta({parts})")

for _ in range(40):
    a, b = rtime(), rtime()
    spec = rng.choice(SPECS)
    add("random-time", f"{a}", f"str({a})", f"{a}.isoformat({spec!r})", f"time.fromisoformat({a}.isoformat())",
        f"{a}.utcoffset()", f"{a}.tzname()", f"{a}.replace(second=1)", f"{a} == {b}")

# The cases this system answers otherwise on purpose, with its answers.
OURS = {
    "date(2**31, 1, 1)": "OverflowError: signed integer is greater than maximum",
    "datetime(2**31, 1, 1)": "OverflowError: signed integer is greater than maximum",
    "date.fromisoformat('2023-02-29')": "ValueError: Invalid isoformat string: '2023-02-29'",
    "date.fromisoformat('0000-01-01')": "ValueError: Invalid isoformat string: '0000-01-01'",
    "datetime.fromisoformat('0000-01-01')": "ValueError: Invalid isoformat string: '0000-01-01'",
    "datetime.fromisoformat('2024-01-15X10:30')": "ValueError: Invalid isoformat string: '2024-01-15X10:30'",
    "datetime.fromisoformat('2024-01-15T10:30:00.1234567')":
        "ValueError: Invalid isoformat string: '2024-01-15T10:30:00.1234567'",
    "time.fromisoformat('24:00')": "ValueError: Invalid isoformat string: '24:00'",
    "time.fromisoformat('23:59:60')": "ValueError: Invalid isoformat string: '23:59:60'",
    "time.fromisoformat('12:00+24:00')": "ValueError: Invalid isoformat string: '12:00+24:00'",
    "timedelta(1, 2, 3, 4)": "TypeError: timedelta expected at most 3 arguments, got 4",
    "timedelta(1, 2, 3, 4, hours=1)": "TypeError: timedelta expected at most 3 arguments, got 5",
    "timedelta(1, days=2)": "TypeError: argument for timedelta() given by name ('days') and position (1)",
    "timedelta(foo=1)": "TypeError: timedelta() got an unexpected keyword argument 'foo'",
    "timezone(timedelta(microseconds=1))": "ValueError: offset must be a timedelta representing a whole number of seconds",
    "timezone(timedelta(days=2, microseconds=1))":
        "ValueError: offset must be a timedelta representing a whole number of seconds",
    "timezone.max is timezone.max": "False",
    "date.max is date.max": "False",
    "datetime(2024, 1, 1, fold=1)": "datetime.datetime(2024, 1, 1, 0, 0)",
    "datetime(9999, 12, 31).astimezone(timezone.utc)": "ValueError: year must be in 1..9999, not 10000",
    "date.fromordinal(2**31)": "OverflowError: signed integer is greater than maximum",
    "timedelta(1.5)": "TypeError: 'float' object cannot be interpreted as an integer",
    "timedelta(hours=0.5)": "TypeError: 'float' object cannot be interpreted as an integer",
    "timedelta(days=2**63)": "OverflowError: Python int too large to convert to C int",
    "timedelta(weeks=2**63-1)": "OverflowError: days=64563604257983430649; must have magnitude <= 999999999",
    "timedelta.max.total_seconds()": "86400000000000.0",
    "date.fromisoformat('86400')": "datetime.date(1970, 1, 2)",
    "date.fromisoformat('-86400')": "datetime.date(1969, 12, 31)",
    "date.fromisoformat('86401')": "ValueError: Invalid isoformat string: '86401'",
    "date.fromisoformat('86400000000')": "datetime.date(1972, 9, 27)",
    "date.fromisoformat('+0')": "datetime.date(1970, 1, 1)",
    "date.fromisoformat('20240101')": "ValueError: Invalid isoformat string: '20240101'",
    "date.fromisoformat('1704067200000')": "datetime.date(2024, 1, 1)",
    "date.fromisoformat('1704067200001')": "ValueError: Invalid isoformat string: '1704067200001'",
    "datetime.fromisoformat('86400')": "datetime.datetime(1970, 1, 2, 0, 0)",
    "datetime.fromisoformat('86401')": "ValueError: Invalid isoformat string: '86401'",
    "datetime.fromisoformat('2024-01-15T10')": "ValueError: Invalid isoformat string: '2024-01-15T10'",
    "datetime.fromisoformat('2024-01-15T10:30+05')": "ValueError: Invalid isoformat string: '2024-01-15T10:30+05'",
    "datetime.fromisoformat('2024-01-15T10:30+05:30:15')": "ValueError: Invalid isoformat string: '2024-01-15T10:30+05:30:15'",
    "datetime.fromisoformat('2024-01-15T10:30z')": "datetime.datetime(2024, 1, 15, 10, 30, tzinfo=datetime.timezone.utc)",
    "datetime.fromisoformat('2024-01-15T10:30\u221205:00')":
        "datetime.datetime(2024, 1, 15, 10, 30, tzinfo=datetime.timezone(datetime.timedelta(days=-1, seconds=68400)))",
    "datetime.fromisoformat('2024-01-15T24:00')": "ValueError: Invalid isoformat string: '2024-01-15T24:00'",
    "time.fromisoformat('12:00+05')": "ValueError: Invalid isoformat string: '12:00+05'",
    "time.fromisoformat('12:00:00.1234567')": "ValueError: Invalid isoformat string: '12:00:00.1234567'",
    "time.fromisoformat('12')": "ValueError: Invalid isoformat string: '12'",
    "datetime(2024, 1, 1) < datetime(2024, 1, 1, tzinfo=timezone.utc)":
        "TypeError: '<' not supported between instances of 'datetime.datetime' and 'datetime.datetime'",
    "datetime(2024, 1, 1) - datetime(2024, 1, 1, tzinfo=timezone.utc)":
        "TypeError: unsupported operand type(s) for -: 'datetime.datetime' and 'datetime.datetime'",
    "time(12) < time(12, tzinfo=timezone.utc)": "TypeError: '<' not supported between instances of 'datetime.time' and 'datetime.time'",
    "date(2024, 1, 1) < datetime(2024, 1, 2)": "TypeError: '<' not supported between instances of 'datetime.date' and 'datetime.datetime'",
    "datetime(2024, 1, 1, fold=1).fold": "AttributeError: 'datetime.datetime' object has no attribute 'fold'",
    "datetime(2024, 1, 1).replace(2020)": "TypeError: replace expected at most 0 arguments, got 1",
    "date(2024, 2, 29).replace(2023)": "TypeError: replace expected at most 0 arguments, got 1",
    "time(12).replace(13)": "TypeError: replace expected at most 0 arguments, got 1",
    "datetime(2024, 1, 1).replace(fold=1)": "TypeError: replace() got an unexpected keyword argument 'fold'",
    "datetime(2024, 1, 1).ctime()": "AttributeError: 'datetime.datetime' object has no attribute 'ctime'",
    "datetime(2024, 1, 1).now()": "AttributeError: 'datetime.datetime' object has no attribute 'now'",
    "date(2024, 1, 1).today()": "AttributeError: 'datetime.date' object has no attribute 'today'",
    "date.fromisoformat(\"x'y\")": "ValueError: Invalid isoformat string: 'x'y'",
    "time.fromisoformat(time_string='x')": "TypeError: time.fromisoformat() takes no keyword arguments",
    "datetime.fromisoformat('2024-01-15', **{})": "datetime.datetime(2024, 1, 15, 0, 0)",
    "timedelta(1) / 2.0": "TypeError: unsupported operand type(s) for /: 'datetime.timedelta' and 'float'",
    "timedelta(1) * 1.5": "TypeError: unsupported operand type(s) for *: 'datetime.timedelta' and 'float'",
}
for expr in OURS:
    if not any(expr in exprs for exprs in GROUPS.values()):
        add("ours", expr)


def program(groups):
    lines = [PRELUDE]
    for exprs in groups.values():
        for e in exprs:
            lines.append("try:\n    print(repr(" + e + "))\nexcept Exception as e:\n"
                         "    print((type(e).__name__ + ': ' + str(e)).replace('\\n', '\\\\n'))\n")
    return "".join(lines)


def run(argv, source):
    with tempfile.NamedTemporaryFile("w", suffix=".py", delete=False) as f:
        f.write(source)
    try:
        out = subprocess.run(argv + [f.name], capture_output=True, text=True, check=True,
                             env={"TZ": "UTC", "PATH": "/usr/bin:/bin",
                                  "NODE_PATH": __import__("os").environ.get("NODE_PATH", "")}).stdout
    finally:
        pathlib.Path(f.name).unlink()
    return out.splitlines()


def main():
    src = program(GROUPS)
    cp311 = run(["/usr/bin/python3"], src)
    cp314 = run(["node", str(HERE.parents[5] / "scripts" / "gen" / "pyodide_run.mjs")], src)
    flat = [(g, e) for g, exprs in GROUPS.items() for e in exprs]
    assert len(cp311) == len(flat) == len(cp314), (len(cp311), len(flat), len(cp314))
    out = ["# Generated by gen_datetime_cases.py: group, expression, result."]
    for (group, expr), a, b in zip(flat, cp311, cp314):
        result = a
        ta, tb = a.split(":", 1)[0], b.split(":", 1)[0]
        if ta.endswith("Error") and ta == tb:
            result = b
        result = OURS.get(expr, result)
        out.append(f"{group}\t{expr}\t{result}")
    (HERE / "datetime_cases.txt").write_text("\n".join(out) + "\n", encoding="utf-8")


main()
