// The score state of a fitted ARIMA(X) model: its operators as dense coefficient arrays, its
// transforms, and the end of every recursion a forecast continues (the last dependent values
// the differencing needs, the last noise values, the conditional predictions or the Kalman
// state of the noise, and per input its last values and transfer-function outputs). The model
// manager writes it out as an ARIMAXScore document and the score evaluator forecasts from it
// with new input values, without refitting.
#pragma once

#include <cstdint>

#include "engines/arima/arima_model.h"
#include "engines/arima/series_preparation.h"
#include "engines/arima/series_transform.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

// Polynomial arrays hold entry 0 .. MaxDegree of an operator written c_0 + c_1 B + c_2 B^2 + ...:
// for a factor product 1 - sum phi_l B^l, entry 0 is 1 and entry l is -phi_l. Position t below
// is the end of the usable data (one past the last usable dependent value); "right-aligned"
// arrays end at position t - 1, their entries before the start of the series are 0. An array
// whose count is 0 is null. The document's element names are the field names with a capital
// initial (response -> Response, lastStateV -> LastStateV, pastTF -> PastTF).

// The dependent series' part.
struct ResponseState {
  SeriesTransform transform;  // as fitted
  double center;              // always 0
  int32_t* differencingLags;  // copy of the dependent's lags (the document's DifferenceList)
  int32_t differencingLagCount;
  double* arPolynomial;  // the AR product, arMaxDegree + 1 entries (the single entry 1 when p = 0)
  int32_t arMaxDegree;   // p
  double* maPolynomial;  // the MA product likewise
  int32_t maMaxDegree;   // q
  double errorVariance;  // sigma^2
  double mu;             // the mean; 0 without an intercept
  // The transformed dependent values at t - D .. t - 1, D the total differencing order; a value
  // that is missing there holds its one-step prediction on the transformed scale.
  double* response;
  int32_t numResponse;  // D
  // The last r = max(p, q + 1) values of the noise series, right-aligned. Under conditional
  // least squares a missing noise value holds its prediction (its residual is then 0).
  double* noise;
  int32_t numNoise;  // r
  // Conditional least squares only: the conditional predictions of those noise values.
  double* predict;
  int32_t numPredict;  // r under conditional least squares, else 0
  int32_t order;       // r under unconditional least squares and maximum likelihood, else 0
  // The Kalman state of the noise at the end of the data, `order` values. With kalman = 1 it is
  // the fast recursion's state of one-step-ahead parts, whose first entry is already the
  // prediction of the noise at t: forecasting takes x_0 and then moves x'_i = x_(i+1) +
  // phi_(i+1) x_0. With kalman = 0 it is armKalmanEndState's state of predictions (w_(t-1),
  // w_(t|t-1), ...), which a forecast first moves on by one step.
  double* lastState;
  // Its covariance, packed lower triangle row by row (order (order + 1) / 2 values); all 0
  // when kalman is 1.
  double* lastStateV;
  // 1 when the state covariance was frozen at its steady value at the end of the data: then
  // lastStateV is already the covariance predicted for position t (armKalmanEndState).
  uint8_t steady;
  uint8_t kalman;  // 1 when the state comes from the fast recursion over a complete noise series
};

// One transfer-function input.
struct InputState {
  SeriesTransform transform;  // the input's transform code and parameter; the option is 0
  double center;              // always 0
  int32_t backshift;          // the input's delay
  int32_t* differencingLags;  // copy of the input's differencing lags
  int32_t differencingLagCount;
  // The numerator operator exactly as the engine's transfer filter applies it: the first factor
  // with the input's scale as its lag-0 term, times the later factors, so
  // (s - c_1 B^l_1 - ...)(1 - d_1 B^m_1 - ...)...; without numerator factors the single entry s.
  double* numPolynomial;
  int32_t numMaxDegree;
  double* denPolynomial;  // the product of the denominator factors, entry 0 = 1
  int32_t denMaxDegree;
  // The last denMaxDegree transfer-function outputs, right-aligned (scaled like the outputs the
  // noise series subtracts).
  double* pastTF;
  int32_t numTF;
  // The last (differencing order + delay + numerator degree) transformed input values,
  // right-aligned: what the differencing, the delay and the numerator of the next output read.
  double* origInput;
  int32_t numInputs;
};

struct ArimaScoreState {
  ResponseState* response;
  int32_t inputCount;  // the document's NumInputs
  InputState* inputs;  // inputCount records, in model order
  int32_t method;      // 0 conditional least squares, 1 maximum likelihood, 2 unconditional LS
};

TM_PIN_OFFSET(ResponseState, center, 24);
TM_PIN_OFFSET(ResponseState, arPolynomial, 48);
TM_PIN_OFFSET(ResponseState, errorVariance, 80);
TM_PIN_OFFSET(ResponseState, response, 96);
TM_PIN_OFFSET(ResponseState, order, 140);
TM_PIN_OFFSET(ResponseState, lastStateV, 152);
TM_PIN_OFFSET(ResponseState, kalman, 161);
TM_PIN_SIZE(ResponseState, 168);
TM_PIN_OFFSET(InputState, backshift, 32);
TM_PIN_OFFSET(InputState, numPolynomial, 56);
TM_PIN_OFFSET(InputState, pastTF, 88);
TM_PIN_OFFSET(InputState, numInputs, 112);
TM_PIN_SIZE(InputState, 120);
TM_PIN_OFFSET(ArimaScoreState, inputs, 16);
TM_PIN_SIZE(ArimaScoreState, 32);

// Builds the score state of a fitted model over its fit span (the span's lead is not used) for
// the fit method (0 CLS, 1 ML, 2 ULS). The record and its arrays come zero-filled from
// resultPool, the work from workPool; the model is only read. Returns 0 with *state set;
// kArmStatusNoMemory; kArmStatusTransformFailed; a status of armPrepareSeries or of the forecast
// driver (run when a needed dependent value is missing); kArmStatusFilterFailed when an input
// filter fails or the ARMA part has no positive stationary variance. A null argument gives
// kArmStatusTooFewObservations. Nothing is handed out on failure.
int32_t armScoreState(const ArimaModel* model, const ArimaSeriesInput* series, FitSpan span,
                      int32_t method, HostPool* resultPool, HostPool* workPool,
                      ArimaScoreState** state);
