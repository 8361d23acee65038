#!/usr/bin/python3
"""Writes time_cases.txt: the expression goldens of the strftime engine, strptime, the time
module's broken-down time and the date and time types' strftime and format specs.

Run with Debian's CPython 3.11 under TZ=UTC (the zone of a machine outside a session):
    TZ=UTC /usr/bin/python3 gen_time_cases.py > time_cases.txt
Rows of ORACLE take their result from CPython. A struct_time result is written in this system's
form: eleven fields, tm_gmtoff and tm_zone in the repr too (those of strptime results None, and
tm_isdst -1). PART_ROWS give this system's own answers where it differs from CPython on purpose:
zone directives with flags, unknown directives, four-digit years below 1000, strptime's own
search and the time module's Part-level texts.
"""
import datetime as _dt
import random
import sys
import time

from datetime import date, datetime, timedelta, timezone
dtime = _dt.time

PRELUDE = "import time\nfrom datetime import date, datetime, timedelta, timezone\nfrom datetime import time as dtime\n"

# gmtime's zone is "UTC" here, where glibc names it "GMT".
FIELDS = ["tm_year", "tm_mon", "tm_mday", "tm_hour", "tm_min", "tm_sec", "tm_wday", "tm_yday", "tm_isdst",
          "tm_gmtoff", "tm_zone"]


def struct_text(t, from_strptime):
    values = [getattr(t, n) for n in FIELDS]
    if from_strptime:
        values[8], values[9], values[10] = -1, None, None
    return "time.struct_time(" + ", ".join(f"{n}={v!r}" for n, v in zip(FIELDS, values)) + ")"


def result(expression):
    try:
        value = eval(expression)
    except Exception as e:
        return (type(e).__name__ + ": " + str(e)).replace("\n", "\\n")
    if isinstance(value, time.struct_time):
        return struct_text(value, "strptime" in expression).replace("tm_zone='GMT'", "tm_zone='UTC'")
    if isinstance(value, tuple) and value and isinstance(value[0], time.struct_time):
        return "(" + ", ".join(struct_text(v, "strptime" in expression) for v in value) + ")"
    return repr(value)


DIRECTIVES = "aAbBcCdDeFgGhHIjklmMnprRStTuUVwWxXyY%"
FLAGS = ["", "-", "_", "0", "^", "#", "10", "_6", "06", "-6", "^8"]
VALUES = ["datetime(2024, 3, 5, 7, 8, 9, 120)", "datetime(1999, 12, 31, 23, 59, 59, 999999)",
          "datetime(2021, 1, 3, 12, 0, 0)", "datetime(1004, 1, 1, 0, 30, 5)", "datetime(9999, 12, 31, 13, 1, 2)"]

ORACLE = []


def group(name, rows):
    ORACLE.append((name, rows))


group("strftime_flags", [f"{VALUES[0]}.strftime('%{f}{d}')" for d in DIRECTIVES for f in FLAGS])
group("strftime_values", [f"{v}.strftime('%{d}')" for v in VALUES[1:] for d in DIRECTIVES])
# ISO weeks and week numbers over the turns of years.
week_rows = []
for y in (2004, 2005, 2008, 2009, 2010, 2015, 2020, 2021):
    for m, d in ((1, 1), (1, 2), (1, 3), (1, 4), (12, 28), (12, 29), (12, 30), (12, 31)):
        week_rows.append(f"date({y}, {m}, {d}).strftime('%G %g %V %U %W %u %w %j')")
group("strftime_weeks", week_rows)
rng = random.Random(2024)
random_rows = []
for _ in range(120):
    y = rng.randint(1000, 9999)
    m = rng.randint(1, 12)
    d = rng.randint(1, 28)
    random_rows.append(f"datetime({y}, {m}, {d}, {rng.randint(0, 23)}, {rng.randint(0, 59)}, {rng.randint(0, 59)}, "
                       f"{rng.randint(0, 999999)}).strftime('%c|%x|%X|%D|%F|%G-%V-%u|%j|%U|%W|%I %p|%l|%k|%f|%s|%y|%C')")
group("strftime_random", random_rows)
group("strftime_zones", [
    "datetime(2024, 3, 5, 7, 8, 9, tzinfo=timezone(timedelta(hours=-3), 'BRT')).strftime('%z %Z %%z %%Z')",
    "dtime(13, 5).strftime('%Y-%m-%d %H:%M')",
    "dtime(13, 5, 7, 12, tzinfo=timezone(timedelta(hours=1))).strftime('%H:%M:%S.%f %z %Z')",
    "dtime(1).strftime('%z')",
    "date(2024, 3, 5).strftime('%Y-%m-%d %H:%M:%S.%f')",
    "date(2024, 3, 5).strftime('%A %d %B %Y')",
    "date(2024, 3, 5).strftime('%-d/%-m')",
    "date(2024, 3, 5).strftime('')",
    "datetime(1969, 12, 31, 23, 59, 59).strftime('%s')",
    "date(2024, 3, 5).strftime(5)",
    "date(2024, 3, 5).strftime()",
    "date(2024, 3, 5).strftime(format='%d')",
    "datetime(2024, 3, 5).strftime('%H', 1)",
])
group("format_spec", [
    "f'{date(2024, 3, 5):%Y-%m}'",
    "f'{datetime(2024, 3, 5, 7, 8):%H:%M on %d %b}'",
    "f'{dtime(7, 8):%I %p}'",
    "format(date(2024, 3, 5), '%d')",
    "format(date(2024, 3, 5), '')",
    "format(datetime(2024, 3, 5, 7, 8, 9), '')",
    "format(dtime(7, 8, 9), '')",
    "'{:%Y}'.format(date(2024, 1, 2))",
    "f'{date(2024, 3, 5)!r:>30}'",
    "f'{date(2024, 3, 5)}'",
])
group("strptime", [
    "datetime.strptime('2024-03-05 07:08:09', '%Y-%m-%d %H:%M:%S')",
    "datetime.strptime('0930', '%H%M')",
    "datetime.strptime('202401', '%Y%m')",
    "datetime.strptime('12345', '%Y')",
    "datetime.strptime('March', '%b')",
    "datetime.strptime('March 5', '%B %d')",
    "datetime.strptime('Mar 5 2024', '%b %d %Y')",
    "datetime.strptime('tue, 05 mar 2024', '%a, %d %b %Y')",
    "datetime.strptime('12 AM', '%I %p')",
    "datetime.strptime('12 pm', '%I %p')",
    "datetime.strptime('1 PM', '%I %p')",
    "datetime.strptime('12', '%I')",
    "datetime.strptime('09 PM', '%H %p')",
    "datetime.strptime('1234567', '%f')",
    "datetime.strptime('5', '%f')",
    "datetime.strptime('000123', '%f')",
    "datetime.strptime('07:08:09.5', '%H:%M:%S.%f')",
    "datetime.strptime('+0530', '%z')",
    "datetime.strptime('-05:30', '%z')",
    "datetime.strptime('Z', '%z')",
    "datetime.strptime('-0130', '%z')",
    "datetime.strptime('2023 366', '%Y %j')",
    "datetime.strptime('2024 060', '%Y %j')",
    "datetime.strptime('2024', '%Y')",
    "datetime.strptime('02', '%m')",
    "datetime.strptime('29 1900', '%d %Y')",
    "datetime.strptime('abc', '%Y')",
    "datetime.strptime('', '')",
    "datetime.strptime('x', '')",
    "datetime.strptime('2024', '%')",
    "datetime.strptime('2024', '%q')",
    "datetime.strptime('2024 1 1', '%G %V %u')",
    "datetime.strptime('2020 53 7', '%G %V %u')",
    "datetime.strptime('2024 09 1', '%Y %U %w')",
    "datetime.strptime('2024 09 1', '%Y %W %w')",
    "datetime.strptime('2024 00 3', '%Y %W %w')",
    "datetime.strptime('99', '%y')",
    "datetime.strptime('68', '%y')",
    "datetime.strptime('utc', '%Z')",
    "datetime.strptime('GMT', '%Z')",
    "datetime.strptime('Tue Mar  5 07:08:09 2024', '%c')",
    "datetime.strptime('03/05/24', '%x')",
    "datetime.strptime('07:08:09', '%X')",
    "datetime.strptime('  2024', '%Y')",
    "datetime.strptime('2024  -   03', '%Y - %m')",
    "datetime.strptime('100%', '%Y%%')",
    "datetime.strptime('0', '%Y')",
    "datetime.strptime('2024-03-05T07:08:09+01:00', '%Y-%m-%dT%H:%M:%S%z')",
    "datetime.strptime('2024-03-05 07:08', '%Y-%m-%d %H:%M').isoformat()",
])
group("time_tuples", [
    "time.gmtime(0)",
    "time.gmtime(1.9)",
    "time.gmtime(-1)",
    "time.gmtime(1709622489)",
    "time.gmtime(253402300799)",
    "time.gmtime(float('nan'))",
    "time.gmtime('x')",
    "time.gmtime(None).tm_year > 2000",
    "time.localtime(86400 * 365)",
    "time.gmtime(0).tm_year",
    "time.gmtime(0)[0]",
    "time.gmtime(0).tm_gmtoff",
    "list(time.gmtime(86400))[:9]",
    "time.gmtime(0) == time.gmtime(0)",
    "tuple(time.gmtime(0))[:9]",
    "time.mktime((2024, 1, 1, 0, 0, 0, 0, 1, 0))",
    "time.mktime((2024, 1, 1, 0, 0, 60, 0, 1, 0))",
    "time.mktime((1969, 12, 31, 23, 59, 59, 0, 1, -1))",
    "time.mktime(time.gmtime(1709622489))",
    "time.mktime([2024, 1, 1, 0, 0, 0, 0, 1, 0])",
    "time.mktime((2024, 1, 1, 0, 0, 0, 0, 1, 0, 0))",
    "time.mktime((2024, 1, 1.5, 0, 0, 0, 0, 1, 0))",
    "time.mktime((2024, 1, None, 0, 0, 0, 0, 1, 0))",
    "time.mktime()",
    "time.asctime((2024, 1, 1, 0, 0, 0, 0, 1, 0))",
    "time.asctime((2024, 1, 1, 0, 0, 60, 0, 1, 0))",
    "time.asctime((2024, 1, 1, 0, 0, 0, -1, 1, 0))",
    "time.asctime((2024, 1, 1, 0, 0, 0, 9, 1, 0))",
    "time.asctime((2024, 1, 1, 0, 0, 0, -2, 1, 0))",
    "time.asctime((2024, 1, 1, 0, 0, 0, 0, 367, 0))",
    "time.asctime((2024, 2, 29, 0, 0, 0, 0, 1, 0))",
    "time.asctime((2**40, 1, 1, 0, 0, 0, 0, 1, 0))",
    "time.asctime(time.gmtime(1709622489))",
    "time.asctime((2024, 1, 1, 0, 0, 0, 0, 1, 0), 1)",
    "time.ctime(0)",
    "time.ctime(1709622489.9)",
    "time.strftime('%Y-%m-%d %H:%M:%S', (2024, 3, 5, 7, 8, 9, 1, 65, 0))",
    "time.strftime('%a %A %w %u %j %U %W', (2024, 3, 5, 7, 8, 9, 1, 65, 0))",
    "time.strftime('%a %j %U %W', (2024, 3, 5, 7, 8, 9, 4, 200, 0))",
    "time.strftime('%j', (2024, 1, 1, 0, 0, 0, 0, 0, 0))",
    "time.strftime('%S %T %c', (2024, 1, 1, 0, 0, 61, 0, 1, 0))",
    "time.strftime('%-S', (2024, 1, 1, 0, 0, 61, 0, 1, 0))",
    "time.strftime('%-S', (2024, 1, 1, 0, 0, 5, 0, 1, 0))",
    "time.strftime('%c', time.gmtime(1709622489))",
    "time.strftime(1)",
    "time.strftime('%Y', [2024])",
    "time.strftime('%Y', (2024, 13, 1, 0, 0, 0, 0, 1, 0))",
    "time.strptime('2024', '%Y')",
    "time.strptime('Tue Mar  5 07:08:09 2024')",
    "time.strptime('2024-03-05 07:08:61', '%Y-%m-%d %H:%M:%S')",
    "time.strptime('2024 366', '%Y %j')",
    "time.strptime('x', '%Y')",
    "time.time() > 1.7e9",
    "time.time_ns() > 1.7e18",
    "type(time.monotonic()).__name__",
    "type(time.perf_counter_ns()).__name__",
    "time.time(1)",
    "time.time_ns(x=1)",
    "time.sleep(-1)",
    "time.sleep(float('nan'))",
    "time.sleep()",
    "time.sleep(1, 2)",
    "time.sleep(x=1)",
])

PART_ROWS = [
    # %:z (CPython 3.12 on)
    ("strftime_part", "datetime(2024, 3, 5, 7, 8, 9, tzinfo=timezone(timedelta(hours=5, minutes=30))).strftime('%z|%:z|%Z')",
     "'+0530|+05:30|UTC+05:30'"),
    ("strftime_part", "datetime(2024, 3, 5, 7, 8, 9, tzinfo=timezone(timedelta(seconds=-15))).strftime('%z|%:z|%Z')",
     "'-000015|-00:00:15|UTC-00:00:15'"),
    ("strftime_part", "datetime(2024, 3, 5, 7, 8, 9, tzinfo=timezone.utc).strftime('%z|%:z|%Z')", "'+0000|+00:00|UTC'"),
    ("strftime_part", "datetime(2024, 3, 5).strftime('%z|%:z|%Z')", "'||'"),
    # zone directives reach the printer only with flags or the colon form: refused there
    ("strftime_part", "date(2024, 3, 5).strftime('%_z')", "ValueError: Invalid format string"),
    ("strftime_part", "date(2024, 3, 5).strftime('%#z')", "ValueError: Invalid format string"),
    ("strftime_part", "datetime(2024, 3, 5, tzinfo=timezone.utc).strftime('%#Z')", "ValueError: Invalid format string"),
    ("strftime_part", "datetime(2024, 3, 5, tzinfo=timezone.utc).strftime('%-z')", "ValueError: Invalid format string"),
    ("strftime_part", "datetime(2024, 3, 5, tzinfo=timezone(timedelta(hours=1), '50%')).strftime('%Z')", "'50%'"),
    ("strftime_part", "date(2024, 3, 5).strftime('%Q|%3f|%Ey|%Oy|%é|%')", "'%Q|%3f|%Ey|%Oy|%é|%'"),
    ("strftime_part", "date(2024, 3, 5).strftime('%-')", "'%-'"),
    ("strftime_part", "date(2024, 3, 5).strftime('%%z|%%')", "'%z|%'"),
    ("strftime_part", "date(5, 6, 7).strftime('%Y|%C|%y|%G|%g|%F')", "'0005|0|05|0005|05|0005-06-07'"),
    ("strftime_part", "date(5, 6, 7).strftime('%c')", "'Tue Jun  7 00:00:00 0005'"),
    ("strftime_part", "date(2024, 3, 5).strftime('%99999999999d')", "ValueError: Invalid format string"),
    ("strftime_part", "date(2024, 3, 5).strftime('%s')", "'1709596800'"),
    ("strftime_part", "date(2024, 3, 5).strftime('%10s')", "'1709596800'"),
    ("strftime_part", "time.strftime('%z|%Z', (2024, 1, 1, 0, 0, 0, 0, 1, 0, 3600, 'CET'))", "'+0100|CET'"),
    ("strftime_part", "time.strftime('%z|%Z', (2024, 1, 1, 0, 0, 0, 0, 1, 0, None, 'CET'))", "'|'"),
    ("strftime_part", "time.strftime('%z|%Z', (2024, 1, 1, 0, 0, 0, 0, 1, 0))", "'|'"),
    ("strftime_part", "time.strftime('%Y', (-5, 1, 1, 0, 0, 0, 0, 1, 0))", "'-005'"),
    ("strftime_part", "time.strftime('%C|%y', (-5, 1, 1, 0, 0, 0, 0, 1, 0))", "'-1|95'"),
    # strptime: the search, the readers' widths, the Part's checks
    ("strptime_part", "datetime.strptime('930', '%H%M')", "datetime.datetime(1900, 1, 1, 9, 30)"),
    ("strptime_part", "datetime.strptime('10', '%H0')", "datetime.datetime(1900, 1, 1, 1, 0)"),
    ("strptime_part", "datetime.strptime(' 7', '%H')", "datetime.datetime(1900, 1, 1, 7, 0)"),
    ("strptime_part", "datetime.strptime('0', '%I')", "ValueError: time data '0' does not match format '%I'"),
    ("strptime_part", "datetime.strptime('+05', '%z')", "ValueError: time data '+05' does not match format '%z'"),
    ("strptime_part", "datetime.strptime('+05:3015', '%z')", "ValueError: Inconsistent use of : in +05:3015"),
    ("strptime_part", "datetime.strptime('-05:30:15', '%z')",
     "datetime.datetime(1900, 1, 1, 0, 0, tzinfo=datetime.timezone(datetime.timedelta(days=-1, seconds=66585)))"),
    ("strptime_part", "datetime.strptime('-053015', '%z')",
     "datetime.datetime(1900, 1, 1, 0, 0, tzinfo=datetime.timezone(datetime.timedelta(days=-1, seconds=66585)))"),
    ("strptime_part", "datetime.strptime('+9959', '%z')",
     "ValueError: offset must be a timedelta strictly between -timedelta(hours=24) and timedelta(hours=24), "
     "not datetime.timedelta(days=4, seconds=14340)"),
    ("strptime_part", "datetime.strptime('61', '%S')", "ValueError: second must be in 0..59, not 61"),
    ("strptime_part", "datetime.strptime('2024 09 Mon 03 05', '%Y %W %a %m %d')",
     "ValueError: time data '2024 09 Mon 03 05' does not match format '%Y %W %a %m %d'"),
    ("strptime_part", "datetime.strptime('2021-04-31 Mon', '%Y-%m-%d %a')",
     "ValueError: day 31 must be in range 1..30 for month 4 in year 2021"),
    ("strptime_part", "datetime.strptime('05', '%Od')", "ValueError: time data '05' does not match format '%Od'"),
    ("strptime_part", "datetime.strptime('2024', '%Ey')", "ValueError: 'Ey' is a bad directive in format '%Ey'"),
    ("strptime_part", "datetime.strptime('2024', '%E')", "ValueError: 'E' is a bad directive in format '%E'"),
    ("strptime_part", "datetime.strptime('12 12', '%H %H')", "datetime.datetime(1900, 1, 1, 12, 0)"),
    ("strptime_part", "datetime.strptime('2024-03', '%Y-%m %d')",
     "ValueError: time data '2024-03' does not match format '%Y-%m %d'"),
    ("strptime_part", "datetime.strptime('2024-03 5', '%Y-%m%d')", "datetime.datetime(2024, 3, 5, 0, 0)"),
    ("strptime_part", "datetime.strptime('2024-035', '%Y-%m %d')", "datetime.datetime(2024, 3, 5, 0, 0)"),
    ("strptime_part", "datetime.strptime('0', '%Y')", "ValueError: time data '0' does not match format '%Y'"),
    ("strptime_part", "datetime.strptime('0000', '%Y')", "ValueError: year must be in 1..9999, not 0"),
    ("strptime_part", "datetime.strptime(5, '%Y')", "TypeError: strptime: argument must be str"),
    ("strptime_part", "datetime.strptime('5', 5)", "TypeError: strptime: argument must be str"),
    ("strptime_part", "datetime.strptime('5')", "TypeError: datetime.strptime expected 2 arguments, got 1"),
    ("strptime_part", "datetime.strptime('5', '%d', 1)", "TypeError: datetime.strptime expected 2 arguments, got 3"),
    # the date's own texts on the default path; flags dropped; %R and %r expanded; stray %
    ("strptime_part", "datetime.strptime('2021-04-31', '%Y-%m-%d')", "ValueError: day 31 must be in range 1..30 for month 4 in year 2021"),
    ("strptime_part", "datetime.strptime('02 29', '%m %d')", "ValueError: day 29 must be in range 1..28 for month 2 in year 1900"),
    ("strptime_part", "datetime.strptime('2024', '% d')", "ValueError: stray % in format '% d'"),
    ("strptime_part", "datetime.strptime('05', '%-d')", "datetime.datetime(1900, 1, 5, 0, 0)"),
    ("strptime_part", "datetime.strptime('07:08', '%R')", "datetime.datetime(1900, 1, 1, 7, 8)"),
    ("strptime_part", "datetime.strptime('07:08:09 PM', '%r')", "datetime.datetime(1900, 1, 1, 19, 8, 9)"),
    # every field takes one digit in the end; the search stays polynomial
    ("strptime_part", "datetime.strptime('1' * 1000, '%H' * 1000)", "datetime.datetime(1900, 1, 1, 1, 0)"),
    ("strptime_part", "datetime.strptime('1' * 300 + 'x', '%H' * 300)", "ValueError: unconverted data remains: x"),
    ("strptime_part", "datetime.strptime('1' * 300, '%H' * 300 + 'y')",
     "ValueError: time data '" + "1" * 300 + "' does not match format '" + "%H" * 300 + "y'"),
    ("strptime_part", "time.strptime(1)", "TypeError: strptime() argument 1 must be str, not int"),
    ("strptime_part", "time.strptime('a', 1)", "TypeError: strptime() argument 2 must be str, not int"),
    ("strptime_part", "time.strptime('+0530', '%z')",
     "time.struct_time(tm_year=1900, tm_mon=1, tm_mday=1, tm_hour=0, tm_min=0, tm_sec=0, tm_wday=0, tm_yday=1, "
     "tm_isdst=-1, tm_gmtoff=None, tm_zone=None)"),
    ("strptime_part", "time.strptime('0000 001', '%Y %j')",
     "time.struct_time(tm_year=0, tm_mon=1, tm_mday=1, tm_hour=0, tm_min=0, tm_sec=0, tm_wday=5, tm_yday=1, "
     "tm_isdst=-1, tm_gmtoff=None, tm_zone=None)"),
    # the time module's own texts and checks
    ("time_part", "len(time.gmtime(0))", "11"),
    ("time_part", "time.gmtime(0)[9]", "0"),
    ("time_part", "time.gmtime(253402300800)", "OverflowError: timestamp out of range for platform time_t"),
    ("time_part", "time.asctime((10000, 1, 1, 0, 0, 0, 0, 1, 0))", "ValueError: year out of range"),
    ("time_part", "time.mktime((10000, 1, 1, 0, 0, 0, 0, 1, 0))", "OverflowError: mktime argument out of range"),
    ("time_part", "time.mktime((2**40, 1, 1, 0, 0, 0, 0, 1, 0))", "OverflowError: signed integer is greater than maximum"),
    ("time_part", "time.asctime((2024, 1, 1, 0, 0, 0, 0, 0, 0, 3600, 'X', 1))", "TypeError: asctime(): illegal time tuple argument"),
    ("time_part", "time.asctime((2024, 1, 1, 0, 0, 0, 0, 1, 0, 3600, 'CET'))", "'Mon Jan  1 00:00:00 2024'"),
    ("time_part", "time.asctime(None)", "TypeError: Tuple or struct_time argument required"),
    ("time_part", "time.asctime((2024, 1, 1, 0, 0, 0, 0, 1, 2**70))", "TypeError: 'int' object cannot be interpreted as an integer"),
    ("time_part", "time.sleep('x')", "TypeError: 'str' object cannot be interpreted as an integer or float"),
    ("time_part", "time.sleep(2**70)", "OverflowError: timestamp out of range for C PyTime_t"),
    ("time_part", "time.gmtime(2.0 ** 63)", "OverflowError: timestamp out of range for platform time_t"),
    ("time_part", "hasattr(time, 'struct_time')", "False"),
    ("time_part", "time.gmtime(0).tm_zone", "'UTC'"),
    # time tuples are checked, not normalised
    ("time_part", "time.mktime((2024, 13, 1, 0, 0, 0, 0, 1, 0))", "ValueError: month out of range"),
    ("time_part", "time.mktime((2024, 1, 1, 24, 0, 0, 0, 1, 0))", "ValueError: hour out of range"),
    ("time_part", "time.mktime((2024, 1, 1, 0, 60, 0, 0, 1, 0))", "ValueError: minute out of range"),
    ("time_part", "time.mktime((2024, 1, 1, 0, 0, 62, 0, 1, 0))", "ValueError: seconds out of range"),
    ("time_part", "time.mktime((2024, 1, 32, 0, 0, 0, 0, 1, 0))", "ValueError: day of month out of range"),
    ("time_part", "time.mktime((2024, 13, 1, 24, 0, 0, 0, 1, 0))", "ValueError: month out of range"),
    ("time_part", "time.mktime((2023, 2, 29, 0, 0, 0, 0, 1, 0))", "ValueError: day of month out of range"),
    ("time_part", "time.asctime((2023, 2, 29, 0, 0, 0, 0, 1, 0))", "ValueError: day of month out of range"),
    ("time_part", "time.strftime('%Y', (2024, 4, 31, 0, 0, 0, 0, 1, 0))", "ValueError: day of month out of range"),
    # process time is zero unless the session counts it
    ("time_part", "time.process_time()", "0.0"),
    ("time_part", "time.process_time_ns()", "0"),
    ("time_part", "time.thread_time() == time.process_time()", "True"),
    ("time_part", "time.sleep(1e10)", "OverflowError: timestamp out of range for C PyTime_t"),
    ("time_part", "time.sleep(-1e10)", "OverflowError: timestamp out of range for C PyTime_t"),
]


def main():
    out = sys.stdout
    out.write("# Generated by gen_time_cases.py: group, expression, result.\n")
    for name, rows in ORACLE:
        for expression in rows:
            out.write(f"{name}\t{expression}\t{result(expression)}\n")
    for name, expression, expected in PART_ROWS:
        out.write(f"{name}\t{expression}\t{expected}\n")


if __name__ == "__main__":
    main()
