// What the run drivers take from the context and the data beside the run model: the layout
// inputs of the assembled model, the current BY group's values (the scoring store's key), the
// ResponseInfo statistics and the parameter input data set.
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/fit_statistics.h"
#include "procs/statespace/estimation/parameter_scaling.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/estimation/parameter_input.h"
#include "procs/statespace/stored/run_driver.h"
#include "procs/statespace/stored/run_pool_arrays.h"
#include "procs/statespace/model/run_observations.h"
#include "runtime/missing.h"

namespace ssm {

// Returns 0, or -1 when the pool refuses an array or a positive count comes with no declarations.
// The two array pointers enter the inputs only at the end, so after -1 the inputs are incomplete
// and must not be used.
int32_t sspLayoutInputsFromContext(const SspContext& c, HostPool* pool, SspRunDriver& d) {
  SspLayoutInputs& in = d.layoutInputs;
  in = SspLayoutInputs{};
  in.stateDim = c.model.stateDim;
  in.diffuseDim = c.model.augDim;
  in.transitionCapacity = c.model.transNonzeroCount;
  in.crossTermCount = c.model.loadedAugCount;
  in.crossDerivative = c.model.loadedAugDerivFlag;
  in.stateInput = c.model.hasStateInputs;
  // Distributed responses carry their signal as states of their own; accumulated ones keep a
  // state row of their lag form.
  in.responseStateMode = c.decls.stateFormResponseCount > 0 ? 1 : 0;
  in.responseStateRows = c.decls.lagFormResponseCount > 0 ? 1 : 0;
  in.unitInitialVariance = c.model.unitInitialCov;
  in.freeDiffuseColumns = c.decls.regressionColumnCount;
  const int32_t r = c.decls.modelCount;
  if (r > 0) {
    d.layoutResponses = sspRunZeros<SspLayoutResponse>(pool, r);
    if (d.layoutResponses == nullptr || c.decls.modelDecls == nullptr) return -1;
    for (int32_t j = 0; j < r; ++j) {
      const SspModelDecl& m = c.decls.modelDecls[j];
      SspLayoutResponse& out = d.layoutResponses[j];
      // The mode is chosen for the whole run, not per response. With one distributed and one
      // accumulated response in state form, the first gets modeState 1 and the second gets neither
      // flag, because rowState needs the mode to be 0.
      out.modeState = in.responseStateMode != 0 && m.distribute != 0 ? 1 : 0;
      out.rowState = in.responseStateMode == 0 && m.accumulate != 0 ? 1 : 0;
      out.regressionColumns = m.regressionVariables.count;
    }
  }
  const int32_t g = c.decls.irregDeclCount;
  if (g > 0) {
    d.layoutIrregulars = sspRunZeros<SspLayoutIrregular>(pool, g);
    if (d.layoutIrregulars == nullptr || c.decls.irregDecls == nullptr) return -1;
    for (int32_t k = 0; k < g; ++k) {
      d.layoutIrregulars[k].inState = c.decls.irregDecls[k].carriedInState;
      // -1 means not placed. Index 0 is a real state, and sspListRunItems takes any index of 0 or
      // more as a place in the state.
      d.layoutIrregulars[k].stateIndex = -1;
      d.layoutIrregulars[k].parm = -1;
    }
  }
  in.responses = d.layoutResponses;
  in.irregulars = d.layoutIrregulars;
  return 0;
}

// The caller provides copyVarCount entries in `values`. Text is copied into `pool`, so the entries
// hold only as long as that pool's memory. After -1 the entries may be partly filled.
int32_t sspCurrentByValues(const SspContext& c, int64_t firstRow, HostPool* pool,
                           SspByValue* values) {
  ProcHost* host = c.host;
  ProcDataSet* data = c.data.inputData.handle;
  if (host == nullptr || data == nullptr || pool == nullptr) return -1;
  for (int32_t k = 0; k < c.decls.copyVarCount; ++k) {
    SspByValue& v = values[k];
    v = SspByValue{};
    // Variable numbers count from 1 and host columns from 0: variable 3 is column 2.
    const int32_t column = c.decls.copyVarNumbers[k] - 1;
    // A null column pointer is what marks the variable as character, and sends it to the text
    // branch.
    const double* numbers = host->numericColumn != nullptr ? host->numericColumn(data, column)
                                                           : nullptr;
    if (numbers != nullptr) {
      v.number = numbers[firstRow];
    } else {
      const char* text = host->textValue != nullptr ? host->textValue(data, column, firstRow)
                                                    : nullptr;
      int32_t length = text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0;
      while (length > 0 && text[length - 1] == ' ') --length;
      // The extra byte holds the terminator. A blank value still gets an array, so its text
      // pointer is non-null with length 0, unlike that of a numeric value.
      char* copy = sspRunZeros<char>(pool, length + 1);
      if (copy == nullptr) return -1;
      if (length > 0) std::memcpy(copy, text, static_cast<size_t>(length));
      v.text = copy;
      v.textLength = length;
    }
    // The formatted value, as a log line or a table names the group.
    if (host->formattedValue != nullptr) {
      char buffer[256];
      int64_t length = host->formattedValue(data, column, firstRow, 0, buffer, sizeof buffer);
      if (length > 0) {
        while (length > 0 && buffer[length - 1] == ' ') --length;
        // Both ends are trimmed here, while the key text above keeps its leading blanks. "   12 "
        // goes from length 6 to 5, first stops at 3, and "12" is stored with length 2.
        int64_t first = 0;
        while (first < length && buffer[first] == ' ') ++first;
        char* copy = sspRunZeros<char>(pool, length - first + 1);
        if (copy == nullptr) return -1;
        std::memcpy(copy, buffer + first, static_cast<size_t>(length - first));
        v.formatted = copy;
        v.formattedLength = static_cast<int32_t>(length - first);
      }
    }
  }
  return 0;
}

void sspFillResponseStats(const SspRunModel& run, SspRunResponseStats* stats) {
  const int32_t R = run.model.responseCount;
  const SspRunObservations* obs = run.observations;
  if (stats == nullptr || R <= 0) return;
  std::vector<double> series;
  for (int32_t i = 0; i < R; ++i) {
    SspRunResponseStats& s = stats[i];
    s = SspRunResponseStats{};
    const int32_t n = obs != nullptr && obs->responses != nullptr ? obs->timeCount : 0;
    series.assign(static_cast<size_t>(n), kRtMissing);
    // Values lie time point by time point, R to a row: with R = 3, response 1 at time 2 is element
    // 7. The product is formed in 64 bits so that long series do not overflow.
    for (int32_t t = 0; t < n; ++t) series[t] = obs->responses[int64_t{t} * R + i];
    SeriesSummary summary{};
    moSeriesSummary(series.data(), n, &summary);
    // The data block counts the values missing in the data; the rest the program made missing
    // (a missing coefficient or variance at the row), which the table counts apart.
    const int32_t inData =
        run.data.missingCounts != nullptr ? run.data.missingCounts[i] : summary.nmiss;
    s.missCount = inData;
    // With 5 missing in the series and 3 in the data, 2 are induced. Without the data block's
    // counts both numbers are equal and this is 0.
    s.inducedMissCount = summary.nmiss > inData ? summary.nmiss - inData : 0;
    // A response with no values, or a run with no observations, reports missing statistics instead
    // of numbers.
    const bool present = summary.nonmissing > 0;
    s.minimum = present ? summary.minimum : kRtMissing;
    s.maximum = present ? summary.maximum : kRtMissing;
    s.mean = present ? summary.mean : kRtMissing;
    s.stdDev = present ? summary.stdDev : kRtMissing;
  }
}

}  // namespace ssm
