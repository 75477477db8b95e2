// The two regressor passes of the UCM family. The screen judges each event and input alone on
// a local-level model (significance, improvement of the Schwarz criterion, sign), then adds
// the survivors one at a time in the order of their criteria while they improve the model, and
// applies the limits on the numbers of events and inputs. The test after the final fit drops
// the selected regressors whose coefficients are insignificant or of the wrong sign there.
#pragma once

#include <cstdint>
#include <vector>

#include "diagnose/ucm_component_selection.h"

// The screen. 0; -1 when the local-level model itself cannot be fitted (no regressor is then
// selected); -991.
int32_t dgUcmScreenRegressors(UcmTrialFitter& fitter, const UcmSelectionSettings& settings,
                              std::vector<UcmRegressorChoice>& candidates, UcmSelectionResult* out);

// The test of the selected regressors in the final model `finalFit` (fitted with the decided
// components and the selected regressors in candidate order), by kind in the settings' pass
// order; a kind's new selection stands only when the model without its dropped regressors
// fits. 0 or -991.
int32_t dgUcmTestRegressors(UcmTrialFitter& fitter, const UcmSelectionSettings& settings,
                            const UcmComponentSet& components, const UcmTrialFit& finalFit,
                            std::vector<UcmRegressorChoice>& candidates, UcmSelectionResult* out);
