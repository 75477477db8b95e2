# The prior densities at fixed points that run_drav_bayes_test.cpp checks its closed forms
# against (DensityPriorDataSetHoldsThePriorDensities).
from scipy import stats

print(repr(stats.norm.pdf(0.4, loc=0, scale=1e3)))
print(repr(stats.norm.pdf(-1.3, loc=0.5, scale=2)))
print(repr(stats.t.pdf(-0.3, 3, loc=0.1)))
print(repr(stats.t.pdf(2.5, 3, loc=0.1)))
