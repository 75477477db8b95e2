// The label of a UCM: a one-line template such as "UCM:  %.*s  = TREND + SEASON + ERROR" built
// from the model's components, in which each "%.*s" stands for a series name (the dependent
// series first, then the inputs). The label is data, never a format string: names go in
// through ucmExpandModelLabel, which copies text and substitutes the markers literally.
#pragma once

#include <cstdint>
#include <string>

#include "engines/ucm/ucm_description.h"
#include "engines/ucm/ucm_options.h"

inline constexpr int32_t kUcmLabelMaxLength = 256;


// Writes the transform's name around a series marker (" %.*s " without a transform,
// "Log( %.*s )", "Sqrt( %.*s )", "Logit( %.*s )", "BoxCox( %.*s )") into `out` (room for 14)
// and returns its length; 0 for an unknown transform code.
int32_t ucmTransformLabel(const SpecTransform& transform, char16_t* out);

// Builds the label of the description. Returns 0, or -1 when it would exceed 256 characters:
// the record then holds the part that fitted and its length.
int32_t ucmBuildModelLabel(const UcmDescription& description, UcmModelLabel* label);

// The label with its markers replaced in order by `names` (a marker without a name stays as
// it is); any '%' in the label or the names is copied as it stands.
std::u16string ucmExpandModelLabel(const UcmModelLabel& label, const std::u16string* names,
                                   int32_t nameCount);
