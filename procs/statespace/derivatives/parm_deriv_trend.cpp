// TREND items' covariance derivatives by a PARMS parameter: for each of the item's values that
// depends on the parameter (first variance q1, second variance q2, coefficient c), the
// derivative of the covariance formulas of the item's letter, element by element. Contributions
// are added, so a parameter that reaches two values of the same entry gets their sum.
#include "procs/statespace/derivatives/parm_deriv_parts.h"
#include "procs/statespace/derivatives/trend_value_deriv.h"
#include "procs/statespace/model/system_assembly.h"

namespace ssm::parmderiv {

namespace {

// The item's current values, one for every element (a program value serves them all).
struct TrendValues {
  const SspTrendDecl& item;
  double q1, q2, c;
};

SspTrendSeriesValues elementAt(const void* source, int32_t e) {
  const auto& v = *static_cast<const TrendValues*>(source);
  return {v.q1, v.q2, v.c, v.item.armaTerms != nullptr ? &v.item.armaTerms[e] : nullptr, true};
}

}  // namespace

void trendDerivative(const SspDerivElementList& record, const SspDerivValues& values,
                     int32_t initial, double gap, double* target, const SspContext& context) {
  if (record.declIndex < 0 || record.declIndex >= context.decls.trendDeclCount) return;
  const SspTrendDecl& item = context.decls.trendDecls[record.declIndex];
  if (initial != 0 && item.diffuse != 0) return;
  const int32_t elements = item.seriesCount >= 1 ? item.seriesCount : 1;
  const TrendValues v{item, valueOf(item.varianceSymbol, item.varianceValue),
                      valueOf(item.slopeVarianceSymbol, item.slopeVarianceValue),
                      valueOf(item.dampingSymbol, item.dampingValue)};
  const SspTrendSeriesView view{
      item.kind,
      item.order,
      elements,
      item.width / elements,
      item.firstStateIndex,
      item.armaTerms != nullptr && sspArmaInitialWritten(item.armaTerms[0]) ? 1 : 0,
      elementAt,
      &v};
  for (int32_t k = 0; k < record.count; ++k) {
    const int32_t place = record.valueSymbols[k];
    if (values.has(place))
      sspTrendValueOnSeries(view, -1, record.positions[k], values.at(place), initial, gap, target);
  }
}

}  // namespace ssm::parmderiv
