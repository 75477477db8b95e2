// Inputs of a candidate model (see candidate_inputs.h).
#include "diagnose/candidate_inputs.h"

#include <algorithm>
#include <vector>

#include "runtime/missing.h"

namespace {

// The parts every input shares: the column, the delay, the transform and an estimated scale.
int32_t setColumn(const double* series, int64_t n, int32_t delay, const DiagTransform& transform,
                  OrderRegressor* r) {
  if (series == nullptr || n < 0 || static_cast<int64_t>(r->column.size()) < n) return -992;
  std::copy(series, series + n, r->column.begin());
  r->differencing.delay = std::max(delay, 0);
  r->part.transform = {transform.code, transform.parameter, transform.option};
  r->part.scale = kRtMissing;
  return 0;
}

// The factor of one polynomial from its order and kept lags (every lag when the list is empty
// or as long as the order).
int32_t factorOf(int32_t order, const std::vector<int32_t>& lags, DiagFactorList* out) {
  const int32_t count = lags.empty() ? order : static_cast<int32_t>(lags.size());
  if (count > order) return -992;
  return dgsCreateFactorList(order, count, lags.empty() ? nullptr : lags.data(), 0, 0, nullptr, 1,
                             out);
}

}  // namespace

int32_t dgsSetInputTransfer(const double* series, int64_t n, const DiagRegressorEntry& entry,
                            OrderRegressor* r) {
  if (entry.numerator < 0 || entry.denominator < 0) return -992;
  r->differencing = entry.differencing;
  int32_t status = setColumn(series, n, entry.delay, entry.transform, r);
  if (status == 0) status = factorOf(entry.numerator, entry.numeratorLags, &r->numerator);
  if (status == 0) status = factorOf(entry.denominator, entry.denominatorLags, &r->denominator);
  return status;
}

int32_t dgsSetInputTransferOrders(const double* series, int64_t n, int32_t numerator,
                                  int32_t denominator, int32_t delay, int32_t d, int32_t seasonalD,
                                  int32_t season, const DiagTransform& transform,
                                  OrderRegressor* r) {
  if (numerator < 0 || denominator < 0) return -992;
  if (dgsDifferenceList(d, seasonalD, season, &r->differencing) != 0) return -991;
  int32_t status = setColumn(series, n, delay, transform, r);
  if (status == 0) status = factorOf(numerator, {}, &r->numerator);
  if (status == 0) status = factorOf(denominator, {}, &r->denominator);
  return status;
}
