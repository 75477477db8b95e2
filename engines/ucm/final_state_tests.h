// Significance tests of every component from the final filtered state of a built UCM: one
// filter pass at the model's current values with an end-of-data callback that keeps the
// collapsed final state and its covariance, then a chi-square test per component (level,
// slope, autoregression, seasons with their harmonics, block seasons, cycles with their
// amplitude).
#pragma once

#include <cstdint>

#include "engines/ucm/component_tests.h"
#include "engines/ucm/state_space_build.h"

struct UcmComponentTestRow {
  int32_t kind;      // the component-series kind (component_item.h)
  int32_t instance;  // 0-based among its kind
  ComponentTest test;
  double finalValue;               // level and slope: the final state; missing otherwise
  double finalVariance;            // its variance
  double amplitude;                // cycles; missing otherwise
  double amplitudePercent;         // cycles: of the final level
  int32_t harmonicCount;           // trigonometric seasons: per-harmonic tests below
  const int32_t* harmonicNumbers;  // the chosen harmonics (null: 1, 2, ... in order)
  int32_t* harmonicDf;
  double* harmonicStatistics;
  double* harmonicPValues;
};

struct UcmFinalStateTests {
  int32_t stateDim;
  double* state;   // the collapsed final filtered state
  double* packed;  // its packed covariance
  int32_t rowCount;
  UcmComponentTestRow* rows;
};

// Runs the filter of the built and refreshed model and tests its components. Returns 0,
// kUcmNoMemory, or the filter's code.
int32_t ucmFinalStateTests(WorkModel& model, HostPool* pool, UcmFinalStateTests* out);
