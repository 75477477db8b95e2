// Choice of the unobserved components model of a series: which components (irregular, level,
// slope, season, up to two cycles, autoregression, a dependent lag) and which events and
// inputs. Candidate models are fitted by maximum likelihood; a model the engine cannot fit is
// shrunk until one can be; components are kept, fixed at zero variance or dropped by the
// significance of their variance estimates and of their final states, in two passes, and a
// variance fixed at zero is freed again when that lowers the Schwarz criterion; the
// regressors are screened on a local-level model before and tested in the final model after.
#pragma once

#include <cstdint>
#include <vector>

#include "diagnose/ucm_candidate_model.h"
#include "diagnose/ucm_trial_fit.h"
#include "runtime/numeric_limits.h"

// One event or input candidate of the family and its fate. The candidates are kept events
// first, then inputs, each kind in the session's order; a model's regressors follow the same
// order.
struct UcmRegressorChoice {
  bool event = false;
  int32_t column = 0;  // its values: UcmTrialData::columns[column]
  int32_t mode = 0;    // 1 required
  int32_t sign = 0;    // 1 the coefficient must not be negative, -1 not positive, 0 free
  bool selected = true;
  int32_t code = 0;  // why it is out, or a remark (dgsRegressorReasonText)
  SpecTransform transform{};
  int32_t delay = 0;        // -1: screened out before the family saw it
  int32_t simpleOrder = 0;  // differencing of its series
  int32_t seasonalOrder = 0;
  double criterion = kRtLargestDouble;  // of its fit alone on the local-level model
};

struct UcmSelectionSettings {
  // The components to consider, each free; a season only when the series is seasonal.
  UcmComponentSet componentTemplate;
  int32_t seasonLength = 1;
  bool slopeAllowed = true;
  double alpha = 0.05;        // level of the component tests
  int32_t statisticCode = 3;  // statistic of fit of the final model (FitStatisticCode)
  SpecTransform transform{};  // of the dependent series
  // With extreme values replaced by missing ones the final model is fitted on this series.
  const double* cleanSeries = nullptr;
  // The regressor passes.
  double minImprovement = 0.0;  // relative improvement of the Schwarz criterion
  int32_t eventLimitMode = 0;   // 2: at most maxEvents events
  int32_t maxEvents = 0;
  int32_t inputLimitMode = 0;  // 2: at most maxInputs inputs
  int32_t maxInputs = 0;
  int32_t testMethod = 0;  // after the final fit: 0 none, 1 or 7 both kinds, 3 events, 4 inputs
  double regressorAlpha = 0.05;
  int32_t passOrder = 1;  // 1 events first, else inputs first
  // The final fit is made again on other data (the series in its own units): the selection's
  // own scored fits need neither their evaluation at the estimates nor their forecast where
  // nothing else reads them (the result's criterion is then missing, its final fit without
  // standard errors).
  bool finalFitRefitted = false;
};

struct UcmSelectionResult {
  int32_t status = 0;             // 0, or the engine code of the failure that left no model
  double criterion = kRtMissing;  // statistic of fit of the final model
  UcmComponentSet decision;       // the chosen components
  int32_t selectedEvents = 0;
  int32_t selectedInputs = 0;
  bool signConstraints = false;  // a screened regressor had a sign requirement
  UcmTrialFit finalFit;
  int32_t fits = 0;  // the estimations the selection made
};

// The candidate model of a component set with the selected regressors (in candidate order).
// columns receives their column indexes.
void dgUcmBuildModel(const UcmSelectionSettings& settings, const UcmComponentSet& set,
                     const std::vector<UcmRegressorChoice>& candidates,
                     const std::vector<bool>& use, UcmCandidateModel* model,
                     std::vector<int32_t>* columns);

// The template as the description of a model: the components it asks for, free and without
// starting values; the slope only when allowed.
UcmComponentSet dgUcmApplyTemplate(const UcmComponentSet& componentTemplate, int32_t seasonLength,
                                   bool slopeAllowed);

// The whole choice. data.y is replaced by settings.cleanSeries for the final fit when one is
// given. Returns 0 (a model was chosen), -1 (no model could be fitted: out->status says why),
// or -991. With `keepPool` the template's fit is kept there (the other fits empty `pool`) and
// scored where a later step comes back to the template's model, instead of fitted again. With
// `pendingPool` the trials that free the variances fixed at zero are compared by their criteria
// before they are evaluated at their estimates, and only the one freed is evaluated (the same
// choice and fits, without the evaluations of the trials that are not kept).
int32_t dgUcmSelectComponents(HostPool* pool, OptimizerObject* optimizer, UcmTrialData& data,
                              const UcmSelectionSettings& settings,
                              std::vector<UcmRegressorChoice>& candidates, UcmSelectionResult* out,
                              HostPool* keepPool = nullptr, HostPool* pendingPool = nullptr);
