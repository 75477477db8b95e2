// TREND items' covariance derivatives by a PARMS parameter: for each of the item's values that
// depends on the parameter (first variance q1, second variance q2, coefficient c), the
// derivative of the covariance formulas of the item's letter, element by element. Contributions
// are added, so a parameter that reaches two values of the same entry gets their sum.
#include "procs/statespace/ssm_arma_trend.h"
#include "procs/statespace/ssm_comp_deriv.h"
#include "procs/statespace/ssm_matrix_routines.h"
#include "procs/statespace/ssm_parm_deriv_parts.h"
#include "procs/statespace/ssm_system.h"
#include "runtime/trap_math.h"

namespace ssm::parmderiv {

namespace {

constexpr int32_t kRoleFirst = 0;   // q1
constexpr int32_t kRoleSecond = 1;  // q2
constexpr int32_t kRoleRate = 2;    // c

struct TrendValues {
  double q1, q2, c, x;
  int32_t initial;
};

// Whether an ARMA element's initial covariance is written: not when its differencing is neither
// diffuse nor carried in states of its own.
bool armaInitialWritten(const SspTrendDecl& item) {
  if (item.armaTerms == nullptr) return false;
  const SspTrendArmaTerm& first = item.armaTerms[0];
  const int32_t differencing = first.d + first.seasonLength * first.sd;
  return !(differencing > 0 && first.differencedNotDiffuse == 0);
}

// One value's derivative dv on element e (first state s).
void elementDerivative(const SspTrendDecl& item, int32_t element, int32_t s, int32_t role,
                       double dv, const TrendValues& v, double* target) {
  const bool initial = v.initial != 0;
  auto add = [&](int32_t i, int32_t j, double value) { sspPackedAt(target, i, j) += value; };
  switch (item.kind) {
    case kSspTrendRandomWalk:
      if (!initial && role == kRoleFirst) add(s, s, dv);
      break;
    case kSspTrendLocalLinear:
      if (!initial && role == kRoleFirst) add(s, s, dv);
      if (!initial && role == kRoleSecond) add(s + 1, s + 1, dv);
      break;
    case kSspTrendDampedLocalLinear: {
      const double g = 1.0 - v.c * v.c;
      if (!initial && role == kRoleFirst) add(s, s, dv);
      if (role == kRoleSecond) add(s + 1, s + 1, initial ? dv / g : dv);
      if (initial && role == kRoleRate) add(s + 1, s + 1, 2.0 * v.c * dv * v.q2 / (g * g));
      break;
    }
    case kSspTrendPolySpline:
      if (!initial && role == kRoleFirst) sspIntegratedWienerCov(target, s, item.order, v.x, dv);
      break;
    case kSspTrendDecay:
    case kSspTrendGrowth:
      if (role == kRoleFirst) sspContTrendCovariance({v.c, 1.0, v.initial, v.x, 0, s, dv}, target);
      if (role == kRoleRate) sspContTrendCovariance({v.c, v.q1, v.initial, v.x, 1, s, dv}, target);
      break;
    case kSspTrendDecayOu:
    case kSspTrendGrowthOu:
      // Second state: q1 (e^(2 c x) - 1) / (2 c) over the gap, -q1 / (2 c) initially.
      if (role == kRoleFirst) {
        add(s + 1, s + 1,
            initial ? -dv / (2.0 * v.c) : dv * (rtExp(2.0 * v.c * v.x) - 1.0) / (2.0 * v.c));
      }
      if (role == kRoleRate) {
        const double c2 = v.c * v.c;
        const double w =
            initial ? 1.0 / c2 : 1.0 / c2 + (2.0 * v.x / v.c - 1.0 / c2) * rtExp(2.0 * v.c * v.x);
        add(s + 1, s + 1, 0.5 * dv * v.q1 * w);
      }
      break;
    case kSspTrendArma:
      if (role == kRoleFirst && item.armaTerms != nullptr && (!initial || armaInitialWritten(item)))
        sspArmaElementBlock(item.armaTerms[element], v.initial, dv, target);
      break;
    default:
      break;
  }
}

}  // namespace

void trendDerivative(const SspDerivElementList& record, const SspDerivValues& values,
                     int32_t initial, double gap, double* target, const SspContext& context) {
  if (record.declIndex < 0 || record.declIndex >= context.trendDeclCount) return;
  const SspTrendDecl& item = context.trendDecls[record.declIndex];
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
    for (int32_t e = 0; e < elements; ++e)
      elementDerivative(item, e, item.firstStateIndex + e * width, record.positions[k], dv, v,
                        target);
  }
}

}  // namespace ssm::parmderiv
