// The diffuse likelihood (de Jong 1991) from the totals of a forward pass: minus twice the log
// likelihood is sum log F + log det S + sum v^2/F - s'S^- s (+ df log 2 pi).
#include "statespace/filter_likelihood.h"

#include <cmath>

#include "interval/probability.h"

namespace {

// The diffuse columns counted against the degrees of freedom.
int32_t identifiedColumns(const FilterTotals* totals, int32_t dropDeficient) {
  return dropDeficient > 0 ? totals->b - totals->deficiency : totals->b;
}

void setCode(int32_t* code, int32_t value) {
  if (code != nullptr) *code = value;
}

// The smallest value the residual sum of squares may round to before it counts as negative:
// the sum is a difference of nonnegative totals (the squares before and after the collapse less
// the diffuse part's s' S^- s), which cancel exactly when the data are fitted exactly, leaving a
// rounding error of the order of the totals' size times the unit roundoff. 1e-12 of that size,
// and never less than 1e-12 (data of ordinary scale).
double negativeResidualsTolerance(const FilterTotals* totals) {
  const double size = std::fabs(totals->sumSquaresBefore) + std::fabs(totals->sumSquaresAfter) +
                      std::fabs(totals->diffuseAdjustment);
  return -1e-12 * (size > 1.0 ? size : 1.0);
}

}  // namespace

double ssnScaleEstimate(const FilterTotals* totals, int32_t subtractRank, int32_t dropDeficient,
                        int32_t* code) {
  setCode(code, kLikelihoodOk);
  double rss = totals->sumSquaresAfter + totals->sumSquaresBefore - totals->diffuseAdjustment;
  int64_t df = totals->observations;
  if (subtractRank != 0) df -= identifiedColumns(totals, dropDeficient);
  if (df == 0) {
    setCode(code, kLikelihoodNoDegreesOfFreedom);
    df = totals->observations;
  } else if (df < 0) {
    setCode(code, kLikelihoodNegativeDegreesOfFreedom);
    df = totals->observations;
  }
  if (rss < 0) {
    if (rss < negativeResidualsTolerance(totals)) setCode(code, kLikelihoodNegativeResiduals);
    rss = 0;
  }
  // With no observations at all there is no scale: the missing-free answer is 0.
  return df > 0 ? rss / static_cast<double>(df) : 0.0;
}

double ssnLogLikelihood(const FilterTotals* totals) {
  return -0.5 * (totals->sumSquaresBefore - totals->diffuseAdjustment + totals->logDetBefore +
                 totals->logDetS);
}

double ssnProfileLogLikelihood(const FilterTotals* totals, int32_t type, int32_t withConstant,
                               int32_t dropDeficient, int32_t* code) {
  setCode(code, kLikelihoodOk);
  int64_t df = int64_t{totals->observations} - identifiedColumns(totals, dropDeficient);
  if (totals->diffuseAdjustment < 0) setCode(code, kLikelihoodNegativeResiduals);
  if (df <= 0) {
    setCode(code, df == 0 ? kLikelihoodNoDegreesOfFreedom : kLikelihoodNegativeDegreesOfFreedom);
    df = totals->observations;
  }
  double d = totals->sumSquaresAfter;
  double e = totals->logDetAfter;
  if (type != kDevianceAfterCollapse) {
    d += totals->sumSquaresBefore - totals->diffuseAdjustment;
    e += totals->logDetBefore + totals->logDetS;
  }
  if (d < 0) {
    if (d < negativeResidualsTolerance(totals)) setCode(code, kLikelihoodNegativeResiduals);
    d = 0;
  }
  const double dfv = static_cast<double>(df);
  const double c = kIvlLogTwoPi * dfv;
  switch (type) {
    case kDevianceDiffuse:
    case kDevianceAfterCollapse:
      return e + d + (withConstant ? c : 0.0);
    case kDevianceSecondAug:
      return e + d - totals->logDetS2 + (withConstant ? c : 0.0);
    case kDevianceProfileScale:
    case kDevianceProfileSecondAug: {
      if (d <= 0) return kSsnFailedAdjustment;
      double value = e + dfv * std::log(d);
      if (type == kDevianceProfileSecondAug) value -= totals->logDetS2;
      if (withConstant && dfv > 0) value += c + dfv - dfv * std::log(dfv);
      return value;
    }
    default:
      return e + (withConstant ? c : 0.0);
  }
}
