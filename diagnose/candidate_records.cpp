// Failure flags of candidate fits and the differencing lag lists (see candidate_records.h).
#include "diagnose/candidate_records.h"

#include <algorithm>
#include <new>
#include <utility>

#include "diagnose/series_routines.h"
#include "runtime/missing.h"
#include "runtime/outlier_event.h"

// Flags are only set here, never cleared, so several calls on one record add up. Codes 2103, 2104,
// 2501 and 2502 return 0 just as an unlisted code does, and only the flag tells them apart.
int32_t dgsArimaFailureCode(int32_t code, DiagFailureFlags* flags) {
  switch (code) {
    case 1101:
      flags->flag[0] = 1;
      return -991;
    case 2101:
      flags->flag[2] = 1;
      return -500;
    case 2102:
      flags->flag[4] = 1;
      return -500;
    case 2103:
    case 2502:
      flags->flag[5] = 1;
      return 0;
    case 2104:
      flags->flag[6] = 1;
      return 0;
    case 2501:
      flags->flag[12] = 1;
      return 0;
    default:
      return 0;
  }
}

void dgsCopyFailureFlags(const DiagFailureFlags& source, DiagFailureFlags* target) {
  for (int i = 0; i < 15; ++i) {
    if (i < 7 || i > 10) target->flag[i] = source.flag[i];
  }
}

int32_t dgsFailureStatus(const DiagFailureFlags& flags) {
  // The order of the entries decides when several flags are set: with flags 2 and 12 both set the
  // status is -2. Flags 7 to 10 have no entry and so never produce a status.
  static constexpr struct {
    int index;
    int32_t status;
  } kOrder[] = {{0, -991}, {1, -991}, {2, -2},  {3, -70}, {4, -70}, {5, -76},
                {6, -6},   {11, -77}, {12, -8}, {13, -6}, {14, -6}};
  for (const auto& entry : kOrder) {
    if (flags.flag[entry.index] != 0) return entry.status;
  }
  return 0;
}

int32_t dgsDifferenceList(int32_t d, int32_t seasonalD, int32_t season, DiagLagList* out) {
  try {
    if (d == 2) {
      out->lags = {1, 1};
    } else if (d == 1 && seasonalD == 1) {
      out->lags = {1, season};
    } else if (d == 1) {
      out->lags = {1};
    } else if (d == 0 && seasonalD == 1) {
      out->lags = {season};
    } else {
      // Also reached by orders outside the cases above, such as d = 3, which give an empty list
      // and status 0.
      out->lags.clear();
    }
  } catch (const std::bad_alloc&) {
    return -991;
  }
  return 0;
}

int32_t dgsCreateFactorList(int32_t order, int32_t b, const int32_t* lagArray,
                            int32_t seasonalOrder, int32_t e, const int32_t* seasonalLags,
                            int32_t season, DiagFactorList* out) {
  *out = DiagFactorList{};
  try {
    if (b > 0) {
      std::vector<int32_t> lags(static_cast<size_t>(b));
      // lagArray is read only when b differs from the order, so it may be null for a full
      // polynomial. Otherwise it must hold b lags: order 3 with b = 2 and lagArray {1, 3} keeps
      // lags 1 and 3.
      for (int32_t i = 0; i < b; ++i) lags[i] = order == b ? i + 1 : lagArray[i];
      out->lags.push_back(std::move(lags));
    }
    if (e > 0) {
      std::vector<int32_t> lags(static_cast<size_t>(e));
      for (int32_t i = 0; i < e; ++i) {
        // With season 12 and e = 2, a seasonal order of 2 gives lags 12 and 24; an order of 3
        // without seasonalLags gives 24 and 36.
        const int32_t multiple = seasonalOrder == e        ? i + 1
                                 : seasonalLags != nullptr ? seasonalLags[i]
                                                           : i + 2;
        lags[i] = multiple * season;
      }
      out->lags.push_back(std::move(lags));
    }
    for (const auto& lags : out->lags) {
      out->coefficients.emplace_back(lags.size(), kRtMissing);
    }
    // The view holds raw pointers into the lag and coefficient vectors, so it is built once both
    // are complete. Resizing one of those inner vectors later would leave its entry dangling.
    for (size_t f = 0; f < out->lags.size(); ++f) {
      out->view.push_back({static_cast<int32_t>(out->lags[f].size()), out->lags[f].data(),
                           out->coefficients[f].data()});
    }
  } catch (const std::bad_alloc&) {
    *out = DiagFactorList{};
    return -991;
  }
  return 0;
}

void dgsInitEstimationOptions(ArimaxEstimation* options, FitSpan* span, int32_t maxIter,
                              int32_t method, int64_t n, int64_t holdout) {
  options->method = method;
  options->noEst = 0;
  options->maxIter = maxIter;
  options->delta = 0.001;
  options->noStable = 0;
  options->converge = 0.001;
  options->gridVal = 0.005;
  options->singular = 1e-7;
  *span = FitSpan{0, static_cast<int32_t>(n), static_cast<int32_t>(holdout), {0, 0}};
}

void dgsSetModelSeries(const double* series, int64_t n, int32_t fill, int64_t holdout,
                       double* dependent) {
  if (series == nullptr || dependent == nullptr) return;
  std::copy(series, series + std::max<int64_t>(n, 0), dependent);
  if (fill == 1) {
    int64_t valid = 0;
    for (int64_t t = 0; t < n; ++t) valid += rtIsMissing(dependent[t]) ? 0 : 1;
    // With no valid value there is nothing to fill from, and with n valid ones nothing to fill.
    if (valid > 0 && valid < n) dgsFillMissing(series, n, 0.9, dependent);
  }
  // Comes last so that the holdout ends up missing whatever the fill wrote there. With n = 100 and
  // holdout = 12, positions 88 to 99 are blanked; a holdout of n or more blanks them all.
  for (int64_t t = std::max<int64_t>(0, n - holdout); t < n; ++t) dependent[t] = kRtMissing;
}

void dgsOutlierColumn(int32_t kind, int64_t position, int64_t duration, int64_t n, double* column) {
  rtOutlierColumn(kind, position, duration, n, column);
}
