// A stored-model run model built record by record for the layout, reach and starting-value
// tests: elements, trends, irregulars and a lag table as the model assembly leaves them, the
// parameter arrays of E parameters, layout inputs and a real pool.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <vector>

#include "host/platform/host_impl.h"
#include "procs/statespace/stored/run_layout.h"
#include "runtime/missing.h"
#include "statespace/sparse_rows.h"

namespace run_layout_test {

using namespace ssm;

// Stands for an open bound: layOut gives each parameter the range -kBig to kBig, which is finite,
// not infinite.
inline constexpr double kBig = std::numeric_limits<double>::max();

// Add records with element, trend, irregular and response, adjust them through the returned
// references, then call layOut; the readers below it need a layout that succeeded. The run model
// and the inputs hold pointers into this object's own vectors, and the destructor releases the
// pool, so a case must not be copied.
struct RunCase {
  // Deques, because appending at the end leaves earlier references valid: a test can keep one
  // record's reference while adding the next. The layout needs contiguous arrays, hence the
  // vectors further down.
  std::deque<SspElement> elements;
  std::deque<SspTrend> trends;
  std::deque<SspIrregular> irregulars;
  std::vector<SspResponse> responses;
  std::vector<SspLayoutResponse> layoutResponses;
  std::vector<SspLayoutIrregular> layoutIrregulars;
  std::vector<SspElement> elementArray;
  std::vector<SspTrend> trendArray;
  std::vector<SspIrregular> irregArray;
  std::vector<SspBuiltinParm> builtin;
  std::vector<SspNamedParm> named;
  std::vector<double> values, lower, upper, start;
  HostPool* pool = host::createPool("run-layout-test");
  SspRunModel run{};
  SspLayoutInputs inputs{};
  SspRunLayout layout{};

  ~RunCase() {
    // A test that releases its pool itself sets this pointer to null first.
    if (pool != nullptr) pool->release(pool);
  }

  SspElement& element(int32_t kind, int32_t width, int32_t diffuse) {
    SspElement& el = elements.emplace_back();
    el.kind = kind;
    el.seriesCount = 1;
    el.width = width;
    el.diffuseCount = diffuse;
    el.used = 1;
    // Neither a value nor a parameter number yet; -1 is used because 0 is a real parameter number.
    el.rhoValue = el.periodValue = kRtMissing;
    el.rhoParm = el.periodParm = -1;
    return el;
  }
  SspTrend& trend(int32_t kind, int32_t width) {
    SspTrend& t = trends.emplace_back();
    t.kind = kind;
    t.seriesCount = 1;
    t.width = width;
    // Every state of the trend is diffuse by default; a stationary trend sets this back to 0
    // through the returned reference.
    t.diffuseCount = width;
    t.used = 1;
    for (SspTrendParmSlot* s : {&t.variance, &t.slopeVariance, &t.damping, &t.period,
                                &t.initialVariance, &t.secondInitialVariance}) {
      s->value = kRtMissing;
      s->firstParm = -1;
    }
    return t;
  }
  SspIrregular& irregular(int32_t inState) {
    SspIrregular& irr = irregulars.emplace_back();
    irr.used = 1;
    irr.varianceValue = kRtMissing;
    // Appended together with the record, so index k means the same irregular in both lists.
    layoutIrregulars.push_back({inState, 0, 0, nullptr});
    return irr;
  }
  // The regression count comes first here but third in the layout record: response(1) asks for one
  // regressor column, response(1, 1) for a mode state as well.
  void response(int32_t regressionColumns = 0, int32_t modeState = 0, int32_t rowState = 0) {
    responses.emplace_back();
    layoutResponses.push_back({modeState, rowState, regressionColumns, 0, 0});
  }

  // Copies the records into the model part's arrays, with room for `builtinCount` built-in
  // parameters after `namedCount` named ones, and lays the system out.
  int32_t layOut(int32_t a, int32_t D, int32_t b, int32_t builtinCount, int32_t namedCount = 0) {
    SspModelPart& m = run.model;
    // Copies, so the layout's results land in the arrays and not in the deques; read them through
    // run.model. A record changed after this point has no effect on the layout.
    elementArray.assign(elements.begin(), elements.end());
    trendArray.assign(trends.begin(), trends.end());
    irregArray.assign(irregulars.begin(), irregulars.end());
    m.stateCount = static_cast<int32_t>(elementArray.size());
    m.stateRecords = elementArray.data();
    m.trendCount = static_cast<int32_t>(trendArray.size());
    m.trendRecords = trendArray.data();
    m.irregCount = static_cast<int32_t>(irregArray.size());
    m.irregRecords = irregArray.data();
    m.responseCount = static_cast<int32_t>(responses.size());
    m.responses = responses.data();
    builtin.assign(static_cast<size_t>(builtinCount), SspBuiltinParm{});
    named.resize(static_cast<size_t>(namedCount));
    // Named parameters take the first numbers: with 4 built-in and 1 named, E is 5 and the
    // built-in ones are numbers 1 to 4.
    const size_t E = static_cast<size_t>(builtinCount + namedCount);
    values.assign(E, 0.0);
    lower.assign(E, -kBig);
    upper.assign(E, kBig);
    start.assign(E, 0.0);
    m.namedParmCount = namedCount;
    m.unnamedParmCount = builtinCount;
    m.parmCount = static_cast<int32_t>(E);
    // Taken only after the vectors have their final size; resizing one later could leave these
    // pointers dangling.
    m.parmValues = values.data();
    m.parmLower = lower.data();
    m.parmUpper = upper.data();
    m.parmStart = start.data();
    m.unnamedParmRecords = builtin.data();
    m.namedParmRecords = named.data();
    inputs.stateDim = a;
    inputs.diffuseDim = D;
    inputs.transitionCapacity = b;
    // These two are not copied: state indices and first columns are written straight into the
    // case's own vectors.
    inputs.responses = layoutResponses.data();
    inputs.irregulars = layoutIrregulars.data();
    return sspLayoutStateSpace(run, inputs, pool, layout);
  }

  double t(int32_t i, int32_t j) const { return value(layout.system.transition, i, j); }
  double tt(int32_t i, int32_t j) const { return value(layout.transitionT, i, j); }
  static double value(const SparseRows* s, int32_t i, int32_t j) {
    const SparseRowSlot& row = s->rowTable[i];
    for (int32_t k = 0; k < row.count; ++k)
      if (row.first[k].column == j) return row.first[k].value;
    // An entry absent from the pattern reads as 0, just like a stored zero; columns() tells the
    // two apart.
    return 0.0;
  }
  // The columns of T's row i, in order.
  std::vector<int32_t> columns(int32_t i) const {
    const SparseRowSlot& row = layout.system.transition->rowTable[i];
    std::vector<int32_t> out;
    for (int32_t k = 0; k < row.count; ++k) out.push_back(row.first[k].column);
    return out;
  }
  double q(int32_t i, int32_t j) const { return packed(layout.system.disturbanceCov, i, j); }
  double p(int32_t i, int32_t j) const { return packed(layout.system.initialCov, i, j); }
  static double packed(const double* m, int32_t i, int32_t j) {
    // Lower triangle stored row by row, with the indices swapped above the diagonal: (3, 1) and
    // (1, 3) both read element 3 * 4 / 2 + 1 = 7.
    return i >= j ? m[i * (i + 1) / 2 + j] : m[j * (j + 1) / 2 + i];
  }
  double loading(int32_t i, int32_t j) const {
    // Row-major with one row per state: with 4 diffuse columns, state 2 and column 1 is element 9.
    return layout.system.diffuseLoading[i * layout.system.diffuseCount + j];
  }
  // The unit entries of A as (row, column) pairs, row by row.
  std::vector<std::pair<int32_t, int32_t>> units() const {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t i = 0; i < layout.system.stateDim; ++i)
      for (int32_t j = 0; j < layout.system.diffuseCount; ++j)
        if (loading(i, j) != 0.0) out.emplace_back(i, j);
    return out;
  }
};

}  // namespace run_layout_test
