// A small damped Newton minimiser for smooth problems of a handful of parameters (the
// convergence diagnostics of Bayesian estimation fit three-parameter curves with it): Newton
// steps on exact derivatives the caller supplies, a diagonal ridge that grows until the Hessian
// factors, and a backtracking line search with a sufficient-decrease test. The caller decides
// convergence. Nothing is allocated: every array is the caller's.
#pragma once

#include <cstdint>

namespace limdep {

struct MinimizerSettings {
  int32_t parameterCount = 0;
  // Constraint and bounds settings: zero in every use (the minimiser is unconstrained).
  int32_t activeConstraints = 0;
  int32_t equalityConstraints = 0;
  int32_t inequalityConstraints = 0;
  int32_t boundsMode = 0;
  int32_t reserved = 0;
  int32_t useDefaults = 0;
  int32_t iterationLimit = 50;
  int32_t trace = 0;
  int32_t expansionOff = 1;  // nonzero: an accepted step length is final
  double tolerance = 1e-6;
  double largestRidge = 4096;
  double firstRidge = 0.0625;
  double ridgeGrowth = 16;
};

struct MinimizerState {
  // At least max(n^2, n(n+1)/2 + n) + 2n doubles: the factor, a scratch vector and the step.
  double* work = nullptr;
  double* hessian = nullptr;     // packed lower triangle by rows, written by the derivatives
  double* gradient = nullptr;    // written by the derivatives
  double* parameters = nullptr;  // written by the minimiser, read by the callbacks
  double* savedParameters = nullptr;
  double* solution = nullptr;
  double objective = 0;
  double previousObjective = 0;
};

// The caller's callbacks, each given the caller's context unchanged.
using MinimizerObjective = double (*)(void* context);
using MinimizerDerivatives = void (*)(void* context);
using MinimizerConverged = int32_t (*)(void* context);  // 0: converged; 1: go on

enum : int32_t {
  kMinimizeConverged = 0,
  kMinimizeStopped = 1,        // the iteration limit, or n + 2 failed line searches in a row
  kMinimizeRidgeTooLarge = 3,  // the parameters are those of the failing iteration's start
  kMinimizeSingularAtSolution = 4,
};

// `ridgeFactor` is the caller's (a field of its context), updated on every iteration.
int32_t ldvMinimize(void* context, MinimizerState& state, const MinimizerSettings& settings,
                    double* ridgeFactor, MinimizerObjective objective,
                    MinimizerDerivatives derivatives, MinimizerConverged converged);

// L y = b and L' x = y in place for a packed lower factor L; an element whose diagonal is zero
// becomes 0.
void ldvSolveLower(int32_t n, const double* factor, double* b);
void ldvSolveUpper(int32_t n, const double* factor, double* y);

}  // namespace limdep
