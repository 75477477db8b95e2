// Derivatives with respect to the parameters of a TREND item: the variances of its elements,
// the slope variance and damping of the damped local linear trend, the variance of the
// integrated random walk of a polynomial spline, the rate and variance of the continuous-time
// decay and growth trends, the initial variances, and the ARMA elements' parameters. A shared
// parameter writes its entries for every element.
#include <cmath>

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

// Element e's current values: a group estimated per element has one value each; an ARMA
// element's derivatives take its term alone.
SspTrendSeriesValues elementAt(const void* source, int32_t e) {
  const SspTrendDecl& t = *static_cast<const SspTrendDecl*>(source);
  if (t.kind == kSspTrendArma)
    return {0.0, 0.0, 0.0, t.armaTerms != nullptr ? &t.armaTerms[e] : nullptr, true};
  return {groupValue(t.varianceValue, freeGroup(t, t.varianceSymbol, t.varianceFixed), e),
          groupValue(t.slopeVarianceValue,
                     freeGroup(t, t.slopeVarianceSymbol, t.slopeVarianceFixed), e),
          groupValue(t.dampingValue, freeGroup(t, t.dampingSymbol, t.dampingFixed), e), nullptr,
          true};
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
  const int32_t n = t.seriesCount >= 1 ? t.seriesCount : 1;
  const bool arma = t.kind == kSspTrendArma;
  const int32_t per = t.width / n;
  // A shared parameter acts on every element; an ARMA coefficient's record holds its element in
  // `row` and its column in `column`.
  const bool shared = t.match != 0;
  if (!arma && (per < 1 || (!shared && g.parm.row < 0))) return 0;
  const SspTrendSeriesView elements{t.kind, t.order, n, per, t.firstStateIndex, 0, elementAt, &t};
  return sspTrendItemParmDerivative(
      {elements, shared, g.parm.role, g.parm.row, g.parm.column, g.initial, g.gap}, g.packed,
      g.transition);
}

}  // namespace ssm
