// The catalogue walks the statements' components in the order of the parameter groups. A
// parameter is estimated when the computation reports a row for it; otherwise it is shown with
// the value its statement gave. Regression inputs take their random and fixed flags from the
// model the computation estimated.
#include "procs/ucm/output_parameters.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "engines/ucm/ucm_description.h"
#include "engines/ucm/work_model.h"
#include "procs/ucm/output_parameter_tables.h"
#include "procs/ucm/transfer_parameter_rows.h"
#include "procs/ucm/ucm_model_record.h"
#include "runtime/missing.h"

namespace ucm {
namespace {

using G = UcpParameterGroup;

// Catalogue numbers of the labels.
enum : int32_t {
  kIrregular = 3,
  kLevel = 4,
  kSlope = 5,
  kSeasonNumbered = 6,
  kCycleNumbered = 7,
  kVariance = 9,
  kDamping = 10,
  kPeriod = 11,
  kAutoreg = 23,
  kDepLag = 24,
  kDepLagNumbered = 25,
  kSeason = 26,
  kCycle = 27,
  kBlockSeasonNumbered = 28,
  kBlockSeason = 29,
  kCoefficient = 30,
  kSplineSeasonNumbered = 31,
  kSplineSeason = 32,
  kSplineNumbered = 33,
  kArNumbered = 34,
  kSarNumbered = 35,
  kMaNumbered = 36,
  kSmaNumbered = 37,
};

// The label of component `index` of a kind: plain when it is the only one, numbered otherwise.
std::string componentLabel(int32_t single, int32_t numbered, size_t index, size_t count) {
  return count == 1 ? ucpLabelText(single)
                    : ucpLabelText(numbered, static_cast<int32_t>(index + 1));
}

double valueAt(const std::vector<double>& values, size_t k) {
  return k < values.size() ? values[k] : kRtMissing;
}

// Where a row stands in the tables and how it is labelled.
struct RowLabel {
  G group;
  int32_t instance;
  std::string component, parameter;
};

// A constant regression coefficient among the computation's (UvcRegressionEstimate).
struct CoefficientKey {
  int32_t source, index, term;
};

class CatalogueBuilder {
 public:
  CatalogueBuilder(const UcpGroupResults& r, std::vector<UcpParameterOut>& out)
      : r_(r), out_(out) {}

  // The search's row of a parameter: found by kind, component and position, or for the variances
  // of the regression part (numbered by variance group) the next row of the kind; -1 for none.
  int32_t rowOf(int32_t kind, int32_t component, int32_t index) const {
    for (int32_t k = 0; k < r_.estimateCount; ++k) {
      const UcpEstimateRow& e = r_.estimates[k];
      if (e.kind == kind && e.component == component && e.index == index) return k;
    }
    return -1;
  }
  int32_t nextRowOf(int32_t kind) {
    int32_t& seen = taken_[kind];
    for (int32_t k = 0, n = 0; k < r_.estimateCount; ++k) {
      if (r_.estimates[k].kind != kind) continue;
      if (n++ == seen) {
        ++seen;
        return k;
      }
    }
    return -1;
  }

  // A parameter of the search: estimated when `row` is one of its rows, else held at `given`.
  void parameter(RowLabel label, int32_t row, double given) {
    UcpParameterOut p = labelled(std::move(label));
    if (row < 0) {
      p.estimated = false;
      p.estimate = kRtMissing;
      p.uncertainty = kRtMissing;
      p.initial = given;
    } else {
      const UcpEstimateRow& e = r_.estimates[row];
      const UcpShownEstimate shown = ucpShownEstimate(e.kind, e.estimate, e.standardError);
      p.estimate = shown.estimate;
      // The ARMA coefficients keep their variance.
      const bool finite = !rtIsMissing(shown.standardError) && std::isfinite(shown.standardError);
      p.uncertainty = ucpParameterKeepsVariance(p.group)
                          ? (finite ? shown.standardError * shown.standardError : kRtMissing)
                          : shown.standardError;
      p.initial = r_.startValues != nullptr
                      ? ucpShownEstimate(e.kind, r_.startValues[row], kRtMissing).estimate
                      : kRtMissing;
    }
    out_.push_back(std::move(p));
  }

  // A constant regression coefficient with its estimate and variance (missing when the
  // computation has none for it).
  void coefficient(RowLabel label, CoefficientKey key) {
    UcpParameterOut p = labelled(std::move(label));
    p.estimate = kRtMissing;
    p.uncertainty = kRtMissing;
    p.initial = kRtMissing;
    if (const UvcRegressionEstimate* e = regressionEstimate(key)) {
      p.estimate = e->estimate;
      p.uncertainty = e->variance;
    }
    out_.push_back(std::move(p));
  }

  // The kept coefficients of a fixed input.
  int32_t termCount(int32_t source, int32_t index) const {
    int32_t count = 0;
    for (int32_t k = 0; k < r_.regressionEstimateCount; ++k)
      if (r_.regressionEstimates[k].source == source && r_.regressionEstimates[k].index == index)
        ++count;
    return count;
  }

 private:
  static UcpParameterOut labelled(RowLabel label) {
    UcpParameterOut p;
    p.group = label.group;
    p.instance = label.instance;
    p.component = std::move(label.component);
    p.parameter = std::move(label.parameter);
    return p;
  }

  const UvcRegressionEstimate* regressionEstimate(const CoefficientKey& key) const {
    for (int32_t k = 0; k < r_.regressionEstimateCount; ++k) {
      const UvcRegressionEstimate& e = r_.regressionEstimates[k];
      if (e.source == key.source && e.index == key.index && e.term == key.term) return &e;
    }
    return nullptr;
  }

  const UcpGroupResults& r_;
  std::vector<UcpParameterOut>& out_;
  std::map<int32_t, int32_t> taken_;
};

// The irregular's variance and its ARMA coefficients (MA, seasonal MA, AR, seasonal AR).
void irregularRows(const UcpIrregular& c, CatalogueBuilder& b) {
  const std::string name = ucpLabelText(kIrregular);
  b.parameter({G::kIrregularVariance, 0, name, ucpLabelText(kVariance)},
              b.rowOf(kParamIrregularVariance, 0, 0), c.variance);
  // The computation numbers the parts AR 0, seasonal AR 1, MA 2, seasonal MA 3.
  const struct {
    G group;
    int32_t label, part, order;
    const std::vector<double>& values;
  } parts[] = {{G::kIrregularMa, kMaNumbered, 2, c.q, c.ma},
               {G::kIrregularSeasonalMa, kSmaNumbered, 3, c.sq, c.sma},
               {G::kIrregularAr, kArNumbered, 0, c.p, c.ar},
               {G::kIrregularSeasonalAr, kSarNumbered, 1, c.sp, c.sar}};
  for (const auto& part : parts)
    for (int32_t j = 0; j < part.order; ++j)
      b.parameter({part.group, 0, name, ucpLabelText(part.label, j + 1)},
                  b.rowOf(kParamIrregularArma, part.part, j), valueAt(part.values, j));
}

void seasonRows(const UcpContext& context, CatalogueBuilder& b) {
  const std::string variance = ucpLabelText(kVariance);
  // Seasons with a list of harmonics are numbered apart from the others by the computation.
  int32_t plain = 0, listed = 0;
  for (size_t i = 0; i < context.seasons.size(); ++i) {
    const UcpSeason& s = context.seasons[i];
    const int32_t row = s.hasHarmonicList ? b.rowOf(kParamHarmonicSeasonVariance, listed++, 0)
                                          : b.rowOf(kParamSeasonVariance, plain++, 0);
    b.parameter({G::kSeasonVariance, static_cast<int32_t>(i),
                 componentLabel(kSeason, kSeasonNumbered, i, context.seasons.size()), variance},
                row, s.variance);
  }
  for (size_t i = 0; i < context.blockSeasons.size(); ++i)
    b.parameter({G::kBlockSeasonVariance, static_cast<int32_t>(i),
                 componentLabel(kBlockSeason, kBlockSeasonNumbered, i, context.blockSeasons.size()),
                 variance},
                b.rowOf(kParamBlockSeasonVariance, static_cast<int32_t>(i), 0),
                context.blockSeasons[i].variance);
  for (size_t i = 0; i < context.splineSeasons.size(); ++i) {
    const UcpSplineSeason& s = context.splineSeasons[i];
    const bool estimated = !(s.fixed && !rtIsMissing(s.variance));
    b.parameter(
        {G::kSplineSeasonVariance, static_cast<int32_t>(i),
         componentLabel(kSplineSeason, kSplineSeasonNumbered, i, context.splineSeasons.size()),
         variance},
        estimated ? b.nextRowOf(kParamRandomSeasonSplineVariance) : -1, s.variance);
  }
}

void cycleRows(const UcpContext& context, CatalogueBuilder& b) {
  for (size_t i = 0; i < context.cycles.size(); ++i) {
    const UcpCycle& c = context.cycles[i];
    const std::string name = componentLabel(kCycle, kCycleNumbered, i, context.cycles.size());
    const auto j = static_cast<int32_t>(i);
    b.parameter({G::kCycleDamping, j, name, ucpLabelText(kDamping)},
                b.rowOf(kParamCycleDamping, j, 0), c.rho);
    // The search's frequency is shown as the period.
    b.parameter({G::kCyclePeriod, j, name, ucpLabelText(kPeriod)},
                b.rowOf(kParamCycleFrequency, j, 0), c.period);
    b.parameter({G::kCycleVariance, j, name, ucpLabelText(kVariance)},
                b.rowOf(kParamCycleVariance, j, 0), c.variance);
  }
}

// The model's inputs: MODEL regressors, the regressor groups' members, the spline regressors.
void regressionRows(const UcpContext& context, const UcpGroupResults& r, CatalogueBuilder& b) {
  const uv_ucm* model = r.fittedModel;
  auto inputInfo = [model](int32_t input) -> const UvInputInfo* {
    return model != nullptr && input < model->nindep ? &model->inputInfo[input] : nullptr;
  };
  // Without the estimated model the statements' flags stand: every group and spline regressor
  // moves, and its variance is estimated unless it is given and fixed.
  auto moves = [&](int32_t input) {
    const UvInputInfo* info = inputInfo(input);
    return info == nullptr || info->Random != 0;
  };
  auto varianceEstimated = [&](int32_t input, const UcpComponent& c) {
    const UvInputInfo* info = inputInfo(input);
    return info != nullptr ? info->noest == 0 : !(c.fixed && !rtIsMissing(c.variance));
  };
  auto nameOf = [&context](int32_t variable) {
    return variable >= 0 && variable < static_cast<int32_t>(context.variables.size())
               ? context.variables[variable].name
               : std::string();
  };
  const std::string coefficient = ucpLabelText(kCoefficient), variance = ucpLabelText(kVariance);
  int32_t input = 0;
  for (; input < context.regressorCount; ++input)
    b.coefficient({G::kRegressionCoefficient, input, nameOf(input + 1), coefficient},
                  {kUvcCoefficientOfInput, input, 0});
  // A group's place in the inputs moves past all its members whatever rows it gives.
  for (size_t k = 0; k < context.randomRegs.size(); ++k) {
    const UcpRandomReg& reg = context.randomRegs[k];
    const auto group = static_cast<int32_t>(k);
    if (reg.variables.empty()) continue;
    const bool random = moves(input);
    const bool estimated = random && varianceEstimated(input, reg);
    b.parameter({G::kRandomGroupVariance, group, nameOf(reg.variables[0]), variance},
                estimated ? b.nextRowOf(kParamRandomInputVariance) : -1,
                random ? reg.variance : 0.0);
    for (size_t m = 0; m < reg.variables.size(); ++m)
      if (!random)
        b.coefficient({G::kGroupMemberCoefficient, group, nameOf(reg.variables[m]), coefficient},
                      {kUvcCoefficientOfInput, input + static_cast<int32_t>(m), 0});
    input += static_cast<int32_t>(reg.variables.size());
  }
  for (size_t k = 0; k < context.splineRegs.size(); ++k, ++input) {
    const UcpSplineReg& reg = context.splineRegs[k];
    const auto spline = static_cast<int32_t>(k);
    const std::string name = nameOf(reg.variable);
    const bool random = moves(input);
    const bool estimated = random && varianceEstimated(input, reg);
    if (!random)
      for (int32_t c = 0; c < b.termCount(kUvcCoefficientOfInput, input); ++c)
        b.coefficient({G::kSplineCoefficient, spline, name, ucpLabelText(kSplineNumbered, c + 1)},
                      {kUvcCoefficientOfInput, input, c});
    b.parameter({G::kSplineVariance, spline, name, variance},
                estimated ? b.nextRowOf(kParamRandomSplineVariance) : -1,
                random ? reg.variance : 0.0);
  }
}

void dependentLagRows(const UcpDepLag& c, CatalogueBuilder& b) {
  const std::string name = ucpLabelText(kDepLag);
  size_t k = 0;
  for (size_t g = 0; g < c.lagGroups.size(); ++g)
    for (size_t j = 0; j < c.lagGroups[g].size(); ++j, ++k)
      b.parameter(
          {G::kDependentLag, 0, name, ucpLabelText(kDepLagNumbered, static_cast<int32_t>(k + 1))},
          b.rowOf(kParamDepLag, static_cast<int32_t>(g), static_cast<int32_t>(j)),
          valueAt(c.phi, k));
}

// Each input's numerator terms, labelled with the input's name and, for a positive shift plus
// lag L, "_lag_" and L.
void inputRows(const UcpContext& context, CatalogueBuilder& b, UcpOutputGroup& g) {
  const std::string coefficient = ucpLabelText(kCoefficient);
  for (size_t i = 0; i < context.transfers.size(); ++i) {
    const UcpTransfer& tf = context.transfers[i];
    const bool named =
        tf.variable >= 0 && tf.variable < static_cast<int32_t>(context.variables.size());
    const std::string name = named ? context.variables[tf.variable].name : std::string();
    g.inputNames.push_back(name);
    const auto item = static_cast<int32_t>(i);
    for (size_t j = 0; j < tf.lags.size(); ++j) {
      const int32_t lag = tf.delay + tf.lags[j];
      b.coefficient({G::kInputNumerator, item,
                     lag > 0 ? name + "_lag_" + std::to_string(lag) : name, coefficient},
                    {kUvcCoefficientOfTransfer, item, static_cast<int32_t>(j)});
    }
    // The denominator coefficients after the numerator terms: the nonseasonal ones, then the
    // seasonal ones (the search numbers them on from the nonseasonal count).
    for (int32_t j = 0; j < tf.den + tf.sden; ++j) {
      const bool seasonal = j >= tf.den;
      const std::vector<double>& given = seasonal ? tf.sdenValues : tf.denValues;
      b.parameter({seasonal ? G::kInputSeasonalDenominator : G::kInputDenominator, item, name,
                   ucpTransferDenominatorLabel(tf, j)},
                  b.rowOf(kParamTransferDenominator, item, j),
                  valueAt(given, static_cast<size_t>(seasonal ? j - tf.den : j)));
    }
  }
  g.maxInputLag = ucpMaxLagSpan(context.transfers);
}

}  // namespace

void ucpFillParameters(const UcpContext& context, const UcpGroupResults& r, UcpOutputGroup& g) {
  g.parameters.clear();
  g.inputNames.clear();
  CatalogueBuilder b(r, g.parameters);
  const std::string variance = ucpLabelText(kVariance);
  if (context.irregular.present) irregularRows(context.irregular, b);
  if (context.level.present)
    b.parameter({G::kLevelVariance, 0, ucpLabelText(kLevel), variance},
                b.rowOf(kParamLevelVariance, 0, 0), context.level.variance);
  if (context.slope.present)
    b.parameter({G::kSlopeVariance, 0, ucpLabelText(kSlope), variance},
                b.rowOf(kParamSlopeVariance, 0, 0), context.slope.variance);
  seasonRows(context, b);
  if (context.autoreg.present) {
    const std::string name = ucpLabelText(kAutoreg);
    b.parameter({G::kAutoregDamping, 0, name, ucpLabelText(kDamping)},
                b.rowOf(kParamAutoregDamping, 0, 0), context.autoreg.rho);
    b.parameter({G::kAutoregVariance, 0, name, variance}, b.rowOf(kParamAutoregVariance, 0, 0),
                context.autoreg.variance);
  }
  cycleRows(context, b);
  regressionRows(context, r, b);
  if (context.depLag.present) dependentLagRows(context.depLag, b);
  inputRows(context, b, g);
  int32_t terms = context.regressorCount + static_cast<int32_t>(context.splineRegs.size());
  for (const UcpRandomReg& reg : context.randomRegs)
    terms += static_cast<int32_t>(reg.variables.size());
  g.regressionTermCount = terms;
}

}  // namespace ucm
