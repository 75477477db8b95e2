// The order in which a system build writes one STATE block, the same on both run paths: its
// state inputs and W= columns; its transition where it moves (in every initial build, and at
// each time point unless it is constant): a general block's values, a cycle's rotation or a
// VARMA block's coefficients; then its covariances: a general block's initial and disturbance
// blocks, a VARMA block's, or a predefined kind's for the time gap. Each path hands its writers
// of the block, which read the values from its own records; the order lives here once.
#pragma once

#include <concepts>
#include <cstdint>

#include "procs/statespace/statements/component_records.h"

namespace ssm {

// One path's writers of one block. The VARMA writers return 0 or the path's status, which ends
// the block's build; generalCov writes the initial covariance into P0 (`initial`), else the
// disturbance covariance into Q.
template <class W>
concept SspStateBlockWriters = requires(W& w, bool initial) {
  w.stateInputs();
  w.wColumns();
  w.generalTransition();
  w.cycleTransition();
  { w.varmaTransition() } -> std::convertible_to<int32_t>;
  w.generalCov(initial);
  { w.varmaCovariances() } -> std::convertible_to<int32_t>;
  w.predefinedCov();
};

// The block as a build meets it: its kind (SspStateKind), the build's mode, whether its
// transition stays the same at every time point, and whether an initial build writes a general
// block's disturbance covariance too (a path whose layout wrote one that no parameter moves
// leaves it to the time-point builds).
struct SspStateBlockStep {
  int32_t kind = 0;
  bool initial = false;
  bool transitionConstant = false;
  bool disturbanceAtInitial = true;
};

// The block's build: 0, or the first nonzero status of a VARMA writer.
template <SspStateBlockWriters W>
int32_t sspBuildStateBlock(const SspStateBlockStep& step, W& writers) {
  writers.stateInputs();
  writers.wColumns();
  if (step.initial || !step.transitionConstant) {
    switch (step.kind) {
      case kSspStateGeneral:
        writers.generalTransition();
        break;
      case kSspStateCycle:
        writers.cycleTransition();
        break;
      case kSspStateVarma:
        if (const int32_t status = writers.varmaTransition()) return status;
        break;
      default:  // white noise, random walk, local linear, season: the layout's values
        break;
    }
  }
  switch (step.kind) {
    case kSspStateGeneral:
      if (step.initial) writers.generalCov(true);
      if (!step.initial || step.disturbanceAtInitial) writers.generalCov(false);
      return 0;
    case kSspStateVarma:
      return writers.varmaCovariances();
    default:
      writers.predefinedCov();
      return 0;
  }
}

}  // namespace ssm
