// ARIMA candidates: library codes, estimation warnings, status-log texts and composed labels.
#include "manager/arima_adapter.h"

#include <algorithm>
#include <array>
#include <memory>

#include "engines/arima/arima_model.h"
#include "engines/arima/arima_object.h"
#include "engines/arima/iterative_fit.h"
#include "engines/arima/model_texts.h"
#include "engines/ucm/ucm_options.h"
#include "framework/model_option_codes.h"
#include "framework/status_trace.h"
#include "manager/candidate_fit.h"
#include "manager/manager_messages.h"

namespace {

// One outcome of a library code. A zero `result` lets the run go on, so a row with a warning and
// result 0 marks an estimation warning. A nonzero `result` goes back to the caller, which fails
// the model with it.
struct CodeRow {
  int32_t code;
  uint32_t warning;  // 0: none
  int32_t result;
};
// The library codes after an estimation or a forecast, with their warning and outcome.
constexpr std::array<CodeRow, 15> kLibraryCodes{{
    {0, 0, 0},
    {101, 0, 0},
    {kArimaCodeSingular, 0x857FF932u, 0},
    {kArimaCodeRidge, 0x857FF933u, 0},
    {kArimaCodeNotConverged, 0x857FF930u, 0},
    {1101, 0, kMgrLockFailed},
    {2101, 0x857FF92Eu, kMgrNoModel},
    {2102, 0x857FF92Fu, kMgrNoModel},
    {2105, 0x857FF92Du, kMgrNoModel},
    {kArimaCodeTransformFailed, 0x857FF92Cu, kMgrNoModel},
    {2501, 0x857FF939u, kMgrNoModel},
    {2502, 0x857FF931u, kMgrNoModel},
    {2503, 0x857FF936u, kMgrNoModel},
    {2504, 0x857FF937u, kMgrNoModel},
    {2505, 0x857FF938u, kMgrNoModel},
}};

// `text` views a string literal, so a row can be copied and its text returned without tying it to
// the table or to the copy.
struct LogRow {
  int32_t code;
  int32_t logCode;
  std::u16string_view text;
};
// The status-log text of a library code.
constexpr std::array<LogRow, 18> kLogTexts{{
    {0, kMgrLogResources, u"Unexpected error"},
    {101, kMgrLogFitFailed, u"Unstable model"},
    {kArimaCodeSingular, kMgrLogFitFailed, u"Singular Hessian"},
    {kArimaCodeRidge, kMgrLogFitFailed, u"Ridge encountered"},
    {kArimaCodeNotConverged, kMgrLogFitFailed, u"Estimates not converged"},
    {1101, kMgrLogResources, u"No memory"},
    {2101, kMgrLogInsufficientData, u"Insufficient data"},
    {2102, kMgrLogFitFailed, u"Low variance"},
    {2103, kMgrLogFitFailed, u"Lag too large"},
    {2104, kMgrLogFitFailed, u"Bad ACF"},
    {2105, kMgrLogForecastFailed, u"X embedded missing"},
    {kArimaCodeTransformFailed, kMgrLogTransform, u"Transformation error"},
    {2501, kMgrLogFitFailed, u"Preliminary estimates failed"},
    {2502, kMgrLogFitFailed, u"Unstable model"},
    {2503, kMgrLogFitFailed, u"Failed sample correlations"},
    {2504, kMgrLogForecastFailed, u"Filtering error"},
    {2505, kMgrLogFitFailed, u"Outlier failed"},
    {-1, kMgrLogFitFailed, u"Model failed"},  // any other code
}};

// An unlisted code takes the last row, so the "Model failed" row must stay at the end of the
// table: 2600, for instance, matches nothing and gives that text.
const LogRow& logRowOf(int32_t code) {
  for (const LogRow& row : kLogTexts)
    if (row.code == code) return row;
  return kLogTexts.back();
}

// A warning of the model and the series, as the quota grants it.
void warn(MgrSessionState& s, uint32_t id, std::u16string_view model) {
  mgrReportModel(s, kMgrClassWarning, id, model);
}

// The warning and status-log row of an estimation warning.
void fitWarning(MgrSessionState& s, const ModelNode& node, int32_t code, uint32_t id) {
  warn(s, id, node.name);
  const LogRow& row = logRowOf(code);
  // Unlike the warning, this row is not subject to the message quota; it depends on the session's
  // `wantOutlog` switch, and its text is cut to 32 units.
  mgrAppendOutlog(s, node.name, row.logCode, row.text);
}

// The text with its first "%.*s" (or "%*s") replaced by the series name.
std::u16string fillSeries(std::u16string_view text, std::u16string_view series) {
  std::u16string out(text);
  // "%.*s" is tried first and the loop stops after one replacement, so a series name that itself
  // contains a marker is not expanded again. A text without either marker passes through with only
  // its trailing blanks and excess length removed.
  for (std::u16string_view marker : {std::u16string_view(u"%.*s"), std::u16string_view(u"%*s")}) {
    const size_t at = out.find(marker);
    if (at == std::u16string::npos) continue;
    out.replace(at, marker.size(), series);
    break;
  }
  while (!out.empty() && out.back() == u' ') out.pop_back();
  if (out.size() > 256) out.resize(256);
  return out;
}

}  // namespace

int32_t mgrArimaLibraryStatus(MgrSessionState& s, ModelNode& node, int32_t code) {
  const auto* row = std::find_if(kLibraryCodes.begin(), kLibraryCodes.end(),
                                 [code](const CodeRow& r) { return r.code == code; });
  // A code missing from the table fails the model without a warning. 2103 is such a code: it has a
  // status-log text but no outcome row here.
  if (row == kLibraryCodes.end()) return kMgrNoModel;
  // Only codes that let the run go on write their status-log row here, such as 102. For a failing
  // code such as 2502 the caller's failure path writes the row through `mgrArimaLogFailure`, so
  // logging it here as well would give two rows.
  if (row->result == 0 && row->warning != 0) {
    fitWarning(s, node, code, row->warning);
  } else if (row->warning != 0) {
    warn(s, row->warning, node.name);
  }
  return row->result;
}

void mgrArimaFitWarnings(MgrSessionState& s, ModelNode& node, ModelObject* object) {
  const ArimaFitResult* fit = nullptr;
  if (object->operations->getOption(object, kArmAttributeFitResult, &fit) != 0 || fit == nullptr ||
      fit->estimates == nullptr)
    return;
  const uint32_t flags = fit->estimates->warningFlags;
  // The status of this read is not checked: if the options cannot be had, `method` stays null, the
  // parameters count as estimated and a singular mark is reported.
  const ArimaxEstimation* method = nullptr;
  object->operations->getOption(object, kArmAttributeOptions, &method);
  const bool held = method != nullptr && method->noEst != 0;
  // The marks are independent, so one fit can give up to three warnings. The message ids repeat
  // those in `kLibraryCodes` and must change together with them.
  if ((flags & kArmFitSingular) != 0 && !held) fitWarning(s, node, kArimaCodeSingular, 0x857FF932u);
  if ((flags & kArmFitDampingLimit) != 0) fitWarning(s, node, kArimaCodeRidge, 0x857FF933u);
  if ((flags & kArmFitNoConvergence) != 0) fitWarning(s, node, kArimaCodeNotConverged, 0x857FF930u);
}

namespace {

// The list is borrowed through the model object and is not the caller's to free. Null covers both
// a model that cannot be read and a dependent without differencing.
const DifferenceList* differencingOf(ModelObject* object) {
  const ArimaModel* model = nullptr;
  if (object->operations->getOption(object, kArmAttributeModel, &model) != 0 || model == nullptr ||
      model->dependent == nullptr)
    return nullptr;
  return model->dependent->differencing;
}

}  // namespace

bool mgrArimaUnusable(const MgrSessionState& s, ModelNode& node, ModelObject* object) {
  // Starts as usable, so an engine that does not answer the option does not rule the model out.
  int32_t valid = 1;
  if (object->operations->getOption(object, kArmAttributeLagsValid, &valid) == 0 && valid == 0) {
    node.note = u"lags not usable";
    return true;
  }
  const DifferenceList* differencing = differencingOf(object);
  // Differencing at any lag counts here, not just 1 or 2. The minimum itself is enough: with a
  // minimum of 5, a series of 4 present values is skipped and one of 5 is kept.
  if (differencing != nullptr && differencing->lagCount > 0 &&
      s.series.nonMissing < s.options.trendMinimum) {
    node.note = u"too few values for a trend";
    return true;
  }
  return false;
}

bool mgrArimaDifferencedForTrend(ModelObject* object) {
  const DifferenceList* differencing = differencingOf(object);
  if (differencing == nullptr || differencing->lags == nullptr) return false;
  // Lags 1 and 12 together give true; lag 12 alone gives false.
  for (int32_t i = 0; i < differencing->lagCount; ++i)
    if (differencing->lags[i] == 1 || differencing->lags[i] == 2) return true;
  return false;
}

std::u16string_view mgrArimaLogFailure(MgrSessionState& s, const ModelNode& node,
                                       ModelObject* object, int32_t callStatus, int32_t code) {
  // Preset to the lack-of-memory row, which the first branch leaves as it is; the next branches
  // replace only what differs.
  LogRow row{0, kMgrLogResources, u"No memory"};
  if (callStatus == kMoNoMemory) {
    // no memory
  } else if (callStatus == kMoTrapped) {
    // Call statuses are tested before the null object, so a fault or a lack of memory keeps its
    // own text even when no object exists.
    row.text = u"Computational fault";
  } else if (callStatus == kMoDataUnusable && s.series.nonMissing <= 1) {
    row = {0, kMgrLogInsufficientData, u"Insufficient observations"};
  } else if (object == nullptr) {
    row.text = u"No model created";
  } else {
    // A code of 0 means the caller has none, so the engine is asked. If it gives none either, the
    // code stays 0 and the row reads "Unexpected error".
    if (code == 0) object->operations->getOption(object, kMoOptionRunStatus, &code);
    row = logRowOf(code);
  }
  mgrAppendOutlog(s, node.name, row.logCode, row.text);
  return row.text;
}

// Other node types get an empty label. `mgrFitCandidate` asks for this one only when neither the
// list entry nor the specification gave a label.
std::u16string mgrComposedLabel(const MgrSessionState& s, const ModelNode& node,
                                ModelObject* object) {
  std::u16string label;
  if (node.type == kMgrNodeArima) {
    auto composed = std::make_unique<ArimaModelLabel>();
    if (object->operations->getOption(object, kArmAttributeLabel, composed.get()) == 0 &&
        composed->length > 0)
      label =
          fillSeries({composed->text,
                      static_cast<size_t>(std::min<int32_t>(composed->length, kArmLabelAreaUnits))},
                     s.series.name);
    // Also reached when the composed text held nothing but blanks, since `fillSeries` trims them
    // away.
    if (label.empty()) label = u"ARIMA: " + s.series.name;
  } else if (node.type == kMgrNodeUcm) {
    auto composed = std::make_unique<UcmModelLabel>();
    if (object->operations->getOption(object, kUcmOptionModelLabel, composed.get()) == 0 &&
        composed->length > 0)
      label = fillSeries({composed->text, static_cast<size_t>(std::min<int32_t>(
                                              composed->length, kUcmLabelBufferLength))},
                         s.series.name);
    if (label.empty()) label = u"UCM: " + s.series.name;
  }
  // `fillSeries` has already capped its own result, but the fallback has not been: "ARIMA: " is 7
  // units, so a 252-unit series name makes 259 and is cut to 256.
  if (label.size() > 256) label.resize(256);
  return label;
}
