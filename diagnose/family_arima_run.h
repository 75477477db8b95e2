// The numeric course of the two ARIMA family diagnoses, apart from the session that feeds them.
// The ARIMA family decides the differencing by unit-root tests, selects the ARMA orders (with
// the outlier step when the series has no events or inputs), then selects events and inputs on
// top of that model. The regression-with-ARIMA-errors family chooses the events and inputs by
// regression first, then decides the differencing and the ARMA orders of the regression's noise
// series, fits the joint model, drops an insignificant constant, prunes and looks for outliers.
// Both end in the proposal (ArimaFinalModel) and its criterion.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "diagnose/candidate_settings.h"
#include "diagnose/family_arima_model.h"
#include "diagnose/order_passes.h"
#include "diagnose/outlier_detection.h"
#include "diagnose/regressor_selection.h"
#include "diagnose/unit_root_front.h"
#include "tidemark/host/abi.h"

// The prepared series and the session's regressors. Every series holds n values.
struct ArimaFamilyData {
  const double* trimmed = nullptr;         // the span as observed (missing values kept)
  const double* filled = nullptr;          // missing values filled
  const double* identification = nullptr;  // the series the tests and the search identify on
  int64_t n = 0;
  const int64_t* extremePositions = nullptr;
  int64_t extremeCount = 0;
  std::vector<RegressorCandidate> events;
  std::vector<RegressorCandidate> inputs;
  // The session's abort word, read (atomically) before each step: a non-zero value ends the
  // run with it. Null: none.
  int64_t* abortWord = nullptr;
};

// The settings a run starts from (the session's options, already in the numerics' records).
struct ArimaFamilySettings {
  DiagCandidate candidate;            // order search and fits; outlier mode, maximum, level
  OutlierSearchOptions outlierKinds;  // kinds and durations of the outliers looked for
  bool outlierApproximation = false;  // search seasonal models' outliers without the seasonal part
  UnitRootSettings unitRoot;
  DiagTransform transform;  // the session's transform choice (10: left open, taken as NONE)
  // The regressor selection; the run sets its base model (orders, intercept, differencing,
  // transform) and its outlier settings.
  RegressorSelectionSettings regressors;
  // The regression family: 1 ends without a model (-52) when no regressor is selected.
  int32_t requireRegressors = 0;
};

// Statuses of a run besides those of the numerics.
enum : int32_t {
  kDgArimaNoRegressor = -52,  // the regression family selected none while one is required
};

struct ArimaFamilyOutcome {
  ArimaFamilyOutcome() = default;
  ArimaFamilyOutcome(const ArimaFamilyOutcome&) = delete;
  ArimaFamilyOutcome& operator=(const ArimaFamilyOutcome&) = delete;
  // The settings after the decision and the copy (differencing, transform, levels per
  // observation), as the tables report them.
  DiagCandidate candidate;
  UnitRootRequest unitRoot;  // its first decision is the differencing
  bool searched = false;     // the order search ran (its status below)
  int32_t searchStatus = 0;  // 0, or the failure status of the search
  OrderTables tables;        // identification tables of the search
  OrderSelection selection;
  OrderChoice choice;
  OrderModel model;
  DiagFailureFlags searchFlags;   // of the chosen model
  DiagFailureFlags outlierFlags;  // of the model after the outlier step
  bool regressorsRun = false;     // the event and input selection ran
  int32_t regressorStatus = 0;
  RegressorSelection regressors;
  DiagFailureFlags regressorFlags;         // of the joint model without outliers
  DiagFailureFlags regressorOutlierFlags;  // of the joint model with its outliers
  bool hasModel = false;
  ArimaFinalModel proposal;
  std::vector<int32_t> selectedEvents;  // indexes into the data's lists, in list order
  std::vector<int32_t> selectedInputs;
  // The outliers of the proposal: those of the regressor selection when it kept any, else
  // those of the order search; fromRegressors says which.
  const DiagOutlierList* outliers = nullptr;
  bool outliersFromRegressors = false;
  double criterion = 0.0;  // of the proposal, by the statistic-of-fit code; missing: none
};

// The ARIMA family. Returns 0 (the outcome says how far it came), -991, or a status at or
// below -900 (an abort word, or a numeric step's fatal status).
int32_t dgArimaFamilyRun(HostPool* scratch, HostPool* work, const ArimaFamilySettings& settings,
                         const ArimaFamilyData& data, ArimaFamilyOutcome* out);

// The regression-with-ARIMA-errors family; the same statuses. The unit-root settings are those
// of the tests on the noise series; the differencing of the regression itself is the given one.
int32_t dgRegArimaFamilyRun(HostPool* scratch, HostPool* work, const ArimaFamilySettings& settings,
                            const ArimaFamilyData& data, ArimaFamilyOutcome* out);
