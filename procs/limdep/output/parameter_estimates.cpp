// The ParameterEstimates table: one row per shown parameter with its CLASS levels, standard
// error, t value and p-value, then one row per active constraint with its Lagrange multiplier,
// and the BetaMessage note that follows constraint rows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "interval/probability.h"
#include "procs/common/output_protocol.h"
#include "procs/common/text_helpers.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/output/printed_tables.h"
#include "runtime/numeric_limits.h"

namespace limdep {
namespace {

// Constraint standard errors below this are treated as zero, giving a missing t value.
constexpr double kSmallestStdErr = kRtHalfEpsilonRounded;
constexpr int32_t kLargestDegrees = 2147483647;

// Infinities, NaN and missing values are treated alike.
bool notFinite(double value) { return !std::isfinite(value) || rtIsMissing(value); }

std::string trimmed(const std::string& text) {
  return text.substr(
      0, static_cast<size_t>(ucpTrimmedLength(text.data(), static_cast<int64_t>(text.size()))));
}

// The level text at position j of a parameter's level combination ("" when it has none).
std::string levelAt(const EstimatesInput& input, const OutParameter& p, size_t j) {
  // Follows the parameter to its effect, the effect's combination to a level index at j, and the
  // CLASS variable at j to the text. Each index is checked, and a break anywhere in the chain
  // gives an empty cell, as for a parameter without CLASS variables.
  if (p.effect < 0 || static_cast<size_t>(p.effect) >= input.effects.size()) return {};
  const OutClassEffect& effect = input.effects[static_cast<size_t>(p.effect)];
  if (j >= effect.variables.size() || p.combination < 0 ||
      static_cast<size_t>(p.combination) >= effect.combinations.size())
    return {};
  const std::vector<int32_t>& levels = effect.combinations[static_cast<size_t>(p.combination)];
  const int32_t v = effect.variables[j];
  if (j >= levels.size() || v < 0 || static_cast<size_t>(v) >= input.classes.size()) return {};
  const OutClassVariable& variable = input.classes[static_cast<size_t>(v)];
  const int32_t level = levels[j];
  if (level < 0 || static_cast<size_t>(level) >= variable.levels.size()) return {};
  return trimmed(variable.levels[static_cast<size_t>(level)]);
}

// The widths of the Level columns: per position, the longest level text found there.
std::vector<int32_t> levelWidths(const EstimatesInput& input) {
  std::vector<int32_t> widths;
  for (const OutClassEffect& effect : input.effects) {
    // The effect with the most CLASS variables sets the number of columns: with A and A*B there
    // are two, and rows of A leave the second blank.
    if (widths.size() < effect.variables.size()) widths.resize(effect.variables.size(), 0);
    for (const std::vector<int32_t>& combination : effect.combinations)
      for (size_t j = 0; j < effect.variables.size() && j < combination.size(); ++j) {
        const int32_t v = effect.variables[j];
        if (v < 0 || static_cast<size_t>(v) >= input.classes.size()) continue;
        const OutClassVariable& variable = input.classes[static_cast<size_t>(v)];
        const int32_t level = combination[j];
        if (level < 0 || static_cast<size_t>(level) >= variable.levels.size()) continue;
        // Measured on trimmed text, the same form levelAt puts into the cells.
        widths[j] = std::max(
            widths[j],
            static_cast<int32_t>(trimmed(variable.levels[static_cast<size_t>(level)]).size()));
      }
  }
  return widths;
}

// The relation shown for an active bound.
const char* relation(int32_t direction) {
  // Tested before the sign, because 2 is positive too and would otherwise show as an upper bound.
  if (direction == 2) return " = ";
  if (direction > 0) return " <= ";
  if (direction < 0) return " >= ";
  return " ? ";
}

}  // namespace

double ldvEstimateProbability(double tValue) {
  // Parameter rows are tested against the normal distribution, constraint rows against Student's
  // t.
  return ivlTwoSidedPValue(tValue, IvlTestReference::kNormal, 0);
}

double ldvConstraintProbability(double tValue, int32_t degrees) {
  return ivlTwoSidedPValue(tValue, IvlTestReference::kStudentT, degrees);
}

int32_t ldvConstraintDegrees(int32_t constraints, double used, int32_t parameters) {
  // Tested before the conversion, since casting a double beyond the int32_t range is undefined.
  if (used > kLargestDegrees) return kLargestDegrees;
  // Each constraint gives back a degree of freedom: 2 constraints, 100 observations and 5
  // parameters give 97.
  return static_cast<int32_t>(
      std::trunc(static_cast<double>(constraints) + used - static_cast<double>(parameters)));
}

namespace {

// The ParameterEstimates table; the second step of the two-step estimation shows no constraint
// rows and leaves its Label cells blank.
void writeEstimates(const LdvOutputSink& sink, const EstimatesInput& input, bool secondStep) {
  // A count of zero is what suppresses the constraint rows and their names in the second step.
  const int32_t constraintCount = secondStep ? 0 : static_cast<int32_t>(input.constraints.size());
  // The bounds come first among the constraints, so their count may not exceed the list. In the
  // second step it only decides whether the Label column exists.
  const int32_t boundCount =
      secondStep ? std::max(0, input.boundCount) : std::clamp(input.boundCount, 0, constraintCount);
  std::vector<std::string> restrictNames;
  // The Parameter column must also hold the generated names: with nameWidth 8, "Restrict1" widens
  // it to 9.
  int32_t width = std::max(1, input.nameWidth);
  for (int32_t i = 1; i <= constraintCount; ++i) {
    restrictNames.push_back("Restrict" + std::to_string(i));
    width = std::max(width, static_cast<int32_t>(restrictNames.back().size()));
  }
  const int32_t degrees = ldvConstraintDegrees(constraintCount, input.used, input.modelParameters);
  const std::vector<int32_t> widths = levelWidths(input);

  procs::OutputTableWriter t(
      sink.manager, "ParameterEstimates",
      hostOutputCatalogLabel(kLdvMessageSet, kMsgParameterEstimatesTitle, nullptr));
  const int32_t parameter = t.textColumn("Parameter", nullptr, width);
  std::vector<int32_t> levelCells;
  for (size_t j = 0; j < widths.size(); ++j)
    levelCells.push_back(
        t.textColumn(("Level" + std::to_string(j + 1)).c_str(), nullptr, widths[j], "Level"));
  // The returned pointers are the cells of the current row. They are filled anew before each
  // t.row(), as a value left unset would carry over from the row before.
  double* estimate = t.doubleColumn("Estimate", nullptr, -1, -1);
  int32_t* df = t.integerColumn("DF", nullptr);
  double* stdErr = t.doubleColumn("StdErr", nullptr, -1, -1);
  double* tValue = t.doubleColumn("tValue", nullptr, -1, -1);
  double* probt = t.doubleColumn("Probt", nullptr, -1, -1);
  int32_t* asterisk = t.integerColumn("Asterisk", nullptr);
  // The 13 is the bound's value printed in 9 characters plus a relation of up to 4, as in " <= ";
  // the rest is room for the parameter name.
  const int32_t label = boundCount > 0 ? t.textColumn("Label", nullptr, width + 13) : -1;
  t.publish("nuv.drav.ParameterEstimates", procs::OutputRecords());

  // A constraint's boundParameter indexes this list, not input.parameters: with statuses 0, 1, 0,
  // index 1 is the third parameter. The pointers stay good because the input is not changed.
  std::vector<const OutParameter*> estimated;  // status 0 or other than 1 and 2, in list order
  for (const OutParameter& p : input.parameters) {
    // Comes before the test for hidden parameters, so that one not shown still keeps its place in
    // the numbering.
    if (p.status != 1 && p.status != 2) estimated.push_back(&p);
    if (p.status == 2 || p.notShown) continue;
    t.setText(parameter, p.name);
    for (size_t j = 0; j < levelCells.size(); ++j) t.setText(levelCells[j], levelAt(input, p, j));
    // Status 1 shows a fixed zero with DF 0 and no standard error, so its t value is missing as
    // well. Otherwise an estimate of 1.5 with standard error 0.5 gives t 3, DF 1.
    if (p.status == 1) {
      *estimate = 0;
      *stdErr = kRtMissing;
      *df = 0;
    } else {
      *estimate = p.value;
      *stdErr = p.stdErrIndex >= 0 && static_cast<size_t>(p.stdErrIndex) < input.stdErrs.size()
                    ? input.stdErrs[static_cast<size_t>(p.stdErrIndex)]
                    : kRtMissing;
      *df = 1;
    }
    *tValue = !notFinite(*stdErr) && *stdErr > 0 ? *estimate / *stdErr : kRtMissing;
    *probt = ldvEstimateProbability(*tValue);
    *asterisk = 0;
    if (label >= 0) t.setText(label, "");
    t.row();
  }
  // Constraint rows carry the multiplier as their estimate and are told apart from parameters by
  // DF -1 and asterisk 1.
  for (int32_t i = 0; i < constraintCount; ++i) {
    const OutConstraint& c = input.constraints[static_cast<size_t>(i)];
    t.setText(parameter, restrictNames[static_cast<size_t>(i)]);
    for (int32_t cell : levelCells) t.setText(cell, "");
    *estimate = c.multiplier;
    *df = -1;
    *asterisk = 1;
    if (notFinite(c.stdErr) || c.stdErr < kSmallestStdErr) {
      *stdErr = kRtMissing;
      *tValue = kRtMissing;
    } else {
      *stdErr = c.stdErr;
      *tValue = c.multiplier / c.stdErr;
    }
    *probt = ldvConstraintProbability(*tValue, degrees);
    if (label >= 0) {
      std::string text;
      // Constraints after the bounds, or with an index outside the estimated list, get a blank
      // label.
      if (i < boundCount && c.boundParameter >= 0 &&
          static_cast<size_t>(c.boundParameter) < estimated.size()) {
        const OutParameter& bound = *estimated[static_cast<size_t>(c.boundParameter)];
        char value[64];
        // A value of 0.5 with direction 1 on x1 becomes " 0.500000 <= x1". snprintf cuts very
        // large numbers to fit the buffer.
        std::snprintf(value, sizeof value, "%9.6f", bound.value);
        text = std::string(value) + relation(c.direction) + trimmed(bound.name);
        if (text.size() > 256) text.resize(256);
      }
      t.setText(label, text);
    }
    t.row();
  }
  t.finish();
}

}  // namespace

void ldvWriteEstimatesTable(const LdvOutputSink& sink, const EstimatesInput& input) {
  writeEstimates(sink, input, false);
  // The note explains constraint rows, so it is written only after a table that has them.
  if (input.constraints.empty()) return;
  procs::OutputTableWriter note(
      sink.manager, "BetaMessage",
      hostOutputCatalogLabel(kLdvMessageSet, kMsgRestrictionNoteTitle, nullptr));
  OutputTextObject** warning = note.textObjectColumn("warning", nullptr);
  note.publish("nuv.drav.BetaMessage", procs::OutputRecords());
  *warning = hostOutputCatalogText(kLdvMessageSet, kMsgRestrictionNoteText);
  note.row();
  note.finish();
}

void ldvWriteRandomCovEstimates(const LdvOutputSink& sink, const RandomParametersInput& r,
                                const EstimatesInput& estimates) {
  // The Level columns come from the estimates input, because the effect and combination of a
  // covariance parameter are looked up there.
  const std::vector<int32_t> widths = levelWidths(estimates);
  const int32_t width = std::max(1, r.nameWidth);
  procs::OutputTableWriter t(
      sink.manager, "RandParmsCovEstimates",
      hostOutputCatalogLabel(kLdvMessageSet, kMsgRandomCovEstimatesTitle, nullptr));
  const int32_t parameter = t.textColumn("Parameter", nullptr, width);
  std::vector<int32_t> levelCells;
  for (size_t j = 0; j < widths.size(); ++j)
    levelCells.push_back(
        t.textColumn(("Level" + std::to_string(j + 1)).c_str(), nullptr, widths[j], "Level"));
  double* estimate = t.doubleColumn("Estimate", nullptr, -1, -1);
  int32_t* df = t.integerColumn("DF", nullptr);
  double* stdErr = t.doubleColumn("StdErr", nullptr, -1, -1);
  const int32_t label = r.activeBounds ? t.textColumn("Label", nullptr, width + 13) : -1;
  t.publish("nuv.drav.RandParmsCovEstimates", procs::OutputRecords());
  for (const OutParameter& p : r.covariance) {
    if (p.status == 2) continue;
    t.setText(parameter, p.name);
    for (size_t j = 0; j < levelCells.size(); ++j)
      t.setText(levelCells[j], levelAt(estimates, p, j));
    // The same rule as in the main table, but standard errors are taken from the random
    // parameters' own list.
    if (p.status == 1) {
      *estimate = 0;
      *stdErr = kRtMissing;
      *df = 0;
    } else {
      *estimate = p.value;
      *stdErr = p.stdErrIndex >= 0 && static_cast<size_t>(p.stdErrIndex) < r.stdErrs.size()
                    ? r.stdErrs[static_cast<size_t>(p.stdErrIndex)]
                    : kRtMissing;
      *df = 1;
    }
    if (label >= 0) t.setText(label, "");
    t.row();
  }
  t.finish();
}

// The order of the results must match the labels in ldvWriteParameterEstimates. Finite values need
// n above p and positive sse and sst. For n 100, p 4, sse 48 and sst 96: df 96, mse 0.5, root
// 0.7071, R-square 0.5, adjusted 0.484375, then about -54.98 and -65.40.
std::vector<double> ldvSecondStepFitValues(const SecondStepInput& in) {
  const double df = std::trunc(in.n - in.p);
  // Divides by n - p as it stands; only the df shown is truncated.
  const double mse = in.sse / (in.n - in.p);
  const double logFit = in.n * std::log(in.sse / in.n);
  return {in.sse,
          df,
          mse,
          std::sqrt(mse),
          1 - in.sse / in.sst,
          1 - (in.n - 1) * in.sse / ((in.n - in.p) * in.sst),
          logFit + in.p * std::log(in.n),
          logFit + 2 * in.p};
}

void ldvWriteParameterEstimates(const LdvOutputSink& sink, const SecondStepInput& input) {
  const std::vector<double> v = ldvSecondStepFitValues(input);
  // Two columns: each measure beside its companion (SSE and its degrees of freedom, ...).
  procs::OutputFactoidWriter w(
      sink.manager, "nuv.fallow.FitSummary", "FitSummaryHeckman2",
      hostOutputCatalogLabel(kLdvMessageSet, kMsgSecondStepFitTitle, nullptr),
      hostOutputCatalogLabel(kLdvMessageSet, kMsgSecondStepFitTitle, nullptr), 2);
  // Message numbers paired by position with the values in v; reordering one list without the other
  // would mislabel the lines.
  const int32_t labels[] = {46, 47, 48, 221, 224, 226, 222, 223};
  for (size_t i = 0; i < 8; ++i) {
    OutputTextObject* label = hostOutputCatalogText(0, labels[i]);
    // Entry 1 is the degrees of freedom, already truncated, so it is printed as an integer.
    if (i == 1)
      w.integerLine(label, static_cast<int32_t>(v[i]), 10, kOutDynamicInteger);
    else
      w.numberLine(label, v[i], 10, kDecimalsGeneral);
  }
  w.finish();
  // Written between the fit summary and the estimates, and only when there are dependencies to
  // list.
  if (!input.dependencies.empty()) ldvWriteLinearDependencies(sink, input.dependencies);
  writeEstimates(sink, input.estimates, true);
}

}  // namespace limdep
