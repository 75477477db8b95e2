// The record of a UCM score: the model's names and inputs with their stored future values, the
// post adjustments, the series transforms, the inputs' delays, differencing and past values,
// the final filter state with its covariance, and the component description as fitted. The
// record owns every array the description points to, so it is kept in place once read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engines/arima/series_transform.h"
#include "engines/ucm/ucm_description.h"
#include "score/score_records.h"

struct UcmInputDifferencing {
  int32_t delay = 0;
  std::vector<int32_t> lags;
};

// The arrays the component description points into.
struct UcmDescriptionArrays {
  std::vector<int32_t> randGroupSize;
  std::vector<UvInputInfo> inputs;
  std::vector<std::vector<double>> knots;
  std::vector<UvFilter> filters;  // AR factors, then MA factors
  std::vector<std::vector<int32_t>> lags;
  std::vector<std::vector<double>> coefficients;
  std::vector<UvSeason> seasons;
  std::vector<UvTrSeason> trSeasons;
  std::vector<std::vector<int32_t>> harmonics;
  std::vector<UvCycle> cycles;
  std::vector<UvBlockSeason> blockSeasons;
  std::vector<UvSplineSeason> splineSeasons;
  // Per spline season: its knot space, then its knot groups; each list's positions beside it.
  std::vector<std::vector<UvKnotList>> knotLists;
  std::vector<std::vector<std::vector<int32_t>>> knotPositions;
};

struct UcmScore {
  std::u16string depVar, modelName, modelLabel;
  std::vector<std::u16string> symbols;  // the dependent first, then the inputs
  int32_t nPredict = 0;
  std::vector<int32_t> useInput;  // per input: its future values are stored here
  int32_t lead = 0;
  std::vector<std::vector<double>> futureX;  // per input with useInput set: lead values
  PostAdjustments post;

  int32_t nindep = 0;
  std::vector<SeriesTransform> transforms;  // the dependent's, then one per input
  std::vector<UcmInputDifferencing> differencing;
  std::vector<std::vector<double>> pastX;  // per input, oldest first, untransformed

  int32_t m = 0, d = 0, invalidPrior = 0, checkEst = 0, lastTimeIndex = 0;
  std::vector<double> state;       // m values: the filtered state at the last observation
  std::vector<double> covariance;  // m (m + 1) / 2 values, lower triangle row by row

  uv_ucm description{};
  UcmDescriptionArrays arrays;
};
