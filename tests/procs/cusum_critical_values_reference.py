# Significance points of the cumulated periodogram test (Durbin 1969), computed from the exact
# distribution: with m uniform order statistics U_(1) <= ... <= U_(m), c is the point with
# P(max_r (U_(r) - r/(m+1)) > c) = alpha (alpha = 0.025 and 0.005). The probability that every
# U_(r) stays below b_r = min(1, r/(m+1) + c) is built over the intervals between the b_r: the
# count of points below b_r must reach r, and given j points below b_r the next interval holds
# a binomial share of the other m - j. Prints the two tables (m = 1..100, or the m given as
# arguments), rounded to five decimals. Run: /usr/bin/python3 cusum_critical_values_reference.py
import sys

import numpy as np
from scipy.special import gammaln


def below_all(m, c, log_choose, j):
    b = np.minimum(1.0, np.arange(1, m + 1) / (m + 1) + c)
    n = m - j
    k = j[None, :] - j[:, None]
    valid = (k >= 0) & (k <= n[:, None])
    kk = np.where(valid, k, 0)

    def transition(p):
        if p >= 1.0:
            return np.where(valid & (kk == n[:, None]), 1.0, 0.0)
        logs = log_choose + kk * np.log(p) + (n[:, None] - kk) * np.log1p(-p)
        return np.where(valid, np.exp(logs), 0.0)

    prob = np.zeros(m + 1)
    prob[0] = 1.0
    prob = prob @ transition(b[0])
    prob[j < 1] = 0.0
    for r in range(1, m):
        if b[r - 1] >= 1.0:
            break
        prob = prob @ transition((b[r] - b[r - 1]) / (1.0 - b[r - 1]))
        prob[j < r + 1] = 0.0
    return prob.sum()


def critical(m, alpha):
    j = np.arange(m + 1)
    n = m - j
    k = j[None, :] - j[:, None]
    kk = np.clip(k, 0, None)
    nn = np.broadcast_to(n[:, None], kk.shape)
    log_choose = gammaln(nn + 1) - gammaln(np.minimum(kk, nn) + 1) - gammaln(np.clip(nn - kk, 0, None) + 1)
    lo, hi = 0.0, 1.0
    for _ in range(34):
        mid = (lo + hi) / 2
        if 1.0 - below_all(m, mid, log_choose, j) > alpha:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


if __name__ == "__main__":
    ms = range(1, 101) if len(sys.argv) < 2 else [int(a) for a in sys.argv[1:]]
    for alpha in (0.025, 0.005):
        print(", ".join("%.5f" % critical(m, alpha) for m in ms))
