// Set-up of a polynomial effect: its terms degree by degree (each degree built from the one
// below by putting a variable in front of every term that starts at it or a later variable),
// the highest-power limit, the parent table the evaluation walks, and the term labels.
#include <algorithm>
#include <cmath>
#include <limits>

#include "procs/limdep/design/polynomial_effect.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_messages.h"

namespace limdep {
namespace {

// Turns the options of one statement into a PolynomialSpec that the labelling here and
// effEvaluatePolynomial then read. The set-up counts the terms before it enumerates them, so an
// oversized request ends before the term lists grow. Terms are held as positions during
// enumeration and stored as continuous indices, which the label code maps back to names. The two
// standardization functions work without the spec and hand back a location and scale for one
// variable. Set-up has to return 0 before the spec is used for labels or values.
constexpr double kLargestCount = 2147483647.0;
// Terms beyond this many are refused as an allocation the step cannot make.
constexpr double kTermLimit = 1.0e6;

// C(n, k) as a product of quotients in double precision, rounded, capped at 2^31 - 1.
double binomialCount(int64_t n, int64_t k) {
  // C(n, k) equals C(n, n - k), so the smaller k gives the shorter loop. For n = 4, k = 2 the
  // factors are 3/1 and 4/2, giving 6.
  k = std::min(k, n - k);
  double value = 1.0;
  for (int64_t i = 1; i <= k; ++i) {
    value *= static_cast<double>(n - k + i) / static_cast<double>(i);
    if (value > kLargestCount) return kLargestCount;
  }
  // The quotients are inexact in binary, so the product can end slightly off the whole number it
  // stands for.
  return std::min(std::round(value), kLargestCount);
}

// Number of times the variable at `position` occurs in the term, which is its power there.
int32_t countOf(const std::vector<int32_t>& term, int32_t position) {
  return static_cast<int32_t>(std::count(term.begin(), term.end(), position));
}

}  // namespace

int32_t effSetUpPolynomial(const EffectStatementOptions& options,
                           std::span<const int32_t> continuous, PolynomialSpec& spec,
                           ConstructedMessageSink* messages, int32_t& status) {
  const int32_t u = static_cast<int32_t>(continuous.size());
  spec = PolynomialSpec{};
  spec.keepWhole = options.keepTermsWhole;
  spec.variableCount = u;
  spec.degree = effOptionInt(options.polynomialDegree, 1);
  spec.highestPower = effOptionInt(options.highestPower, spec.degree);
  if (spec.degree < 1 || u < 1) {
    raiseStatus(status, kConstructedStatusBadStatement);
    return 1;
  }
  // The clamp needs D to be at least 1, which the check above has settled. A highest power above
  // the degree has no further effect.
  const int32_t D = spec.degree;
  const int32_t Q = std::clamp(spec.highestPower, 1, D);
  spec.highestPower = Q;

  // The count before the limit bounds what the enumeration can make.
  double total = 0.0;
  // There are C(u + j - 1, j) terms of degree j: three variables to degree 2 give 3 + 6 = 9. The
  // highest-power limit is not counted in, and the sum stops once it passes the limit, so the
  // message may carry a partial total.
  for (int32_t j = 1; j <= D && total <= kTermLimit; ++j) total += binomialCount(u + j - 1, j);
  if (total > kTermLimit) {
    if (messages != nullptr) {
      messages->issue(kLdvMessageSet, kMsgOutOfMemory,
                      {std::to_string(static_cast<int64_t>(total))});
    }
    raiseStatus(status, kConstructedStatusOutOfMemory);
    return 1;
  }

  // Terms as variable positions, degree by degree; parent[d * u + m] = first degree-d term that
  // m extends within the highest-power limit (the end of degree d when none).
  std::vector<std::vector<int32_t>> terms;
  spec.termsPerDegree.assign(D, 0);
  spec.firstTermOfDegree.assign(D + 1, 0);
  // Row 0 stays zero and is not read, because the evaluation starts its products at the second
  // degree.
  spec.parent.assign(static_cast<size_t>(u) * D, 0);
  for (int32_t m = 0; m < u; ++m) terms.push_back({m});
  spec.termsPerDegree[0] = u;
  spec.firstTermOfDegree[1] = u;
  // With two variables and degree 2, m = 0 extends {0} and {1} to {0,0} and {0,1}, and m = 1
  // extends only {1} to {1,1}. The parents are 0 and 1, and the degree starts are 0, 2 and 5.
  for (int32_t d = 1; d < D; ++d) {
    const int32_t begin = spec.firstTermOfDegree[d - 1];
    const int32_t end = spec.firstTermOfDegree[d];
    for (int32_t m = 0; m < u; ++m) {
      int32_t parent = end;
      for (int32_t t = begin; t < end; ++t) {
        const std::vector<int32_t> term = terms[t];  // copy: terms grows below
        // Requiring the front entry to be at least m keeps entries in ascending order, so each
        // product is made once.
        if (term.front() < m || countOf(term, m) + 1 > Q) continue;
        // Only the first match is stored, as the evaluation multiplies every term from there to
        // the end of the degree. That holds because terms with the most copies of m come first
        // among those starting at m or later, so the ones skipped for the power limit all precede
        // the parent. Changing the enumeration order would break this.
        if (parent == end) parent = t;
        std::vector<int32_t> extended{m};
        extended.insert(extended.end(), term.begin(), term.end());
        terms.push_back(std::move(extended));
      }
      spec.parent[static_cast<size_t>(d) * u + m] = parent;
    }
    spec.firstTermOfDegree[d + 1] = static_cast<int32_t>(terms.size());
    spec.termsPerDegree[d] = spec.firstTermOfDegree[d + 1] - end;
  }
  spec.termCount = static_cast<int32_t>(terms.size());
  spec.terms.reserve(terms.size());
  // The order is kept, so the first u terms are the single variables whose front entry the
  // evaluation reads.
  for (const auto& term : terms) {
    std::vector<int32_t> indices;
    for (int32_t position : term) indices.push_back(continuous[position]);
    spec.terms.push_back(std::move(indices));
  }

  // Notation: power notation only wins over repeat notation.
  spec.repeatNotation = options.repeatNotation;
  if (options.powerNotationOnly) {
    if (options.repeatNotation && messages != nullptr) {
      messages->issue(kConstructedMessageSet, kEffectMsgRepeatAndPowerNotation, {options.name});
    }
    spec.repeatNotation = false;
  }
  spec.effectNamePrefix = options.effectNamePrefix;
  if (options.standardize) {
    // 1 subtracts the location, 2 divides by the scale and 3 does both. A value outside 0 to 3
    // becomes 3, while 0 skips the label prefix and statistics below.
    spec.standardization = effOptionInt(options.standardizeMethod, 3);
    if (spec.standardization < 0 || spec.standardization > 3) spec.standardization = 3;
  }
  if (spec.standardization != 0) {
    spec.labelPrefix = options.noLabelPrefix ? std::string() : options.labelPrefix.value_or("s_");
    spec.statisticSource = effOptionInt(options.statisticSource, 3);
    if (spec.statisticSource < 1 || spec.statisticSource > 3) spec.statisticSource = 3;
    // Sized for just the methods that read them. The starting 0 and 1 leave a value unchanged
    // until statistics are stored.
    if (spec.standardization != 2) spec.location.assign(u, 0.0);
    if (spec.standardization != 1) spec.scale.assign(u, 1.0);
  }
  spec.standardized.assign(u, 0.0);
  spec.powerMarker = options.powerMarker.value_or("^");
  spec.separator = options.noSeparator ? std::string() : options.separator.value_or("*");
  return 0;
}

std::string effFormatPolynomialTerm(const PolynomialSpec& spec, std::span<const int32_t> entries,
                                    std::span<const int32_t> continuous,
                                    std::span<const std::string> names) {
  // An index that is not found, or has no name, gives an empty string, so its factor is the label
  // prefix alone.
  auto nameOf = [&](int32_t index) -> std::string {
    for (size_t m = 0; m < continuous.size(); ++m) {
      if (continuous[m] == index && m < names.size()) return names[m];
    }
    return std::string();
  };
  std::string label;
  size_t at = 0;
  bool firstRun = true;
  // Equal entries are adjacent because terms are built in ascending order. With prefix "s_",
  // marker "^" and separator "*", entries x, x, z give "s_x^2*s_z", or "s_x*s_x*s_z" in repeat
  // notation.
  while (at < entries.size()) {
    size_t end = at;
    while (end < entries.size() && entries[end] == entries[at]) ++end;
    const int32_t power = static_cast<int32_t>(end - at);
    const std::string factor = spec.labelPrefix + nameOf(entries[at]);
    if (!firstRun) label += spec.separator;
    if (spec.repeatNotation) {
      for (int32_t p = 0; p < power; ++p) {
        if (p > 0) label += spec.separator;
        label += factor;
      }
    } else {
      label += factor;
      if (power >= 2) label += spec.powerMarker + std::to_string(power);
    }
    firstRun = false;
    at = end;
  }
  return label;
}

void effNamePolynomialTerms(ConstructedEffect& record, const std::string& effectName,
                            std::span<const int32_t> continuous,
                            std::span<const std::string> names) {
  if (record.kind != ConstructedKind::kPolynomial || record.polynomial == nullptr) return;
  if (!record.labels.empty()) return;
  const PolynomialSpec& spec = *record.polynomial;
  if (!record.split) {
    record.name = effectName;
    record.widestLabel = 0;
    for (const auto& term : spec.terms) {
      record.labels.push_back(effFormatPolynomialTerm(spec, term, continuous, names));
      record.widestLabel =
          std::max(record.widestLabel, static_cast<int32_t>(record.labels.back().size()));
    }
    return;
  }
  std::string label = spec.effectNamePrefix ? effectName + "_" : std::string();
  // For a split record the column offset serves as the term index, so it must lie below the term
  // count.
  label += effFormatPolynomialTerm(spec, spec.terms[record.columnOffset], continuous, names);
  record.name = label;
  record.labels.push_back(label);
  record.widestLabel = static_cast<int32_t>(label.size());
}

// Deviations 0 and 2 from centre 1 with unit weights give sum 2, sumSquares 4 and location 2 / 2 +
// 1 = 2. The scale is sqrt((4 - 4 / 2) / 1) = sqrt(2). With method 3 the location is already
// written when too few observations end the call.
int32_t effPolynomialMoments(const StandardizeSums& sums, double weightSum, double totalFrequency,
                             int32_t method, double* location, double* scale) {
  const bool wantLocation = method == 1 || method == 3;
  const bool wantScale = method == 2 || method == 3;
  if (wantLocation) {
    if (weightSum == 0.0) return kEffectMsgPolynomialNoPositiveWeight;
    *location = sums.sum / weightSum + sums.centre;
  }
  if (wantScale) {
    if (totalFrequency < 2.0) return kEffectMsgPolynomialTooFewObservations;
    // A zero weight sum gets this far only when no location is wanted; the uncorrected sum then
    // avoids a division by zero.
    const double sumSquares =
        weightSum == 0.0 ? sums.sumSquares : sums.sumSquares - sums.sum * sums.sum / weightSum;
    // Rounding can leave a tiny negative difference for a constant variable, which the square root
    // would turn into NaN.
    double value = std::sqrt(std::max(sumSquares, 0.0) / (totalFrequency - 1.0));
    if (value == 0.0) value = 1.0;
    *scale = value;
  }
  return 0;
}

// A variable running from 2 to 10 has centre 6 and half range 4, so its standardized values run
// from -1 to 1.
void effPolynomialRange(double centre, double halfRange, double* location, double* scale) {
  *location = centre;
  *scale = halfRange == 0.0 ? 1.0 : halfRange;
}

}  // namespace limdep
