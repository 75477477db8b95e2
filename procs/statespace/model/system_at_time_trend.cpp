// The TREND and IRREG parts of sspSystemAtTime. A trend's series (elements) each occupy `per`
// states from the trend's first state: 1 for the random walk, the order for the polynomial
// spline, 2 for the others; an ARMA trend writes its whole block on initial calls only. The
// trend's constancy flags say which parts can change: transitionConstant (no per-time
// transition), covariancesConstant (no per-time covariance), transitionKnown (no transition
// rewrite at all), allFixed (every covariance input fixed) and variancesFixed (every input of
// the initial covariance fixed).
#include "procs/statespace/model/fill_trend.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/model/system_at_time.h"
#include "procs/statespace/model/trend_series_system.h"

namespace ssm {
namespace {

// One value group (variance, slope variance, damping): per series when free and not shared,
// else one value.
struct Group {
  const double* values;
  bool perSeries;
  double at(int32_t e) const { return values != nullptr ? values[perSeries ? e : 0] : 0.0; }
};

Group group(const double* values, const HostProgramSymbol* symbol, int32_t fixed,
            const SspTrendDecl& t) {
  return {values, t.match == 0 && symbol == nullptr && fixed == 0};
}

SspTrendSystemTargets targetsOf(const SspAssembledModel& model) {
  return {model.transition, model.transitionTransposed, model.disturbanceCov, model.initialCov};
}

// The ARMA elements' blocks at the current coefficients; their state moments (the derivative
// slots the gradient reads) are refreshed when the item has estimated coefficients or an estimated
// variance. 0, or the first element's nonzero status (a nonstationary AR side with a stationary
// start), which ends the system build: its covariances would be meaningless.
int32_t armaTrend(const SspTrendDecl& t, SspContext& c) {
  if (t.armaTerms == nullptr) return 0;
  const Group variance = group(t.varianceValue, t.varianceSymbol, t.varianceFixed, t);
  return sspArmaTrendBlocks(
      t.seriesCount >= 1 ? t.seriesCount : 1, t.diffuse != 0,
      [&](int32_t e) -> SspTrendArmaTerm& { return t.armaTerms[e]; },
      [&](int32_t e) { return variance.at(e); }, c.model.elementValues, true, targetsOf(c.model));
}

// Series e at its first state s with its current values; the entries of fixed values are the
// assembly's.
SspTrendSeriesAt seriesAt(const SspTrendDecl& t, int32_t s, int32_t e, int32_t per, double x,
                          int32_t withTranspose) {
  const Group q1 = group(t.varianceValue, t.varianceSymbol, t.varianceFixed, t);
  const Group q2 = group(t.slopeVarianceValue, t.slopeVarianceSymbol, t.slopeVarianceFixed, t);
  const Group rate = group(t.dampingValue, t.dampingSymbol, t.dampingFixed, t);
  // One value serves every series when shared, or given by NODIFFUSE(COV1=).
  const int32_t given = t.match != 0 || t.initialVariancesFixed != 0 ? 0 : e;
  const bool noDiffuse = t.noDiffuse != 0;
  return {t.kind,
          s,
          per,
          t.order,
          q1.at(e),
          q2.at(e),
          rate.at(e),
          x,
          withTranspose,
          1,  // the transposed copy always follows the damping
          t.dampingFixed != 0,
          t.varianceFixed != 0,
          false,
          t.slopeVarianceFixed != 0 && t.dampingFixed != 0,
          t.varianceFixed != 0 && t.dampingFixed != 0,
          noDiffuse && t.fourthValue != nullptr,
          noDiffuse && t.fifthValue != nullptr,
          noDiffuse && t.fourthValue != nullptr ? t.fourthValue[given] : 0.0,
          noDiffuse && t.fifthValue != nullptr ? t.fifthValue[given] : 0.0};
}

int32_t trendAtTime(const SspTrendDecl& t, double x, int32_t initial, int32_t withTranspose,
                    SspContext& c) {
  const int32_t elements = t.seriesCount >= 1 ? t.seriesCount : 1;
  const int32_t per = t.width / elements;
  return sspBuildTrend(
      t, initial != 0, t.diffuse != 0, true, elements, [&] { return armaTrend(t, c); },
      [&](int32_t e, SspTrendSeriesAt& series) {
        series = seriesAt(t, t.firstStateIndex + e * per, e, per, x, withTranspose);
        return true;
      },
      targetsOf(c.model));
}

}  // namespace

int32_t sspTrendsAtTime(double gap, int32_t initial, int32_t withTranspose, SspContext& model) {
  for (int32_t k = 0; k < model.decls.trendDeclCount; ++k) {
    const SspTrendDecl& t = model.decls.trendDecls[k];
    if (t.used == 0 || t.firstStateIndex < 0) continue;
    const int32_t status = trendAtTime(t, gap, initial, withTranspose, model);
    if (status != 0) return status;
  }
  return 0;
}

void sspIrregsAtTime(int32_t initial, SspContext& model) {
  SspContext& c = model;
  for (int32_t k = 0; k < c.decls.irregDeclCount; ++k) {
    const SspIrregDecl& irreg = c.decls.irregDecls[k];
    if (irreg.used == 0 || irreg.carriedInState == 0 || irreg.varianceFixed != 0 ||
        irreg.varianceValue == nullptr)
      continue;
    sspBuildCarriedIrregular(c.model.disturbanceCov, c.model.initialCov, irreg.stateIndex,
                             c.model.stateDim, *irreg.varianceValue, initial != 0);
  }
}

}  // namespace ssm
