// Derivatives with respect to the parameters of a TREND item: the variances of its elements,
// the slope variance and damping of the damped local linear trend, the variance of the
// integrated random walk of a polynomial spline, the rate and variance of the continuous-time
// decay and growth trends, the initial variances, and the ARMA elements' parameters. A shared
// parameter writes its entries for every element.
#include <cmath>
#include <vector>

#include "procs/statespace/derivatives/component_deriv.h"
#include "procs/statespace/derivatives/component_deriv_parts.h"
#include "procs/statespace/derivatives/trend_value_deriv.h"
#include "procs/statespace/model/arma_trend.h"
#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/model/trend_values.h"
#include "procs/statespace/statements/component_records.h"
#include "runtime/trap_math.h"

namespace ssm {
namespace {

// The value of a TREND's value group for one element: one value per element when the group is
// estimated per element, else its single value.
double groupValue(const double* values, bool perElement, int32_t element) {
  if (values == nullptr) return 0.0;
  return values[perElement ? element : 0];
}

bool freeGroup(const SspTrendDecl& t, const HostProgramSymbol* symbol, int32_t fixed) {
  return t.match == 0 && symbol == nullptr && fixed == 0;
}

// Element e's current values: a group estimated per element has one value each.
SspTrendSeriesValues elementAt(const void* source, int32_t e) {
  const SspTrendDecl& t = *static_cast<const SspTrendDecl*>(source);
  return {groupValue(t.varianceValue, freeGroup(t, t.varianceSymbol, t.varianceFixed), e),
          groupValue(t.slopeVarianceValue,
                     freeGroup(t, t.slopeVarianceSymbol, t.slopeVarianceFixed), e),
          groupValue(t.dampingValue, freeGroup(t, t.dampingSymbol, t.dampingFixed), e), nullptr,
          true};
}

// An ARMA element's variance or coefficient, on the element it belongs to or, shared, on every
// element. dT's pool keeps the rows written for earlier elements: the rows of a shared
// coefficient are appended, never written over.
int32_t armaDerivative(SspDerivTargets& g, const SspTrendDecl& t) {
  if (t.armaTerms == nullptr) return 0;
  if (g.parm.role != kSspRoleTrendVariance && g.parm.role != kSspRoleTrendArma) return 0;
  const int32_t coefficient = g.parm.role == kSspRoleTrendArma ? g.parm.column : -1;
  const int32_t n = t.seriesCount >= 1 ? t.seriesCount : 1;
  const bool shared = t.match != 0;
  for (int32_t e = 0; e < n; ++e) {
    if (!shared && e != g.parm.row) continue;
    const int32_t status =
        sspArmaSeriesParmDerivative(t.armaTerms[e], coefficient, g.initial, g.packed, g.transition);
    if (status != 0) return status;
  }
  return 0;
}

}  // namespace

void sspContTrendCovariance(const SspContTrendArgs& args, double* packed) {
  const double a = args.rate, b = args.scale, u = args.multiplier, x = args.gap;
  const int32_t s = args.first;
  const double a3 = a * a * a;
  if (args.initial != 0) {
    sspPackedAt(packed, s + 1, s + 1) +=
        args.derivative != 0 ? 1.5 * b * u / (a3 * a) : -u / (2.0 * a3);
    return;
  }
  const double l = rtExp(a * x);
  if (args.derivative == 0) {
    sspPackedAt(packed, s, s) += u * x / (a * a);
    sspPackedAt(packed, s + 1, s) += u * (1.0 - l) / a3;
    sspPackedAt(packed, s + 1, s + 1) += u * (l * l - 1.0) / (2.0 * a3);
    return;
  }
  sspPackedAt(packed, s, s) += -2.0 * x * u * b / a3;
  sspPackedAt(packed, s + 1, s) += -(u * b / a3) * (x * l + 3.0 * (1.0 - l) / a);
  sspPackedAt(packed, s + 1, s + 1) +=
      (u * b / (2.0 * a3)) * (2.0 * x * l * l - 3.0 * (l * l - 1.0) / a);
}

int32_t sspTrendParmDerivative(SspDerivTargets& g) {
  SspContext& c = g.context;
  if (g.parm.ownerIndex < 0 || g.parm.ownerIndex >= c.decls.trendDeclCount ||
      c.decls.trendDecls == nullptr)
    return 0;
  const SspTrendDecl& t = c.decls.trendDecls[g.parm.ownerIndex];
  // The diffuse states of the item have no stationary initial covariance.
  if (g.initial != 0 && t.diffuse != 0) return 0;
  if (t.kind == kSspTrendArma) return armaDerivative(g, t);
  const int32_t n = t.seriesCount >= 1 ? t.seriesCount : 1;
  const int32_t per = t.width / n;
  if (per < 1) return 0;
  // A shared parameter acts on every element.
  const bool shared = t.match != 0;
  if (!shared && g.parm.row < 0) return 0;
  sspTrendOwnParmOnSeries({t.kind, t.order, n, per, t.firstStateIndex, 0, elementAt, &t},
                          shared ? -1 : g.parm.row, g.parm.role, g.initial, g.gap, g.packed,
                          g.transition);
  return 0;
}

}  // namespace ssm
