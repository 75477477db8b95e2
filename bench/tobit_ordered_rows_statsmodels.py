"""statsmodels' ordered probit of the data set of make_tobit_ordered_rows.py: the whole process
(time it with /usr/bin/time) reads the CSV, fits OrderedModel(distr="probit") by BFGS with its
analytic score and forms the standard errors; it prints the fit's own seconds, the log
likelihood and the estimates with their standard errors in the procedure's parametrisation
(intercept -cut1, _Limit2 = exp(its log increment) = cut2 - cut1, standard errors by the delta
method), to compare with the listing. statsmodels has no Tobit model.

tobit_ordered_rows_statsmodels.py FILE.csv [intercept]
"""
import sys
import time

import numpy as np
import pandas as pd
from statsmodels.miscmodels.ordinal_model import OrderedModel


def main():
    frame = pd.read_csv(sys.argv[1])
    intercept_only = len(sys.argv) > 2 and sys.argv[2] == "intercept"
    columns = [] if intercept_only else [f"x{j}" for j in range(1, 11)]
    wall = time.perf_counter()
    # OrderedModel takes no constant: the thresholds play the intercept's part. A model without
    # regressors gets a column of zeros, which leaves its coefficient at 0.
    exog = frame[columns] if columns else pd.DataFrame({"zero": np.zeros(len(frame))})
    model = OrderedModel(frame["y"].to_numpy(), exog, distr="probit")
    result = model.fit(method="bfgs", disp=False, maxiter=1000, gtol=1e-8)
    k = len(columns)
    params = np.asarray(result.params)
    cov = np.asarray(result.cov_params())
    cut1, increment = params[-2], params[-1]
    # (-cut1, b, exp(increment)) and its Jacobian in (b, cut1, increment)
    jac = np.zeros((k + 2, len(params)))
    jac[0, -2] = -1.0
    for j in range(k):
        jac[j + 1, j] = 1.0
    jac[k + 1, -1] = np.exp(increment)
    estimates = np.concatenate([[-cut1], params[:k], [np.exp(increment)]])
    errors = np.sqrt(np.diag(jac @ cov @ jac.T))
    print(f"fit {time.perf_counter() - wall:.3f} s, log L {result.llf:.6f}")
    for name, b, s in zip(["Intercept"] + columns + ["_Limit2"], estimates, errors):
        print(f"{name:10s} {b: .8f} {s:.8f}")


if __name__ == "__main__":
    main()
