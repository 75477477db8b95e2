// The model an ARIMA family diagnosis proposes, in the two forms it is handed out in: the
// ARIMAXSpec reader's record (what the spec writer writes) and the ARIMA engine's model (what
// the label is made from). Both views point into storage the record owns; every coefficient is
// left to be estimated. Also the proposal's label with the variable names put in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "diagnose/candidate_records.h"
#include "diagnose/regressor_selection.h"
#include "engines/arima/arima_model.h"
#include "spec/arimax_spec.h"

// The ARIMA part of a proposal: the orders and the lags kept of each (simple lags; seasonal
// multiples of the season). An empty lag list stands for every lag 1..order.
struct ArimaFinalOrders {
  int32_t p = 0;
  int32_t q = 0;
  int32_t seasonalP = 0;
  int32_t seasonalQ = 0;
  std::vector<int32_t> arLags;
  std::vector<int32_t> maLags;
  std::vector<int32_t> seasonalArLags;
  std::vector<int32_t> seasonalMaLags;
  int32_t noIntercept = 0;
};

// What the proposal is built from.
struct ArimaFinalModelParts {
  DiagTransform transform;            // of the dependent; code 0: none
  std::vector<int32_t> differencing;  // lags of the dependent's differencing
  int32_t season = 1;
  ArimaFinalOrders orders;
  // The events and then the inputs of the model, each as its selection entry left it.
  std::vector<const DiagRegressorEntry*> regressors;
  // The outliers the model was fitted with (may be null): after the regressors, each an input
  // of its own 0/1 column, differenced as the dependent is, its coefficient to be estimated.
  const DiagOutlierList* outliers = nullptr;
};

// One transfer-function input with its storage.
struct ArimaFinalInput {
  DiagLagList differencing;
  SpecDifferencing specDifferencing{};
  DifferenceList engineDifferencing{};
  DiagFactorList numerator;
  DiagFactorList denominator;
  std::vector<ArimaxPolynomial> numeratorView;
  std::vector<ArimaxPolynomial> denominatorView;
};

// The proposal. Not copyable: the views point into the record itself.
struct ArimaFinalModel {
  ArimaFinalModel() = default;
  ArimaFinalModel(const ArimaFinalModel&) = delete;
  ArimaFinalModel& operator=(const ArimaFinalModel&) = delete;
  int32_t season = 1;
  DiagLagList differencing;
  SpecDifferencing specDifferencing{};
  DifferenceList engineDifferencing{};
  DiagFactorList ar;
  DiagFactorList ma;
  std::vector<ArimaxPolynomial> arView;
  std::vector<ArimaxPolynomial> maView;
  std::vector<std::unique_ptr<ArimaFinalInput>> inputStore;
  // The reader's form.
  ArimaxSeries series{};
  std::vector<ArimaxInput> inputs;
  ArimaxModel spec{};
  // The engine's form.
  ArimaDependentPart dependent{};
  std::vector<ArimaInputPart> engineInputs;
  ArimaModel engine{};
  // The last `outlierInputs` inputs of both forms are the outliers'.
  int32_t outlierInputs = 0;
};

// Builds the proposal: mean and error variance to be estimated (missing), constant 0, the
// dependent's transform and differencing, the AR and MA factors of the orders (a simple factor
// and a seasonal one each), then one input per regressor in the given order with its
// transform, its differencing and delay (no delay when the entry's delay is negative) and its
// numerator and denominator factors, then one input per outlier. 0, or -991 when memory fails.
int32_t dgArimaBuildFinalModel(const ArimaFinalModelParts& parts, ArimaFinalModel* out);

// The proposal's reader form without its outlier inputs: what the model code describes (its
// inputs are the events and inputs the diagnosis chose; the outliers are reported apart).
ArimaxModel dgArimaWithoutOutliers(const ArimaFinalModel& model);

// The label of the proposal with the names put in place of the engine label's placeholders:
// the dependent's name, then the first regressor's, then the last regressor's (`names` holds
// the dependent first, then one name per regressor). The outlier inputs are left out of it, as
// the diagnosis reports the outliers apart. Cut to 256 units; empty when the engine
// has no label for the model.
std::u16string dgArimaModelLabel(const ArimaFinalModel& model,
                                 const std::vector<std::u16string>& names);
