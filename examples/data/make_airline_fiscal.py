"""Writes airline_fiscal.csv and fiscal_quarters.csv from airline.csv.

A company's fiscal year starts in February: its quarters run February-April, May-July,
August-October and November-January. fiscal_quarters.csv defines them as a custom interval
(BEGIN, END, SEASON: one row per quarter, from February 1949 to January 1963, so that forecasts
have quarters to go to); airline_fiscal.csv holds the passengers of each complete fiscal quarter
of airline.csv (February 1949 to October 1960), dated at the quarter's first day.
"""
import csv
import datetime
import os

here = os.path.dirname(os.path.abspath(__file__))


def month_start(year, month):
    return datetime.date(year + (month - 1) // 12, (month - 1) % 12 + 1, 1)


with open(os.path.join(here, "airline.csv")) as f:
    rows = list(csv.reader(f))
header, rows = rows[0], rows[1:]
passengers = {r[0][:7]: float(r[1]) for r in rows}

quarters = []
for k in range(56):  # February 1949 onwards, 14 fiscal years
    first = month_start(1949, 2 + 3 * k)
    last = month_start(1949, 2 + 3 * k + 3) - datetime.timedelta(days=1)
    quarters.append((first, last, k % 4 + 1))

with open(os.path.join(here, "fiscal_quarters.csv"), "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(["BEGIN", "END", "SEASON"])
    for first, last, season in quarters:
        w.writerow([first.isoformat(), last.isoformat(), season])

with open(os.path.join(here, "airline_fiscal.csv"), "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(["date", "passengers"])
    for first, _, _ in quarters:
        months = [month_start(first.year, first.month + i).isoformat()[:7] for i in range(3)]
        if all(m in passengers for m in months):
            w.writerow([first.isoformat(), int(sum(passengers[m] for m in months))])
