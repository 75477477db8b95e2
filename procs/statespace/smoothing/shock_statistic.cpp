// The shock chi-square statistic of the smoothing stage.
#include "procs/statespace/smoothing/shock_statistic.h"

#include "procs/statespace/likelihood/filter_binding.h"
#include "statespace/shock_chi_square.h"

namespace ssm {

double sspShockChiSquare(const SspShockEffect& effect, const double* p, const double* Q,
                         double tolerance, char* pivots, double* work) {
  const int32_t k = effect.k, m = effect.m;
  if (m < 0 || k <= 0) return 0.0;
  const int64_t packed = int64_t{k} * (k + 1) / 2;
  // With k = 3 a packed triangle takes 6 doubles, so G starts at 0, u at 6, D at 9 and C at 15,
  // and the work ends at 21.
  double* G = work;
  double* u = G + packed;
  double* D = u + k;
  double* C = D + packed;
  // Without augmented columns s and V are read in place, p and Q are not used, and u's slot is
  // handed over as work space.
  if (m == 0)
    return ssnBlockChiSquare({effect.s, effect.V, 0, k, true}, tolerance, PivotOrder::InOrder,
                             {G, nullptr, u, pivots})
        .statistic;
  // u = s + B p and D = V - B Q B', then u' D^- u.
  ssnCorrectedShock(effect.s, effect.V, effect.B, k, m, p, Q, u, D, C);
  // C takes the place that u's slot has when m = 0; it is long enough because k(k+1)/2 is at least
  // k.
  return ssnBlockChiSquare({u, D, 0, k, true}, tolerance, PivotOrder::InOrder,
                           {G, nullptr, C, pivots})
      .statistic;
}

double sspStateShockChiSquare(const SmootherCumulants& cumulants, const double* d, const double* S,
                              double tolerance, char* pivots, double* work) {
  const SspShockEffect effect{cumulants.a, cumulants.b, cumulants.r, cumulants.R, cumulants.N};
  // A zero, negative or NaN tolerance fails this comparison and takes the default.
  return sspShockChiSquare(effect, d, S, tolerance > 0 ? tolerance : kSspSingularityTolerance,
                           pivots, work);
}

}  // namespace ssm
