// The records the score document readers fill: stored forecasts (ESMScore, IDMScore, EXTScore),
// the state of a fitted ARIMA(X) model (ARIMAXScore), and the post adjustments both carry.
// Each record owns its arrays; the reader fills it from one document and the scoring reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engines/arima/series_transform.h"
#include "engines/arima/stored_state_forecast.h"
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

// An ARIMA(X) score: the stored state the engine forecasts from, and what the document adds.
struct ArimaScore : ArimaStoredModel {
  int32_t lead = 0;
  bool hasResponse = false;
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
