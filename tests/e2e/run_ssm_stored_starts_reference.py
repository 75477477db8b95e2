# References for run_ssm_stored_starts_test.cpp (run from the repository root with the system
# python3): statsmodels' log likelihood (exact diffuse initialisation) of each model of the test
# at the starting values the statements' rules give its built-in parameters, in the order the
# system numbers them. The models are those of run_ssm_stored_numbering_reference.py, written out
# there in their state-space form independently of the system's layout; the starts by kind:
# a variance 1, a covariance factor's diagonal 1 and its other entries 0, a cycle's damping 0.9
# and its period the span over the number of cycles plus 2 (114 years over 3: 38), a general
# block's transition coefficients and a DEPLAG coefficient 0 (their values before the start), a
# diagonal AR side alone 0.1, a VARMA block's diagonal AR and MA sides 0.8 and 0.15, a damped
# trend's damping 0.5, an ARMA trend's partial autocorrelations 0.
#     /usr/bin/python3 tests/e2e/run_ssm_stored_starts_reference.py
import importlib.util
import sys

spec = importlib.util.spec_from_file_location(
    'numbering', 'tests/e2e/run_ssm_stored_numbering_reference.py')
numbering = importlib.util.module_from_spec(spec)
# The module prints its own references when loaded; they are not these.
stdout, sys.stdout = sys.stdout, open('/dev/null', 'w')
spec.loader.exec_module(numbering)
sys.stdout = stdout

starts = {
    'cycle': [0.9, 38, 1, 1, 1],
    'elements': [1, 1, 1, 1],
    'rw pair': [1, 0, 1, 1, 1],
    'general full': [0, 0, 0, 0, 1, 0, 1, 1, 1],
    'general diagonal': [0, 0, 1, 1, 1, 1, 1],
    'var diagonal': [0.1, 0.1, 1, 0, 1],
    'deplag': [1, 1, 0],
    'damped': [1, 1, 0.5, 1],
    'ar trend': [1, 0, 0, 1],
    'varma diagonal': [0.8, 0.8, 0.15, 0.15, 1, 0, 1],
}

for name, y, states, form, _ in numbering.cases:
    m = form(y) if states is None else numbering.System(y, states, form)
    print('%-16s llf %.12g' % (name, m.loglike(starts[name])))

# A local linear TREND with NODIFFUSE, the level and slope starting from mean 0 and the initial
# variances: on data whose changes are small beside their level the variances start from the
# variance of the changes (about their mean, over the n - 1 changes) and the initial variances
# from the responses' mean square, the units the estimation measures them in.
import numpy as np  # noqa: E402

y = numbering.data('damped_trend', 'y')
changes = np.var(np.diff(y[:, 0]))
square = np.mean(y[:, 0] ** 2)
print('nodiffuse units: changes %.11g mean square %.11g' % (changes, square))


def nodiffuse_form(p):
    # level variance, initial level variance, initial slope variance, slope variance, noise
    q1, p1, p2, q2, h = p
    T = np.array([[1.0, 1.0], [0.0, 1.0]])
    return np.array([[1.0, 0.0]]), T, np.diag([q1, q2]), [[h]], [], np.diag([p1, p2])


m = numbering.System(y, 2, nodiffuse_form)
print('%-16s llf %.12g' % ('ll nodiffuse', m.loglike([changes, square, square, changes, changes])))
