"""Derives psid1976_lwage.csv from psid1976.csv: the variables of the classic wage-offer model of
married women (log hourly wage where she works, left empty where she does not; experience
squared; non-wife income in thousands, the family income less her earnings)."""
import csv
import math
import os

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "psid1976.csv"), newline="") as f:
    rows = list(csv.DictReader(f))
columns = ["participation", "lwage", "nwifeinc", "education", "experience", "expersq", "age",
           "youngkids", "oldkids"]
with open(os.path.join(here, "psid1976_lwage.csv"), "w", newline="") as f:
    out = csv.writer(f, lineterminator="\n")
    out.writerow(columns)
    for r in rows:
        wage, hours = float(r["wage"]), float(r["hours"])
        works = r["participation"] == "yes"
        lwage = repr(math.log(wage)) if works else ""
        nwifeinc = repr((float(r["fincome"]) - wage * hours) / 1000)
        experience = int(r["experience"])
        out.writerow([r["participation"], lwage, nwifeinc, r["education"], experience,
                      experience * experience, r["age"], r["youngkids"], r["oldkids"]])
