// The filter-ready state-space model of a UCM: from the component description and a span of
// data, the regression design, the start values, the work model with its parameters, system,
// loadings and filter records, for estimation, for given parameter values, or for the design
// alone.
#pragma once

#include <chrono>
#include <cstdint>

#include "engines/ucm/further_pass.h"
#include "engines/ucm/regression_design.h"
#include "engines/ucm/ucm_description.h"
#include "engines/ucm/work_model.h"
#include "tidemark/host/abi.h"

// The data of a run: the fit span (n values of the series, its design rows of nindep +
// transferInputCount values) and the extended span (the data of a forecast run and the lead
// rows after it).
struct UcmSpan {
  int32_t lead;
  int32_t n;
  int32_t usable;  // non-missing values of the fit span
  const double* y;
  const double* designRows;
  const double* inputColumns;
  int32_t extendedLength;  // data points of the extended span (the lead comes after them)
  const double* extendedY;
  const double* extendedDesignRows;  // extendedLength + lead rows
  const double* extendedInputColumns;
};

// One accepted iteration of the search, as the optimizer reports it: a list in iteration order.
struct UcmIterationRecord {
  UcmIterationRecord* next;
  int32_t iteration;      // the optimizer's iteration count, truncated
  int32_t gradientCalls;  // the optimizer's gradient evaluations so far
  int32_t functionCalls;  // its objective evaluations so far
  int32_t reserved20;
  double logLikelihood;    // minus the objective (without the 2 pi term)
  double objectiveChange;  // the decrease of the objective in this iteration
};

// The iteration history of a search, when its caller asks for one (records from `pool`).
struct UcmIterationHistory {
  int32_t requested;
  int32_t count;
  HostPool* pool;
  UcmIterationRecord* first;
  UcmIterationRecord* last;
};

// A gradient evaluation kept by a search's gradient callback (k coordinates and k derivatives).
struct UcmMemoEntry {
  int32_t valid;  // the arrays hold an evaluation that succeeded
  double* coordinates;
  double* gradient;
  double objective;
};

// Gradient evaluations of a search kept for its repeated requests: a gradient pass over a long
// series is the costly part of a search, and a quasi-Newton search asks for points again. It
// asks for the same point twice in a row (its start, then its first iteration; its last trial
// point, then the point it returns), and it comes back to its lowest point after trials that
// did not lower the objective: a new round of the bounded search starts there, a line search
// that cannot lower the objective ends there, and a search whose last trial failed returns it.
// The objective passes between them (the moves along a coordinate to its bound) leave the
// gradient evaluations standing, since an evaluation depends on the coordinates alone. A repeat is
// answered from the entry; the model's state then still belongs to the last filter pass that
// ran, so `behind` names the entry whose point the model is taken to be at, and the search's
// end (ucmRunOptimizer, ucmEvaluateAtOptimum) evaluates it there again before anything reads
// the state (the scale estimate, the refreshed system).
struct UcmEvaluationMemo {
  int32_t count;        // k the arrays hold (0: no memo)
  UcmMemoEntry last;    // the last gradient pass
  UcmMemoEntry lowest;  // the gradient pass with the lowest objective of the run
  int32_t lastIsState;  // the model's state is the one `last`'s pass left
  const UcmMemoEntry* behind;  // a repeat of this entry was answered while the state is another's
};

// The coordinates a search moves in. A variance carried itself as exp(2 theta) has theta shifted
// by log c when the data are c times larger, and the optimizer's steps, boxes and tolerances are
// relative to max(1, |x|): the same data in other units were searched along other paths, to other
// maxima. The search moves such a variance as z = theta - log(u) / 2, u the size of the series
// (ucmSeriesSize, which scales as c^2), so that z is the same number in every unit; ratios to a
// profiled scale, damping factors, frequencies and coefficients carry no unit and keep their own
// values. The callbacks give the model theta = z + offset; a coordinate still at its start keeps
// the model's own value bit for bit.
struct UcmSearchFrame {
  int32_t count;        // k the arrays hold (0: the search moves the model's own values)
  double* offsets;      // k: log(u) / 2 for a shifted variance, else 0
  double* coordinates;  // k: z, the optimizer's point
  double* lower;        // k: the bounds of z
  double* upper;        // k
  double* origin;       // k: the model's values when the search was set up
  double* start;        // k: their coordinates
  // The optimizer's objective is the model's less this constant, (n - d) log(u) / 2 over the n - d
  // observations after the diffuse part, so that it too is the same number in every unit (its
  // tolerances are relative to max(1, |f|)); what the run gives back has it added again.
  double objectiveShift;
};

// One run's state-space record (allocated zero-filled by the caller from the run's pool).
struct UcmStateSpace {
  const UcmSpan* span;
  UcmSpan spanCopy;
  UcmRegressionDesign design;
  WorkModel model;
  int32_t runLength;  // time points of the filter's data
  int32_t runLead;    // forecast steps after them
  int32_t extended;   // built over the extended span
  int32_t retry;
  int32_t technique;
  int32_t derivativeRecords;
  // A forecast whose smoother does not run: the filter keeps no per-step store of the states
  // (set before the build; the predictions are the same, the memory no longer grows with n).
  int32_t filterOnly;
  // Set before the estimation build: a model with more diffuse state elements than nonmissing
  // observations (which no likelihood can resolve) is refused with
  // kUcmMoreDiffuseThanObservations before its m x m arrays are made.
  int32_t refuseUnresolvableDiffuse;
  // Whether the description's components passed the exact-fit check over this span
  // (ucmInitValues): set by the estimation build when they do, and set before it by a caller
  // that builds the components of an earlier such build again over the same span (its
  // estimates, its start values, a restart), so that the check is not made twice.
  int32_t exactFitPassed;
  double tolerance;
  // The unit of the data's variances the filter judges its prediction error variances and
  // diffuse rows in (0 counts as 1): ucmVarianceUnit of the fit span's series, 1 for a series of
  // ordinary size, else proportional to the mean square of its first differences, so that the
  // same data in small or large units make the same decisions (the filter takes 1 while the
  // scale is profiled: its variances are then ratios).
  double varianceUnit;
  // The size of the fit span's series in the units of its variances (ucmSeriesSize), which
  // scales as c^2 with the data: the unit of the errors of a pass whose variances are ratios to
  // a profiled scale, and of the search's coordinates (UcmSearchFrame).
  double seriesSize;
  void* optimizer;
  // The further optimization pass: its request (set by the caller of the estimation) and work
  // arrays.
  UcmFurtherPass furtherPass;
  UcmIterationHistory history;
  UcmEvaluationMemo memo;
  UcmSearchFrame frame;
  // The running search's time limit (MAXTIME=); its evaluations' filter passes are held to it
  // once one evaluation has succeeded, so that the search always has a point to stop at.
  std::chrono::steady_clock::time_point searchDeadline;
};

// The regression design alone, over the fit span (n rows) or the extended span (its data and
// lead rows). Returns 0 or the design's status.
int32_t ucmPrepareDesign(const UcmSpan& span, uv_ucm& description, HostPool* pool,
                         UcmStateSpace& stateSpace, int32_t extended);

// The full build for estimation over the fit span: start values from the data for the values
// the description does not give, the work model with the parameter layout (the scale profiled
// out unless this is the retry or the description says otherwise), the system, the loadings,
// the filter records with the gradient hooks, and the workspace. Returns 0 or the first
// failing status (the description's check included).
int32_t ucmBuildStateSpace(const UcmSpan& span, uv_ucm& description, HostPool* pool,
                           UcmStateSpace& stateSpace, int32_t retry);

// Modes of the build for given parameter values.
enum : int32_t {
  kUcmBuildFitSpan = 0,   // fit span, start values for missing values (as for estimation)
  kUcmBuildExtended = 1,  // extended span (data plus lead), values as given, no profiling
  kUcmBuildRespan = 2,    // (or more) a model built before, re-spanned over the extended span
};

// The build for the parameter values in the description, in one of the modes above.
int32_t ucmBuildForParams(const UcmSpan& span, uv_ucm& description, HostPool* pool,
                          HostPool* workspacePool, void* optimizer, UcmStateSpace& stateSpace,
                          int32_t mode);

// The filter records for the fit span or the extended span.
void ucmSetupFilterRecords(UcmStateSpace& stateSpace, int32_t extended);

// The filter workspace: one likelihood pass, or (forecast) the per-step store for the
// smoother, unless the state space is marked filterOnly. Returns 0 or kUcmNoMemory.
int32_t ucmPrepareWorkspace(const uv_ucm& description, HostPool* pool, UcmStateSpace& stateSpace,
                            int32_t forecast);
