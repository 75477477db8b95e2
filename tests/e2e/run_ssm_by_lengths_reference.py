# Reference values of run_ssm_by_lengths_test.cpp: the Nile local level model at fixed
# variances (level 1469.17869956, irregular 15098.51326447) with the exact diffuse start, on the
# first 20 years with the 10th flow missing, by statsmodels' Kalman smoother. Prints, for each of
# the 20 time points, the one-step-ahead level and its variance and the smoothed level and its
# variance.
#   /usr/bin/python3 tests/e2e/run_ssm_by_lengths_reference.py examples/data/nile.csv
import sys

import numpy as np
import pandas as pd
from statsmodels.tsa.statespace.structural import UnobservedComponents

flow = pd.read_csv(sys.argv[1])["flow"].to_numpy(dtype=float)[:20]
flow[9] = np.nan
model = UnobservedComponents(flow, level="llevel", use_exact_diffuse=True)
res = model.smooth([15098.51326447, 1469.17869956])
for t in range(20):
    print("{%d, %.17g, %.17g, %.17g, %.17g}," % (
        t + 1, res.predicted_state[0, t], res.predicted_state_cov[0, 0, t],
        res.smoothed_state[0, t], res.smoothed_state_cov[0, 0, t]))
