// Hand-off of a maximum-likelihood fit to the optimizer server of the bridge `qorcedar`: the
// server session of a step (its block, loaded once per step), the set-up of one fit (kernels,
// options, bounds, linear constraints) and the run with its results read back.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "procs/limdep/model/constraint_rows.h"
#include "procs/limdep/estimation/optimizer_units.h"
#include "tidemark/host/procedure_abi.h"
#include "tidemark/host/qorcedar_abi.h"

namespace limdep {

struct ProcedureContext;

// The server of a step. `block` comes first in a standard-layout record so that a kernel or
// callback, which receives the block, finds the session (and with it the linear constraints of
// the fit) at the same address.
struct OptimizerSession {
  OptimizerServerBlock block{};
  bool loaded = false;
  ConstraintMatrix constraints;           // the rows of the current fit
  std::vector<uint8_t> constraintKinds;   // 2 restriction, 1 ordering, one per row
  std::vector<const char*> namePointers;  // the parameter-name list handed to the server
  std::vector<std::string> names;
  std::vector<double> lower, upper;  // the bounds of the current fit (the server's units)
  // A fit in units of its own (ParameterUnits): the server's vector u, the fit's values θ =
  // scale ∘ u that the kernels read, and the kernels the scaled entries call.
  ParameterUnits units;
  std::vector<double> internalValues;
  std::vector<double> serverEstimates;  // u at the end of the run (the point of a Box-Cox map's J)
  std::vector<double>* userValues = nullptr;
  OptimizerKernel userObjective = nullptr, userGradient = nullptr, userHessian = nullptr;
  // The "OptimizationDetail" output group that holds the server's tables of the current fit
  // (ITPRINT), from its definition to the end of its run; null when none is open.
  void* detailGroup = nullptr;
};
static_assert(std::is_standard_layout_v<OptimizerSession>);

// The likelihood kernels of the model's family; each finds the ProcedureContext in the options
// record's user-data word.
struct OptimizerKernelSet {
  OptimizerKernel objective = nullptr;
  OptimizerKernel gradient = nullptr;
  OptimizerKernel hessian = nullptr;
};

// One fit: the active parameters (start values in, estimates out), bounds (empty: none) and
// linear constraints (null: none).
struct OptimizerFitSetup {
  std::vector<double>* values = nullptr;
  std::vector<std::string> names;
  std::vector<double> lower, upper;
  const ConstraintSources* constraints = nullptr;
  OptimizerKernelSet kernels;
  const ProcStatement* optionList = nullptr;  // the NLOPTIONS statement, or null
  ParameterUnits units;                       // the units the server works in (empty: the user's)
  void* outputManager = nullptr;  // where the server prints its tables when printing (or null)
};

// What the fit hands back.
struct OptimizerFitResult {
  int32_t runStatus = 0;
  bool runSucceeded = false;
  int32_t convergenceStatus = 0;  // 0 converged, 1 no progress, 2 limit, 3 failed
  int32_t iterationsDone = 0;
  int32_t techniqueCode = 0;
  double logLikelihood = 0;   // missing when the objective is not finite
  double maxAbsGradient = 0;  // of the projected gradient when rows are active
  int32_t activeBoundCount = 0, activeConstraintCount = 0;
  std::vector<double> multipliers;        // active bounds first, then active constraints
  std::vector<double> multiplierStdErrs;  // the same order; missing where not had
  std::vector<int32_t> constraintStatus;  // per linear constraint; -1 inactive
  std::vector<int32_t> boundStatus;       // per parameter; -1 no active bound
  std::vector<double> covariance;         // packed lower triangle, by rows
};

// Closes the session's "OptimizationDetail" group when one is open.
void ldvCloseDetailGroup(OptimizerSession& session);

// Clears the session, loads `qorcedar` through the host and calls its entry. 0 loaded; 1 after
// the load-failure line and message (688, 2010), with the step's status raised to 4.
int32_t ldvLoadOptimizerBridge(ProcedureContext& context, OptimizerSession& session);

// Releases the server (at step end); harmless when nothing is loaded.
void ldvReleaseOptimizer(OptimizerSession& session);

// Resets the server, applies the options, fills the kernel table, bounds, constraints and the
// options record, and defines the problem. 0 ready; 1 after a message.
int32_t ldvDefineFit(ProcedureContext& context, OptimizerSession& session,
                     const OptimizerFitSetup& setup);

// Runs the defined fit and reads its results back (estimates into the setup's values). 0 done,
// also when the fit did not converge; 1 when the estimation ends (messages 2061, 2078).
int32_t ldvRunFit(ProcedureContext& context, OptimizerSession& session,
                  const OptimizerFitSetup& setup, OptimizerFitResult& result);

// The covariance of the estimates by COVEST= (inverse Hessian, outer product or sandwich) and the
// status of the bounds and linear constraints. 0, or the failing request's status.
int32_t ldvReadCovariance(ProcedureContext& context, OptimizerSession& session,
                          OptimizerFitResult& result);

// A packed matrix of the server's (order n) in the user's units: a Hessian or outer product
// (second derivatives, divided by the units of its row and column) or a covariance (multiplied);
// under a Box-Cox map with J = ∂θ/∂u at the estimates, J⁻ᵀ M J⁻¹ or J Σ Jᵀ (the delta method).
enum class PackedMatrixKind { kCurvature, kCovariance };
void ldvMatrixToUserUnits(const OptimizerSession& session, PackedMatrixKind kind,
                          std::vector<double>& packed);

}  // namespace limdep
