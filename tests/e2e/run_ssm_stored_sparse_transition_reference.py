# References for run_ssm_stored_sparse_transition_test.cpp (run from anywhere with the system
# python3): the model in statsmodels, independently of the system's filter: y = s1 + e,
# s(t+1) = T s(t) + eta with T = [phi 1; 0 0.5], Q = diag(1469, 100), H = 15099 (times the
# square of the data's unit), an exact diffuse start, on the Nile flows (times the unit). Prints
# the log likelihood and its derivative in phi (central differences, h = 1e-5) at the test's
# start and at the estimate, and the maximum, for the units 1 and 1e-3.
import pathlib

import numpy as np
import pandas as pd
from scipy.optimize import minimize_scalar
from statsmodels.tsa.statespace.mlemodel import MLEModel

flows = pd.read_csv(pathlib.Path(__file__).resolve().parents[2] / "examples/data/nile.csv")["flow"].to_numpy(float)

class Sparse(MLEModel):
    def __init__(self, y, scale):
        super().__init__(y, k_states=2, k_posdef=2, initialization="diffuse")
        self["design"] = np.array([[1.0, 0.0]])
        self["obs_cov"] = np.array([[15099.0 * scale**2]])
        self["selection"] = np.eye(2)
        self["state_cov"] = np.diag([1469.0, 100.0]) * scale**2
    def update(self, params, **kw):
        self["transition"] = np.array([[params[0], 1.0], [0.0, 0.5]])

for scale in (1.0, 1e-3):
    m = Sparse(flows * scale, scale)
    ll = lambda phi: m.loglike([phi])
    print(f"unit {scale}")
    for phi in (0.7, 0.9949398729):
        h = 1e-5
        slope = (ll(phi + h) - ll(phi - h)) / (2 * h)
        print(f"  phi {phi}: loglik {ll(phi):.6f}  dloglik/dphi {slope:.6f}")
    best = minimize_scalar(lambda p: -ll(p), bounds=(0.5, 1.2), method="bounded",
                           options={"xatol": 1e-10})
    print(f"  argmax phi {best.x:.10f}, loglik {-best.fun:.6f}")
