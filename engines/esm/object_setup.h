// The steps of a smoothing object's prepare that live in separate files: the resolution of the
// model (model_resolution.cpp) that the set-up (object_setup.cpp) runs.
#pragma once

#include <cstdint>

#include "engines/arima/series_transform.h"
#include "framework/model_object.h"

// Resolves the model of the object's spec for the prepared span: the parameter specifications
// in parameter mode, and a selection request or the AUTO transform (`requested`, as the spec
// gave it) by model selection. Writes the model code and transform code into the spec's table.
// 0, or a traced negative status (-15 for missing or incomplete parameter specifications, -7
// for BESTS without a season).
int32_t esmResolveModel(ModelObject* object, const SeriesTransform& requested);
