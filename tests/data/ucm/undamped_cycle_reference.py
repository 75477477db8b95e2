"""Independent values of the undamped-cycle test in tests/e2e/run_ucm_degenerate_test.cpp: the
lynx trappings with an irregular, a level and a cycle of damping 1 and period 9.6, both kept
(run with /usr/bin/python3). statsmodels' local level with a stochastic undamped cycle at that
frequency, maximized from three starts: irregular variance 0 (its bound), level 20397.7,
cycle 495301.4.
"""
import csv
import os
import warnings

import numpy as np
from statsmodels.tsa.statespace.structural import UnobservedComponents

warnings.filterwarnings("ignore")
here = os.path.dirname(os.path.abspath(__file__))
repo = os.path.dirname(os.path.dirname(os.path.dirname(here)))
with open(os.path.join(repo, "examples", "data", "lynx.csv")) as f:
    y = np.array([float(r["trappings"]) for r in csv.DictReader(f)])
frequency = 2.0 * np.pi / 9.6
model = UnobservedComponents(
    y, level="local level", cycle=True, stochastic_cycle=True, damped_cycle=False
)
model.ssm.initialize_diffuse()
for start in ([1e5, 1e4, 1e5], [1e3, 1e3, 1e6], [1e6, 1e2, 1e5]):
    fit = model.fit_constrained(
        {"frequency.cycle": frequency}, start_params=start, disp=False, method="nm", maxiter=20000
    )
    fit = model.fit_constrained(
        {"frequency.cycle": frequency}, start_params=fit.params[:3], disp=False
    )
    print(f"log L {fit.llf:.4f} at irregular, level, cycle {fit.params[:3]}")
