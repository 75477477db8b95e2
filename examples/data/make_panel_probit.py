# Writes panel_probit.csv: 300 simulated subjects observed 6 times each, a binary outcome from a
# probit model with a subject-level normal intercept, y = 1[-0.3 + 0.8 x + 0.5 d + 0.9 u_s + e > 0],
# u_s and e standard normal, x standard normal, d Bernoulli(0.4). Run with /usr/bin/python3.
import numpy as np

rng = np.random.default_rng(20261218)
subjects, periods = 300, 6
rows = ["subject,y,x,d"]
for s in range(subjects):
    u = rng.standard_normal()
    for t in range(periods):
        x = rng.standard_normal()
        d = int(rng.random() < 0.4)
        y = int(-0.3 + 0.8 * x + 0.5 * d + 0.9 * u + rng.standard_normal() > 0)
        rows.append(f"{s + 1},{y},{x:.6f},{d}")
with open("examples/data/panel_probit.csv", "w") as out:
    out.write("\n".join(rows) + "\n")
