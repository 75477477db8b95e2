// Adjustments of a series: the pre-adjusted copy the tests and models see (the caller's series
// with other series added, subtracted, multiplied, divided, or used as floor or ceiling), and
// the post-adjustments of the chosen model's forecasts, standard errors and limits.
#pragma once

#include <cstdint>

#include "manager/session_state.h"

// Applies the pre-adjustments to `series` (the first `length` positions) in place: 0 (also
// without any), or -4 when an adjusting series is not in the series store. Sets the session's
// pre-adjusted flag when an operation was applied.
int32_t mgrApplyPreAdjustments(MgrSessionState& session, std::vector<double>& series,
                               int64_t length);

// Post-adjusts results in place (predictions, standard errors, limits) and measures the errors
// against `actual`: 0 (also without any), or -4 when an adjusting series is missing, which
// leaves every result series missing. Sets the session's post-adjusted flag when an operation
// was applied.
int32_t mgrApplyPostAdjustments(MgrSessionState& session, MgrResults& results,
                                const std::vector<double>& actual);

// True when the session's adjustments hold a post-adjustment.
bool mgrHasPostAdjustments(const MgrSessionState& session);

// Post-adjusts predictions that stand at given positions of the series: values[i], a prediction
// for position positions[i] (counted from 0), takes the adjustments' values at that position.
// Values at positions outside an adjusting series, or where it or the value is missing, stay.
// 0, or -4 when an adjusting series is missing (the values are then left as they were).
int32_t mgrPostAdjustPredictionsAt(MgrSessionState& session, std::vector<double>& values,
                                   const std::vector<int64_t>& positions);

// The post-adjustments of the score positions first .. first + count - 1 as a score document
// stores them: per entry of the list of all adjustments, in order, one operation code and one
// value per position (an entry without a post-operation: code 0 and missing values). 0, or -4
// when an adjusting series is missing (the arrays are then empty).
int32_t mgrAdjustmentArrays(const MgrSessionState& session, int64_t first, int64_t count,
                            std::vector<double>& values, std::vector<int32_t>& operations);
