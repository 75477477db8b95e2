// The system entries of the predefined STATE elements of a stored-model run (white noise, random
// walk, local linear, cycle, seasonal, ARMA) and of the general ones: their transition rows, their
// constant covariance blocks in Q and P*, their built-in parameters numbered as they are met, and
// the initial mean and diffuse loadings of an element. Entries whose values depend on parameters
// are created at their positions with placeholder values; the system builder overwrites them later.
#pragma once

#include <cstdint>

#include "procs/statespace/model/builtin_parms.h"
#include "procs/statespace/model/kind_rows.h"
#include "procs/statespace/model/run_model.h"

struct SparseRows;

namespace ssm {

// The system storage the element builders write into: T with its running entry cursor (rows
// are written in ascending order, each row's entries contiguous), the packed Q and P* of order
// a, the initial mean a1 and the diffuse loading matrix A (a x D, row-major).
struct SspRunSystem {
  int32_t stateDim;
  int32_t diffuseCount;
  SparseRows* transition;
  int32_t entryCursor;
  double* disturbanceCov;
  double* initialCov;
  double* initialState;
  double* diffuseLoading;
};

// Appends (row, column, value) to T at the running entry cursor; false when T has no room or the
// row is out of range. A row's entries are appended together, in ascending column order.
bool sspAppendTransitionEntry(SspRunSystem& system, int32_t row, int32_t column, double value);

// The builders' writer of T's rows: remembers whether every entry found room.
class SspTransitionRows {
 public:
  explicit SspTransitionRows(SspRunSystem& system) : system_(system) {}
  bool ok() const { return ok_; }
  void add(int32_t row, int32_t column, double value) {
    if (!sspAppendTransitionEntry(system_, row, column, value)) ok_ = false;
  }
  // The rows as the sink of the shared row layouts (kind_rows.h).
  SspTransitionRowSink sink() {
    return {this, [](void* user, int32_t row, const SparseEntry* entries, int32_t count) {
              auto& rows = *static_cast<SspTransitionRows*>(user);
              for (int32_t i = 0; i < count; ++i) rows.add(row, entries[i].column, entries[i].value);
            }};
  }

 private:
  SspRunSystem& system_;
  bool ok_ = true;
};

// The run's parameter records from number k on (the named parameters first) as the store of the
// numbering both paths share (model/builtin_parms.h): a built-in parameter's record among the
// unnamed ones and its value among the run's parameter values; no room past the unnamed count,
// nor once a value place was asked of a run without parameter values.
struct SspRunParmCursor {
  SspModelPart& model;
  int32_t& k;
  bool noValues = false;
};
SspBuiltinParmStore sspRunParmStore(SspRunParmCursor& cursor);

// Statuses of the builders besides 0.
inline constexpr int32_t kSspEntriesNoRoom = -1;  // T's storage or the parameter records are full
inline constexpr int32_t kSspEntriesUnsupported = -2;  // not a kind these builders know
inline constexpr int32_t kSspEntriesShortValues = -3;  // fewer constant values than the form needs

// The transition rows of predefined element g (first state e), and its damping and period
// parameters (cycles) or its coefficient parameters (ARMA, by the type 1 to 8 of its spec); k is
// the running parameter number (named parameters first).
int32_t sspElementTransition(int32_t g, int32_t e, SspRunSystem& system, int32_t& k,
                             SspModelPart& model);
// The constant covariance blocks of predefined element g in Q and P*, and its covariance
// parameters.
int32_t sspElementCovariance(int32_t g, int32_t e, SspRunSystem& system, int32_t& k,
                             SspModelPart& model);
// The transition rows of general element g (kind 0) from its transition description, after its
// transition parameters (when it has no values yet), by the pattern both paths lay out
// (sspLayGeneralRows, model/kind_rows.h): a multiple of the identity, a diagonal or a full
// matrix; constant values keep their non-zero entries; the elements the program assigns give
// their listed positions; otherwise the whole pattern of the form.
int32_t sspGeneralTransition(int32_t g, int32_t e, SspRunSystem& system, int32_t& k,
                             SspModelPart& model);
// One covariance block of general element g: `which` 0 the disturbance covariance into Q, 1 the
// initial covariance into P*; its parameters (sub-kind 1 or 2) and its constant values.
int32_t sspElementCovBlock(int32_t g, int32_t e, double* target, int32_t which, int32_t& k,
                           SspModelPart& model);
// The initial mean (w values, when given) into a1[e..], and the diffuse loadings: with `loading`
// a w x nd block copied into A's rows e.. at column c, else unit entries A(e+i, c+i).
int32_t sspElementInitialState(SspRunSystem& system, int32_t e, int32_t c, int32_t w, int32_t nd,
                               const double* loading, const double* mean);

}  // namespace ssm
