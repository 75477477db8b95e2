// The parameter estimate tables of the stored-model path.
#include "procs/statespace/stored/run_parameter_tables.h"

#include <algorithm>
#include <string>
#include <vector>

#include "procs/statespace/optimization/optimize_parameters.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/parameter_table_writer.h"
#include "procs/statespace/stored/run_estimates.h"
#include "procs/statespace/stored/run_parameter_rows.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

std::string nameOf(const SspExeSymbol* symbol) {
  return symbol != nullptr && symbol->name != nullptr
             ? std::string(symbol->name, symbol->length)
             : std::string();
}

std::vector<std::string> namedParmNames(const SspModelPart& model) {
  std::vector<std::string> names;
  const int32_t count = std::min(model.namedParmCount, model.namedParmSymbols.count);
  for (int32_t i = 0; i < count && model.namedParmSymbols.entries != nullptr; ++i)
    names.push_back(nameOf(model.namedParmSymbols.entries[i]));
  return names;
}

}  // namespace

SspParameterView sspRunParameterView(const SspContext& context, SspRunModel& run) {
  SspParameterView view;
  // The covariance is computed for the tables alone.
  if (context.options.noPrint != 0) return view;
  SspModelPart& model = run.model;
  const int32_t n = model.parmCount;
  if (n <= 0 || model.parmValues == nullptr) return view;
  const int64_t packed = int64_t{n} * (n + 1) / 2;

  // The covariance stays in the record's storage for the tables that follow; the inverse's work
  // area is the room after it.
  SspRunEstimates* estimates = run.estimates;
  std::vector<double>& ownStorage = view.ownedCovariance;
  std::vector<char> ownFlags;
  double* covariance = nullptr;
  double* work = nullptr;
  if (estimates != nullptr && estimates->parmCovariance != nullptr &&
      estimates->workDoubles >= 2 * int64_t{n}) {
    covariance = estimates->parmCovariance;
    work = covariance + packed;
  } else {
    ownStorage.assign(static_cast<size_t>(packed + 2 * int64_t{n}), 0.0);
    covariance = ownStorage.data();
    work = covariance + packed;
  }
  char* flags = estimates != nullptr ? estimates->pivotFlags : nullptr;
  if (flags == nullptr) {
    ownFlags.assign(static_cast<size_t>(n), '0');
    flags = ownFlags.data();
  }
  if (estimates != nullptr && estimates->parmHessian != nullptr)
    sspEstimatesCovariance(estimates->parmHessian, n, estimates->parmUnits, covariance, work,
                           flags);
  else
    std::fill(covariance, covariance + packed, kRtMissing);

  view.names = namedParmNames(model);
  view.values = model.parmValues;
  view.covariance = covariance;
  view.componentCount = model.unnamedParmCount;
  if (view.componentCount > 0) {
    sspRunVarmaAtEstimates(run);
    view.source = sspRunParmSource(run, covariance);
    view.rows = sspRunComponentParmRows(run, view.source);
  }
  return view;
}

}  // namespace ssm
