// The units the optimizer works in: the magnitudes of the response and of the design columns
// from one pass over the group's observations, and the unit of each active parameter.
#include "procs/limdep/estimation/optimizer_units.h"

#include <algorithm>
#include <cmath>

#include "procs/limdep/likelihood/kernel_frame.h"
#include "procs/limdep/likelihood/probability_terms.h"
#include "procs/limdep/likelihood/random_parameters.h"

namespace limdep {

namespace {

// The running mean and sum of squared deviations of a column (Welford's update).
struct Moments {
  double count = 0, mean = 0, squares = 0;
  void add(double x) {
    if (!std::isfinite(x)) return;
    count += 1;
    const double delta = x - mean;
    mean += delta / count;
    squares += delta * (x - mean);
  }
  // The spread of the column: its standard deviation, or for a constant column its value.
  double magnitude() const {
    if (count < 1) return 0;
    const double sd = count > 1 ? std::sqrt(squares / (count - 1)) : 0.0;
    return sd > 0 ? sd : std::fabs(mean);
  }
};

bool continuousKind(int32_t kind) {
  return kind == kResponseContinuous || kind == kResponseCensored || kind == kResponseTruncated ||
         kind == kResponseFrontier;
}

// The index of `p` among `records`, or -1.
int32_t indexOf(const std::vector<ParameterRecord*>& records, const ParameterRecord* p) {
  const auto at = std::find(records.begin(), records.end(), p);
  return at == records.end() ? -1 : static_cast<int32_t>(at - records.begin());
}

// The Box-Cox map of a regression of one continuous response (see boxcox_units.h): every active
// parameter is a coefficient of the main equation, its scale or a power, and an intercept takes
// up the shifts bc(u, l). Units from the geometric means of the response (when transformed) and
// of each transformed regressor; an inactive map when any condition fails or every unit is 1.
ParameterUnits boxCoxUnits(const ModelSetup& setup, LdvLikelihoodContext& likelihood,
                           const std::vector<ParameterRecord*>& records, bool responseUnits) {
  ParameterUnits units;
  const EquationRecord* main = likelihood.mainEquation;
  const ResponseRecord* response = main != nullptr ? main->response : nullptr;
  if (!responseUnits || likelihood.restrictBySelect || likelihood.randomState != nullptr ||
      setup.responses.size() != 1 || response == nullptr || response->kind != kResponseContinuous ||
      response->designPosition < 0)
    return units;
  const int32_t mainIndex = response->equationIndex;
  BoxCoxUnits map;
  map.responsePower =
      response->boxCoxPower != nullptr ? indexOf(records, response->boxCoxPower) : -1;
  if (response->boxCoxPower != nullptr && map.responsePower < 0) return units;
  std::vector<int32_t> columns;  // the design column of each term
  for (size_t k = 0; k < records.size(); ++k) {
    const ParameterRecord* p = records[k];
    const auto index = static_cast<int32_t>(k);
    if (p->kind == kParamBoxCox) continue;
    if (p->equationIndex != mainIndex || (p->kind != kParamRegression && p->kind != kParamScale))
      return units;
    if (p->kind == kParamRegression && p->isIntercept) {
      if (map.intercept >= 0) return units;
      map.intercept = index;
    } else if (p->kind == kParamRegression && p->boxCoxParameter != nullptr) {
      const int32_t power = indexOf(records, p->boxCoxParameter);
      if (power < 0 || p->designColumn < 0) return units;
      map.terms.push_back({index, power, 1.0});
      columns.push_back(p->designColumn);
    } else {
      map.scaled.push_back(index);
    }
  }
  if (map.intercept < 0) return units;

  // Sums of logarithms for the geometric means; a value not positive leaves its variable in
  // the user's units (its transform is not defined there).
  const int32_t position = response->designPosition;
  double count = 0, weights = 0, yLogs = 0;
  std::vector<double> xLogs(columns.size(), 0.0);
  bool yPositive = true;
  std::vector<bool> xPositive(columns.size(), true);
  likelihood.source.first(likelihood, response->kind);
  while (likelihood.source.next(likelihood) != 0) {
    if (likelihood.skipObservation != 0) continue;
    count += 1;
    weights += ldvObservationWeight(likelihood);
    const double y = likelihood.responseRow[position];
    yPositive = yPositive && y > 0 && std::isfinite(y);
    if (yPositive) yLogs += std::log(y);
    for (size_t t = 0; t < columns.size(); ++t) {
      const double x = likelihood.designRow[columns[t]];
      xPositive[t] = xPositive[t] && x > 0 && std::isfinite(x);
      if (xPositive[t]) xLogs[t] += std::log(x);
    }
  }
  likelihood.source.first(likelihood, response->kind);
  if (!(count > 0)) return units;
  const auto unitOf = [&](double logs) { return ldvMagnitudeUnit(std::exp(logs / count)); };
  if (map.responsePower >= 0 && yPositive) map.responseUnit = unitOf(yLogs);
  bool anyUnit = map.responseUnit != 1.0;
  for (size_t t = 0; t < columns.size(); ++t) {
    if (xPositive[t]) map.terms[t].unit = unitOf(xLogs[t]);
    anyUnit = anyUnit || map.terms[t].unit != 1.0;
  }
  if (!anyUnit) return units;
  units.boxCox = std::move(map);
  units.scale.assign(records.size(), 1.0);
  units.objectiveShift = weights * std::log(units.boxCox.responseUnit);
  return units;
}

}  // namespace

bool ParameterUnits::identity() const {
  if (objectiveShift != 0 || boxCox.active()) return false;
  return std::all_of(scale.begin(), scale.end(), [](double d) { return d == 1.0; });
}

double ldvMagnitudeUnit(double magnitude) {
  const double m = std::fabs(magnitude);
  if (!std::isfinite(m) || !(m > 0)) return 1.0;
  return std::pow(10.0, 3.0 * std::round(std::log10(m) / 3.0));
}

ParameterUnits ldvParameterUnits(const ModelSetup& setup, LdvLikelihoodContext& likelihood,
                                 const std::vector<ParameterRecord*>& records,
                                 LdvResponseUnits responseUnits) {
  ParameterUnits units;
  if (likelihood.source.first == nullptr || likelihood.source.next == nullptr) return units;
  const auto* random = static_cast<const RandomFitState*>(likelihood.randomState);
  int32_t columns = 0;
  if (random != nullptr)
    for (const ParameterRecord* p : random->coefficients)
      columns = std::max(columns, p->designColumn + 1);
  // A Box-Cox transform changes the units of its variable's values in a way no constant factor
  // follows, but an affine one does.
  const bool boxCox =
      std::any_of(records.begin(), records.end(),
                  [](const ParameterRecord* p) {
                    return p->kind == kParamBoxCox || p->boxCoxParameter != nullptr;
                  }) ||
      std::any_of(setup.responses.begin(), setup.responses.end(),
                  [](const ResponseRecord* r) { return r->boxCoxPower != nullptr; });
  if (boxCox)
    return boxCoxUnits(setup, likelihood, records, responseUnits == LdvResponseUnits::kMain);
  for (const ParameterRecord* p : records) columns = std::max(columns, p->designColumn + 1);
  const EquationRecord* main = likelihood.mainEquation;
  const ResponseRecord* response = main != nullptr ? main->response : nullptr;

  // The equations whose response gives its unit (by equation index).
  const size_t equationCount = setup.equations.size();
  std::vector<const ResponseRecord*> scaled(equationCount, nullptr);
  if (responseUnits == LdvResponseUnits::kMain && !likelihood.restrictBySelect &&
      response != nullptr && continuousKind(response->kind) && response->designPosition >= 0 &&
      response->equationIndex >= 0 && size_t(response->equationIndex) < equationCount)
    scaled[size_t(response->equationIndex)] = response;
  if (responseUnits == LdvResponseUnits::kJoint)
    for (const ParameterRecord* p : records) {
      if (p->kind != kParamScale || p->equationIndex < 0 ||
          size_t(p->equationIndex) >= equationCount)
        continue;
      const ResponseRecord* r = setup.equations[size_t(p->equationIndex)].response;
      if (r != nullptr && r->designPosition >= 0 &&
          (r->kind == kResponseContinuous || r->kind == kResponseTruncated))
        scaled[size_t(p->equationIndex)] = r;
    }

  std::vector<Moments> design(static_cast<size_t>(columns));
  std::vector<Moments> y(equationCount);
  std::vector<double> densityWeight(equationCount, 0.0);
  const bool anyScaled = std::any_of(scaled.begin(), scaled.end(),
                                     [](const ResponseRecord* r) { return r != nullptr; });
  likelihood.source.first(likelihood, response != nullptr ? response->kind : 0);
  while (likelihood.source.next(likelihood) != 0) {
    if (likelihood.skipObservation != 0) continue;
    for (int32_t j = 0; j < columns; ++j) design[size_t(j)].add(likelihood.designRow[j]);
    if (!anyScaled) continue;
    for (size_t e = 0; e < equationCount; ++e) {
      const ResponseRecord* r = scaled[e];
      if (r == nullptr) continue;
      const int32_t position = r->designPosition;
      const double value = likelihood.responseRow[position];
      if (!std::isfinite(value)) continue;  // a joint model's observation without this response
      y[e].add(value);
      // A censored observation contributes a probability, which no change of units alters; the
      // others contribute a density, which gains the unit's logarithm.
      if (r->kind != kResponseCensored || likelihood.responseCodes[position] == kLdvPointValue)
        densityWeight[e] += ldvObservationWeight(likelihood);
    }
  }
  likelihood.source.first(likelihood, response != nullptr ? response->kind : 0);

  std::vector<double> yUnit(equationCount, 1.0);
  for (size_t e = 0; e < equationCount; ++e)
    if (scaled[e] != nullptr) yUnit[e] = ldvMagnitudeUnit(y[e].magnitude());
  const auto responseUnitOf = [&](const ParameterRecord* p) {
    return p->equationIndex >= 0 && size_t(p->equationIndex) < equationCount
               ? yUnit[size_t(p->equationIndex)]
               : 1.0;
  };
  const auto xUnitOf = [&](const ParameterRecord* p) {
    return p->designColumn >= 0 && p->designColumn < columns
               ? ldvMagnitudeUnit(design[size_t(p->designColumn)].magnitude())
               : 1.0;
  };
  const auto coefficientUnit = [&](const ParameterRecord* p) {
    return responseUnitOf(p) / xUnitOf(p);
  };
  // A random coefficient is beta_b = b_b + sum_k C(k, b) z_k with z standard normal: every
  // Cholesky element C(k, b) has the unit of the coefficient b it moves.
  const auto choleskyUnit = [&](const ParameterRecord* p) {
    if (random == nullptr) return 1.0;
    for (size_t k = 0; k < random->cholesky.size(); ++k)
      if (random->cholesky[k] == p)
        return coefficientUnit(random->coefficients[size_t(random->choleskyColumn[k])]);
    return 1.0;
  };
  units.scale.reserve(records.size());
  for (const ParameterRecord* p : records) {
    const double xUnit = xUnitOf(p);
    double d = 1.0;
    switch (p->kind) {
      case kParamRegression:
        d = coefficientUnit(p);
        break;
      case kParamCholeskyDiagonal:
      case kParamCholeskyOffDiagonal:
        d = choleskyUnit(p);
        break;
      case kParamScale:
      case kParamFrontier:
        d = responseUnitOf(p);
        break;
      case kParamHetero:
        d = 1.0 / xUnit;
        break;
      default:
        break;
    }
    units.scale.push_back(d);
  }
  for (size_t e = 0; e < equationCount; ++e)
    if (yUnit[e] != 1.0) units.objectiveShift += densityWeight[e] * std::log(yUnit[e]);
  if (units.identity()) units = ParameterUnits{};
  return units;
}

}  // namespace limdep
