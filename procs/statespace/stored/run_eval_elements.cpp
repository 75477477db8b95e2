// Element evaluation of the stored-model path. The three forms of the model (plain, with
// distributed or accumulated responses, with DEPLAG terms) share one pass over the data rows and
// differ only in where some responses' loadings go, as on the main path: responses carried in
// the state load their terms on their own signal row and a unit on their state instead.
#include "procs/statespace/stored/run_eval_elements.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/fit_statistics.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/model/carried_regression.h"
#include "procs/statespace/model/filter_observations.h"
#include "procs/statespace/model/observation_eval.h"
#include "procs/statespace/model/observation_routing.h"
#include "procs/statespace/model/observation_terms.h"
#include "procs/statespace/model/trend_loading.h"
#include "procs/statespace/stored/run_load_data.h"
#include "procs/statespace/stored/run_obs_derivs.h"
#include "procs/statespace/stored/run_pools.h"
#include "procs/statespace/stored/run_values.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"
#include "statespace/dense_algebra.h"
#include "statespace/vector_kernels.h"

namespace ssm {
namespace {

constexpr int64_t kLargestBytes = 0x7FFFFFFF;

using Form = SspObservationScheme;

struct Pass {
  SspRunModel& run;
  const SspEvalElementsInputs& in;
  Form form = Form::kPlain;
  int32_t a = 0, b = 0, R = 0, n = 0;
  SspRunObservations* obs = nullptr;
  // Values of one term, sized before the row loop: coefficients, A0 and A1 of the widest block.
  std::vector<double> coefficients, a0, a1;
};

int32_t fail(SspRunModel& run, int32_t status, int32_t message, SspExeSymbol* element) {
  run.evalStatus = status;
  run.evalMessage = message;
  run.evalElement = element;
  return -1;
}
int32_t noMemory(SspRunModel& run) {
  return fail(run, kSspRunEvalNoMemory, kMsgGroupNoMemory, nullptr);
}
int32_t inconsistent(SspRunModel& run) { return fail(run, kSspRunEvalDataError, 0, nullptr); }

// A value that is neither a number nor the missing value.
bool refused(double value) { return !rtIsMissing(value) && !std::isfinite(value); }

// Current values of `count` symbols into out, missing values as 0; *anyMissing tells whether one
// was missing. A value that is not finite is a data error naming its symbol.
int32_t takeValues(Pass& p, SspExeSymbol* const* symbols, int32_t count, double* out,
                   bool* anyMissing) {
  *anyMissing = false;
  for (int32_t k = 0; k < count; ++k) {
    const double value = *SspProgramValues{p.run.program}(symbols[k]);
    if (refused(value)) return fail(p.run, kSspRunEvalDataError, kMsgNotFinite, symbols[k]);
    *anyMissing = *anyMissing || rtIsMissing(value);
    out[k] = rtIsMissing(value) ? 0.0 : value;
  }
  return 0;
}

void markMissing(Pass& p, int64_t r, int32_t response) {
  p.obs->responses[r] = kRtMissing;
  ++p.run.data.inducedMissingCounts[response];
}

double* byDoubles(Pass& p, int64_t count) { return rtPoolArray<double>(p.run.byPool, count); }

// Where a response's term loadings go in the form in use.
struct Targets {
  double* state = nullptr;
  double* signal = nullptr;
};
void addLoading(const Targets& t, int32_t first, const double* values, int32_t count) {
  if (t.state != nullptr) std::memcpy(t.state + first, values, sizeof(double) * count);
  if (t.signal != nullptr) std::memcpy(t.signal + first, values, sizeof(double) * count);
}

// A COMP on a block without state elements whose coefficients do not change with the
// parameters is an offset (coefficients times A0) and loads the block's diffuse columns; its
// coefficients may still change over time (data variables, as in a fixed regression block).
bool offsetComp(const SspCompItem& comp, const SspElement& block) {
  return block.noStateElements != 0 &&
         (comp.coefficientSymbols.count == 0 || comp.coefficientsConstant != 0 ||
          comp.coefficientsParameterFree != 0);
}

int32_t loadComps(Pass& p, const SspResponse& resp, int32_t i, int64_t r, const Targets& targets,
                  double* regressionRow) {
  SspModelPart& model = p.run.model;
  for (int32_t c = 0; c < resp.compCount; ++c) {
    const SspCompItem& comp = *resp.comps[c];
    if (comp.isTrend != 0) continue;  // a TREND's COMP adds nothing to the observation side
    if (comp.blockIndex < 0 || comp.blockIndex >= model.stateCount) return inconsistent(p.run);
    const SspElement& block = model.stateRecords[comp.blockIndex];
    const int32_t w = block.width;
    double* coefficients = p.coefficients.data();
    std::fill(coefficients, coefficients + w, 0.0);
    bool anyMissing = false;
    if (comp.coefficientSymbols.count > 0) {
      if (comp.coefficientSymbols.count != w) return inconsistent(p.run);
      if (takeValues(p, comp.coefficientSymbols.entries, w, coefficients, &anyMissing) != 0)
        return -1;
    } else if (comp.coefficientValues != nullptr) {
      for (int32_t j = 0; j < w; ++j) {
        const double value = comp.coefficientValues[j];
        coefficients[j] = rtIsMissing(value) ? 0.0 : value;
        anyMissing = anyMissing || rtIsMissing(value);
      }
    }
    if (anyMissing) markMissing(p, r, i);
    if (!offsetComp(comp, block)) {
      if (block.firstStateIndex < 0 || block.firstStateIndex + w > p.a) return inconsistent(p.run);
      addLoading(targets, block.firstStateIndex, coefficients, w);
      continue;
    }
    double* a0 = p.a0.data();
    bool haveA0 = false;
    if (block.a0Values != nullptr) {
      std::copy(block.a0Values, block.a0Values + w, a0);
      haveA0 = true;
    } else if (block.a0Symbols.count == w) {
      bool a0Missing = false;
      if (takeValues(p, block.a0Symbols.entries, w, a0, &a0Missing) != 0) return -1;
      if (a0Missing) markMissing(p, r, i);
      haveA0 = true;
    }
    const SspOffsetComp offset{.coefficients = coefficients,
                               .width = w,
                               .a0 = haveA0 ? a0 : nullptr,
                               .diffuseCount = block.diffuseCount,
                               .firstColumn = block.firstAugmentationColumn};
    if (haveA0) p.obs->offsets[r] += sspOffsetCompValue(offset);
    if (regressionRow == nullptr) continue;
    const int64_t a1Size = int64_t{w} * offset.diffuseCount;
    double* a1 = p.a1.data();
    bool haveA1 = false;
    if (block.a1Loading != nullptr && a1Size > 0) {
      std::copy(block.a1Loading, block.a1Loading + a1Size, a1);
      haveA1 = true;
    } else if (block.a1Symbols.count > 0 && block.a1Symbols.count == a1Size) {
      bool a1Missing = false;
      if (takeValues(p, block.a1Symbols.entries, static_cast<int32_t>(a1Size), a1, &a1Missing) != 0)
        return -1;
      if (a1Missing) markMissing(p, r, i);
      haveA1 = true;
    }
    SspOffsetComp columns = offset;
    columns.a1 = haveA1 ? a1 : nullptr;
    if (!sspWriteOffsetCompColumns(columns, regressionRow, p.b)) return inconsistent(p.run);
  }
  return 0;
}

int32_t loadTrends(Pass& p, const SspResponse& resp, int32_t i, int64_t r,
                   const Targets& targets) {
  for (int32_t c = 0; c < resp.trendCount; ++c) {
    const SspTrend& trend = *resp.trends[c];
    const int32_t series = std::max(trend.seriesCount, 1);
    if (trend.firstStateIndex < 0 || (trend.width > 0 && trend.firstStateIndex + trend.width > p.a))
      return inconsistent(p.run);
    double* coefficients = p.coefficients.data();
    std::fill(coefficients, coefficients + series, 1.0);
    if (trend.crossSymbols.count > 0) {
      bool anyMissing = false;
      const int32_t count = std::min(trend.crossSymbols.count, series);
      if (takeValues(p, trend.crossSymbols.entries, count, coefficients, &anyMissing) != 0)
        return -1;
      if (anyMissing) markMissing(p, r, i);
    }
    const SspTrendLoadingShape shape{trend.kind, trend.seriesCount, trend.order,
                                     trend.series != nullptr ? &trend.series[0].term : nullptr};
    if (targets.state != nullptr)
      sspWriteTrendLoading(shape, coefficients, targets.state + trend.firstStateIndex);
    if (targets.signal != nullptr)
      sspWriteTrendLoading(shape, coefficients, targets.signal + trend.firstStateIndex);
  }
  return 0;
}

// The response's regression variables into its regression columns (missing values count).
int32_t loadRegressorsPlain(Pass& p, const SspResponse& resp, int32_t i, int64_t r,
                            double* regressionRow) {
  const int32_t count = resp.regressionVariables.count;
  if (regressionRow == nullptr || count == 0) return 0;
  const int32_t first = p.in.layout->responses[i].firstRegression;
  if (first < 0 || first + count > p.b) return inconsistent(p.run);
  bool anyMissing = false;
  if (takeValues(p, resp.regressionVariables.entries, count, regressionRow + first, &anyMissing) !=
      0)
    return -1;
  if (anyMissing) markMissing(p, r, i);
  return 0;
}

// The regression variables into the response's signal row; a missing one makes the response
// missing when asked.
int32_t loadRegressorsSignal(Pass& p, const SspResponse& resp, int32_t i, int64_t r,
                             bool missingCounts) {
  const int32_t count = std::min(resp.regressionVariables.count, p.obs->signalRegWidth);
  if (p.obs->signalRegRows == nullptr || count <= 0) return 0;
  bool anyMissing = false;
  if (takeValues(p, resp.regressionVariables.entries, count,
                 p.obs->signalRegRows + r * p.obs->signalRegWidth, &anyMissing) != 0)
    return -1;
  if (anyMissing && missingCounts) markMissing(p, r, i);
  return 0;
}

// The observation variance of row r, and a unit loading for the irregulars carried in the state.
int32_t loadIrregs(Pass& p, const SspResponse& resp, int64_t r, const Targets& held) {
  const SspModelPart& model = p.run.model;
  double variance = 0.0;
  for (int32_t c = 0; c < resp.irregCount; ++c) {
    const SspIrregular& irreg = *resp.irregs[c];
    const int64_t index = &irreg - model.irregRecords;
    if (index < 0 || index >= model.irregCount) return inconsistent(p.run);
    const SspLayoutIrregular& placed = p.in.layout->irregulars[index];
    if (placed.inState != 0) {
      if (placed.stateIndex < 0 || placed.stateIndex >= p.a) return inconsistent(p.run);
      if (held.signal != nullptr) held.signal[placed.stateIndex] = 1.0;
      if (held.state != nullptr) held.state[placed.stateIndex] = 1.0;
      continue;
    }
    const double value = irreg.varianceSymbol != nullptr
                             ? *SspProgramValues{p.run.program}(irreg.varianceSymbol)
                         : placed.value != nullptr ? *placed.value
                                                   : irreg.varianceValue;
    if (refused(value))
      return fail(p.run, kSspRunEvalDataError, kMsgNotFinite, irreg.varianceSymbol);
    if (rtIsMissing(value) || value < 0)
      return fail(p.run, kSspRunEvalDataError, kMsgBadVariance, irreg.name);
    variance += value;
  }
  p.obs->variances[r] = variance;
  return 0;
}

bool flowResponse(const SspResponse& resp) { return resp.distribute != 0 || resp.accumulate != 0; }

bool inDeplag(const SspModelPart& model, int32_t i) {
  return model.deplagStructure != nullptr && model.deplagStructure->takesPart != nullptr &&
         model.deplagStructure->takesPart[i] != 0;
}

// Response i at data row t.
int32_t evaluateResponse(Pass& p, int32_t t, int32_t i) {
  const SspModelPart& model = p.run.model;
  const SspResponse& resp = model.responses[i];
  SspRunObservations& obs = *p.obs;
  const int64_t r = int64_t{t} * p.R + i;
  double* stateRow = obs.stateRows + r * p.a;
  double* regressionRow = obs.regressionRows != nullptr ? obs.regressionRows + r * p.b : nullptr;
  double* signalRow = obs.signalRows != nullptr ? obs.signalRows + r * obs.signalWidth : nullptr;

  const SspResponseRoles roles{resp.distribute != 0, resp.accumulate != 0,
                               p.form == Form::kDeplag && inDeplag(model, i)};
  const SspResponseRouting route = sspResponseRouting(p.form, roles);
  const Targets targets{route.termsInState ? stateRow : nullptr,
                        route.termsInResponseState ? signalRow : nullptr};
  if (loadComps(p, resp, i, r, targets, regressionRow) != 0) return -1;
  if (loadTrends(p, resp, i, r, targets) != 0) return -1;

  const auto regressorsInSignal = [&]() {
    return route.regressorsInResponseState
               ? loadRegressorsSignal(p, resp, i, r, route.responseStateMissingCounts)
               : 0;
  };
  int32_t status = 0;
  if (route.responseStateFirst) status = regressorsInSignal();
  if (status == 0 && route.regressorsInColumns)
    status = loadRegressorsPlain(p, resp, i, r, regressionRow);
  if (status == 0 && !route.responseStateFirst) status = regressorsInSignal();
  if (status != 0) return -1;

  const Targets held{route.irregularsInState ? stateRow : nullptr,
                     route.irregularsInResponseState ? signalRow : nullptr};
  if (loadIrregs(p, resp, r, held) != 0) return -1;
  int32_t own = -1;
  if (route.ownState == SspOwnState::kResponseState) own = resp.responseStateIndex;
  if (route.ownState == SspOwnState::kFirstLagState)
    own = model.deplagStructure->firstLagState != nullptr ? model.deplagStructure->firstLagState[i]
                                                          : -2;
  if (own == -1) return 0;
  if (own < 0 || own >= p.a) return inconsistent(p.run);
  stateRow[own] = 1.0;
  return 0;
}

// The state inputs of the used elements into `input` (a state vector) and their W columns into
// `cross` (a rows of b values), from the program's current values: at the first data row the
// layout's state input and cross block.
int32_t loadInputs(Pass& p, double* input, double* cross) {
  const SspModelPart& model = p.run.model;
  for (int32_t s = 0; s < model.stateCount; ++s) {
    const SspElement& block = model.stateRecords[s];
    if (block.used == 0 || block.noStateElements != 0) continue;
    const int32_t width = block.width;
    if (input != nullptr && (block.sinputCount > 0 || block.sinputSymbols.count > 0)) {
      double* target = input + block.firstStateIndex;
      if (block.sinputValues != nullptr) {
        std::copy(block.sinputValues, block.sinputValues + std::min(width, block.sinputCount),
                  target);
      } else {
        const int32_t count = std::min(width, block.sinputSymbols.count);
        for (int32_t k = 0; k < count; ++k) {
          const double value = *SspProgramValues{p.run.program}(block.sinputSymbols.entries[k]);
          if (refused(value))
            return fail(p.run, kSspRunEvalDataError, kMsgNotFinite, block.sinputSymbols.entries[k]);
          target[k] = value;
        }
      }
    }
    const int32_t w = block.wColumns;
    if (w <= 0) continue;
    if (cross == nullptr) return inconsistent(p.run);
    const int32_t column = block.firstAugmentationColumn + block.diffuseCount - w;
    if (column < 0 || column + w > p.b) return inconsistent(p.run);
    for (int32_t row = 0; row < width; ++row) {
      double* out = cross + int64_t{block.firstStateIndex + row} * p.b + column;
      if (block.wValues != nullptr) {
        std::copy(block.wValues + int64_t{row} * w, block.wValues + int64_t{row + 1} * w, out);
        continue;
      }
      const auto put = [&](int32_t index, int32_t at) -> int32_t {
        const double value = *SspProgramValues{p.run.program}(block.wSymbols.entries[index]);
        if (refused(value))
          return fail(p.run, kSspRunEvalDataError, kMsgNotFinite, block.wSymbols.entries[index]);
        out[at] = value;
        return 0;
      };
      const int32_t status = sspPlaceWRow(block.wIdentity != 0, block.wDiagonal != 0, row, w,
                                          block.wSymbols.count, put);
      if (status != 0) return -1;
    }
  }
  return 0;
}

int32_t loadInitialInputs(Pass& p) {
  return loadInputs(p, p.in.system->stateInput, p.in.system->crossBlock);
}

// The used elements whose fixed transition carries their W columns and state input
// (sspCarriesInputs); empty when there are none.
std::vector<SspCarriedBlockView> carriedBlocks(const Pass& p) {
  const SspModelPart& model = p.run.model;
  const SspRunLayout& layout = *p.in.system;
  std::vector<SspCarriedBlockView> carried;
  for (int32_t s = 0; s < model.stateCount; ++s) {
    const SspElement& block = model.stateRecords[s];
    if (block.used == 0 || block.noStateElements != 0 || block.firstStateIndex < 0 ||
        block.firstStateIndex + block.width > p.a)
      continue;
    SspCarriedBlockView view;
    view.kind = block.kind;
    view.transitionForm = block.transition.form;
    view.transitionFixed = block.transition.valuesFixed != 0;
    view.transitionValues = block.transition.values;
    view.transitionConstant = block.transitionConstant != 0;
    view.hasInputs = (block.wColumns > 0 && layout.crossBlock != nullptr) ||
                     (layout.stateInput != nullptr &&
                      (block.sinputCount > 0 || block.sinputSymbols.count > 0));
    view.firstState = block.firstStateIndex;
    view.width = block.width;
    if (sspCarriesInputs(view)) carried.push_back(view);
  }
  return carried;
}

bool startSeries(const Pass& p, const SspResponse& resp) {
  if (resp.startVariable == nullptr) return false;
  return p.form == Form::kFlow ? flowResponse(resp) : resp.accumulate != 0;
}

int32_t allocate(Pass& p) {
  SspRunObservations& obs = *p.obs;
  const int64_t rows = int64_t{p.n} * p.R;
  const int64_t a = p.a, b = p.b, P = p.run.model.parmCount, R = p.R;
  const int64_t work =
      sspElementWorkSize(p.run.model) + p.n + 4 * ((b + a) * (a + 8 * R) + P * P) + 2 * R * R;
  if (rows * 8 * std::max<int64_t>({a, b, 1}) > kLargestBytes || work * 8 > kLargestBytes)
    return noMemory(p.run);
  obs.work = byDoubles(p, work);
  obs.workDoubles = work;
  obs.stateRows = byDoubles(p, std::max<int64_t>(rows * a, 1));
  double* halves = byDoubles(p, std::max<int64_t>(2 * rows, 1));
  if (obs.work == nullptr || obs.stateRows == nullptr || halves == nullptr) return noMemory(p.run);
  obs.variances = halves;
  obs.offsets = halves + rows;
  if (p.run.model.regressionColumnCount >= 1 && b >= 1) {
    obs.regressionRows = byDoubles(p, rows * b);
    if (obs.regressionRows == nullptr) return noMemory(p.run);
  }
  if (p.form == Form::kPlain) return 0;
  if (obs.signalWidth > 0) {
    obs.signalRows = byDoubles(p, rows * obs.signalWidth);
    if (obs.signalRows == nullptr) return noMemory(p.run);
  }
  if (obs.signalRegWidth > 0) {
    obs.signalRegRows = byDoubles(p, rows * obs.signalRegWidth);
    if (obs.signalRegRows == nullptr) return noMemory(p.run);
  }
  obs.startValues = rtPoolArray<double*>(p.run.byPool, R);
  if (obs.startValues == nullptr) return noMemory(p.run);
  for (int32_t i = 0; i < p.R; ++i) {
    if (!startSeries(p, p.run.model.responses[i])) continue;
    obs.startValues[i] = byDoubles(p, std::max(p.n, 1));
    if (obs.startValues[i] == nullptr) return noMemory(p.run);
  }
  return 0;
}

int32_t takeStartValues(Pass& p, int32_t t) {
  if (p.obs->startValues == nullptr) return 0;
  for (int32_t i = 0; i < p.R; ++i) {
    if (p.obs->startValues[i] == nullptr) continue;
    SspExeSymbol* start = p.run.model.responses[i].startVariable;
    const double value = *SspProgramValues{p.run.program}(start);
    if (refused(value)) return fail(p.run, kSspRunEvalDataError, kMsgNotFinite, start);
    p.obs->startValues[i][t] = value;
  }
  return 0;
}

int32_t checkStartValues(Pass& p) {
  if (p.obs->startValues == nullptr) return 0;
  for (int32_t i = 0; i < p.R; ++i) {
    if (p.obs->startValues[i] == nullptr) continue;
    if (sspCheckStartIndicator(p.obs->startValues[i], p.n) != 0)
      return fail(p.run, kSspRunEvalDataError, kMsgBadStart,
                  p.run.model.responses[i].startVariable);
  }
  return 0;
}

void sizeScratch(Pass& p) {
  const SspModelPart& model = p.run.model;
  size_t width = 1, a1 = 1;
  for (int32_t s = 0; s < model.stateCount; ++s) {
    const SspElement& block = model.stateRecords[s];
    const size_t w = static_cast<size_t>(std::max(block.width, 0));
    width = std::max(width, w);
    a1 = std::max(a1, w * static_cast<size_t>(std::max(block.diffuseCount, 0)));
  }
  for (int32_t k = 0; k < model.trendCount; ++k)
    width = std::max(width, static_cast<size_t>(std::max(model.trendRecords[k].seriesCount, 1)));
  // The responses' own links are what the pass reads: size for them too, so a trend a response
  // names can never outgrow the coefficient scratch.
  for (int32_t i = 0; model.responses != nullptr && i < model.responseCount; ++i) {
    const SspResponse& resp = model.responses[i];
    for (int32_t c = 0; resp.trends != nullptr && c < resp.trendCount; ++c)
      width = std::max(width, static_cast<size_t>(std::max(resp.trends[c]->seriesCount, 1)));
  }
  p.coefficients.assign(width, 0.0);
  p.a0.assign(width, 0.0);
  p.a1.assign(a1, 0.0);
}

Form formOf(const SspModelPart& model) {
  const SspLagTable* lags = model.deplagStructure;
  if (model.deplagCount > 0 && lags != nullptr && lags->takesPart != nullptr)
    for (int32_t i = 0; i < model.responseCount; ++i)
      if (lags->takesPart[i] != 0) return Form::kDeplag;
  for (int32_t i = 0; i < model.responseCount; ++i)
    if (flowResponse(model.responses[i])) return Form::kFlow;
  return Form::kPlain;
}

// The program runs once per data row; after it, every response's terms at that row, and in
// the plain form the rows of the regression the carried states add (each data row moves the
// state to its time point).
int32_t runRows(Pass& p) {
  SspRunModel& run = p.run;
  double* parameters = run.model.namedParmCount > 0 ? run.parmBuffer : nullptr;
  SspCarriedRegression carried(
      p.a, p.b, p.form == Form::kPlain ? carriedBlocks(p) : std::vector<SspCarriedBlockView>{});
  std::vector<double> cross, input;
  SspRunObservations& obs = *p.obs;
  obs.carriedRows = nullptr;
  obs.carriedWidth = 0;
  if (!carried.empty()) {
    obs.carriedWidth = carried.width();
    obs.carriedRows = byDoubles(p, std::max<int64_t>(int64_t{p.n} * p.R * carried.width(), 1));
    if (obs.carriedRows == nullptr) return noMemory(run);
    cross.assign(static_cast<size_t>(int64_t{p.a} * p.b), 0.0);
    input.assign(static_cast<size_t>(p.a), 0.0);
  }
  for (int32_t t = 0; t < p.n; ++t) {
    sspPlaceRunRow(run, t);
    SspRunOnceResult result;
    const int32_t status =
        sspProgramRunOnce(run.inputBuffer, parameters, run.program, 0, t == 0 ? 1 : 0, result);
    if (status != 0) {
      run.programStatus = status;
      return status;
    }
    if (t == 0 && loadInitialInputs(p) != 0) return -1;
    if (p.form != Form::kPlain && takeStartValues(p, t) != 0) return -1;
    for (int32_t i = 0; i < p.R; ++i)
      if (evaluateResponse(p, t, i) != 0) return -1;
    sspWriteObsDerivs(run, *p.obs, p.in.layout, t);
    if (obs.carriedRows == nullptr) continue;
    std::fill(cross.begin(), cross.end(), 0.0);
    std::fill(input.begin(), input.end(), 0.0);
    if (loadInputs(p, input.data(), cross.data()) != 0) return -1;
    carried.addTransition(cross.data(), input.data());
    for (int32_t i = 0; i < p.R; ++i) {
      const int64_t r = int64_t{t} * p.R + i;
      carried.writeRow(obs.stateRows + r * p.a,
                       obs.regressionRows != nullptr ? obs.regressionRows + r * p.b : nullptr,
                       obs.carriedRows + r * carried.width());
    }
  }
  return p.form == Form::kPlain ? 0 : checkStartValues(p);
}

// The per-response counts and summaries live in the run's data record; made when absent.
int32_t responseRecords(Pass& p) {
  SspRunData& data = p.run.data;
  if (data.missingCounts == nullptr) data.missingCounts = rtPoolArray<int32_t>(p.run.byPool, p.R);
  if (data.inducedMissingCounts == nullptr)
    data.inducedMissingCounts = rtPoolArray<int32_t>(p.run.byPool, p.R);
  if (data.seriesSummary == nullptr)
    data.seriesSummary = rtPoolArray<double>(p.run.byPool, int64_t{8} * p.R);
  if (data.missingCounts == nullptr || data.inducedMissingCounts == nullptr ||
      data.seriesSummary == nullptr)
    return noMemory(p.run);
  std::fill(data.missingCounts, data.missingCounts + p.R, 0);
  std::fill(data.inducedMissingCounts, data.inducedMissingCounts + p.R, 0);
  std::fill(data.seriesSummary, data.seriesSummary + int64_t{8} * p.R, 0.0);
  return 0;
}

void handToFilter(Pass& p) {
  SspRunObservations& obs = *p.obs;
  FilterObsData& f = obs.filterObs;
  sspPointFilterObservations(
      {obs.responses, obs.variances, obs.offsets, obs.regressionRows, obs.stateRows}, f);
  FilterData* data = p.run.model.filterData;
  if (data == nullptr) return;
  data->stateDimension = p.a;
  data->diffuseCount = p.b;
  data->initialState = p.in.system->system.initialState;
  data->initialCovariance = p.in.system->system.initialCov;
  data->initialDiffuse = p.in.system->system.diffuseLoading;
  data->observations = &f;
  // The state input and the state regression matrix W enter every transition; the system
  // builder rewrites both in place for the time point each transition moves to, so one vector
  // and one a by b matrix serve every step.
  const double* stateRegression = p.b > 0 ? p.in.system->crossBlock : nullptr;
  const double* stateInput = p.in.system->stateInput;
  data->system = nullptr;
  if (stateInput != nullptr || stateRegression != nullptr) {
    obs.filterSystem = FilterSystemData{};
    obs.filterSystem.intercept = stateInput;
    obs.filterSystem.regression = stateRegression;
    data->system = &obs.filterSystem;
  }
}

}  // namespace

int64_t sspElementWorkSize(const SspModelPart& model) {
  int64_t extra = 0;
  for (int32_t s = 0; s < model.stateCount; ++s) {
    const SspElement& block = model.stateRecords[s];
    if (block.used == 0 || block.kind != kSspStateVarma) continue;
    extra +=
        sspVarmaObsWorkDoubles(block.width, block.arma != nullptr ? &block.arma->spec : nullptr);
  }
  return extra;
}

int32_t sspEvalElements(SspRunModel& run, const SspEvalElementsInputs& inputs) {
  run.evalStatus = 0;
  run.evalMessage = 0;
  run.evalElement = nullptr;
  if (inputs.layout == nullptr || inputs.system == nullptr || run.program == nullptr ||
      run.inputBuffer == nullptr)
    return inconsistent(run);
  Pass p{run, inputs, Form::kPlain, 0, 0, 0, 0, nullptr, {}, {}, {}};
  SspModelPart& model = run.model;
  const SspRunSystem& system = inputs.system->system;
  p.a = model.stateDim;
  p.b = model.augmentedDim;
  p.R = model.responseCount;
  p.n = run.data.rowCount;
  if ((p.a >= 1 && system.initialState == nullptr) ||
      (p.a >= 1 && p.b >= 1 && system.diffuseLoading == nullptr))
    return inconsistent(run);
  if (p.R < 1 || p.n < 0 || run.data.rowWidth < p.R || (p.n > 0 && run.data.rows == nullptr) ||
      (p.R > 0 && inputs.layout->responses == nullptr) ||
      (model.irregCount > 0 && inputs.layout->irregulars == nullptr))
    return inconsistent(run);
  p.form = formOf(model);

  p.obs = rtPoolArray<SspRunObservations>(run.byPool, 1);
  if (p.obs == nullptr || responseRecords(p) != 0) return noMemory(run);
  SspRunObservations& obs = *p.obs;
  obs.stateDim = p.a;
  obs.augDim = p.b;
  obs.responseCount = p.R;
  obs.timeCount = p.n;
  obs.signalWidth = inputs.system->signalStates;
  for (int32_t i = 0; i < p.R; ++i)
    obs.signalRegWidth = std::max(obs.signalRegWidth, model.responses[i].regressionVariables.count);

  // The responses: the first R values of every data row, with the missing ones counted.
  const int64_t rows = int64_t{p.n} * p.R;
  obs.responses = byDoubles(p, std::max<int64_t>(rows, 1));
  if (obs.responses == nullptr) return noMemory(run);
  for (int32_t t = 0; t < p.n; ++t)
    for (int32_t i = 0; i < p.R; ++i) {
      const double value = run.data.rows[int64_t{t} * run.data.rowWidth + i];
      obs.responses[int64_t{t} * p.R + i] = value;
      if (rtIsMissing(value)) ++run.data.missingCounts[i];
    }

  if (allocate(p) != 0) return -1;
  if (sspAllocObsDerivs(run, obs, *inputs.layout) != 0) return noMemory(run);
  sizeScratch(p);
  const int32_t status = runRows(p);
  if (status != 0) return status;

  std::vector<double> column(static_cast<size_t>(std::max(p.n, 1)));
  for (int32_t i = 0; i < p.R; ++i) {
    ssnGatherStrided(column.data(), obs.responses + i, p.R, p.n);
    SeriesSummary summary{};
    moSeriesSummary(column.data(), p.n, &summary);
    std::memcpy(run.data.seriesSummary + int64_t{8} * i, &summary, sizeof summary);
  }
  handToFilter(p);
  run.observations = p.obs;
  return 0;
}

}  // namespace ssm
