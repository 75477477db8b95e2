// The working state of one ARIMA iterative fit, shared by the iteration (iterative_fit.cpp) and
// its wrap-up into the fit result (fit_wrapup.cpp). Internal to the ARIMA library: every array
// comes zero-filled from the fit's pool.
#pragma once

#include <cstdint>

#include "engines/arima/fit_objective.h"
#include "engines/arima/iterative_fit.h"

struct FitRun {
  ArimaModel* model;
  const ArimaSeriesSet* set;
  UsableSpan span;
  const ArimaxEstimation& options;
  const ArimaParameterList& parameters;
  HostPool* pool;

  int32_t k = 0;
  int32_t n = 0;           // positions of the usable span
  int32_t validCount = 0;  // N
  const uint8_t* mask = nullptr;
  bool ml = false;
  bool uls = false;
  bool noIteration = false;
  double converge = 0.001;
  double likelihoodConstant = 0.0;  // X = -N (1 + ln 2 pi) / 2
  ArimaObjectiveSettings settings{};
  ArimaObjectiveWork objective{};

  // Workspace.
  double* columns = nullptr;  // e, then one derivative column per parameter
  double* noise = nullptr;
  double* cross = nullptr;  // the raw cross products of the last iteration
  double* copy = nullptr;
  double* previous = nullptr;  // the accepted vector of the iteration
  double* current = nullptr;   // the vector in the model
  double* step = nullptr;
  double* work = nullptr;
  char* criterionFlags = nullptr;  // pivots the convergence sweep could use
  char* solveFlags = nullptr;
  double* stabilityWork = nullptr;
  double* crossWork = nullptr;  // scratch of the cross products

  // Iteration state.
  double lambda = 0.0;
  double change = 0.0;     // t: the largest relative change of the last step
  double criterion = 0.0;  // P
  double largestGradient = 0.0;
  int32_t iterations = 0;
  int32_t mark = 0;  // 1 stability not restored, 2 damping limit
  int32_t status = 0;
  bool failedColumn = false;
  bool haveCross = false;
  // The residual column, the noise series and `after` are those of the vector in the model, so
  // the next iteration need not evaluate them again.
  bool residualsCurrent = false;
  ArimaObjectiveValue before{};  // at the accepted vector of the last iteration
  ArimaObjectiveValue after{};   // of the last evaluation of the iterations

  int32_t allocate();
  int32_t evaluate(int32_t column, ArimaObjectiveValue* value);
  void store(const double* vector);
  void updateConstant();
  bool stable();
  bool factorsStationary(bool withInputs);
  int32_t derivatives();
  void convergenceCriterion();
  int32_t marquardt();
  int32_t iterate();
  int32_t wrapUp(ArimaFitResult* result, ArimaFitStatistics* statistics);
};
