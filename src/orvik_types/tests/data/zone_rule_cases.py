"""Prints the rows of the after-last-transition tables in zone_rule_test.cpp, read from
CPython's zoneinfo over the system's zone database."""
from datetime import datetime, timezone
from zoneinfo import ZoneInfo

ZONES = ["America/New_York", "Europe/Berlin", "Australia/Sydney", "America/Sao_Paulo",
         "Australia/Lord_Howe"]


def row(zone, d):
    z = ZoneInfo(zone)
    w = d.replace(tzinfo=z)
    return (f'{{"{zone}", {{{d.year}, {d.month}, {d.day}, {d.hour}, {d.minute}, {d.second}}}, '
            f'"{w.tzname()}", {int(w.utcoffset().total_seconds())}, '
            f'{"true" if w.dst() else "false"}}},')


def instant_row(zone, ts):
    local = datetime.fromtimestamp(ts, timezone.utc).astimezone(ZoneInfo(zone))
    return (f'{{"{zone}", {ts}, {{{local.year}, {local.month}, {local.day}, {local.hour}, '
            f'{local.minute}, {local.second}}}}},')


print("// wall-time readings")
for zone in ZONES:
    for year in (2038, 2100, 9999):
        for month in (1, 7):
            print(row(zone, datetime(year, month, 15, 12)))
# Either side of the 2040 changes (not inside a skipped hour); folds read as the earlier.
for zone, d in [("America/New_York", datetime(2040, 3, 11, 1, 59, 59)),
                ("America/New_York", datetime(2040, 3, 11, 3, 0, 0)),
                ("America/New_York", datetime(2040, 11, 4, 0, 59, 59)),
                ("America/New_York", datetime(2040, 11, 4, 1, 30, 0)),
                ("America/New_York", datetime(2040, 11, 4, 2, 0, 0)),
                ("Europe/Berlin", datetime(2040, 3, 25, 1, 59, 59)),
                ("Europe/Berlin", datetime(2040, 3, 25, 3, 0, 0)),
                ("Europe/Berlin", datetime(2040, 10, 28, 2, 30, 0)),
                ("Europe/Berlin", datetime(2040, 10, 28, 3, 0, 0)),
                ("Australia/Sydney", datetime(2040, 4, 1, 2, 30, 0)),
                ("Australia/Sydney", datetime(2040, 4, 1, 3, 0, 0)),
                ("Australia/Sydney", datetime(2040, 10, 7, 1, 59, 59)),
                ("Australia/Sydney", datetime(2040, 10, 7, 3, 0, 0)),
                ("Australia/Lord_Howe", datetime(2040, 4, 1, 1, 45, 0)),
                ("Australia/Lord_Howe", datetime(2040, 4, 1, 2, 0, 0)),
                ("Australia/Lord_Howe", datetime(2040, 10, 7, 1, 59, 59)),
                ("Australia/Lord_Howe", datetime(2040, 10, 7, 2, 30, 0))]:
    print(row(zone, d))
print("// instants")
for zone in ZONES:
    for year in (2038, 2100, 9999):
        for month in (1, 7):
            print(instant_row(zone, int(datetime(year, month, 15, 12, tzinfo=timezone.utc).timestamp())))
for zone, d in [("America/New_York", datetime(2040, 3, 11, 7)),
                ("America/New_York", datetime(2040, 11, 4, 6)),
                ("Europe/Berlin", datetime(2040, 3, 25, 1)),
                ("Europe/Berlin", datetime(2040, 10, 28, 1)),
                ("Australia/Sydney", datetime(2040, 3, 31, 16)),
                ("Australia/Sydney", datetime(2040, 10, 6, 16)),
                ("Australia/Lord_Howe", datetime(2040, 3, 31, 15)),
                ("Australia/Lord_Howe", datetime(2040, 10, 6, 15, 30))]:
    t = int(d.replace(tzinfo=timezone.utc).timestamp())
    print(instant_row(zone, t - 1))
    print(instant_row(zone, t))
