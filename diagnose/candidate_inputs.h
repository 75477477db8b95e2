// Inputs of a candidate model: an input series set on one regressor of the candidate's model
// with its delay, differencing, transform and rational transfer function, either from the
// entry the event and input selection made for it or from explicit orders.
#pragma once

#include <cstdint>

#include "diagnose/candidate_records.h"
#include "diagnose/order_passes.h"
#include "diagnose/regressor_selection.h"

// Sets the regressor to the input of an entry: the n series values copied into its column
// (unchanged), the entry's differencing list with the entry's delay (no delay when the entry's
// delay is negative), the entry's transform, and the numerator and denominator factors of the
// entry's orders without a seasonal part (a lag list shorter than its order is a subset
// polynomial); the scale is estimated. 0, -991 when memory fails, -992 when the column is
// shorter than n or a lag list is longer than its order.
int32_t dgsSetInputTransfer(const double* series, int64_t n, const DiagRegressorEntry& entry,
                            OrderRegressor* regressor);

// The same from explicit values: numerator and denominator orders with every lag 1..order,
// the delay, the differencing of d and D at the season (dgsDifferenceList) and the transform.
// 0, -991 or -992 (a negative order or a column shorter than n).
int32_t dgsSetInputTransferOrders(const double* series, int64_t n, int32_t numerator,
                                  int32_t denominator, int32_t delay, int32_t d, int32_t seasonalD,
                                  int32_t season, const DiagTransform& transform,
                                  OrderRegressor* regressor);
