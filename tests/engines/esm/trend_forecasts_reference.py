#!/usr/bin/python3
"""Reference values for the boundary tests in tests/engines/esm/trend_forecasts_boundary_test.cpp:
SIMPLE, DOUBLE, LINEAR and DAMPTREND forecast passes over short series whose count of valid
values N is the number of weights p, p + 1 or p + 2, without a given error variance.

Plain transcription of the smoothing equations (prediction, error = prediction - actual, update;
a missing value takes the model's missing-like step), the optional backcast (the same steps run
backwards from the given states, then the turn), the re-estimated variance SSE / (N - p) for
N > p and SSE itself otherwise, and the lead standard errors sqrt(sigma^2 V_k) with the models'
V_k = 1 + sum_{j<k} psi_j^2.

Run: /usr/bin/python3 tests/engines/esm/trend_forecasts_reference.py
"""

Y = [3.0, 5.0, 4.0, 6.0, 5.5]
LEADS = 3


def simple(w):
    def step(s, y):
        (L,) = s
        p = L
        if y is None:
            return (L,), p
        return (w * y + (1 - w) * L,), p

    def leads(s):
        (L,) = s
        return [L] * LEADS, [w] * LEADS

    return 1, step, lambda s: s, leads


def double(w):
    def step(s, y):
        S, T = s
        p = S + T / w
        if y is None:
            return (S + T, T), p
        S1 = w * y + (1 - w) * S
        return (S1, (1 - w) * T + w * (S1 - S)), p

    def leads(s):
        S, T = s
        return ([S + T / w + (k - 1) * T for k in range(1, LEADS + 1)],
                [2 * w + (j - 1) * w * w for j in range(1, LEADS + 1)])

    return 1, step, lambda s: (s[0] + s[1], -s[1]), leads


def linear(a, g):
    def step(s, y):
        L, T = s
        p = L + T
        if y is None:
            return (L + T, T), p
        L1 = a * y + (1 - a) * p
        return (L1, (1 - g) * T + g * (L1 - L)), p

    def leads(s):
        L, T = s
        return ([L + k * T for k in range(1, LEADS + 1)],
                [a + j * a * g for j in range(1, LEADS + 1)])

    return 2, step, lambda s: (s[0] + s[1], -s[1]), leads


def damp_trend(a, g, phi):
    def step(s, y):
        L, T = s
        if y is None:
            T = phi * T
            return (L + T, T), L + T
        p = L + phi * T
        L1 = a * y + (1 - a) * p
        return (L1, (1 - g) * phi * T + g * (L1 - L)), p

    def leads(s):
        L, T = s
        f = [L + sum(phi**j for j in range(1, k + 1)) * T for k in range(1, LEADS + 1)]
        psi = [a + a * g * phi * (phi**j - 1) / (phi - 1) for j in range(1, LEADS + 1)]
        return f, psi

    return 3, step, lambda s: (s[0] + phi * s[1], -phi * s[1]), leads


def run(model, states, n, missing, backcast):
    p, step, turn, leads = model
    y = [None if i in missing else Y[i] for i in range(n)]
    s = states
    if backcast:
        for i in range(n - 1, -1, -1):
            s, _ = step(s, y[i])
        s = turn(s)
    sse, valid = 0.0, 0
    for i in range(n):
        s, pred = step(s, y[i])
        if y[i] is not None:
            sse += (pred - y[i]) ** 2
            valid += 1
    reest = sse / (valid - p) if valid > p else sse
    f, psi = leads(s)
    v, se = 1.0, []
    for k in range(1, LEADS + 1):
        if k > 1:
            v += psi[k - 2] ** 2
        se.append((reest * v) ** 0.5)
    return valid, reest, f, se


CASES = [
    ("simple", simple(0.3), (4.0,)),
    ("double", double(0.5), (4.0, 0.5)),
    ("linear", linear(0.5, 0.2), (4.0, 0.5)),
    ("damptrend", damp_trend(0.5, 0.2, 0.8), (4.0, 0.5)),
]

if __name__ == "__main__":
    for name, model, states in CASES:
        p = model[0]
        runs = [(p + extra, (), False) for extra in (0, 1, 2)]
        runs.append((p + 2, (1, p + 1), True))  # two missing values: N = p again, with backcast
        for n, missing, backcast in runs:
            valid, reest, f, se = run(model, states, n, set(missing), backcast)
            print(f"{name} n={n} missing={list(missing)} backcast={backcast}: N={valid}, "
                  f"reest={reest!r}, forecasts={f!r}, se={se!r}")
