// The diffuse likelihood from the totals of a forward pass: the scale estimate, the log
// likelihood of the diffuse part, and the profile deviances the engines optimize and report.
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"

// Codes of the likelihood functions (they still give a number).
enum : int32_t {
  kLikelihoodOk = 0,
  kLikelihoodNegativeResiduals = 33,          // the residual sum of squares came out below -1e-12
                                              // of its terms' size (at least 1)
  kLikelihoodNoDegreesOfFreedom = 202,        // as many identified diffuse columns as observations
  kLikelihoodNegativeDegreesOfFreedom = 352,  // more identified diffuse columns than observations
};

// Types of ssnProfileLogLikelihood.
enum : int32_t {
  kDevianceDiffuse = 0,           // e + d: minus twice the diffuse log likelihood
  kDevianceProfileScale = 1,      // e + df log d: the scale concentrated out
  kDevianceSecondAug = 2,         // e + d - log det S2
  kDevianceProfileSecondAug = 3,  // e - log det S2 + df log d
  kDevianceAfterCollapse = 4,     // e + d over the observations after the collapse only
};

// The residual variance: (sum of squares - diffuse adjustment) / df with df the observations,
// less the identified diffuse columns when `subtractRank` is set (less b - deficiency when
// `dropDeficient` > 0, else b). *code: 0, 202 or 352 (df then the observation count), 33.
double ssnScaleEstimate(const FilterTotals* totals, int32_t subtractRank, int32_t dropDeficient,
                        int32_t* code);

// -0.5 (sum of squares before the collapse - adjustment + log determinant before the collapse +
// log det S): the log likelihood of the diffuse part of the sample.
double ssnLogLikelihood(const FilterTotals* totals);

// A deviance (minus twice a log likelihood) of the given type; with `withConstant` it holds
// df log 2 pi (and df - df log df when the scale is concentrated out).
double ssnProfileLogLikelihood(const FilterTotals* totals, int32_t type, int32_t withConstant,
                               int32_t dropDeficient, int32_t* code);
