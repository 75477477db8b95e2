#!/usr/bin/env python3
"""Generates tests/data/interval/calendar_reference.csv: day numbers, calendar dates, weekdays and
ISO 8601 weeks from Python's datetime, an independent calendar for the interval library's tests.

Regenerate (from the repository root) with:

    python3 scripts/gen_calendar_reference.py

Rows cover 1 January 1582 to 31 December 3999 (the library's calendar and the proleptic
Gregorian calendar of Python agree there): the six days from 29 December to 3 January around
every new year, where ISO week-years and calendar years part, and every 211th day in between.
Columns: day (days since 1 January 1960), year, month, day of month, weekday (1 = Sunday ..
7 = Saturday), ISO week-year, ISO week, ISO weekday (1 = Monday .. 7 = Sunday).
"""

import datetime
import pathlib

EPOCH = datetime.date(1960, 1, 1)
FIRST = datetime.date(1582, 1, 1)
LAST = datetime.date(3999, 12, 31)


def row(date):
    iso_year, iso_week, iso_weekday = date.isocalendar()
    sunday_weekday = iso_weekday % 7 + 1
    return (f"{(date - EPOCH).days},{date.year},{date.month},{date.day},{sunday_weekday},"
            f"{iso_year},{iso_week},{iso_weekday}")


def dates():
    chosen = set()
    for year in range(FIRST.year, LAST.year + 1):
        for day in range(29, 32):
            candidate = datetime.date(year, 12, day)
            if candidate <= LAST:
                chosen.add(candidate)
        for day in range(1, 4):
            chosen.add(datetime.date(year, 1, day))
    day = FIRST
    while day <= LAST:
        chosen.add(day)
        day += datetime.timedelta(days=211)
    return sorted(d for d in chosen if FIRST <= d <= LAST)


def main():
    target = (pathlib.Path(__file__).resolve().parent.parent / "tests" / "data" / "interval" /
              "calendar_reference.csv")
    lines = ["day,year,month,dom,weekday,iso_year,iso_week,iso_weekday"]
    lines += [row(d) for d in dates()]
    target.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
