#!/usr/bin/env python3
# Reference values for kalman_end_state_test.cpp: the Kalman end state of an ARMA noise series
# with missing values, computed without any Kalman recursion, by exact Gaussian conditioning in
# mpmath (40 digits). Run it and compare with the constants in the test.
#
# The process is ar(B) w_t = ma(B) a_t, Var(a) = 1, with dense coefficient arrays (entry 0 is 1,
# entry k the coefficient of B^k). The state at the last position n - 1 is
# x_k = E[w_(n-1+k) | w_s, s <= n - 1] for k < r = max(p, q + 1). Its autocovariances are
# gamma(k) = sum_j psi_j psi_(j+k) over the psi weights of ma(B) / ar(B) (summed far enough that
# the tail is below the working precision), so
#   Cov(x_i, x_j) = gamma(|i - j|) - sum_(f < min(i, j)) psi_f psi_(f + |i - j|),
#   Cov(x_i, w_s) = gamma(n - 1 + i - s)  (w_(n-1+i) - x_i is orthogonal to the past),
# and given the observed values w_O the end state is the conditional mean
# S_xO S_OO^-1 w_O with covariance S_xx - S_xO S_OO^-1 S_Ox.
from mpmath import mp, matrix, mpf, lu_solve

mp.dps = 40
TERMS = 2000  # psi weights summed for gamma


def psi_weights(ar, ma, count):
    psi = []
    for j in range(count):
        value = mpf(ma[j]) if j < len(ma) else mpf(0)
        for i in range(1, min(j, len(ar) - 1) + 1):
            value -= mpf(ar[i]) * psi[j - i]
        psi.append(value)
    return psi


def end_state(ar, ma, series):
    p, q = len(ar) - 1, len(ma) - 1
    r = max(p, q + 1)
    n = len(series)
    psi = psi_weights(ar, ma, TERMS + n + r)
    gamma = [sum(psi[j] * psi[j + k] for j in range(TERMS)) for k in range(n + r)]
    observed = [s for s in range(n) if series[s] is not None]
    m = len(observed)
    s_oo = matrix(m, m)
    for a, s in enumerate(observed):
        for b, u in enumerate(observed):
            s_oo[a, b] = gamma[abs(s - u)]
    s_xo = matrix(r, m)
    for i in range(r):
        for b, s in enumerate(observed):
            s_xo[i, b] = gamma[n - 1 + i - s]
    values = matrix([mpf(series[s]) for s in observed])
    mean = s_xo * lu_solve(s_oo, values)
    covariance = []
    for i in range(r):
        for j in range(i + 1):
            lag = i - j
            prior = gamma[lag] - sum(psi[f] * psi[f + lag] for f in range(j))
            column = lu_solve(s_oo, s_xo[j, :].T)
            covariance.append(prior - (s_xo[i, :] * column)[0])
    return [mean[i] for i in range(r)], covariance


NOISE = [0.8, -0.3, 1.1, 0.4, -0.9, 0.2, 1.5, -0.6, 0.1, 0.7, -1.2, 0.5]

CASES = {
    # ARMA(1,1): w_t = 0.5 w_(t-1) + a_t - 0.9 a_(t-1); one gap inside, then the last value
    # present (filtered state) or missing (predicted state).
    "arma11_gap": ([1, -0.5], [1, -0.9], NOISE[:4] + [None] + NOISE[5:]),
    "arma11_last_missing": ([1, -0.5], [1, -0.9], NOISE[:11] + [None]),
    # MA(2): w_t = a_t - 1.0 a_(t-1) + 0.6 a_(t-2), r = 3, gaps at 3 and 8.
    "ma2_gaps": ([1], [1, -1.0, 0.6], NOISE[:3] + [None] + NOISE[4:8] + [None] + NOISE[9:]),
    # AR(2) with phi = (0.5, 0.3) and the last value but one missing: the filter is not frozen
    # at the end, its state uses the smoothed missing value.
    "ar2_gap_before_last": ([1, -0.5, -0.3], [1], NOISE[:10] + [None] + NOISE[11:]),
}

if __name__ == "__main__":
    for name, (ar, ma, series) in CASES.items():
        state, covariance = end_state(ar, ma, series)
        print(name)
        print("  state", ", ".join(mp.nstr(v, 17) for v in state))
        print("  covariance", ", ".join(mp.nstr(v, 17) for v in covariance))
