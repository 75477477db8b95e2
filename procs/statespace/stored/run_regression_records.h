// What the stored-model path's regression estimate tables read: per response where its
// regression coefficients start, per STATE item its augmented columns and the forms that decide
// whether it is a fixed regression block, and the final filter's augmented estimates. The run's
// layout fills it.
#pragma once

#include <cstdint>

#include "procs/statespace/model/run_model.h"

namespace ssm {

struct SspRunRegressionResponse {
  const SspExeSymbol* responseName = nullptr;
  int32_t regressionStart = 0;
  int32_t regressionStartAfterLags = 0;  // after the dependent-lag or shifted columns
  int32_t regressorCount = 0;
  const SspExeSymbol* const* regressorNames = nullptr;
  int32_t regressionShifted = 0;
  int32_t lagResponse = 0;  // the dependent-lag terms' flag of this response
};

struct SspRunRegressionState {
  const SspExeSymbol* itemName = nullptr;
  int32_t active = 0;
  int32_t kind = 0;
  int32_t elementCount = 0;
  int32_t len = 0;
  int32_t diffuseCount = 0;
  int32_t firstRegression = 0;  // its first column among the augmented estimates
  int32_t stateRegressionCount = 0;
  int32_t transitionForm = 0;
  int32_t covForm = 0;
  int32_t stateRegressionValueCount = 0;
  int32_t initValueCount = 0;
  int32_t noStateElements = 0;  // a fixed block: its elements are regression columns only
};

struct SspRunRegressionLayout {
  int32_t responseCount = 0;
  const SspRunRegressionResponse* responses = nullptr;
  int32_t regressionCount = 0;
  int32_t depLagCount = 0;
  int32_t shiftedResponseCount = 0;
  int32_t extraRegressionCount = 0;
  int32_t stateItemCount = 0;
  const SspRunRegressionState* stateItems = nullptr;
  // The final filter pass's augmented estimates and their packed covariance.
  const double* regressionEstimate = nullptr;
  const double* regressionCovariance = nullptr;
  int32_t estimateCount = 0;
  int32_t maxItemNameLength = 0;
  int32_t maxVariableNameLength = 0;
};

}  // namespace ssm
