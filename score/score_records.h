// The records the score document readers fill: stored forecasts (ESMScore, IDMScore, EXTScore),
// the state of a fitted ARIMA(X) model (ARIMAXScore), and the post adjustments both carry.
// Each record owns its arrays; the reader fills it from one document and the scoring reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engines/arima/series_transform.h"
#include "spec/spec_records.h"

// Post-adjustment operations, applied to the predictions period by period.
enum PostAdjustOp : int32_t {
  kPostNone = 0,
  kPostAdd = 1,
  kPostSubtract = 2,
  kPostMultiply = 3,
  kPostDivide = 4,
  kPostMin = 5,
  kPostMax = 6,
};

struct PostAdjustments {
  std::vector<int32_t> ops;
  std::vector<double> values;
  bool empty() const { return ops.empty(); }
};

// Node kinds (the document kinds they come from).
enum ScoreNodeType : int32_t {
  kScoreNodeArima = kSpecKindArimaxScore,
  kScoreNodeEsm = kSpecKindEsmScore,
  kScoreNodeIdm = kSpecKindIdmScore,
  kScoreNodeExt = kSpecKindExtScore,
  kScoreNodeUcm = kSpecKindStoredUcmScore,
  kScoreNodeCombination = kSpecKindStoredCombinationScore,
};

struct StoredScore {
  int32_t kind = 0;  // 9, 10 or 11
  int32_t lead = 0;
  std::vector<double> predicted, standardError, lower, upper;
  PostAdjustments post;
};

// Estimation methods of an ARIMA(X) score.
enum ArimaScoreMethod : int32_t { kScoreCls = 0, kScoreMl = 1, kScoreUls = 2 };

// The dependent series' part of an ARIMA(X) score. Polynomials hold entry 0 .. degree of
// c(B) = 1 + c_1 B + ... (AR) and d(B) = 1 + d_1 B + ... (MA), with c(B) w(t) = d(B) e(t).
// Value arrays are right-aligned: their last entry is the period just before the forecasts.
struct ArimaScoreResponse {
  SeriesTransform transform{0, 0.0, 2};
  double center = 0.0;
  std::vector<int32_t> differences;
  std::vector<double> ar{1.0}, ma{1.0};
  double errorVariance = 0.0;
  double mu = 0.0;
  std::vector<double> response, noise, predict;
  int32_t order = 0;
  std::vector<double> lastState;
  // The state covariance, packed lower triangle row by row: order (order + 1) / 2 values.
  std::vector<double> lastStateV;
  std::vector<uint8_t> lastStateVSet;  // which entries the document gave
  bool steady = false, kalman = false;
};

struct ArimaScoreInput {
  SeriesTransform transform{0, 0.0, 2};
  double center = 0.0;
  int32_t backshift = 0;
  std::vector<int32_t> differences;
  std::vector<double> numerator, denominator{1.0};
  std::vector<double> pastTF;     // the last transfer-function outputs
  std::vector<double> origInput;  // the last transformed (not differenced) input values
};

struct ArimaScore {
  int32_t method = kScoreCls;
  int32_t lead = 0;
  bool hasResponse = false;
  ArimaScoreResponse response;
  std::vector<ArimaScoreInput> inputs;
  // The future values of the inputs, one entry per input: the name the caller binds, whether
  // the document stores the values, and the stored values (lead of them).
  bool hasFutureInputs = false;
  std::vector<std::u16string> futureNames;
  std::vector<int32_t> futureFlags;
  std::vector<std::vector<double>> futureValues;
  PostAdjustments post;
};

// A combination of other scores: the sources' score names, their weights, how the standard
// errors combine (1: with the estimated correlations of the sources' errors) and the
// correlations, as a full n by n matrix or its packed lower triangle.
struct CombinationScore {
  std::u16string depVar, modelName, modelLabel;
  int32_t lead = 0;
  int32_t seMode = 0;
  std::vector<std::u16string> sources;
  std::vector<double> weights;
  std::vector<double> correlations;
  PostAdjustments post;
};

// Limits on what a score document may declare. Counts are read in 64 bits and refused above
// these before anything is sized by them; together they bound the memory a document can ask
// for and the work of a forecast (lead times degree, lead times order squared).
inline constexpr int64_t kScoreMaxLead = int64_t{1} << 16;
inline constexpr int64_t kScoreMaxCount = int64_t{1} << 20;         // values of one array
inline constexpr int64_t kScoreMaxDegree = 4096;                    // of a polynomial
inline constexpr int64_t kScoreMaxOrder = 256;                      // of the noise state
inline constexpr int64_t kScoreMaxInputs = 1024;                    // transfer-function inputs
inline constexpr int64_t kScoreMaxFutureValues = int64_t{1} << 22;  // inputs times lead
