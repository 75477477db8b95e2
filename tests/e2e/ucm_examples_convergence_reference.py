"""Maximum likelihood variances of the basic structural models of the two example programs
fiscal_quarters_ucm.tm and monthly_by_series.tm, by statsmodels' UnobservedComponents with the
exact diffuse initialisation (local linear trend, a stochastic trigonometric season with all
harmonics): a Nelder-Mead search from two starts, polished by BFGS, keeping the better one.
The variances are sigma2.irregular, sigma2.level, sigma2.trend, sigma2.freq_seasonal. Last, the
local linear trend without a season of the CO2 series (the engine's default model), the same
way; its variances are sigma2.irregular, sigma2.level, sigma2.trend.
Run from the repository's root: /usr/bin/python3 tests/e2e/ucm_examples_convergence_reference.py
Printed (statsmodels 0.13.5):
  fiscal [~0, 303.745, 5.945, 52.493]
  airline [~0, 15.579, 0.01122, 1.2213]
  ukdriverdeaths [9900.445, 2618.871, ~0, 1.25941]
  co2 [~0, ~0, 0.852842]"""
import csv

import numpy as np
from statsmodels.tsa.statespace.structural import UnobservedComponents


def fit(y, period):
    seasons = [{'period': period, 'harmonics': period // 2}] if period > 1 else None
    m = UnobservedComponents(y, level='local linear trend', freq_seasonal=seasons,
                             use_exact_diffuse=True)
    best = None
    for start in (None, list(np.var(y) * np.array([0.1, 0.1, 0.01, 0.01])[:m.k_params])):
        r = m.fit(start_params=start, disp=0, maxiter=5000, method='nm')
        r = m.fit(start_params=r.params, disp=0, maxiter=2000)
        if best is None or r.llf > best.llf:
            best = r
    return best.params


fiscal = np.array([float(r['passengers'])
                   for r in csv.DictReader(open('examples/data/airline_fiscal.csv'))])
print('fiscal', fit(fiscal, 4))
rows = list(csv.DictReader(open('examples/data/monthly_series.csv')))
airline = np.array([float(r['value']) for r in rows if r['series'] == 'airline'])
print('airline', fit(airline, 12))
uk = np.array([float(r['value']) for r in rows if r['series'] == 'ukdriverdeaths'])
print('ukdriverdeaths', fit(uk, 12))
co2 = np.array([float(r['co2']) for r in csv.DictReader(open('examples/data/co2.csv'))])
print('co2', fit(co2, 1))
