// TREND items' covariance derivatives by a PARMS parameter: for each of the item's values that
// depends on the parameter (first variance q1, second variance q2, coefficient c), the
// derivative of the covariance formulas of the item's letter, element by element. Contributions
// are added, so a parameter that reaches two values of the same entry gets their sum.
#include "procs/statespace/derivatives/parm_deriv_parts.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/derivatives/trend_value_deriv.h"

namespace ssm::parmderiv {

namespace {

struct TrendValues {
  double q1, q2, c, x;
  int32_t initial;
};

}  // namespace

void trendDerivative(const SspDerivElementList& record, const SspDerivValues& values,
                     int32_t initial, double gap, double* target, const SspContext& context) {
  if (record.declIndex < 0 || record.declIndex >= context.decls.trendDeclCount) return;
  const SspTrendDecl& item = context.decls.trendDecls[record.declIndex];
  if (initial != 0 && item.diffuse != 0) return;
  const int32_t elements = item.seriesCount >= 1 ? item.seriesCount : 1;
  const int32_t width = item.width / elements;
  const TrendValues v{valueOf(item.varianceSymbol, item.varianceValue),
                      valueOf(item.slopeVarianceSymbol, item.slopeVarianceValue),
                      valueOf(item.dampingSymbol, item.dampingValue), gap, initial};
  for (int32_t k = 0; k < record.count; ++k) {
    const int32_t place = record.valueSymbols[k];
    if (!values.has(place)) continue;
    const double dv = values.at(place);
    // One program value serves every element of the item.
    for (int32_t e = 0; e < elements; ++e) {
      const SspTrendValueDeriv args{item.kind,
                                    item.order,
                                    item.armaTerms != nullptr ? &item.armaTerms[e] : nullptr,
                                    item.armaTerms != nullptr && sspArmaInitialWritten(item.armaTerms[0]) ? 1 : 0,
                                    record.positions[k],
                                    dv,
                                    v.q1,
                                    v.q2,
                                    v.c,
                                    v.x,
                                    v.initial,
                                    item.firstStateIndex + e * width};
      sspTrendValueDerivative(args, target);
    }
  }
}

}  // namespace ssm::parmderiv
