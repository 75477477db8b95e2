// A run model of the stored-model path for tests of its output writers: responses named by
// executor symbols, one BY group of rows with optional time IDs, the per-time results and the
// item model's time layout (one observation row per time point), beside the captured output
// of OutFixture.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "procs/statespace/stored/run_item_records.h"
#include "procs/statespace/model/run_model.h"
#include "procs/statespace/stored/run_pass_results.h"
#include "ssm_out_fixture.h"

namespace ssm_test {

struct RunOutFixture : OutFixture {
  ssm::SspRunModel run{};
  ssm::SspRunResults results{};
  ssm::SspRunItemModel items{};
  std::deque<std::string> exeNames;
  std::deque<KinbexSymbol> exeSymbols;
  std::vector<ssm::SspResponse> responses;
  std::vector<int64_t> offsets;
  std::vector<int32_t> timeObservation;
  std::vector<double> times;
  // Per response value (T * R): additive-outlier estimates and variances, prediction errors,
  // their variances, predictions; per value too, the shock statistic at each time's first.
  std::vector<double> ao, aoVariance, residual, predVariance, predicted, shock;

  // T time points of one row each, R responses named y1, y2, ...
  RunOutFixture(int32_t T, int32_t R) {
    for (int32_t i = 0; i < R; ++i) {
      responses.push_back(ssm::SspResponse{});
      responses.back().name = exeSymbol("y" + std::to_string(i + 1));
    }
    run.model.responseCount = R;
    run.model.responses = responses.data();
    run.model.stateDim = 1;
    run.data.rowCount = T;
    run.data.responseCount = R;
    for (int32_t t = 0; t <= T; ++t) offsets.push_back(int64_t{t} * R);
    for (int32_t t = 0; t < T; ++t) timeObservation.push_back(t);
    const size_t values = static_cast<size_t>(T) * R;
    ao.assign(values, 0.0);
    aoVariance.assign(values, 1.0);
    residual.assign(values, 0.0);
    predVariance.assign(values, 1.0);
    predicted.assign(values, 0.0);
    shock.assign(values, 0.0);
    items.responseCount = R;
    items.stateDim = 1;
    items.timeCount = T;
    items.offsets = offsets.data();
    items.timeObservation = timeObservation.data();
    run.itemValues = &items;
    results.timeCount = T;
    results.valueCount = static_cast<int64_t>(values);
    bind();
    run.results = &results;
    context.decls.breakMaxAlpha = context.decls.aoAlpha = 0.01;
    context.decls.breakMaxNum = context.decls.aoMaxNum = 5;
    context.decls.breakMaxPct = context.decls.aoMaxPct = 1.0;
  }
  // Points the results at the arrays (after they were replaced).
  void bind() {
    results.aoEstimate = ao.data();
    results.aoVariance = aoVariance.data();
    results.residual = residual.data();
    results.predictedVariance = predVariance.data();
    results.predictedValue = predicted.data();
    results.shockChiSq = shock.data();
  }
  // Time IDs: the values of the rows, the ID named `name` shown in format `format` `width`
  // wide.
  void withIds(const std::vector<double>& values, const std::string& name,
               const std::string& format, int16_t width) {
    times = values;
    run.data.idVariable = 1;
    run.data.timeValues = times.data();
    items.hasId = 1;
    items.idValues = times.data();
    run.idInfo.name.length = static_cast<int16_t>(name.size());
    name.copy(run.idInfo.name.text, 32);
    run.idInfo.formatLength = static_cast<int16_t>(format.size());
    format.copy(run.idInfo.formatName, 32);
    run.idInfo.formatWidth = width;
  }

  KinbexSymbol* exeSymbol(const std::string& name) {
    exeNames.push_back(name);
    exeSymbols.push_back(KinbexSymbol{});
    exeSymbols.back().name = exeNames.back().c_str();
    exeSymbols.back().length = static_cast<uint16_t>(name.size());
    return &exeSymbols.back();
  }
};

}  // namespace ssm_test
