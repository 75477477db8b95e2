// The work areas the parameter list sizes for the starting values, the likelihood and the
// two-step estimator: the shared work area, the index work of three or more correlated
// equations, the sweep order, and the per-parameter arrays. Sizes are 64-bit throughout, so a
// design of tens of thousands of columns is sized (or refused by the pool) instead of wrapping.
#pragma once

#include <cstdint>

#include "procs/limdep/numeric/sweep.h"
#include "procs/limdep/model/model_records.h"
#include "random/stream.h"

struct DesignRowSpec;

namespace limdep {

struct ProcedureContext;

struct WorkAreaSizes {
  int64_t crossProducts = 0;      // A: cross products and sweep of the starting values
  int64_t selectionBlocks = 0;    // S: selection models (0 otherwise)
  int64_t likelihood = 0;         // B: gradient and Hessian of the likelihood
  int64_t workBytes = 0;          // 8 max(A or S, B) plus the tests' extra parameters
  int64_t multivariateIndex = 0;  // slots; 0 unless three or more correlated equations
  int64_t sweepOrder = 0;         // parameters + 1, or the largest selection block + 1
  int64_t parameterValues = 0;    // parameters (+ extra test parameters) + 1
};

// The extra parameters of the endogeneity and over-identification tests (0 when none).
struct TestExtras {
  int64_t endoTest = 0;
  int64_t overId = 0;
};

WorkAreaSizes ldvWorkAreaSizes(const ProcedureContext& context, const ModelSetup& setup,
                               int64_t designColumns, const TestExtras& extras = {});

// The arrays the run fills, zeroed, from the step's pool, with the sweep workspace and, for three
// or more correlated equations, the random stream (message 2006 and the step ends with 1016 when
// the pool cannot give them).
struct ParameterArrays {
  WorkAreaSizes sizes;
  double* work = nullptr;
  int32_t* multivariateIndex = nullptr;
  double* estimates = nullptr;         // one per parameter
  double* covariance = nullptr;        // packed symmetric, when requested or two-step
  double* parameterTriples = nullptr;  // three per parameter, with the covariance
  double* equationWork = nullptr;      // two per equation
  int32_t* designIndex = nullptr;      // one per design column
  double* parameterValues = nullptr;
  double* parameterNameList = nullptr;  // seven per parameter
  // The sweep workspace, of order sizes.sweepOrder.
  SweepWorkspace* sweep = nullptr;
  // Three or more correlated equations: the procedure's random stream (from the SEED option; 0
  // lets the stream choose) and the seed it took, published as SYSRANDOM and SYSRANEND.
  RandomStream* randomStream = nullptr;
  uint64_t seedUsed = 0;
};
ParameterArrays ldvAllocateParameterArrays(ProcedureContext& context, const ModelSetup& setup,
                                           int64_t designColumns, const TestExtras& extras = {});

}  // namespace limdep
