#!/usr/bin/env python3
# Reference values for fit_statistics_test.cpp, computed in plain python3 (no numpy) straight
# from the textbook formulas of each statistic of fit: run it and compare with the constants in
# the test. None stands for a missing value.
import math

ZERO_LOG = -709.782712893384  # the logarithm a zero contributes to a geometric mean


def mean(v):
    return sum(v) / len(v)


def median(v):
    s = sorted(v)
    c = len(s)
    return s[c // 2] if c % 2 else (s[c // 2 - 1] + s[c // 2]) / 2


def geomean(v):
    return math.exp(mean([math.log(x) if x > 0 else ZERO_LOG for x in v]))


def sample_sd(v):
    m = mean(v)
    return math.sqrt(sum((x - m) ** 2 for x in v) / (len(v) - 1))


def present(v):
    return [x for x in v if x is not None]


def errors(actual, predicted):
    return [a - f for a, f in zip(actual, predicted) if a is not None and f is not None]


def ratios(actual, predicted, denom):
    """e / denom(a, f) for the pairs; a zero denominator gives None (skipped)."""
    out = []
    for a, f in zip(actual, predicted):
        if a is None or f is None:
            continue
        e = a - f
        d = denom(a, f)
        out.append(0.0 if e == 0 else (None if d == 0 else e / d))
    return present(out)


def relative(actual, predicted, b0):
    """e / (a - b), b the fixed b0 or the last present actual value before the observation."""
    out, last = [], None
    for a, f in zip(actual, predicted):
        b = b0 if b0 is not None else last
        if a is not None and f is not None and b is not None:
            e = a - f
            out.append(0.0 if e == 0 else (None if a == b else e / (a - b)))
        if a is not None:
            last = a
    return present(out)


def rsquares(actual, predicted, k, b0):
    act = present(actual)
    m = len(act)
    e = errors(actual, predicted)
    l = len(e)
    sse = sum(x * x for x in e)
    tss = sum((x - mean(act)) ** 2 for x in act)
    r = (sse / l) / (tss / m)
    j0 = next(i for i, f in enumerate(predicted) if f is not None)
    g, last = [], None
    for i, a in enumerate(actual):
        b = b0 if b0 is not None else last
        if a is not None and i >= j0 and b is not None:
            g.append(a - b)
        if a is not None:
            last = a
    v = sum((x - mean(g)) ** 2 for x in g) / len(g)
    return {
        "RSQUARE": 1 - r,
        "ADJ_RSQ": 1 - (l - 1) * r / (m - k),
        "A_ADJ_RSQ": 1 - (l + k) * r / (m - k),
        "RW_RSQ": 1 - (sse / l) / v,
    }


def statistics(actual, predicted, k, b0, whole_actual, whole_predicted):
    """Every statistic of fit; actual/predicted are the span, whole_* the arrays handed in."""
    e = errors(actual, predicted)
    n1 = len(e)
    sse = sum(x * x for x in e)
    aic = n1 * math.log(sse / n1) + 2 * k
    s = sample_sd(present(actual))
    pe = ratios(actual, predicted, lambda a, f: a)
    ppe = ratios(actual, predicted, lambda a, f: f)
    spe = ratios(actual, predicted, lambda a, f: (a + f) / 2)
    apes = [abs(x) / s for x in e]
    re = relative(whole_actual, whole_predicted, b0)
    wa = whole_actual
    steps = [max(abs(wa[j + 1] - wa[j]), 1.053671212772351e-8) for j in range(len(wa) - 1)
             if wa[j] is not None and wa[j + 1] is not None]
    q = mean(steps)
    st = {
        "SSE": sse, "MSE": sse / n1, "RMSE": math.sqrt(sse / n1),
        "UMSE": sse / (n1 - k), "URMSE": math.sqrt(sse / (n1 - k)),
        "AIC": aic, "SBC": n1 * math.log(sse / n1) + k * math.log(n1),
        "APC": sse * (n1 + k) / (n1 - k) / n1, "AICC": aic + 2 * k * (k + 1) / (n1 - k - 1),
        "MINERR": min(e), "MAXERR": max(e), "ME": mean(e), "MAE": mean([abs(x) for x in e]),
        "MINPE": 100 * min(pe), "MAXPE": 100 * max(pe), "MPE": 100 * mean(pe),
        "MAPE": 100 * mean([abs(x) for x in pe]), "MDAPE": 100 * median([abs(x) for x in pe]),
        "GMAPE": 100 * geomean([abs(x) for x in pe]),
        "MINSPE": 100 * min(spe), "MAXSPE": 100 * max(spe), "MSPE": 100 * mean(spe),
        "SMAPE": 100 * mean([abs(x) for x in spe]), "MDASPE": 100 * median([abs(x) for x in spe]),
        "GMASPE": 100 * geomean([abs(x) for x in spe]),
        "MINRE": min(re), "MAXRE": max(re), "MRE": mean(re),
        "MRAE": mean([abs(x) for x in re]), "MDRAE": median([abs(x) for x in re]),
        "GMRAE": geomean([abs(x) for x in re]),
        "MINPPE": 100 * min(ppe), "MAXPPE": 100 * max(ppe), "MPPE": 100 * mean(ppe),
        "MAPPE": 100 * mean([abs(x) for x in ppe]), "MDAPPE": 100 * median([abs(x) for x in ppe]),
        "GMAPPE": 100 * geomean([abs(x) for x in ppe]),
        "MINAPES": 100 * min(apes), "MAXAPES": 100 * max(apes), "MAPES": 100 * mean(apes),
        "MDAPES": 100 * median(apes), "GMAPES": 100 * geomean(apes),
        "MASE": mean([abs(x) / q for x in errors(whole_actual, whole_predicted)]),
    }
    st.update(rsquares(actual, predicted, k, b0))
    st["RW_RSQ"] = rsquares(whole_actual, whole_predicted, k, b0)["RW_RSQ"]
    return st


def show(title, values):
    print(title)
    for key, value in values.items():
        print(f"  {key:10s} {value!r}")


# Data set A: the first twelve monthly airline passenger totals (1949) and the mean of the two
# previous months as the forecast, missing for the first two months and held back for the last.
airline = [112, 118, 132, 129, 121, 135, 148, 148, 136, 119, 104, 118]
two_month = [None, None] + [(airline[i - 1] + airline[i - 2]) / 2 for i in range(2, 11)] + [None]
span_a, span_f = airline[2:11], two_month[2:11]
fit = statistics(span_a, span_f, 2, None, airline, two_month)
act = present(span_a)
fit["meanActual"] = mean(act)
fit["ussActual"] = sum(x * x for x in act)
fit["cssActual"] = sum((x - mean(act)) ** 2 for x in act)
show("moFitStatistics, data set A (k = 2, b0 missing):", fit)

# The same arrays through moFitStatistic: every statistic over all twelve observations. Only
# the standard deviation of the scaled errors and the R-squares see the two first months.
by_code = statistics(airline, two_month, 2, None, airline, two_month)
show("moFitStatistic, data set A over the whole arrays:", by_code)

# The relative errors against a fixed benchmark b0 = 118.
fixed = relative(airline, two_month, 118.0)
show("relative errors with b0 = 118:", {
    "MINRE": min(fixed), "MAXRE": max(fixed), "MRE": mean(fixed),
    "MRAE": mean([abs(x) for x in fixed]), "MDRAE": median([abs(x) for x in fixed]),
    "GMRAE": geomean([abs(x) for x in fixed]),
    "RW_RSQ": rsquares(airline, two_month, 2, 118.0)["RW_RSQ"]})

# Forecast span: b0 = 9, k = 1; span positions 1..5 (the ends have no predicted value).
fa = [None, 12, 11, None, 15, 14, 13]
ff = [None, 11, None, 13, 14, 16, None]
pairs = [(a, f) for a, f in zip(fa[1:6], ff[1:6]) if a is not None and f is not None]
e = [a - f for a, f in pairs]
m, k = len(e), 1
sa = present(fa[1:6])
css = sum((x - mean(sa)) ** 2 for x in sa)
sse = sum(x * x for x in e)
d, p = [], 9  # one-step changes from b0 on; a missing value breaks the chain
for a in fa[1:6]:
    if a is not None and p is not None:
        d.append(a - p)
    p = a
q = [x / a for (a, f), x in zip(pairs, e)]
r2 = 1 - sse / css
show("moForecastStatistics (b0 = 9, k = 1):", {
    "ussActual": sum(x * x for x in sa), "cssActual": css, "SSE": sse, "MSE": sse / m,
    "RMSE": math.sqrt(sse / m), "UMSE": sse / (m - k), "URMSE": math.sqrt(sse / (m - k)),
    "MAPE": 100 * mean([abs(x) for x in q]), "MAE": mean([abs(x) for x in e]),
    "RSQUARE": r2, "ADJ_RSQ": 1 - (m - 1) * (1 - r2) / (m - k),
    "A_ADJ_RSQ": 1 - (k + m) * (1 - r2) / (m - k),
    "RW_RSQ": 1 - (sse / m) / (sum((x - mean(d)) ** 2 for x in d) / len(d)),
    "AIC": 2 * k + m * math.log(sse / m), "SBC": m * math.log(sse / m) + k * math.log(m),
    "APC": (k + m) / (m - k) / m * sse, "MAXERR": max(e), "MINERR": min(e),
    "MAXPE": 100 * max(q), "MINPE": 100 * min(q), "ME": mean(e), "MPE": 100 * mean(q)})
