// The steps of a smoothing object's prepare that live in separate files: the resolution of the
// model (model_resolution.cpp) that the set-up (object_setup.cpp) runs.
#pragma once

#include <cstdint>

#include "engines/arima/series_transform.h"
#include "framework/model_object.h"
#include "runtime/missing.h"

// LOGIT maps y to ln(s y / (1 - s y)). A scale s that the ESMSpec gives is the model's own and
// is used as it stands: a stored ESMSpec carries the scale its fit used, and a model scored on
// other data must keep it (a scale that leaves values outside (0, 1) fails the transform). The
// format's default 0, or a number that could not be read, asks for the scale of the series
// (armLogitScale), which makes every s y < 1.
inline bool esmLogitScaleGiven(double parameter) {
  return !rtIsMissing(parameter) && parameter != 0.0;
}

// Resolves the model of the object's spec for the prepared span: the parameter specifications
// in parameter mode, and a selection request or the AUTO transform (`requested`, as the spec
// gave it) by model selection. Writes the model code and transform code into the spec's table.
// 0, or a traced negative status (-15 for missing or incomplete parameter specifications, -7
// for BESTS without a season).
int32_t esmResolveModel(ModelObject* object, const SeriesTransform& requested);
