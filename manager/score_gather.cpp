// Gathering a model's score element in the forecast pass: the stored forecasts of the
// smoothing and intermittent-demand models from the node's copied results, the recursion state
// of an ARIMA(X) model from its engine's score state (attribute 111), with its inputs' names and
// future values, while the model object is still alive.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "manager/external_results.h"
#include "manager/model_inputs.h"
#include "manager/score_document.h"
#include "manager/score_texts.h"
#include "manager/ucm_adapter.h"
#include "runtime/missing.h"

namespace {

constexpr int32_t kArimaScoreState = 111;

// Copies the pool text into the node and frees it.
int32_t keep(MgrSessionState& s, ModelNode& node, int32_t status, char16_t* text, int64_t length,
             int32_t codeType) {
  if (status != 0) return kScoreNotWritten;
  node.score.text.assign(text, static_cast<size_t>(length));
  s.pool->free(s.pool, text);
  mgrFamilyModelCode(codeType, node.score.modelCode.data());
  return 0;
}

// Score positions: from the forecast origin (the end of the usable observations) to the end of
// the node's results.
int64_t scoreFirst(const MgrSessionState& s) {
  return std::min(s.series.usable, s.series.observations);
}

int32_t storedForecasts(MgrSessionState& s, ModelNode& node, const MgrResults& r,
                        int32_t codeType) {
  const int64_t first = scoreFirst(s);
  const int64_t count = std::max<int64_t>(r.length - first, 0);
  auto at = [&](const std::vector<double>& v) {
    return static_cast<int64_t>(v.size()) >= first + count ? v.data() + first : nullptr;
  };
  MgrStoredForecasts in;
  in.elementType = kScoreElementEsm;
  in.count = static_cast<int32_t>(count);
  in.predicted = at(r.predicted);
  in.standardErrors = at(r.standardError);
  in.lower = at(r.lower);
  in.upper = at(r.upper);
  char16_t* text = nullptr;
  int64_t length = 0;
  const int32_t status = mgrWriteEsmScore(s.pool, in, &text, &length);
  return keep(s, node, status, text, length, codeType);
}

int32_t arimaState(MgrSessionState& s, ModelNode& node, ModelObject* object) {
  ArimaScoreState* state = nullptr;
  if (object == nullptr || object->operations->getOption(object, kArimaScoreState, &state) != 0 ||
      state == nullptr)
    return kScoreNotWritten;
  MgrArimaxScoreInput in;
  in.first = scoreFirst(s);
  in.lead = std::max<int64_t>(node.results.length - in.first, 0);
  MgrScoreInputs inputs;
  if (mgrGatherScoreInputs(s, node, object, state->inputCount, in.first + in.lead, inputs) != 0)
    return kScoreNotWritten;
  std::vector<std::u16string_view> symbols{s.series.name};
  symbols.insert(symbols.end(), inputs.names.begin(), inputs.names.end());
  in.state = state;
  in.symbols = symbols.data();
  in.inputSeries = inputs.series.empty() ? nullptr : inputs.series.data();
  in.inputFlags = inputs.flags.empty() ? nullptr : inputs.flags.data();
  char16_t* text = nullptr;
  int64_t length = 0;
  const int32_t status = mgrWriteArimaxScore(s.pool, in, &text, &length);
  return keep(s, node, status, text, length, kScoreCodeArima);
}

}  // namespace

int32_t mgrGatherScoreInputs(const MgrSessionState& s, ModelNode& node, ModelObject* object,
                             int32_t count, int64_t end, MgrScoreInputs& out) {
  const int64_t first = std::min(scoreFirst(s), std::max<int64_t>(end, 0));
  node.score.controls.clear();
  const auto n = static_cast<size_t>(std::max(count, 0));
  out.names.assign(n, std::u16string());
  out.future.assign(
      n, std::vector<double>(static_cast<size_t>(std::max<int64_t>(end, 0)), kRtMissing));
  out.flags.assign(n, 1);
  for (size_t i = 0; i < n; ++i) {
    const MoCountedName* name = nullptr;
    if (object->operations->getVariableTableEntry == nullptr ||
        object->operations->getVariableTableEntry(object, static_cast<int32_t>(i) + 1, 2, &name) <
            0 ||
        name == nullptr)
      return kScoreNotWritten;
    out.names[i].assign(name->units, static_cast<size_t>(std::clamp<int16_t>(name->length, 0, 32)));
    const double* values = nullptr;
    int64_t available = 0;
    if (mgrFindInput(s, node, out.names[i], &values, &available) == 0)
      std::copy_n(values, std::min(available, end), out.future[i].begin());
    out.series.push_back(out.future[i].data());
    if (mgrIsControlVariable(s, node, out.names[i])) {
      out.flags[i] = 0;
      node.score.controls.emplace_back(
          out.names[i], std::vector<double>(out.future[i].begin() + first, out.future[i].end()));
    }
  }
  return 0;
}

namespace {

// The predictions of a model whose score state lies after the first score position (its
// forecasts continue from its forecast origin) at the score positions before that origin. A
// model fitted to the data less BACK forecasts from the first score position: nothing is kept.
void keepBeforeOrigin(const MgrSessionState& s, ModelNode& node) {
  const MgrResults& r = node.results;
  MgrResults& kept = node.score.beforeOrigin;
  const int64_t first = scoreFirst(s);
  kept = MgrResults{};
  kept.length = std::clamp<int64_t>(node.score.forecastOrigin - first, 0,
                                    std::max<int64_t>(s.series.observations - first, 0));
  if (kept.length == 0) return;
  auto copy = [&](const std::vector<double>& from, std::vector<double>& to) {
    to.assign(static_cast<size_t>(kept.length), kRtMissing);
    for (int64_t i = 0; i < kept.length; ++i)
      if (first + i < static_cast<int64_t>(from.size())) to[size_t(i)] = from[size_t(first + i)];
  };
  copy(r.predicted, kept.predicted);
  copy(r.standardError, kept.standardError);
  copy(r.lower, kept.lower);
  copy(r.upper, kept.upper);
}

}  // namespace

int32_t mgrGatherScore(MgrSessionState& s, ModelNode& node, ModelObject* object) {
  node.score.text.clear();
  node.score.beforeOrigin = MgrResults{};
  node.score.controls.clear();
  if (node.type == kMgrNodeArima || node.type == kMgrNodeUcm) keepBeforeOrigin(s, node);
  switch (node.type) {
    case kMgrNodeEsm:
      return storedForecasts(s, node, node.results, kScoreCodeEsm);
    case kMgrNodeIdm:
      return storedForecasts(s, node, node.results, kScoreCodeIdm);
    case kMgrNodeExternal: {
      // Stored forecasts under the smoothing models' code, as its object gives them (before
      // any post-adjustment).
      MgrResults r;
      if (mgrExternalReadSeries(node, r) != 0) return kScoreNotWritten;
      return storedForecasts(s, node, r, kScoreCodeEsm);
    }
    case kMgrNodeArima:
      return arimaState(s, node, object);
    case kMgrNodeUcm:
      return mgrGatherUcmScore(s, node, object);
    default:
      return kScoreNotWritten;
  }
}
