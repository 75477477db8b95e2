"""Data and independent values of tests/e2e/run_ucm_degenerate_test.cpp.

Writes line.csv (y = 10 + 2 t, t = 1..40, no noise) and five.csv (five observations), and
prints the values the test's comments quote (run with /usr/bin/python3):
- line.csv with an irregular, level and slope: the exact diffuse log likelihood of statsmodels
  grows without bound as the three variances go to 0 together (19.5 at 1e-2, 194.5 at 1e-6,
  367.7 at 1e-10, 431.9 at 1e-14): the series has no maximum;
- the Nile's flow with a level and a regressor equal to 1: the regressor's column is the
  level's, so the likelihood is that of the local level alone with one diffuse element:
  statsmodels' maximum is log L -632.546 (its search stops at irregular 15068, level 1485; the
  maximum is at 15099, 1469); the diffuse part of the likelihood is the first observation's,
  which takes the level: its contribution less the constant -log(2 pi) / 2 is 0;
- line.csv with the irregular's variance kept at 1 and a level and slope: the likelihood is
  bounded, its maximum -41.0547 with both variances at their bound 0 (in units 1e3 times larger
  with the irregular's variance kept at 1e6, log L less 38 log 1000);
- five.csv with an irregular, level, slope and cycle: six parameters beside 5 - 2 = 3
  observations after the diffuse start (counting only).
"""
import csv
import os
import warnings

import numpy as np
from statsmodels.tsa.statespace.structural import UnobservedComponents

warnings.filterwarnings("ignore")
here = os.path.dirname(os.path.abspath(__file__))

t = np.arange(1, 41)
y = 10.0 + 2.0 * t
with open(os.path.join(here, "line.csv"), "w") as f:
    f.write("date,y\n")
    for ti, yi in zip(t, y):
        f.write(f"{1900 + ti}-01-01,{yi:g}\n")
with open(os.path.join(here, "five.csv"), "w") as f:
    f.write("date,y\n")
    for ti, yi in enumerate([3.1, 4.7, 2.2, 5.9, 4.4], 1):
        f.write(f"{1900 + ti}-01-01,{yi}\n")

line = UnobservedComponents(y, level="local linear trend")
line.ssm.initialize_diffuse()
for v in (1e-2, 1e-6, 1e-10, 1e-14):
    print(f"line: variances {v:g}: log L {line.loglike([v, v, v]):.1f}")
kept = line.fit_constrained(
    {"sigma2.irregular": 1.0}, start_params=[0.1, 0.1], disp=False, method="nm", maxiter=5000
)
print(f"line, irregular kept at 1: log L {kept.llf:.4f} at level, slope {kept.params[1:]}")

repo = os.path.dirname(os.path.dirname(os.path.dirname(here)))
with open(os.path.join(repo, "examples", "data", "nile.csv")) as f:
    flow = np.array([float(r["flow"]) for r in csv.DictReader(f)])
nile = UnobservedComponents(flow, level="local level")
nile.ssm.initialize_diffuse()
fit = nile.fit(disp=False)
print(f"nile local level: log L {fit.llf:.4f} at {fit.params}")
first = fit.llf_obs[0] + 0.5 * np.log(2 * np.pi)
print(f"nile local level: diffuse part (first observation, no constant) {first:.4f}")
