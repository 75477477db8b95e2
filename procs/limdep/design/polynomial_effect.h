// Polynomial effects: the terms of a polynomial in several continuous variables up to a degree
// (their order, the highest-power limit and the parent table that builds each degree from the
// one below), their labels, the per-observation values and the standardization statistics.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "procs/limdep/design/constructed_effect.h"

namespace limdep {

// Sets up the PolynomialSpec of one statement whose distinct variables have the continuous
// indices `continuous` (statement order). Reads degree, highest power,
// notation, standardization and text options. Returns 0, or 1 after a failure (status raised;
// more than a million terms are refused as an allocation the step cannot make, status 1016).
int32_t effSetUpPolynomial(const EffectStatementOptions& options,
                           std::span<const int32_t> continuous, PolynomialSpec& spec,
                           ConstructedMessageSink* messages, int32_t& status);

// The label of one term: runs of equal neighbouring entries are variable v with power p.
std::string effFormatPolynomialTerm(const PolynomialSpec& spec, std::span<const int32_t> entries,
                                    std::span<const int32_t> continuous,
                                    std::span<const std::string> names);

// Labels a kind-4 record: a whole record gets one label per term and the effect name; a
// one-term record its term's label (after "name_" with the effect-name prefix). A record that
// already has labels is left as it is; other kinds are ignored.
void effNamePolynomialTerms(ConstructedEffect& record, const std::string& effectName,
                            std::span<const int32_t> continuous,
                            std::span<const std::string> names);

// The T term values of the current observation into `basis` (at least T doubles), from the
// continuous values indexed by continuous-table index. Standardized values are kept in the spec.
void effEvaluatePolynomial(PolynomialSpec& spec, std::span<const double> continuousValues,
                           double* basis);

// Location and scale of standardization from frequency- or weight-weighted sums of deviations
// d = x - centre: location = sum / weightSum + centre, scale = sqrt((sumSquares - sum^2 /
// weightSum) / (totalFrequency - 1)), a zero scale taken as 1. Returns 0, else the message of set
// 174 to issue: kEffectMsgPolynomialNoPositiveWeight when a location is wanted and weightSum is
// 0, kEffectMsgPolynomialTooFewObservations when a scale is wanted and totalFrequency is below 2.
struct StandardizeSums {
  double sum = 0.0;
  double sumSquares = 0.0;
  double centre = 0.0;
};
int32_t effPolynomialMoments(const StandardizeSums& sums, double weightSum, double totalFrequency,
                             int32_t method, double* location, double* scale);

// Location and scale from the variable's range: its centre and half range (a zero half range
// taken as 1).
void effPolynomialRange(double centre, double halfRange, double* location, double* scale);

}  // namespace limdep
