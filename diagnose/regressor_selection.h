// Selection of the events and inputs that enter the regression part of a model with ARIMA
// errors. Events are screened (no series, no variation, extreme values, collinearity) and judged
// alone by a fit of the base model plus the event; inputs are screened for collinearity together
// with the kept events and judged alone, REQUIRED ones by a direct fit and the others by their
// identified delay and transfer-function orders. The survivors enter a joint model one at a time
// in the order of their single-fit criteria (forward selection), insignificant regressors are
// pruned, and outliers are detected on the joint model.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "diagnose/candidate_records.h"
#include "diagnose/input_identification.h"
#include "diagnose/order_passes.h"
#include "diagnose/outlier_detection.h"
#include "diagnose/selection_tasks.h"
#include "diagnose/transform_test.h"
#include "diagnose/unit_root_front.h"
#include "tidemark/host/abi.h"

// Why a regressor is out (or kept with a remark).
enum : int32_t {
  kDgsReasonAllMissing = -5,
  kDgsReasonSingularity = -6,
  kDgsReasonModelingError = -8,
  kDgsReasonSmallVariance = -70,
  kDgsReasonNotCausal = -71,
  kDgsReasonCollinearity = -72,
  kDgsReasonNotImproved = -73,
  kDgsReasonFitFailed = -74,
  kDgsReasonNotOneOfBest = -75,
  kDgsReasonUnstable = -76,
  kDgsReasonMayNotConverge = -77,
  kDgsReasonNotFound = -78,
  kDgsReasonAllSame = -81,
  kDgsReasonExtreme = -82,
  kDgsReasonInsignificant = -83,
  kDgsReasonWrongSign = -84,
  kDgsReasonYModelFailed = -86,
  kDgsReasonManyMissing = -87,
};

// The text of a reason code ("Collinearity", ...); "" for 0 and unknown codes.
const char* dgsRegressorReasonText(int32_t reason);

// One event or input of the session: its series over the n fit observations (null: the
// provider had none), its selection mode (0 ordinary, 1 REQUIRED, 2 kept when it does not
// improve the criterion but not when it is insignificant) and its sign requirement (1 the
// coefficient must not be negative, -1 not positive, 0 none).
struct RegressorCandidate {
  const double* values = nullptr;
  int32_t mode = 0;
  int32_t sign = 0;
};

// The fate of one candidate.
struct DiagRegressorEntry {
  bool selected = true;
  int32_t reason = 0;
  double criterion = std::numeric_limits<double>::max();  // of its single fit
  int32_t delay = 0;                                      // -1: not in play
  int32_t denominator = 0;
  int32_t numerator = 0;
  // The lags in use: every lag 1..order unless pruning dropped some (sized from the orders).
  std::vector<int32_t> denominatorLags;
  std::vector<int32_t> numeratorLags;
  DiagLagList differencing;
  DiagTransform transform;
};

struct RegressorSelectionSettings {
  int64_t n = 0;                // fit observations (the series hold n values)
  int32_t criterionSwitch = 0;  // 1 AIC, otherwise SBC
  double significance = 0.05;   // of a single regressor's coefficient (and of the delay test)
  double improvement = 0.0;     // minimum relative improvement of the criterion
  // The base model: orders, intercept, differencing, transform, estimation method.
  int32_t p = 0;
  int32_t q = 0;
  int32_t seasonalP = 0;
  int32_t seasonalQ = 0;
  int32_t season = 1;
  int32_t noIntercept = 0;
  DiagLagList differencing;
  DiagTransform transform;
  int32_t estimationMethod = 0;
  int32_t eventDelay = 0;
  int32_t inputDelay = 0;
  double missingShareLimit = 0.5;  // inputs with a larger share of missing values are refused
  // An input whose median interval between demands reaches this is intermittent and enters
  // directly, like an event; missing: no input is taken as intermittent.
  double intermittencyThreshold = 2.0;
  // Identification of inputs: delay test and order grid (the input's own model search too).
  InputIdentificationSettings identification;
  // The transform and differencing of an identified input. Without the transform test an input
  // is not transformed; with it the test decides (its settings' series end is the fit length).
  // Without the differencing test an input is differenced like the base model; with it the
  // unit-root tests on the filled input decide d and D (simple and seasonal tests when the
  // season exceeds 1, simple only otherwise).
  bool inputTransformTest = false;
  TransformTestSettings transformTest;
  bool inputDifferencingTest = false;
  UnitRootSettings unitRoot;
  // The unobserved components family makes its own joint fit: with this set the selection
  // ends once every candidate has been screened and judged alone.
  bool judgeAloneOnly = false;
  // Forward selection and after.
  int32_t maxEvents = -1;  // -1: no limit
  int32_t maxInputs = -1;
  // Pruning at pruningLevel, in three stages. Events: an event whose coefficient is
  // insignificant is dropped. Inputs: insignificant numerator and denominator lags are dropped,
  // and an input left without a lag whose scale is insignificant. ARIMA terms: the intercept
  // and the insignificant ARMA lags are dropped. The pruning code says which stages run:
  //   0 none, 1 all, 2 ARIMA terms, 3 events, 4 inputs, 5 events and ARIMA terms,
  //   6 ARIMA terms and inputs, 7 events and inputs;
  // the stage order code in which order (A ARIMA terms, E events, I inputs):
  //   1 A E I, 2 A I E, 3 E A I, 4 E I A, 5 I A E, 6 I E A.
  int32_t pruningCode = 0;
  int32_t stageOrder = 1;
  double pruningLevel = 0.05;
  int32_t statisticCode = 3;
  OutlierDetectionSettings outliers;  // mode 0: no detection
  // Where the candidates are judged alone (one task per 8 events and per 4 inputs, at most the
  // pool's threads); without a pool on the calling thread, with the same outcome.
  SelectionThreads threads;
};

// Seconds spent in the steps of a selection; a step that does not run keeps 0. A sweep is a
// step's collinearity screening, a loop its judging of single candidates.
struct RegressorSelectionTiming {
  double total = 0.0;
  double eventStep = 0.0;
  double eventSweep = 0.0;
  double eventLoop = 0.0;
  double inputStep = 0.0;
  double inputSweep = 0.0;
  double inputLoop = 0.0;
  double finalSelection = 0.0;
};

// A regressor of the joint model: an event or an input, by its index in its list.
struct RegressorSlot {
  bool event = false;
  int32_t index = 0;
};

struct RegressorSelection {
  std::vector<DiagRegressorEntry> events;
  std::vector<DiagRegressorEntry> inputs;
  double baseCriterion = 0.0;
  double criterion = 0.0;  // of the final joint model
  double statistic = 0.0;  // its statistic of fit
  int32_t selectedEvents = 0;
  int32_t selectedInputs = 0;
  DiagOutlierList outliers;
  // The ARIMA part of the final model: its orders and kept lags (every lag of the orders
  // unless the ARMA terms were pruned) and its intercept.
  OrderChoice arima;
  int32_t p = 0;
  int32_t q = 0;
  int32_t noIntercept = 0;
  OrderModel model;                  // the final joint model (regressors: events, inputs, outliers)
  std::vector<RegressorSlot> slots;  // the events and inputs in use, in the model's order
  RegressorSelectionTiming timing;
};

// Verdicts of a single fit.
enum : int32_t {
  kDgsVerdictNoFit = 0,
  kDgsVerdictSignificant = 1,
  kDgsVerdictInsignificant = 2,
  kDgsVerdictNoVariation = -1,
};

// Fits the model plus one regressor of n values (differenced like the dependent, delay and no
// transfer function); the verdict and the criterion (largest double when missing) come back.
// 0, -991, or the status of dgsArimaFailureCode (-500 for too few observations).
int32_t dgsFitSingleRegressor(HostPool* scratch, const RegressorSelectionSettings& settings,
                              OrderModel* model, const double* values, int32_t delay,
                              int32_t* verdict, double* criterion);

// The pruning stages of the settings' pruning code, in the order of its stage order code, on
// the selection's joint model (its ARIMA part put back to the settings' orders and intercept
// first), then the final fit: the selection's criterion, statistic of fit against trimmed and
// counts of selected events and inputs. The ARIMA-with-regressors family calls it after it
// has chosen new ARIMA orders for the model with its regressors. 0, -992 for a bad pruning or
// stage order code (before any stage), -991, or the status of a fit.
int32_t dgsFitCandidate(HostPool* scratch, const RegressorSelectionSettings& settings,
                        const double* trimmed, RegressorSelection* selection);

// The whole selection. y holds the n values of the (filled) dependent series, trimmed the
// values the statistic of fit is taken against. 0, -991, -992 (bad settings, among them a bad
// pruning or stage order code), or a status of -500 or below from a fit.
int32_t dgsSelectRegressors(HostPool* scratch, const RegressorSelectionSettings& settings,
                            const double* y, const double* trimmed,
                            const std::vector<RegressorCandidate>& events,
                            const std::vector<RegressorCandidate>& inputs, RegressorSelection* out);
