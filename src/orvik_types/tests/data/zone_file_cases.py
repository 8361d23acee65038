"""Writes zone_file_cases.txt: readings of CPython's zoneinfo over the system's zone database,
for the zone file reader's tests. Each line: zone, unix seconds, offset seconds, abbreviation
(the reading at that instant); lines starting with "wall" give a zone, a wall time in seconds
since the epoch and the instant CPython gives it with fold=0 outside skipped hours.

Run with /usr/bin/python3 from this folder."""
import random
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo

ZONES = ["America/New_York", "Europe/Berlin", "Europe/Dublin", "Europe/London", "Asia/Kolkata",
         "Australia/Lord_Howe", "Pacific/Apia", "America/Sao_Paulo", "Africa/Casablanca",
         "Pacific/Chatham", "America/St_Johns", "Etc/GMT+5", "Asia/Tehran", "US/Eastern"]
EPOCH = datetime(1970, 1, 1, tzinfo=timezone.utc)


def main():
    rng = random.Random(20261216)
    lines = []
    for name in ZONES:
        zone = ZoneInfo(name)
        instants = [rng.randrange(-3_000_000_000, 4_200_000_000) for _ in range(60)]
        instants += [rng.randrange(1_500_000_000, 1_800_000_000) for _ in range(40)]
        for t in instants:
            local = (EPOCH + timedelta(seconds=t)).astimezone(zone)
            lines.append(f"{name}\t{t}\t{int(local.utcoffset().total_seconds())}\t{local.tzname()}")
        for _ in range(40):
            wall = rng.randrange(-2_000_000_000, 2_000_000_000)  # within the listed transitions
            naive = datetime(1970, 1, 1) + timedelta(seconds=wall)
            aware = naive.replace(tzinfo=zone, fold=0)
            instant = int((aware - EPOCH).total_seconds())
            back = (EPOCH + timedelta(seconds=instant)).astimezone(zone).replace(tzinfo=None)
            if back != naive:
                continue  # a skipped wall time: the reader's rule differs from fold=0 there
            lines.append(f"wall\t{name}\t{wall}\t{instant}")
    with open("zone_file_cases.txt", "w") as out:
        out.write("\n".join(lines) + "\n")


main()
