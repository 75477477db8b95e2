// Consistency of the RESTRICT equations before a fit and feasibility of its end point after it.
#include "procs/limdep/estimation/restriction_feasibility.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <utility>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/statements/restrict_items.h"

namespace limdep {
namespace {

// A pivot below this share of its row's largest coefficient counts as 0 in the elimination.
constexpr double kRankTolerance = 1e-10;
// A restriction holds at the solution when it is met to this share of its terms' size.
constexpr double kFeasibleTolerance = 1e-6;

std::string boundText(const std::string& name, const char* relation, double value) {
  std::string out = name;
  return out.append(relation).append(ldvNumberText(value));
}

}  // namespace

std::string ldvConstraintRowText(const double* row, double rhs, const char* relation,
                                 const std::vector<std::string>& names) {
  std::string out;
  for (size_t j = 0; j < names.size(); ++j) {
    const double c = row[j];
    if (c == 0) continue;
    if (!out.empty())
      out.append(c < 0 ? " - " : " + ");
    else if (c < 0)
      out.push_back('-');
    if (std::fabs(c) != 1) out.append(ldvNumberText(std::fabs(c))).append(" * ");
    out.append(names[j]);
  }
  if (out.empty()) out.push_back('0');
  return out.append(relation).append(ldvNumberText(rhs));
}

int32_t ldvReduceEqualities(ProcedureContext& context, PreparedRestrictions& restrictions,
                            const ConstraintSources& sources,
                            const std::vector<std::string>& names) {
  const size_t m = restrictions.equalities.size();
  const auto n = static_cast<size_t>(sources.activeParameterCount);
  if (m == 0 || n == 0 || sources.restrictions != &restrictions) return 0;
  // Row by row in the given order, [a b] scaled by its largest coefficient is reduced by the
  // rows kept before it (each with its pivot column); what is left without coefficients either
  // reads 0 = c with c nonzero (a contradiction) or 0 = 0 (a consequence of the kept rows).
  struct Kept {
    std::vector<double> row;  // n coefficients and the right-hand side
    size_t pivot;
  };
  std::vector<Kept> kept;
  std::vector<size_t> redundant;
  std::string labels;
  std::vector<double> row(n + 1, 0.0);
  for (size_t i = 0; i < m; ++i) {
    ldvConstraintRow(sources, static_cast<int32_t>(i), row.data(), &row[n]);
    const std::string text = ldvConstraintRowText(row.data(), row[n], " = ", names);
    if (!labels.empty()) labels.append(", ");
    labels.append(text);
    double largest = 0;
    for (size_t j = 0; j < n; ++j) largest = std::max(largest, std::fabs(row[j]));
    if (largest > 0)
      for (double& v : row) v /= largest;
    for (const Kept& basis : kept) {
      const double factor = row[basis.pivot];
      if (factor == 0) continue;
      for (size_t k = 0; k <= n; ++k) row[k] -= factor * basis.row[k];
    }
    size_t pivot = 0;
    for (size_t j = 1; j < n; ++j)
      if (std::fabs(row[j]) > std::fabs(row[pivot])) pivot = j;
    if (std::fabs(row[pivot]) > kRankTolerance) {
      const double scale = row[pivot];
      for (double& v : row) v /= scale;
      kept.push_back({row, pivot});
      continue;
    }
    if (std::fabs(row[n]) > kRankTolerance) {
      ldvMessage(context, kProcError, kRestrictMessageSet, kRestrictMsgContradictoryEqualities,
                 {labels});
      return 1;
    }
    ldvMessage(context, kProcNote, kRestrictMessageSet, kRestrictMsgRedundantEquality, {text});
    redundant.push_back(i);
  }
  // The optimizer takes independent equations only.
  for (auto at = redundant.rbegin(); at != redundant.rend(); ++at)
    restrictions.equalities.erase(restrictions.equalities.begin() +
                                  static_cast<std::ptrdiff_t>(*at));
  return 0;
}

int32_t ldvCheckSolutionFeasible(ProcedureContext& context, const ConstraintSources& sources,
                                 const FeasibilityPoint& point) {
  const std::vector<double>& theta = *point.values;
  const size_t n = theta.size();
  const auto names = [&](size_t k) {
    return point.names != nullptr && k < point.names->size() ? (*point.names)[k]
                                                             : std::to_string(k + 1);
  };
  const auto broken = [&](const std::string& what) {
    ldvMessage(context, kProcError, kRestrictMessageSet, kRestrictMsgInfeasible, {what});
    return 1;
  };
  for (size_t k = 0; k < n; ++k) {
    const double lo =
        point.lower != nullptr && k < point.lower->size() ? (*point.lower)[k] : -DBL_MAX;
    const double up =
        point.upper != nullptr && k < point.upper->size() ? (*point.upper)[k] : DBL_MAX;
    if (lo > -DBL_MAX && theta[k] < lo - kFeasibleTolerance * (1 + std::fabs(lo)))
      return broken(boundText(names(k), " >= ", lo));
    if (up < DBL_MAX && theta[k] > up + kFeasibleTolerance * (1 + std::fabs(up)))
      return broken(boundText(names(k), " <= ", up));
  }
  if (sources.restrictions == nullptr || static_cast<size_t>(sources.activeParameterCount) != n)
    return 0;
  const int32_t equalities = sources.equalityCount();
  const int32_t rows = equalities + sources.inequalityCount();
  const auto stored = static_cast<int32_t>(sources.restrictions->equalities.size());
  std::vector<double> row(n, 0.0);
  for (int32_t i = 0; i < rows; ++i) {
    double rhs = 0;
    ldvConstraintRow(sources, i, row.data(), &rhs);
    double value = 0, size = 1 + std::fabs(rhs);
    for (size_t j = 0; j < n; ++j) {
      value += row[j] * theta[j];
      size += std::fabs(row[j] * theta[j]);
    }
    const double slack = value - rhs, tolerance = kFeasibleTolerance * size;
    const bool met = i < equalities ? std::fabs(slack) <= tolerance : slack >= -tolerance;
    if (met) continue;
    // The restriction's own label; a threshold order reads as the two thresholds.
    const PreparedRestrictions& prepared = *sources.restrictions;
    const int32_t inequality = i - equalities;
    if (i >= stored && i < equalities) continue;  // a test's equation: not the main fit's
    if (i < equalities || inequality < static_cast<int32_t>(prepared.inequalities.size())) {
      if (point.names != nullptr && point.names->size() == n)
        return broken(
            ldvConstraintRowText(row.data(), rhs, i < equalities ? " = " : " >= ", *point.names));
      return broken(ldvFormatRestriction(
          {i < equalities ? *prepared.equalities[static_cast<size_t>(i)]
                          : *prepared.inequalities[static_cast<size_t>(inequality)]}));
    }
    std::string order = "the order of";
    for (size_t j = 0; j < n; ++j)
      if (row[j] != 0) order.append(" ").append(names(j));
    return broken(order);
  }
  return 0;
}

}  // namespace limdep
