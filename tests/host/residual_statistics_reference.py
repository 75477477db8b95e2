# References of tests/host/residual_statistics_test.cpp from statsmodels and scipy.
# Run: /usr/bin/python3 tests/host/residual_statistics_reference.py
import numpy as np
from scipy.stats import chi2, norm
from statsmodels.tsa.stattools import acf, pacf
from statsmodels.stats.diagnostic import acorr_ljungbox

x = np.array([1.2, -0.4, 0.8, 2.1, -1.3, 0.2, -0.7, 1.5, 0.9, -2.2,
              0.4, 1.1, -0.5, -1.8, 0.6, 1.9, -0.2, 0.3, -1.1, 0.7])
fmt = lambda v: ", ".join("%.15g" % a for a in v)
print("acf", fmt(acf(x, nlags=5, fft=False)[1:]))
print("pacf", fmt(pacf(x, nlags=5, method="ldb")[1:]))
lb = acorr_ljungbox(x, lags=5, model_df=1, return_df=True)
print("Q", fmt(lb["lb_stat"]))
print("p", fmt(lb["lb_pvalue"]))
print("chi2.sf", fmt([chi2.sf(3.2, 1), chi2.sf(30.5, 24), chi2.sf(0.01, 7), chi2.sf(250, 200)]))
print("blom", fmt(norm.ppf((np.arange(1, 6) - 0.375) / (5 + 0.25))))
