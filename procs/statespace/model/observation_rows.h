// The pass over one BY group's data rows that fills the observation side, both run paths: the
// program runs once per row; after it, at the first row, the state inputs and W columns go to
// the initial state input and cross block; in the flow and lag schemes the row's START values
// are kept; every response's terms go to its value's rows (observation_response.h); and in the
// plain scheme the regression that states of a fixed transition carry is added to each value
// (carried_regression.h: a time point's first row moves those states on). Value k = t * R + i
// for row t and response i. Each path describes its records in the views once per group and
// gives the pass its program run, its reports and its arrays through the hooks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "procs/statespace/model/block_inputs.h"
#include "procs/statespace/model/carried_regression.h"
#include "procs/statespace/model/observation_response.h"
#include "procs/statespace/model/observation_terms.h"
#include "procs/statespace/model/start_series.h"

namespace ssm {

// The arrays the pass writes: per value the response, the state loading row (stateDim values),
// the regression row (regressionWidth values; null without one), the response-state row
// (responseStateWidth values; null outside the flow and lag schemes or without one) and its
// regressors (responseStateRegWidth values; null: none), the offset and the variance; per
// response its count of rows a missing term made missing; the initial state input (stateDim
// values) and cross block (stateDim rows of regressionWidth values) the first row's inputs go to.
struct SspObservationRowArrays {
  double* responses = nullptr;
  double* stateRows = nullptr;
  double* regressionRows = nullptr;
  double* responseStateRows = nullptr;
  int32_t responseStateWidth = 0;
  double* responseStateRegressors = nullptr;
  int32_t* inducedMissing = nullptr;
  double* offsets = nullptr;
  double* variances = nullptr;
  double* initialInput = nullptr;
  double* initialCross = nullptr;
};

// What the arrays of a group are made for: their shape (which also sizes the work area and
// says whether they fit), whether the model has regression columns, the scheme, and the widths
// of the response-state rows and their regressors (used outside the plain scheme).
struct SspObservationArrayRequest {
  SspObservationArrayShape shape;
  bool regressionColumns = false;
  SspObservationScheme scheme = SspObservationScheme::kPlain;
  int32_t responseStateWidth = 0;
  int32_t responseStateRegWidth = 0;
};

// The work area (`*work`, sspObservationWorkDoubles of the shape) and the arrays of `arrays`
// the pass writes per value: state rows, regression rows (with regression columns), variances
// and offsets, and outside the plain scheme the response-state rows and their regressors when
// they have a width; each from `doubles(count)`, zero-filled doubles of the group (null: out of
// memory). False when the shape does not fit or an array could not be made.
template <class Doubles>
bool sspAllocateObservationArrays(const SspObservationArrayRequest& request, Doubles&& doubles,
                                  SspObservationRowArrays& arrays, double** work) {
  const SspObservationArrayShape& shape = request.shape;
  const int64_t values = shape.values;
  if (!sspObservationArraysFit(shape)) return false;
  *work = doubles(sspObservationWorkDoubles(shape));
  arrays.stateRows = doubles(values * shape.a);
  double* halves = doubles(2 * values);
  if (*work == nullptr || arrays.stateRows == nullptr || halves == nullptr) return false;
  arrays.variances = halves;
  arrays.offsets = halves + values;
  if (request.regressionColumns && shape.b >= 1) {
    arrays.regressionRows = doubles(values * shape.b);
    if (arrays.regressionRows == nullptr) return false;
  }
  if (request.scheme == SspObservationScheme::kPlain) return true;
  arrays.responseStateWidth = request.responseStateWidth;
  if (request.responseStateWidth > 0) {
    arrays.responseStateRows = doubles(values * request.responseStateWidth);
    if (arrays.responseStateRows == nullptr) return false;
  }
  if (request.responseStateRegWidth > 0) {
    arrays.responseStateRegressors = doubles(values * request.responseStateRegWidth);
    if (arrays.responseStateRegressors == nullptr) return false;
  }
  return true;
}

// What the pass reads: the scheme, the row shape, the counts of rows and responses, the path's
// reader of the program's current values, its views of the responses' terms (one per response),
// of the blocks' inputs and of the START series, the blocks whose fixed transition carries their
// inputs (read in the plain scheme only) and the time points' first rows.
template <class Symbol, class Reader>
struct SspObservationRowPass {
  SspObservationScheme scheme = SspObservationScheme::kPlain;
  SspObservationRowShape shape;
  int32_t rows = 0;
  int32_t responses = 0;
  Reader valueOf;
  const std::vector<SspResponseTerms<Symbol>>* terms = nullptr;
  const std::vector<SspBlockInputView<Symbol>>* inputs = nullptr;
  const std::vector<SspStartSeries<Symbol>>* starts = nullptr;
  std::vector<SspCarriedBlockView> carried;
  SspCarriedPoints points{nullptr, 0};
  SspObservationRowArrays arrays;
};

// What differs between the paths: the program run for row t (its nonzero status ends the pass
// and is returned), the status of where the terms stopped (0 for none), what follows a row's
// terms, the array of `doubles` carried regression values (null: out of memory, and the pass
// returns noMemory()), and the status of a START series that sspRefusedStartSeries refused.
template <class Symbol>
class SspObservationRowHooks {
 public:
  virtual ~SspObservationRowHooks() = default;
  virtual int32_t runRow(int32_t t) = 0;
  virtual int32_t failed(const SspTermFailure<Symbol>& failure) = 0;
  virtual void afterRow(int32_t /*t*/) {}
  virtual double* carriedRows(int64_t doubles) = 0;
  virtual int32_t noMemory() = 0;
  virtual int32_t refusedStart(const SspStartSeries<Symbol>& refused, int32_t result) = 0;
};

// The pass; `carriedRows` and `carriedWidth` receive the carried regression values (width per
// value) or null and 0 when no state carries its inputs. 0 or the first nonzero status.
template <class Symbol, class Reader>
int32_t sspEvaluateObservationRows(SspObservationRowPass<Symbol, Reader>& pass,
                                   SspObservationRowHooks<Symbol>& hooks, double** carriedRows,
                                   int32_t* carriedWidth) {
  const SspObservationRowArrays& to = pass.arrays;
  const int32_t a = pass.shape.stateDim, b = pass.shape.regressionWidth, R = pass.responses;
  const bool plain = pass.scheme == SspObservationScheme::kPlain;
  SspResponseTermPass<Symbol, Reader> terms(pass.scheme, pass.shape, pass.valueOf, *pass.terms);
  SspCarriedRegression carried(a, b,
                               plain ? pass.carried : std::vector<SspCarriedBlockView>{});
  *carriedRows = nullptr;
  *carriedWidth = 0;
  std::vector<double> cross, input;
  if (!carried.empty()) {
    *carriedWidth = carried.width();
    *carriedRows = hooks.carriedRows(int64_t{pass.rows} * R * carried.width());
    if (*carriedRows == nullptr) return hooks.noMemory();
    cross.assign(static_cast<size_t>(int64_t{a} * b), 0.0);
    input.assign(static_cast<size_t>(a), 0.0);
  }
  const auto loadInputs = [&](double* into, double* w) {
    return hooks.failed(sspLoadBlockInputs(*pass.inputs, pass.valueOf, into, w, b));
  };
  for (int32_t t = 0; t < pass.rows; ++t) {
    if (const int32_t status = hooks.runRow(t); status != 0) return status;
    if (t == 0)
      if (const int32_t status = loadInputs(to.initialInput, to.initialCross); status != 0)
        return status;
    if (!plain)
      if (const int32_t status =
              hooks.failed(sspTakeStartValues(*pass.starts, pass.valueOf, t));
          status != 0)
        return status;
    for (int32_t i = 0; i < R; ++i) {
      const int64_t k = int64_t{t} * R + i;
      SspObservationRowTargets row;
      row.stateRow = to.stateRows + k * a;
      row.regressionRow = to.regressionRows != nullptr ? to.regressionRows + k * b : nullptr;
      row.responseStateRow =
          to.responseStateRows != nullptr ? to.responseStateRows + k * to.responseStateWidth
                                          : nullptr;
      row.responseStateRegressors =
          to.responseStateRegressors != nullptr
              ? to.responseStateRegressors + k * pass.shape.responseStateRegWidth
              : nullptr;
      row.response = to.responses + k;
      row.inducedMissing = to.inducedMissing + i;
      row.offset = to.offsets + k;
      row.variance = to.variances + k;
      if (const int32_t status = hooks.failed(terms.evaluate((*pass.terms)[i], row));
          status != 0)
        return status;
    }
    hooks.afterRow(t);
    if (*carriedRows == nullptr) continue;
    if (pass.points.opens(t)) {
      std::fill(cross.begin(), cross.end(), 0.0);
      std::fill(input.begin(), input.end(), 0.0);
      if (const int32_t status = loadInputs(input.data(), cross.data()); status != 0)
        return status;
      carried.addTransition(cross.data(), input.data());
    }
    for (int32_t i = 0; i < R; ++i) {
      const int64_t k = int64_t{t} * R + i;
      carried.writeRow(to.stateRows + k * a,
                       to.regressionRows != nullptr ? to.regressionRows + k * b : nullptr,
                       *carriedRows + k * carried.width());
    }
  }
  if (plain) return 0;
  int32_t result = 0;
  const SspStartSeries<Symbol>* refused = sspRefusedStartSeries(*pass.starts, pass.rows, &result);
  return refused != nullptr ? hooks.refusedStart(*refused, result) : 0;
}

}  // namespace ssm
