// The results of one estimated model in their order: the FitSummary factoid, the goodness-of-fit
// measures of a discrete response, the note on linear dependencies, the convergence status, the
// parameter estimates and the covariance and correlation matrices the optimizer prints.
#include <algorithm>
#include <cmath>
#include <string>

#include "interval/packed_index.h"
#include "procs/common/output_protocol.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/output/printed_tables.h"
#include "procs/limdep/output/test_results.h"
#include "procs/limdep/estimation/starting_values.h"
#include "runtime/numeric_limits.h"

namespace limdep {
namespace {

// Keys of an equation object's terms.
constexpr int16_t kKeyLeftText = 363, kKeyLeftValue = 364, kKeyTermKind = 211;
constexpr int16_t kKeyCoefficient = 365, kKeyTermText = 299;
constexpr double kLargestExponent = kRtLogLargestDouble;  // exp overflows beyond it

// The separate missing test matters where a missing value is coded as an ordinary finite number;
// an isfinite test alone would let such a code through.
bool notFinite(double value) { return !std::isfinite(value) || rtIsMissing(value); }

OutputTextObject* label(int32_t number) { return hostOutputCatalogText(kLdvMessageSet, number); }

// The technique's name message by technique code.
int32_t techniqueMessage(int32_t code) {
  switch (code) {
    case 2:
      return kMsgTrustRegionText;
    case 4:
      return kMsgNewtonRidgeText;
    case 5:
      return kMsgNewtonLineSearchText;
    case 9:
      return kMsgDoubleDoglegText;
    case 10:
      return kMsgQuasiNewtonText;
    case 11:
      return kMsgDualQuasiNewtonText;
    case 12:
      return kMsgHybridQuasiNewtonText;
    case 13:
      return kMsgConjugateGradientText;
    case 14:
      return kMsgNelderMeadText;
    case 15:
      return kMsgNelderMeadVariantText;
    // Codes without a case of their own, such as 1 or 3, are reported as Newton-Raphson.
    default:
      return kMsgNewtonRaphsonText;
  }
}

std::string messageText(int32_t number, const char* argument = nullptr) {
  char buffer[256];
  const int32_t n = hostCopyMessageText(buffer, sizeof buffer, kLdvMessageSet, number, argument);
  // The text is built from the returned length, not from a terminator; a negative return gives an
  // empty string.
  return std::string(buffer, static_cast<size_t>(std::max(0, n)));
}

}  // namespace

// One factoid serves the ordinary fit and both steps of a two-step fit. The twoStep,
// twoStepVariant and secondStep fields select the heading, the variable text and the observation
// count; the remaining lines are shared.
void ldvWriteModelFitSummary(const LdvOutputSink& sink, const FitSummaryInput& f) {
  // The second-step heading needs variant 1 as well as secondStep; any other two-step fit is
  // headed as a first step. The observation count below uses the same condition.
  const int32_t heading = !f.twoStep
                              ? kMsgFitSummaryTitle
                              : (f.twoStepVariant == 1 && f.secondStep ? kMsgSecondStepFitTitle
                                                                       : kMsgFirstStepFitTitle);
  procs::OutputFactoidWriter w(sink.manager, "nuv.drav.FitSummary",
                               f.twoStep ? "FitSummaryHeckman1" : "fitsummary",
                               hostOutputCatalogLabel(kLdvMessageSet, heading, nullptr),
                               hostOutputCatalogLabel(kLdvMessageSet, heading, nullptr));
  // A step of a two-step fit estimates a single equation, so the count is 1 there whatever
  // responseCount holds.
  w.integerLine(label(kMsgEndogenousCountLabel), f.twoStep ? 1 : f.responseCount, 10);
  w.textLine(label(kMsgEndogenousVariableLabel),
             !f.twoStep ? f.dependentText : (f.secondStep ? f.selectedText : f.otherText), 25);
  w.numberLine(label(kMsgObservationsLabel),
               f.twoStep && f.twoStepVariant == 1 && f.secondStep
                   ? f.secondStepObservations
                   : static_cast<double>(f.observations),
               10, 0);
  if (f.secondCount != 0) w.numberLine(label(kMsgOtherObservationsLabel), f.secondCount, 10, 0);
  w.numberLine(label(kMsgLogLikelihoodLabel), f.logLikelihood, 10, 98);
  w.numberLine(label(kMsgMaxGradientLabel), f.maxGradient, 10, 98);
  w.integerLine(label(kMsgIterationsLabel), f.iterations, 10);
  w.textLine(label(kMsgOptimizationMethodLabel), messageText(techniqueMessage(f.technique)), 10);
  w.numberLine(label(kMsgAicLabel), f.aic, 10, 98);
  w.numberLine(label(kMsgSbcLabel), f.sbc, 10, 98);
  if (f.simulated) {
    w.integerLine(label(kMsgSeedLabel), f.seed, 10, kOutDynamicInteger);
    w.integerLine(label(kMsgDrawsLabel), f.draws, 10);
  }
  // A frontier fit has two error parts, and these lines give their combined size and their ratio:
  // sigmaU = 3 and sigmaV = 4 print Sigma = 5 and Lambda = 0.75.
  if (f.frontier) {
    w.numberLine(label(kMsgSigmaLabel), std::sqrt(f.sigmaU * f.sigmaU + f.sigmaV * f.sigmaV), 10,
                 98);
    w.numberLine(label(kMsgLambdaLabel), f.sigmaU / f.sigmaV, 10, 98);
  }
  w.finish();
}

// Returns ten values in the row order of the goodness-of-fit table; a measure that cannot be
// computed stays missing. For levels of 30 and 70, n = 100 and a log likelihood of -40, l0 is
// about -61.09, u = 122.17 and r = 42.17. That makes v[2] = 0.297, v[3] = 0.344, v[4] = 0.488,
// v[5] = 0.404, v[7] = 0.345 and v[8] = 0.539.
std::vector<double> ldvGoodnessOfFitValues(const FitSummaryInput& f) {
  const double n = f.used, l = f.logLikelihood;
  // The intercept-only model's log likelihood: each level at its share of the level counts.
  double total = 0;
  for (double nj : f.levelWeights) total += nj;
  double l0 = 0;
  // Empty levels are skipped because 0 times log(0) is NaN and would spoil the whole sum; their
  // contribution in the limit is 0.
  for (double nj : f.levelWeights)
    if (nj != 0) l0 += nj * std::log(nj / total);
  // r is twice the gain of the fit over the intercept-only model, and u is the largest value r can
  // take, reached when the fit's log likelihood is 0.
  const double r = 2 * (l - l0), u = -2 * l0;
  std::vector<double> v(10, kRtMissing);
  // These two do not depend on the fit's log likelihood, so they are set before the return for a
  // missing one and are still reported then.
  v[1] = u;
  v[9] = f.fittedShare;
  if (notFinite(l)) return v;
  auto finiteOr = [](double x) { return std::isfinite(x) ? x : kRtMissing; };
  v[0] = r;
  v[2] = r / (n + r);
  // A fit worse than the intercept-only model makes r negative and the exponent positive. Where
  // exp would overflow, the measure is left missing.
  if (-r / n < kLargestExponent) v[3] = 1 - std::exp(-r / n);
  // Divides v[3] by the value it would have at r = u, so that a perfect fit reaches 1. v[8]
  // rescales v[2] in the same way, by u / (u + n).
  if (-r / n < kLargestExponent && -u / n < kLargestExponent)
    v[4] = (1 - std::exp(-r / n)) / (1 - std::exp(-u / n));
  // 1 - r / u equals l / l0. If that ratio is negative, pow with a fractional exponent gives NaN,
  // which finiteOr turns into a missing value; the next line needs the same protection.
  v[5] = finiteOr(1 - std::pow(1 - r / u, u / n));
  v[6] = finiteOr(1 - std::pow((l - f.k) / l0, u / n));
  v[7] = r / u;
  v[8] = r * (u + n) / (u * (r + n));
  return v;
}

void ldvWriteGoodnessOfFit(const LdvOutputSink& sink, const FitSummaryInput& f) {
  const std::vector<double> values = ldvGoodnessOfFitValues(f);
  procs::OutputTableWriter t(
      sink.manager, "GoodnessOfFit",
      hostOutputCatalogLabel(kLdvMessageSet, kMsgGoodnessOfFitTitle, nullptr));
  const int32_t measure = t.textColumn("Measure", nullptr, 24);
  double* value = t.doubleColumn("Value", nullptr, -1, -1);
  const int32_t formula = t.textColumn("Formula", nullptr, 36);
  t.publish("nuv.drav.GoodnessOfFit", procs::OutputRecords());
  // The row number indexes the values and is also added to the first message number of the names
  // and of the formulas, so both message blocks must keep the order of ldvGoodnessOfFitValues.
  for (int32_t row = 0; row < 10; ++row) {
    t.setText(measure, messageText(kMsgFitMeasureFirst + row));
    // The last row, the fitted share, has no formula message and shows a blank.
    t.setText(formula, row < 9 ? messageText(kMsgFitMeasureFormulaFirst + row) : std::string());
    *value = values[static_cast<size_t>(row)];
    t.row();
  }
  t.finish();
}

// Writes a single row with the reason in words and the raw code beside it.
void ldvWriteConvergenceStatus(const LdvOutputSink& sink, const FitSummaryInput& f) {
  procs::OutputTableWriter t(
      sink.manager, "ConvergenceStatus",
      hostOutputCatalogLabel(kLdvMessageSet, kMsgConvergenceStatusTitle, nullptr));
  OutputTextObject** reason = t.textObjectColumn("Reason", nullptr);
  int32_t* status = t.integerColumn("Status", nullptr);
  t.publish("nuv.drav.ConvergenceStatus", procs::OutputRecords());
  // Used by the iteration-limit message alone, which quotes the number of iterations.
  const std::string iterations = std::to_string(f.iterations);
  switch (f.convergence) {
    case 0:
      *reason = hostOutputCatalogLabel(kLdvMessageSet, kMsgConverged, nullptr);
      break;
    case 1:
      *reason = hostOutputCatalogLabel(kLdvMessageSet, kMsgNoImprovingStep, nullptr);
      break;
    case 2:
      *reason = hostOutputCatalogLabel(kLdvMessageSet, kMsgIterationLimit, iterations.c_str());
      break;
    case 3:
      *reason = hostOutputCatalogLabel(kLdvMessageSet, kMsgNoConvergence, nullptr);
      break;
    // A code the estimation does not give still gets a row that says what it is.
    default:
      *reason = hostOutputName("Unknown convergence status", -1);
      break;
  }
  *status = f.convergence;
  t.row();
  t.finish();
}

// The method code decides how the settings are read: r.setting is the number of draws for 1, the
// number of quadrature points for 2 and the number of Halton draws for any other code.
void ldvWriteRandomModelSummary(const LdvOutputSink& sink, const RandomParametersInput& r) {
  procs::OutputFactoidWriter w(
      sink.manager, "nuv.drav.fitsummary", "RandParmsModelSummary",
      hostOutputCatalogLabel(kLdvMessageSet, kMsgRandomSummaryTitle, nullptr),
      hostOutputCatalogLabel(kLdvMessageSet, kMsgRandomSummaryTitle, nullptr));
  w.textLine(label(kMsgRandomEffectsLabel), r.effects, 25);
  w.textLine(label(kMsgSubjectVariableLabel), r.subject, 25);
  const int32_t method = r.method == 1   ? kMsgSimulationText
                         : r.method == 2 ? kMsgQuadratureText
                                         : kMsgHaltonDrawsText;
  w.textLine(label(kMsgIntegrationMethodLabel), messageText(method), 10);
  w.integerLine(label(r.method == 1   ? kMsgDrawsLabel
                      : r.method == 2 ? kMsgQuadraturePointsLabel
                                      : kMsgHaltonDrawCountLabel),
                r.setting, 10);
  // The Halton start is printed under the same "neither 1 nor 2" condition that selected the
  // Halton texts above.
  if (r.method != 1 && r.method != 2)
    w.integerLine(label(kMsgHaltonStartLabel), r.secondSetting, 10);
  w.finish();
}

// Fills the fields that ldvWriteFitSummary reads to decide on the dependency note and to write it.
// Both are reset first, so a repeated call does not add to old results.
void ldvCollectLinearDependencies(const std::vector<RegressionSummary>& fits,
                                  FitSummaryInput& summary) {
  summary.dependencyCount = 0;
  summary.dependencies.clear();
  for (const RegressionSummary& fit : fits) {
    LinearDependency record;
    record.packed = fit.inverse;
    record.status = fit.pivotStatus;
    record.names = fit.names;
    // A status of '0' marks a column found to depend on others. A record is stored for each fit
    // even when it has none, so the count, not the size of the list, tells whether there is
    // anything to print.
    summary.dependencyCount +=
        static_cast<int32_t>(std::count(record.status.begin(), record.status.end(), '0'));
    summary.dependencies.push_back(std::move(record));
  }
}

// Writes a note and then one equation object that collects all dependencies: a left side per
// dependent column, followed by the terms of the columns it depends on.
void ldvWriteLinearDependencies(const LdvOutputSink& sink,
                                const std::vector<LinearDependency>& records) {
  procs::OutputRecords title;
  title.integer(kKeyNoteKind, 2).integer(kKeyNoteStyle, 'l', 1);
  title.text(kKeyNoteText,
             hostOutputCatalogLabel(kLdvMessageSet, kMsgLinearDependenceNote, nullptr));
  ucpCheckOutputStatus(
      ucpDispatchObjectOp(sink.manager, nullptr, kOpNote, title.size(), title.data()));
  procs::OutputRecords create;
  create.counted(kKeyFamily, "pxo").counted(kKeyObjectKind, "equation");
  create.handle(kKeyNewObject, nullptr).text(kKeyTemplate, hostOutputName("nuv.pld.Equation", -1));
  create.text(kKeyName, hostOutputName("Linear", -1));
  ucpCheckOutputStatus(
      ucpDispatchObjectOp(sink.manager, nullptr, kOpCreate, create.size(), create.data()));
  // The create call returns the new object through the record list, so the handle can be read only
  // after the dispatch. Without a handle the note stands alone and there is nothing to release.
  void* equation = create.handleOf(kKeyNewObject);
  if (equation == nullptr) return;
  for (const LinearDependency& d : records) {
    // Status and names are matched by position, so the shorter list limits the columns visited.
    const auto n = static_cast<int32_t>(std::min(d.status.size(), d.names.size()));
    for (int32_t j = 0; j < n; ++j) {
      if (d.status[static_cast<size_t>(j)] == '1') continue;
      procs::OutputRecords left;
      left.counted(kKeyLeftText, d.names[static_cast<size_t>(j)].c_str()).number(kKeyLeftValue, 0);
      ucpCheckOutputStatus(
          ucpDispatchObjectOp(equation, nullptr, kOpEquationTerm, left.size(), left.data()));
      for (int32_t m = 0; m < n; ++m) {
        // Dependent columns do not appear on a right side. This also keeps column j from being
        // expressed by itself.
        if (d.status[static_cast<size_t>(m)] == '0') continue;
        const auto at = static_cast<size_t>(ivlPackedIndex(j, m));
        if (at >= d.packed.size()) continue;
        // One packed element serves the pair (j, m) in both orders, and the sign depends on which
        // comes first. A stored 0.5 becomes -0.5 for j = 1, m = 2, but stays 0.5 for j = 2, m = 1.
        double b = j < m ? -d.packed[at] : d.packed[at];
        // Drops coefficients that are zero up to rounding; written as a negation, the test also
        // drops a NaN.
        if (!(std::fabs(b) > 1e-6)) continue;
        OutputTextObject* term = hostOutputName(d.names[static_cast<size_t>(m)].c_str(), -1);
        procs::OutputRecords right;
        // The record holds the addresses of b and term, which are locals of this pass, so it has
        // to be dispatched before the pass ends.
        right.integer(kKeyTermKind, 1).address(kKeyCoefficient, &b).address(kKeyTermText, &term);
        ucpCheckOutputStatus(
            ucpDispatchObjectOp(equation, nullptr, kOpFactoidRow, right.size(), right.data()));
      }
    }
  }
  ucpReleaseObject(equation);
}

// Fixes the print order of one model's results. The optional parts depend on flags, counts or
// pointers in the summary, while the fit summary, the convergence status and the estimates are
// written for each model; the return value is 0 throughout.
int32_t ldvWriteFitSummary(const LdvOutputSink& sink, const FitSummaryInput& fit,
                           const EstimatesInput& estimates) {
  ldvWriteModelFitSummary(sink, fit);
  if (fit.random) ldvWriteRandomModelSummary(sink, fit.randomParameters);
  if (fit.goodnessOfFit) ldvWriteGoodnessOfFit(sink, fit);
  // Expects ldvCollectLinearDependencies to have filled the count and the records together.
  if (fit.dependencyCount != 0) ldvWriteLinearDependencies(sink, fit.dependencies);
  ldvWriteConvergenceStatus(sink, fit);
  ldvWriteEstimatesTable(sink, estimates);
  if (fit.random) ldvWriteRandomCovEstimates(sink, fit.randomParameters, estimates);
  // A random-parameters model writes its matrices here from the stored input. Other models leave
  // them to the printByServer callback, if one is set, with the covariance before the correlation
  // matrix.
  if (fit.random) {
    ldvWriteRandomCovarianceMatrices(sink, fit.matrices);
  } else if (fit.printByServer) {
    if (fit.matrices.covB) fit.printByServer("CovB");
    if (fit.matrices.corrB) fit.printByServer("CorrB");
  }
  if (fit.tests != nullptr) ldvWriteTestResults(sink, *fit.tests);
  return 0;
}

}  // namespace limdep
