// The correlations of a multivariate fit as a matrix: the repair of starting correlations that
// do not form a positive definite matrix, and the test of the estimated ones after the fit.
#include "procs/limdep/estimation/start_correlation.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/likelihood/bivariate_kernels.h"
#include "procs/limdep/likelihood/multivariate_kernels.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"

namespace limdep {
namespace {

constexpr double kPivotTolerance = 1e-8;

size_t packedAt(int32_t i, int32_t j) {
  return static_cast<size_t>(i) * static_cast<size_t>(i + 1) / 2 + static_cast<size_t>(j);
}

// The packed correlation matrix of the joint equations at the parameters' current values.
std::vector<double> jointCorrelations(const LdvLikelihoodContext& likelihood) {
  const int32_t d = likelihood.jointEquationCount;
  std::vector<double> packed(packedAt(d, 0), 0.0);
  ldvCollectPairParameters(likelihood, packed.data(), likelihood.jointEquations, d, nullptr,
                           nullptr);
  return packed;
}

// The parameters whose value the equality rows (and equal bounds) fix, with that value: the
// rows are reduced to echelon form, and a reduced row with a single coefficient fixes its
// parameter. NaN marks a parameter the rows leave free.
std::vector<double> heldValues(const HeldCorrelationInputs& in) {
  const auto n = static_cast<size_t>(in.parameterCount);
  std::vector<std::vector<double>> rows;  // n coefficients, then the right-hand side
  if (in.rows != nullptr && in.rhs != nullptr)
    for (size_t r = 0; r < in.rhs->size() && (r + 1) * n <= in.rows->size(); ++r) {
      std::vector<double> row(in.rows->begin() + static_cast<std::ptrdiff_t>(r * n),
                              in.rows->begin() + static_cast<std::ptrdiff_t>((r + 1) * n));
      row.push_back((*in.rhs)[r]);
      rows.push_back(std::move(row));
    }
  if (in.lower != nullptr && in.upper != nullptr)
    for (size_t k = 0; k < n && k < in.lower->size() && k < in.upper->size(); ++k)
      if (std::isfinite((*in.lower)[k]) && (*in.lower)[k] == (*in.upper)[k]) {
        std::vector<double> row(n + 1, 0.0);
        row[k] = 1;
        row[n] = (*in.lower)[k];
        rows.push_back(std::move(row));
      }
  size_t rank = 0;
  for (size_t c = 0; c < n && rank < rows.size(); ++c) {
    size_t pivot = rank;
    for (size_t r = rank; r < rows.size(); ++r)
      if (std::fabs(rows[r][c]) > std::fabs(rows[pivot][c])) pivot = r;
    if (!(std::fabs(rows[pivot][c]) > 1e-12)) continue;
    std::swap(rows[pivot], rows[rank]);
    const double scale = rows[rank][c];
    for (double& v : rows[rank]) v /= scale;
    for (size_t r = 0; r < rows.size(); ++r) {
      if (r == rank || rows[r][c] == 0) continue;
      const double f = rows[r][c];
      for (size_t k = 0; k <= n; ++k) rows[r][k] -= f * rows[rank][k];
    }
    ++rank;
  }
  std::vector<double> held(n, NAN);
  for (size_t r = 0; r < rank; ++r) {
    size_t at = n, count = 0;
    for (size_t k = 0; k < n; ++k)
      if (std::fabs(rows[r][k]) > 1e-12) at = count++ == 0 ? k : at;
    if (count == 1) held[at] = rows[r][n];
  }
  return held;
}

}  // namespace

bool ldvCheckHeldCorrelations(ProcedureContext& context, const LdvLikelihoodContext& likelihood,
                              const HeldCorrelationInputs& inputs) {
  const int32_t d = likelihood.jointEquationCount;
  if (d < 3 || likelihood.jointEquations == nullptr || d > 30) return true;
  const std::vector<double> held = heldValues(inputs);
  // The held correlations as a packed matrix, and which pairs are held.
  std::vector<double> matrix(packedAt(d, 0), 1.0);
  std::vector<bool> fixed(matrix.size(), true);
  std::vector<const ParameterRecord*> parameter(matrix.size(), nullptr);
  for (int32_t i = 1; i < d; ++i)
    for (int32_t j = 0; j < i; ++j) {
      const size_t at = packedAt(i, j);
      const ParameterRecord* p = ldvFindPairCorrelation(likelihood, likelihood.jointEquations[i],
                                                        likelihood.jointEquations[j]);
      matrix[at] = 0;
      if (!ldvParameterActive(p)) continue;
      parameter[at] = p;
      const auto k = static_cast<size_t>(p->activeIndex);
      fixed[at] = k < held.size() && !std::isnan(held[k]);
      if (fixed[at]) matrix[at] = held[k];
    }
  // Every set of equations whose pairs are all held must have a positive definite matrix; the
  // sets are tried from the smallest up, so that the message names the fewest correlations.
  // (Beyond 16 equations only the whole set is tried.)
  const auto allHeld = [&](const std::vector<int32_t>& members) {
    for (size_t r = 1; r < members.size(); ++r)
      for (size_t c = 0; c < r; ++c)
        if (!fixed[packedAt(members[r], members[c])]) return false;
    return true;
  };
  std::vector<std::vector<int32_t>> sets;
  if (d <= 16) {
    for (uint32_t mask = 0; mask < (1u << d); ++mask) {
      if (__builtin_popcount(mask) < 2) continue;
      std::vector<int32_t> members;
      for (int32_t k = 0; k < d; ++k)
        if ((mask >> k) & 1u) members.push_back(k);
      if (allHeld(members)) sets.push_back(std::move(members));
    }
    std::stable_sort(sets.begin(), sets.end(),
                     [](const auto& a, const auto& b) { return a.size() < b.size(); });
  } else {
    std::vector<int32_t> members(static_cast<size_t>(d));
    for (int32_t k = 0; k < d; ++k) members[static_cast<size_t>(k)] = k;
    if (allHeld(members)) sets.push_back(std::move(members));
  }
  for (const std::vector<int32_t>& members : sets) {
    const auto size = static_cast<int32_t>(members.size());
    std::vector<double> block(packedAt(size, 0));
    for (int32_t r = 0; r < size; ++r)
      for (int32_t c = 0; c <= r; ++c)
        block[packedAt(r, c)] =
            matrix[packedAt(members[static_cast<size_t>(r)], members[static_cast<size_t>(c)])];
    if (ldvCorrelationPositiveDefinite(size, block)) continue;
    std::string names;
    for (int32_t r = 1; r < size; ++r)
      for (int32_t c = 0; c < r; ++c) {
        const size_t at =
            packedAt(members[static_cast<size_t>(r)], members[static_cast<size_t>(c)]);
        if (parameter[at] == nullptr) continue;
        names +=
            (names.empty() ? "" : ", ") + parameter[at]->name() + " = " + ldvNumberText(matrix[at]);
      }
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgHeldCorrelationsInvalid, {names});
    return false;
  }
  return true;
}

bool ldvCorrelationPositiveDefinite(int32_t d, const std::vector<double>& packed) {
  std::vector<double> factor = packed;
  return ldvPackedCholesky(d, kPivotTolerance, nullptr, factor.data()) == 0;
}

bool ldvRepairCorrelationMatrix(int32_t d, std::vector<double>& packed) {
  for (const double v : packed)
    if (!std::isfinite(v)) return false;
  if (ldvCorrelationPositiveDefinite(d, packed)) return false;
  std::vector<double> factors(static_cast<size_t>(d));
  double smallest = 0;
  ldvShrinkToDiagonalDominance(d, packed.data(), &smallest, factors.data());
  // The shrink makes the matrix only weakly diagonally dominant: the rows of the smallest
  // margin end with their off-diagonal sum equal to the unit diagonal, so that the matrix can
  // be singular (0.9, 0.9, -0.9 becomes 0.5, 0.5, -0.5, whose eigenvalues are 0, 1.5, 1.5). By
  // Gershgorin's theorem its eigenvalues are at least 0; scaling the off-diagonal elements by
  // 1 - f moves them to at least f.
  if (!ldvCorrelationPositiveDefinite(d, packed))
    for (int32_t i = 1; i < d; ++i)
      for (int32_t j = 0; j < i; ++j) packed[packedAt(i, j)] *= 1 - kCorrelationRepairFloor;
  return true;
}

void ldvCheckStartCorrelation(ProcedureContext& context, const LdvLikelihoodContext& likelihood,
                              std::vector<double>& values) {
  const int32_t d = likelihood.jointEquationCount;
  if (d < 3 || likelihood.jointEquations == nullptr) return;
  const std::vector<double> start = jointCorrelations(likelihood);
  std::vector<double> repaired = start;
  if (!ldvRepairCorrelationMatrix(d, repaired)) return;
  ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgStartCorrelationsRepaired);
  for (int32_t i = 1; i < d; ++i)
    for (int32_t j = 0; j < i; ++j) {
      const size_t at = packedAt(i, j);
      const ParameterRecord* p = ldvFindPairCorrelation(likelihood, likelihood.jointEquations[i],
                                                        likelihood.jointEquations[j]);
      if (!ldvParameterActive(p) || repaired[at] == start[at]) continue;
      const auto k = static_cast<size_t>(p->activeIndex);
      if (k >= values.size()) continue;
      values[k] = repaired[at];
      ldvMessage(context, kProcNote, kLdvMessageSet, kMsgStartValueChanged,
                 {p->name(), ldvNumberText(repaired[at])});
    }
}

void ldvCheckEstimatedCorrelation(ProcedureContext& context,
                                  const LdvLikelihoodContext& likelihood) {
  const int32_t d = likelihood.jointEquationCount;
  if (d < 3 || likelihood.jointEquations == nullptr) return;
  if (!ldvCorrelationPositiveDefinite(d, jointCorrelations(likelihood)))
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgEstimatedCorrelationsNotDefinite);
}

}  // namespace limdep
