// The regression part of a UCM over one span of rows: fixed and random inputs, random-input
// groups, B-spline regressors (knots at quantiles of the input or given) and spline seasons
// (a B-spline pattern over the season positions that sums to zero, repeated along the span),
// then assembled into the fixed and the random design matrices the state-space model uses.
#pragma once

#include <cstdint>

#include "engines/ucm/ucm_description.h"
#include "tidemark/host/abi.h"

// The regression-design fields of a state-space record. Blocks are row-major over the span's
// rows; every array comes zero-filled from the build's pool.
struct UcmRegressionDesign {
  int32_t fixedInputCount;
  double* fixedInputValues;  // rows by fixedInputCount
  int32_t* fixedInputIndex;
  int32_t* fixedInputSlot;
  int32_t splineInputCount;
  double** splineInputBlocks;
  int32_t* splineInputColumns;
  int32_t* splineInputIndex;
  int32_t* splineInputSlot;
  int32_t splineSeasonCount;
  double** splineSeasonBlocks;
  int32_t* splineSeasonColumns;
  int32_t* splineSeasonIndex;
  int32_t* splineSeasonSlot;
  int32_t randomInputCount;
  double* randomInputVariance;
  int32_t* randomInputEstimate;
  double* randomInputValues;  // rows by randomInputCount
  int32_t* randomInputIndex;
  int32_t* randomInputSlot;
  int32_t randomSplineInputCount;
  double* randomSplineInputVariance;
  int32_t* randomSplineInputEstimate;
  double** randomSplineInputBlocks;
  int32_t* randomSplineInputColumns;
  int32_t* randomSplineInputIndex;
  int32_t* randomSplineInputSlot;
  int32_t randomSplineSeasonCount;
  double* randomSplineSeasonVariance;
  int32_t* randomSplineSeasonEstimate;
  double** randomSplineSeasonBlocks;
  int32_t* randomSplineSeasonColumns;
  int32_t* randomSplineSeasonIndex;
  int32_t* randomSplineSeasonSlot;
  int32_t randomGroupCount;
  int32_t* randomGroupSizes;
  // The columns of transfer-function inputs (per item in item order its lagged input
  // columns, passed through the denominator when it has one, then the denominator's
  // start-value columns): fixed columns after the spline seasons. The items' input columns
  // as read stand beside them.
  int32_t transferColumnCount;
  double* transferValues;  // rows by transferColumnCount
  int32_t transferInputWidth;
  double* transferInputs;  // rows by transferInputWidth

  // The assembled designs (ucmStateDimensions).
  int32_t rows;
  int32_t fixedColumns;       // F
  double* fixedDesign;        // rows by F
  int32_t randomColumns;      // R
  double* randomDesign;       // rows by R
  int32_t regressionColumns;  // F + R
  int32_t randomInputs;
  int32_t nindep;
  int32_t nx;
  int32_t varianceGroupCount;  // G
  int32_t* varianceGroupSizes;
  // Per variance group: the variance as given (missing when not) and whether it is estimated.
  double* varianceGroupStart;
  int32_t* varianceGroupEstimate;
  int32_t* varianceGroupKind;  // 5 random inputs, 17 random spline input, 18 random season spline
  int32_t fixedAfterInputs;    // the fixed columns follow the input states (no dependent lags)
  // Per plain fixed input, 1 when it is a combination of the model's patterns and the inputs
  // before it (its column of the fixed design is then 0; ucmScreenCollinearInputs).
  int32_t* fixedInputCollinear;
  int32_t collinearInputCount;
};

// True when plain fixed input k (0-based among the fixed inputs) is collinear.
inline bool ucmInputUnidentified(const UcmRegressionDesign& design, int32_t k) {
  return design.fixedInputCollinear != nullptr && k >= 0 && k < design.fixedInputCount &&
         design.fixedInputCollinear[k] != 0;
}

// The inputs the data do not identify, which are not estimated.
inline int32_t ucmUnidentifiedInputCount(const UcmRegressionDesign& design) {
  int32_t count = 0;
  for (int32_t k = 0; k < design.fixedInputCount; ++k) count += ucmInputUnidentified(design, k);
  return count;
}

// Fills the design over rows = n + lead data rows `values` (each nindep inputs followed by the
// transfer-function items' input columns) of the description. Quantile knots come from the n
// observation rows' non-missing values. Knot vectors and spline-season lists of the
// description are rewritten in place (pads, sorted and adjusted knots). Returns 0, kUcmNoMemory,
// kUcmSplineWithoutData (quantile knots without observations), kUcmSplineSeasonKnots, or the
// decomposition's status.
int32_t ucmBuildDesign(uv_ucm& description, const double* values, int32_t n, int32_t lead,
                       HostPool* pool, UcmRegressionDesign& design);

// The basis row of a B-spline of degree d at x with the padded knot vector t of L = K + 2d
// knots: S = d + K + 1 columns written into row (zeros elsewhere). Values beyond the padded
// range load the first or the last column. `scratch` holds 3d + 1 doubles.
void ucmBasisRow(double x, int32_t d, int32_t L, const double* t, double* row, double* scratch);

// Assembles the fixed and the random design over `rows` rows and the variance-group list.
// Returns 0 or kUcmNoMemory.
int32_t ucmStateDimensions(const uv_ucm& description, int32_t rows, HostPool* pool,
                           UcmRegressionDesign& design);

// Copies w doubles from each of r source rows (stride s) into the target rows (length a) at
// column c when c + w <= a; otherwise copies nothing.
void ucmCopyBlock(double* target, int32_t a, int32_t c, const double* source, int32_t s, int32_t w,
                  int32_t r);

// Ascending sorts in place (no allocation).
void ucmSortInts(int32_t* values, int32_t count);
void ucmSortDoubles(double* values, int32_t count);
