"""Reference values of the likelihood grid of a fitted model (ucm_likelihood_grid_fit_test.cpp):
statsmodels' exact diffuse log likelihood of the Nile local level model at the variances of grid
points. The search's parameters are half the logarithms of the variances, so a point x of a
variance's grid is the variance exp(2 x); the grid steps are |x*| / 25 (lines) and 4 |x*| / 100
(pairs) around the estimates x*. statsmodels counts -0.5 log 2 pi for every observation, the
grid's objective has no constant term: the grid's value is llf + 100 * 0.5 log 2 pi.
Run: /usr/bin/python3 tests/procs/ucm_likelihood_grid_reference.py"""
import numpy as np
import statsmodels.api as sm

y = np.loadtxt("examples/data/nile.csv", delimiter=",", skiprows=1, usecols=1)
model = sm.tsa.UnobservedComponents(y, "llevel", use_exact_diffuse=True)
star = 0.5 * np.log([15098.52345, 1469.174363])
shift = len(y) * 0.5 * np.log(2 * np.pi)


def value(x1, x2):
    return model.loglike(np.exp(2 * np.array([x1, x2]))) + shift


print("estimate", f"{value(*star):.10g}")
for i in (-24, -12, 12, 24):  # line of the irregular's parameter
    x = star[0] + i * abs(star[0]) / 25
    print("irregular line", i, f"{x:.10g}", f"{value(x, star[1]):.10g}")
for i in (-24, 24):  # line of the level's parameter
    x = star[1] + i * abs(star[1]) / 25
    print("level line", i, f"{x:.10g}", f"{value(star[0], x):.10g}")
for e, i in ((-9, -9), (9, 4)):  # pair grid
    x1, x2 = star[0] + e * 4 * abs(star[0]) / 100, star[1] + i * 4 * abs(star[1]) / 100
    print("pair", e, i, f"{value(x1, x2):.10g}")
