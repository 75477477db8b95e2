# Writes farm_frontier.csv: 400 simulated farms with a Cobb-Douglas production frontier in logs,
# log output = 1.5 + 0.6 log land + 0.3 log labour + v - u, noise v ~ N(0, 0.15^2) and technical
# inefficiency u = |N(0, 0.35^2)| (half-normal); land in hectares, labour in worker-years.
# Run with /usr/bin/python3 from the repository's root.
import numpy as np

rng = np.random.default_rng(20261228)
n = 400
land = np.exp(rng.normal(3.0, 0.6, n))
labour = np.exp(rng.normal(1.0, 0.5, n))
u = np.abs(rng.normal(0, 0.35, n))
v = rng.normal(0, 0.15, n)
output = np.exp(1.5 + 0.6 * np.log(land) + 0.3 * np.log(labour) + v - u)
rows = ["farm,output,land,labour,logoutput,logland,loglabour"]
for i in range(n):
    rows.append(f"{i + 1},{output[i]:.4f},{land[i]:.3f},{labour[i]:.3f},"
                f"{np.log(output[i]):.8f},{np.log(land[i]):.8f},{np.log(labour[i]):.8f}")
with open("examples/data/farm_frontier.csv", "w") as out:
    out.write("\n".join(rows) + "\n")
