// The component variables of the OUT= data set.
#include "procs/ucm/output_datasets.h"

#include <tuple>

#include "engines/ucm/component_item.h"
#include "procs/ucm/output_model.h"
#include "procs/ucm/output_text.h"
#include "runtime/missing.h"

namespace ucm {
namespace {

// Builds the list of component variables for a model and, for one time point, the value of each
// variable in that list. The link between the two steps is the code, instance and coefficient
// stored in each UcpOutVariable, so a change to how the list is numbered must be matched in the
// lookups. Codes above 0 are searched for among the group's component series, while the negative
// codes here stand for values taken from the forecast, the decomposition or the coefficient terms.
// Values are appended in list order, one per variable, which keeps them aligned with the names.
enum SumCode : int32_t {
  kSeries = -1,
  kNoIrregular = -2,
  kTrendReg = -3,
  kTrendRegCyc = -4,
  kCoefficient = -5,
  kSplineEffect = -6
};

// The filtered and smoothed coefficients of the random regressors (one each), then of the
// spline regressors (one per kept basis column, numbered from 1); the instance is the input.
void addCoefficients(const UcpContext& c, bool smoothing, std::vector<UcpOutVariable>& out) {
  // Inputs are numbered on from the plain regressors. With regressorCount 2 and one random group
  // of three variables, those take inputs 2, 3 and 4 and the first spline regressor takes 5. The
  // value lookups compare this number with term.input.
  int32_t input = c.regressorCount;
  auto add = [&](const std::string& number, const std::string& name, int32_t coefficient) {
    const std::string stem = "Coeff" + number + "_" + name;
    for (const auto& [prefix, smoothed, variance] :
         {std::tuple{"F_", false, false}, std::tuple{"VF_", false, true},
          std::tuple{"S_", true, false}, std::tuple{"VS_", true, true}}) {
      // Without smoothing only the F_ and VF_ variables remain.
      if (smoothed && !smoothing) continue;
      UcpOutVariable v{prefix + stem, kCoefficient, input, smoothed, variance};
      // The coefficient index stays 0-based because it indexes the term's tables, although the
      // name counts from 1.
      v.coefficient = coefficient;
      out.push_back(v);
    }
  };
  for (const UcpRandomReg& reg : c.randomRegs)
    for (int32_t variable : reg.variables) {
      add("", c.variables.at(static_cast<size_t>(variable)).name, 0);
      ++input;
    }
  for (const UcpSplineReg& reg : c.splineRegs) {
    // A list of knots takes precedence over the knot count. Degree 3 with two knots gives k from 0
    // to 4, hence the stems Coeff1_ to Coeff5_ before the variable's name.
    const int32_t knots =
        reg.knots.empty() ? reg.knotCount : static_cast<int32_t>(reg.knots.size());
    for (int32_t k = 0; k < reg.degree + knots; ++k)
      add(std::to_string(k + 1), c.variables.at(static_cast<size_t>(reg.variable)).name, k);
    // A spline regressor uses up one input however many basis columns it has.
    ++input;
  }
}

// The smoothed effect and its variance of each spline regressor that asks for them.
void addSplineEffects(const UcpContext& c, std::vector<UcpOutVariable>& out) {
  int32_t input = c.regressorCount;
  // Skipping the random regressors' inputs gives the spline regressors the same numbers as in
  // addCoefficients.
  for (const UcpRandomReg& reg : c.randomRegs) input += static_cast<int32_t>(reg.variables.size());
  for (const UcpSplineReg& reg : c.splineRegs) {
    if (reg.storeEffect) {
      const std::string name = c.variables.at(static_cast<size_t>(reg.variable)).name;
      out.push_back({name + "_SplEffect", kSplineEffect, input, true, false});
      out.push_back({name + "_SplEffectVar", kSplineEffect, input, true, true});
    }
    // The input advances even when no effect is stored, or the regressors after it would read
    // another one's series.
    ++input;
  }
}

// The first term with the variable's input decides; a missing series there, or no such term, gives
// a missing value.
double splineEffectValue(const UcpGroupResults& r, const UcpOutVariable& v, int32_t t) {
  for (int32_t k = 0; k < r.coefficientTermCount; ++k) {
    const UvcCoefficientTerm& term = r.coefficientTerms[k];
    if (term.input != v.instance) continue;
    const double* series = v.variance ? term.smoothedEffectVariance : term.smoothedEffect;
    return series != nullptr ? series[t] : kRtMissing;
  }
  return kRtMissing;
}

double coefficientValue(const UcpGroupResults& r, const UcpOutVariable& v, int32_t t) {
  for (int32_t k = 0; k < r.coefficientTermCount; ++k) {
    const UvcCoefficientTerm& term = r.coefficientTerms[k];
    // The bound on the coefficient keeps the index inside the term's tables; a column the term
    // does not have ends as a missing value.
    if (term.input != v.instance || v.coefficient >= term.coefficientCount) continue;
    double* const* table = v.smoothed ? (v.variance ? term.smoothedVariance : term.smoothed)
                                      : (v.variance ? term.filteredVariance : term.filtered);
    return table[v.coefficient][t];
  }
  return kRtMissing;
}

void addGroup(std::vector<UcpOutVariable>& out, const std::string& stem, int32_t code,
              int32_t instance, bool smoothing) {
  out.push_back({"F_" + stem, code, instance, false, false});
  out.push_back({"VF_" + stem, code, instance, false, true});
  if (!smoothing) return;
  out.push_back({"S_" + stem, code, instance, true, false});
  out.push_back({"VS_" + stem, code, instance, true, true});
}

// A lone instance has no number in its name: one season gives F_SEASON, two give F_SEASON1 and
// F_SEASON2 with instances 0 and 1.
void addInstances(std::vector<UcpOutVariable>& out, const std::string& stem, int32_t code,
                  size_t count, bool smoothing) {
  for (size_t j = 0; j < count; ++j)
    addGroup(out, count == 1 ? stem : stem + std::to_string(j + 1), code, static_cast<int32_t>(j),
             smoothing);
}

// Finds the instance-th series, from 0, among those with the given code. The counter moves only on
// a code match, since && stops before seen++ otherwise, so for instance 1 the first match compares
// 0 with 1 and the second returns. This relies on the results listing a kind's series in the same
// order as the context.
const UcpComponentSeries* find(const UcpGroupResults& r, int32_t code, int32_t instance) {
  int32_t seen = 0;
  for (int32_t k = 0; k < r.componentCount; ++k)
    if (ucpSeriesCodeOfKind(r.components[k].kind) == code && seen++ == instance)
      return &r.components[k];
  return nullptr;
}

}  // namespace

std::vector<UcpOutVariable> ucpOutComponentVariables(const UcpContext& c) {
  const bool smoothing = !c.noSmooth;
  std::vector<UcpOutVariable> out;
  if (smoothing) {
    out.push_back({"S_SERIES", kSeries, 0, true, false});
    out.push_back({"VS_SERIES", kSeries, 0, true, true});
  }
  // The irregular has no filtered pair, so it is left out altogether when smoothing is off.
  if (c.irregular.present && smoothing) {
    out.push_back({"S_IRREG", kUcpIrregular, 0, true, false});
    out.push_back({"VS_IRREG", kUcpIrregular, 0, true, true});
  }
  if (c.autoreg.present) addGroup(out, "AUTOREG", kUcpAutoreg, 0, smoothing);
  if (c.level.present) addGroup(out, "LEVEL", kUcpLevel, 0, smoothing);
  if (c.slope.present) addGroup(out, "SLOPE", kUcpSlope, 0, smoothing);
  addInstances(out, "SEASON", kUcpSeason, c.seasons.size(), smoothing);
  addInstances(out, "CYCLE", kUcpCycle, c.cycles.size(), smoothing);
  addInstances(out, "BLKSEAS", kUcpBlockSeason, c.blockSeasons.size(), smoothing);
  addInstances(out, "TF", kUcpTransfer, c.transfers.size(), smoothing);
  addCoefficients(c, smoothing, out);
  // Everything added from here on exists only as a smoothed estimate.
  if (!smoothing) return out;
  addSplineEffects(c, out);
  const bool regression = c.regressorCount > 0 || c.depLag.present || !c.transfers.empty() ||
                          !c.randomRegs.empty() || !c.splineRegs.empty();
  if (regression) {
    out.push_back({"S_TREG", kTrendReg, 0, true, false});
    out.push_back({"VS_TREG", kTrendReg, 0, true, true});
  }
  if (c.autoreg.present || !c.cycles.empty()) {
    out.push_back({"S_TREGCYC", kTrendRegCyc, 0, true, false});
    out.push_back({"VS_TREGCYC", kTrendRegCyc, 0, true, true});
  }
  // Spline seasons count here although they get no variables of their own above.
  if (!c.seasons.empty() || !c.blockSeasons.empty() || !c.splineSeasons.empty()) {
    out.push_back({"S_NOIRREG", kNoIrregular, 0, true, false});
    out.push_back({"VS_NOIRREG", kNoIrregular, 0, true, true});
  }
  return out;
}

// Appends to `out` without clearing it, so values the caller put there earlier stay in front.
void ucpOutComponentValues(const std::vector<UcpOutVariable>& variables, const UcpGroupResults* r,
                           int32_t t, double actual, std::vector<double>& out) {
  for (const UcpOutVariable& v : variables) {
    double value = kRtMissing;
    // Without results or a forecast every variable still gets a value, a missing one, so the row
    // keeps its length. This covers S_SERIES too, even where the actual value is known.
    if (r != nullptr && r->forecasted != 0) {
      const UcpForecastSeries& f = r->forecast;
      if (v.code > 0) {
        if (const UcpComponentSeries* c = find(*r, v.code, v.instance)) {
          const double* series = v.smoothed ? (v.variance ? c->smoothedVariance : c->smoothed)
                                            : (v.variance ? c->filteredVariance : c->filtered);
          if (series != nullptr) value = series[t];
        }
      } else if (v.code == kCoefficient) {
        value = coefficientValue(*r, v, t);
      } else if (v.code == kSplineEffect) {
        value = splineEffectValue(*r, v, t);
      } else if (v.code == kNoIrregular || v.code == kTrendReg || v.code == kTrendRegCyc) {
        // The smoothed decomposition sums: all but the irregular, the trend with the regression
        // effects, and those with the cycles.
        const UcpComponentSeries& sum = r->decomposition[v.code == kNoIrregular ? 3
                                                         : v.code == kTrendReg  ? 1
                                                                                : 2];
        // Only smoothed variables carry these codes, so there is no filtered series to choose.
        const double* series = v.variance ? sum.smoothedVariance : sum.smoothed;
        if (series != nullptr) value = series[t];
      } else if (v.code == kSeries) {
        // An observed value is its own smoothed estimate; elsewhere the irregular's smoothed
        // estimate is 0 with the irregular's variance, independent of the signal.
        const UcpComponentSeries* irregular = find(*r, kUcpIrregular, 0);
        if (!rtIsMissing(actual)) {
          value = v.variance ? 0.0 : actual;
        } else if (v.variance) {
          // With a signal variance of 0.5 and an irregular variance of 0.2 the result is 0.7; a
          // model without an irregular series gives 0.5.
          value = f.smoothedSignalVariance[t] +
                  (irregular != nullptr ? irregular->smoothedVariance[t] : 0.0);
        } else {
          value = f.smoothedSignal[t];
        }
      }
    }
    out.push_back(value);
  }
}

}  // namespace ucm
