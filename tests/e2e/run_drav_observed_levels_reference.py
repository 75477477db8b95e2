# The fits of run_drav_observed_levels_test.cpp over the rows that take part, with the levels
# those rows show (statsmodels 0.14): i = 0 .. 119, x = (i - 60) / 20, z = cos(1.3 i), latent
# l = x + 0.8 sin(1.7 i) + 0.5 z, y = 1 for l < -0.7, 2 for l < 0, 3 for l < 0.8, else 4.
# Ordered probit: P(y <= level j) = Phi(mu_j - x'b) with mu_1 = 0 (x'b holds the intercept), as
# the procedure writes it; statsmodels estimates the cut points t_j without an intercept, so the
# intercept is -t_1 and _Limitj is t_j - t_1.
# Run: python3 tests/e2e/run_drav_observed_levels_reference.py
import numpy as np
import statsmodels.api as sm
from statsmodels.miscmodels.ordinal_model import OrderedModel

i = np.arange(120)
x = (i - 60) / 20
z = np.cos(1.3 * i)
latent = x + 0.8 * np.sin(1.7 * i) + 0.5 * z
y = np.where(latent < -0.7, 1, np.where(latent < 0, 2, np.where(latent < 0.8, 3, 4)))
print("counts", {k: int((y == k).sum()) for k in (1, 2, 3, 4)})
for left_out in (2, 4, 1):
    keep = y != left_out
    X = np.column_stack([x[keep], z[keep]])
    model = OrderedModel(y[keep], X, distr="probit")
    m = model.fit(method="bfgs", disp=0, maxiter=20000)
    m = model.fit(start_params=m.params, method="newton", disp=0, tol=1e-12)
    t = m.params[2:]
    cuts = np.concatenate([[t[0]], t[0] + np.cumsum(np.exp(t[1:]))])
    print(f"without level {left_out}: logL {m.llf:.10f} x {m.params[0]:.10f} "
          f"Intercept {-cuts[0]:.10f} _Limit2 {cuts[1] - cuts[0]:.10f}")
# Levels 1 and 3 only: a binary probit of y = 3.
keep = (y == 1) | (y == 3)
m = sm.Probit((y[keep] == 3).astype(float), sm.add_constant(np.column_stack([x[keep], z[keep]])))
r = m.fit(disp=0, method="newton", tol=1e-12)
print(f"levels 1 and 3: logL {r.llf:.10f} x {r.params[1]:.10f} Intercept {r.params[0]:.10f}")
