# Writes truncated_trivariate.csv: 300 simulated observations of three equations with jointly
# normal errors, kept only when all three responses lie in their truncation regions:
#   y1 =  1.0 + 0.5 x1 + 1.0 e1,            truncated below at 0,
#   y2 =  0.5 - 0.8 x2 + 1.5 e2,            truncated above at 2,
#   y3 =  0.5 + 0.7 x1 + 0.4 x3 + 0.8 e3,   truncated below at 0,
# corr(e1, e2) = 0.5, corr(e1, e3) = -0.3, corr(e2, e3) = 0.2; x1, x2, x3 standard normal.
# Run with /usr/bin/python3.
import numpy as np

rng = np.random.default_rng(20261219)
r = np.array([[1.0, 0.5, -0.3], [0.5, 1.0, 0.2], [-0.3, 0.2, 1.0]])
chol = np.linalg.cholesky(r)
rows = ["y1,y2,y3,x1,x2,x3"]
while len(rows) < 301:
    x1, x2, x3 = rng.standard_normal(3)
    e = chol @ rng.standard_normal(3)
    y1 = 1.0 + 0.5 * x1 + 1.0 * e[0]
    y2 = 0.5 - 0.8 * x2 + 1.5 * e[1]
    y3 = 0.5 + 0.7 * x1 + 0.4 * x3 + 0.8 * e[2]
    if y1 > 0 and y2 < 2 and y3 > 0:
        rows.append(f"{y1:.6f},{y2:.6f},{y3:.6f},{x1:.6f},{x2:.6f},{x3:.6f}")
with open("examples/data/truncated_trivariate.csv", "w") as out:
    out.write("\n".join(rows) + "\n")
