"""A Kalman filter in 60-digit arithmetic whose diffuse states start at variance kappa = 1e40:
its log likelihood plus 0.5 d log kappa is the exact diffuse log likelihood up to O(1 / kappa),
the reference of the filter tests on models the exact diffuse recursions make delicate.
"""
import mpmath as mp


def kappa_filter(ys, T, Z, Q, H, diffuse, kappa=mp.mpf(10) ** 40, digits=60):
    """ll + 0.5 d log kappa of a Kalman filter whose diffuse states start at variance kappa: the
    exact diffuse log likelihood up to O(1 / kappa). ys: rows of p values, nan where missing. The update of a
    diffuse state cancels about log10(kappa / F) digits of its variance: derivatives by
    differences of a model with a tiny F take more digits."""
    mp.mp.dps = digits
    k = T.rows
    x = mp.matrix(k, 1)
    P = mp.matrix(k, k)
    for i in diffuse:
        P[i, i] = kappa
    ll = mp.mpf(0)
    for row in ys:
        for i, y in enumerate(row):  # univariate treatment of the series
            if y != y:  # a missing value (nan) carries no information
                continue
            z = Z[i, :]
            F = (z * P * z.T)[0] + H[i]
            v = mp.mpf(y) - (z * x)[0]
            ll += -0.5 * mp.log(2 * mp.pi) - 0.5 * mp.log(F) - 0.5 * v * v / F
            K = P * z.T / F
            x = x + K * v
            P = P - K * K.T * F
        x, P = T * x, T * P * T.T + Q
    return ll + 0.5 * len(diffuse) * mp.log(kappa)
