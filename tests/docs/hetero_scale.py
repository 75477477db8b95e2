# The HETERO scales of docs/reference/drav.md fitted directly: the normal log-likelihood of
# lwage on an intercept, education and experience (the 428 women with a wage) with the scale
# sigma_i = sigma * d(s_i), s_i = g1 experience_i + g2 age_i, maximised for each form.
# Run: /usr/bin/python3 tests/docs/hetero_scale.py
# Prints: EXP -417.2785313, EXP NOCONST -420.1803684, LINEAR -421.9481542,
#         LINEAR SQUARE -421.3202751
import numpy as np
import pandas as pd
from scipy.optimize import minimize

data = pd.read_csv("examples/data/psid1976_lwage.csv").dropna(subset=["lwage"])
y = data.lwage.to_numpy()
X = np.column_stack([np.ones(len(data)), data.education, data.experience])
Z = np.column_stack([data.experience, data.age])

FORMS = {
    "EXP": lambda s: np.sqrt(1 + np.exp(s)),
    "EXP NOCONST": lambda s: np.exp(s / 2),
    "LINEAR": lambda s: np.sqrt(np.where(1 + s > 0, 1 + s, np.nan)),
    "LINEAR SQUARE": lambda s: np.sqrt(1 + s * s),
}

for name, d in FORMS.items():
    def negative_loglik(p):
        scale = p[3] * d(Z @ p[4:])
        if not np.all(np.isfinite(scale)) or np.any(scale <= 0):
            return 1e10
        r = (y - X @ p[:3]) / scale
        return np.sum(np.log(scale) + 0.5 * np.log(2 * np.pi) + 0.5 * r * r)

    best = None
    for start in ([0, 0.1, 0.01, 0.6, 0, 0], [-0.4, 0.1, 0.01, 0.5, -0.05, 0.02],
                  [-0.4, 0.1, 0.01, 0.5, -0.2, 0.03]):
        fit = minimize(negative_loglik, start, method="Nelder-Mead",
                       options={"maxiter": 40000, "maxfev": 40000, "xatol": 1e-10, "fatol": 1e-12})
        fit = minimize(negative_loglik, fit.x, method="BFGS")
        if best is None or fit.fun < best.fun:
            best = fit
    print(f"{name} {-best.fun:.7f}")
