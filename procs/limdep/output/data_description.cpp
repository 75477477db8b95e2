// The description of one BY group's data before estimation: the continuous responses
// (SummaryContResponse), one response profile per discrete response, the CLASS levels and the
// Box-Cox groups of the model.
#include <algorithm>
#include <cmath>
#include <string>

#include "procs/common/output_protocol.h"
#include "procs/common/text_helpers.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/output/printed_tables.h"

namespace limdep {
namespace {

// Bounds that are infinite or missing are both treated as absent by the summary below.
bool notFinite(double value) { return !std::isfinite(value) || rtIsMissing(value); }

std::string trimmed(const std::string& text) {
  return text.substr(
      0, static_cast<size_t>(ucpTrimmedLength(text.data(), static_cast<int64_t>(text.size()))));
}

// The characters after the first dot (the whole name without one).
std::string afterDot(const std::string& name) {
  // The search gives -1 when there is no dot, so that dot + 1 is 0 and the whole name is kept.
  // With several dots the cut is at the first: "a.b.c" becomes "b.c".
  const int64_t dot = ucpFindByte(name.data(), static_cast<int64_t>(name.size()), '.');
  return name.substr(static_cast<size_t>(dot + 1));
}

}  // namespace

// Writes one row per response that is not discrete; discrete ones are left to
// ldvWriteResponseProfile. The caller makes sure that there is at least one such row.
void ldvWriteContResponseSummary(const LdvOutputSink& sink, const ClassLevelInput& input) {
  const std::vector<OutResponse>& responses = input.responses;
  // Widths are measured before the table is opened because the text column needs its size when it
  // is declared. The minimum of 8 is the length of the heading "Variable".
  size_t width = 8;
  for (const OutResponse& r : responses)
    if (r.kind != kOutResponseDiscrete) width = std::max(width, r.name.size());
  // The last response alone decides: when it is a frontier response, the four bound columns are
  // not declared and their pointers stay null, which the row loop checks before it stores
  // anything.
  const bool bounds = responses.empty() || responses.back().kind != kOutResponseFrontier;
  procs::OutputTableWriter t(
      sink.manager, "SummaryContResponse",
      hostOutputCatalogLabel(kLdvMessageSet, kMsgContinuousSummaryTitle, nullptr));
  const int32_t variable = t.textColumn("Variable", nullptr, static_cast<int32_t>(width));
  // The count column exists only under sample selection, where the responses can rest on different
  // numbers of observations.
  double* n = input.sampleSelection ? t.doubleColumn("N", nullptr, -1, -1) : nullptr;
  double* mean = t.doubleColumn("Mean", nullptr, -1, -1);
  double* stdErr = t.doubleColumn("StdErr", nullptr, -1, -1);
  const int32_t type = t.textColumn("Type", nullptr, 16);
  double *lower = nullptr, *upper = nullptr, *atLower = nullptr, *atUpper = nullptr;
  if (bounds) {
    lower = t.doubleColumn("LowerBound", nullptr, -1, -1);
    upper = t.doubleColumn("UpperBound", nullptr, -1, -1);
    atLower = t.doubleColumn("NLowerBound", nullptr, 10, 0);
    atUpper = t.doubleColumn("NUpperBound", nullptr, 10, 0);
  }
  t.publish("nuv.drav.SummaryContResponse", procs::OutputRecords());
  for (size_t i = 0; i < responses.size(); ++i) {
    const OutResponse& r = responses[i];
    if (r.kind == kOutResponseDiscrete) continue;
    t.setText(variable, r.name);
    // Cells without a value carry this table's own missing code.
    *mean = rtIsMissing(r.mean) ? kOutSummaryMissing : r.mean;
    *stdErr = rtIsMissing(r.stdDev) ? kOutSummaryMissing : r.stdDev;
    if (n != nullptr) {
      // The selection response is observed for all used observations, while the others carry the
      // count of their own selected part. A response without such a count is logged and falls back
      // to the used observations.
      if (static_cast<int32_t>(i) == input.selectionResponse) {
        *n = input.used;
      } else if (r.hasSelectionCount) {
        *n = r.selectionCount;
      } else {
        if (sink.log) sink.log("Wrong variable");
        *n = input.used;
      }
    }
    // The slots are lower bound, upper bound, count at the lower and count at the upper. They
    // start as missing for each response, so a regular row shows four missing cells and nothing
    // carries over from the row before.
    double bound[4] = {kOutSummaryMissing, kOutSummaryMissing, kOutSummaryMissing,
                       kOutSummaryMissing};
    std::string kind = "Regular";
    if (r.kind == kOutResponseCensored || r.kind == kOutResponseTruncated) {
      kind = r.kind == kOutResponseCensored ? "Censored" : "Truncated";
      if (!notFinite(r.lower)) bound[0] = r.lower;
      if (!notFinite(r.upper)) bound[1] = r.upper;
      // Counts at the bounds belong to censoring; a truncated response leaves them missing. A
      // bound given by a variable may have no constant to print, yet its count is still shown: the
      // bound cell is then missing beside a filled count cell.
      if (r.kind == kOutResponseCensored) {
        if (!notFinite(r.lower) || r.lowerVariable) bound[2] = r.atLower;
        if (!notFinite(r.upper) || r.upperVariable) bound[3] = r.atUpper;
      }
    } else if (r.kind == kOutResponseFrontier) {
      kind = input.frontierDirection == 1 ? "Frontier (Prod)" : "Frontier (Cost)";
    }
    t.setText(type, kind);
    if (bounds) {
      *lower = bound[0];
      *upper = bound[1];
      *atLower = bound[2];
      *atUpper = bound[3];
    }
    t.row();
  }
  t.finish();
}

// Returns 0 when at least two levels are present in the data and 1 otherwise. The table is written
// in both cases, so the user can see which level is left.
int32_t ldvWriteResponseProfile(const LdvOutputSink& sink, const ClassLevelInput& input,
                                const OutResponse& response) {
  // An index outside the CLASS variables gives a null variable: the table then has no rows and the
  // function ends with the message and a return of 1.
  const OutClassVariable* variable =
      response.classIndex >= 0 && static_cast<size_t>(response.classIndex) < input.classes.size()
          ? &input.classes[static_cast<size_t>(response.classIndex)]
          : nullptr;
  int32_t rows = 0;
  {
    procs::OutputTableWriter t(
        sink.manager, "ResponseProfile",
        hostOutputCatalogLabel(kLdvMessageSet, kMsgResponseProfileTitle, response.name.c_str()));
    int32_t* index = t.integerColumn("Index", nullptr, kColInteger, 5);
    const int32_t value =
        t.textColumn("Value", nullptr, variable != nullptr ? variable->levelWidth : 1);
    double* frequency = t.doubleColumn("Freq", nullptr, -1, -1);
    double* weight = input.hasWeight ? t.doubleColumn("Wgt", nullptr, -1, -1) : nullptr;
    t.publish("nuv.drav.ResponseProfile", procs::OutputRecords());
    const size_t levels = variable != nullptr ? variable->levels.size() : 0;
    for (size_t j = 0; j < levels; ++j) {
      // The frequency and weight lists may be shorter than the list of levels; levels beyond their
      // end count as 0. Without a weight variable the weight is taken as 1, so that the frequency
      // alone decides.
      const double f = j < response.frequency.size() ? response.frequency[j] : 0;
      const double w = input.hasWeight ? (j < response.weight.size() ? response.weight[j] : 0) : 1;
      // The negated comparisons also drop a NaN. Dropped levels leave no gap in the index: if the
      // second of three levels has frequency 0, the first and third are numbered 1 and 2.
      if (!(f > 0) || !(w > 0)) continue;
      *index = ++rows;
      t.setText(value, variable->levels[j]);
      *frequency = f;
      if (weight != nullptr) *weight = w;
      t.row();
    }
    t.finish();
  }
  if (rows > 1) return 0;
  if (sink.message) sink.message(kMsgDiscreteFewerThanTwoLevels, {response.name});
  return 1;
}

// Runs over the variables twice, first to build the level texts and the widths, then to write the
// rows. Response variables get no row here because their levels are shown in the response
// profiles.
void ldvWriteClassLevels(const LdvOutputSink& sink, const ClassLevelInput& input) {
  size_t nameWidth = 8;
  int64_t valuesWidth = 0;
  std::vector<std::string> values;
  for (const OutClassVariable& v : input.classes) {
    // The name width is taken before the response test, so a long response name widens the column
    // too although it has no row.
    nameWidth = std::max(nameWidth, v.name.size());
    if (v.isResponse) continue;
    std::string text;
    // A blank follows each level, the last one included: levels "a" and "b" give "a b ", a width
    // of 4.
    for (const std::string& level : v.levels) text += trimmed(level) + " ";
    valuesWidth = std::max<int64_t>(valuesWidth, static_cast<int64_t>(text.size()));
    values.push_back(std::move(text));
  }
  procs::OutputTableWriter t(sink.manager, "ClassLevels",
                             hostOutputCatalogLabel(kLdvMessageSet, kMsgClassLevelsTitle, nullptr));
  procs::OutputCountedCell* name =
      t.countedTextColumn("Class", nullptr, static_cast<int32_t>(nameWidth));
  int32_t* levels = t.integerColumn("Levels", nullptr);
  const int32_t text = t.textColumn("Values", nullptr, static_cast<int32_t>(valuesWidth));
  // The template variable is capped at 255, while the text column keeps the full width.
  t.templateVariable("vwidth", static_cast<int32_t>(std::min<int64_t>(valuesWidth, 255)));
  t.publish("nuv.drav.ClassLevels", procs::OutputRecords());
  // The texts were stored for non-response variables only, so this counter moves with the rows
  // written and not with the position in the class list.
  size_t shown = 0;
  for (const OutClassVariable& v : input.classes) {
    if (v.isResponse) continue;
    name->set(v.name);
    *levels = static_cast<int32_t>(v.levels.size());
    t.setText(text, values[shown++]);
    t.row();
  }
  t.finish();
}

// As with the CLASS levels, one pass measures and a second one writes. Both must skip the same
// groups, those with a nonzero status, and build the text alike, or a row could outgrow its
// column.
void ldvWriteBoxCoxVariables(const LdvOutputSink& sink, const ClassLevelInput& input) {
  size_t parameterWidth = 8, equationWidth = 8, variablesWidth = 0;
  for (const OutBoxCoxEquation& e : input.equations)
    for (const OutBoxCoxGroup& g : e.groups) {
      if (g.status != 0) continue;
      parameterWidth = std::max(parameterWidth, g.parameter.size());
      equationWidth = std::max(equationWidth, e.name.size());
      // Mirrors the text built below: each part counts its length plus one blank. A leading "x"
      // and the variable "A.income" need 2 + 7 = 9 characters for "x income ".
      size_t width = g.leading.empty() ? 0 : g.leading.size() + 1;
      for (const std::string& v : g.variables) width += afterDot(v).size() + 1;
      variablesWidth = std::max(variablesWidth, width);
    }
  // A width of 0 means that no group is to be shown, or that those shown have no text; no table is
  // opened then.
  if (variablesWidth == 0) return;
  procs::OutputTableWriter t(sink.manager, "BoxCoxVariables",
                             hostOutputCatalogLabel(kLdvMessageSet, kMsgBoxCoxTitle, nullptr));
  procs::OutputCountedCell* parameter =
      t.countedTextColumn("BCparm", nullptr, static_cast<int32_t>(parameterWidth));
  procs::OutputCountedCell* equation =
      t.countedTextColumn("Equation", nullptr, static_cast<int32_t>(equationWidth));
  const int32_t variables =
      t.textColumn("Variables", nullptr, static_cast<int32_t>(variablesWidth));
  t.templateVariable("vwidth", static_cast<int32_t>(std::min<size_t>(variablesWidth, 255)));
  t.publish("nuv.drav.BoxCoxVariables", procs::OutputRecords());
  for (const OutBoxCoxEquation& e : input.equations)
    for (const OutBoxCoxGroup& g : e.groups) {
      if (g.status != 0) continue;
      std::string text = g.leading.empty() ? std::string() : g.leading + " ";
      for (const std::string& v : g.variables) text += afterDot(v) + " ";
      parameter->set(g.parameter);
      equation->set(e.name);
      t.setText(variables, text);
      t.row();
    }
  t.finish();
}

// Runs the tables in print order. A nonzero return tells the caller that a discrete response has
// fewer than two levels.
int32_t ldvWriteClassLevelTables(const LdvOutputSink& sink, const ClassLevelInput& input) {
  const auto discrete =
      std::count_if(input.responses.begin(), input.responses.end(),
                    [](const OutResponse& r) { return r.kind == kOutResponseDiscrete; });
  // Skipped when all responses are discrete, as the summary would have no rows.
  if (static_cast<size_t>(discrete) < input.responses.size())
    ldvWriteContResponseSummary(sink, input);
  // Stops at the first response whose profile fails: later profiles, the class levels and the
  // Box-Cox table are not written, while the tables before it stand.
  for (const OutResponse& r : input.responses)
    if (r.kind == kOutResponseDiscrete && ldvWriteResponseProfile(sink, input, r) != 0) return 1;
  ldvWriteClassLevels(sink, input);
  ldvWriteBoxCoxVariables(sink, input);
  return 0;
}

}  // namespace limdep
