# Writes affairs_rating_counts.csv: the 601 respondents of affairs.csv collapsed to one row per
# distinct (rating, religiousness, yearsmarried, gender) with the number of respondents in
# `count`, and `happy` = 1 when the marriage rating is 4 or 5. A model with FREQ count on it
# has the likelihood of the same model on affairs.csv. Run with /usr/bin/python3 from the root.
import csv
from collections import Counter

with open("examples/data/affairs.csv") as source:
    rows = list(csv.DictReader(source))
counts = Counter(
    (int(r["rating"]), int(r["religiousness"]), float(r["yearsmarried"]), r["gender"]) for r in rows
)
with open("examples/data/affairs_rating_counts.csv", "w", newline="") as out:
    out.write("rating,happy,religiousness,yearsmarried,male,count\n")
    for (rating, religiousness, years, gender), n in sorted(counts.items()):
        male = int(gender == "male")
        out.write(f"{rating},{int(rating >= 4)},{religiousness},{years:g},{male},{n}\n")
