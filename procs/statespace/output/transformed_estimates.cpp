// The VARMA and ARMA trend coefficient rows of the parameter estimates, with the variances the
// delta method gives them.
#include "procs/statespace/output/transformed_estimates.h"

#include <algorithm>

#include "diagnose/df_distribution.h"
#include "interval/serial_correlation.h"
#include "procs/statespace/model/arma_trend.h"
#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/model/model_services.h"
#include "procs/statespace/model/varma_coefficients.h"
#include "procs/statespace/derivatives/varma_coef_deriv.h"
#include "runtime/missing.h"
#include "statespace/arma_moments.h"

namespace ssm {
namespace {

int64_t packedCount(int64_t m) { return m * (m + 1) / 2; }

bool diagonalSide(const SspVarmaSpec& spec, int32_t side) {
  return (side == 1 ? spec.arDiagonal : spec.maDiagonal) != 0;
}

int32_t firstOf(const SspVarmaSpec& spec, int32_t side) {
  return side == 1 ? spec.arFirstParm : spec.maFirstParm;
}

// The first parameter of a full side built from parameters, else -1.
int32_t fullSideFirst(const SspVarmaSpec& spec, int32_t side) {
  if (spec.seriesCount < 1 || sspVarmaSideParmCount(spec, side) <= 0 || diagonalSide(spec, side))
    return -1;
  return firstOf(spec, side);
}

// out = J' C J for the packed m x m block C of the covariance at (first, first) and the m x m
// Jacobian rows J; `sub` holds the block.
void sandwich(const double* covariance, int32_t first, int32_t m, const double* jacobian,
              double* sub, double* out) {
  sspPackedSubBlock(sub, first, covariance, m);
  dgsPackedSandwichStrided(out, jacobian, sub, jacobian, m, m);
}

SspParmRow derivedRow(const std::string& component, const std::string& type,
                      const std::string& parameter, double estimate, double variance) {
  SspParmRow row{component, type, parameter, -1};
  row.derived = true;
  row.estimate = estimate;
  row.variance = variance;
  return row;
}

std::string indexText(int32_t number, int32_t i, int32_t j) {
  return sspOutText(number, {std::to_string(i), std::to_string(j)});
}

// Parameter labels of a VARMA side: its Type, the matrix element, the cumulative factor and the
// angles of its first and second orthogonal factor.
struct SideLabels {
  int32_t type, matrix, lead, firstList, secondList;
};
constexpr SideLabels kArLabels{1147, 1149, 1150, 1152, 1153};
constexpr SideLabels kMaLabels{1148, 1146, 1151, 1154, 1155};

// The angle rows of one orthogonal factor: list row a with entry count e (the count minus one;
// negative: no entries) gives e + 1 rows (a, b) at consecutive positions from `first`. A row
// without entries still counts as a row number.
void angleRows(const SspLowerPattern* list, int32_t label, int32_t first,
               const std::string& component, const std::string& type,
               std::vector<SspParmRow>& rows) {
  if (list == nullptr || list->rowNumbers == nullptr) return;
  int32_t x = first;
  for (int32_t a = 0; a < list->orderLess1; ++a) {
    const int32_t entries = list->rowNumbers[a];
    for (int32_t b = 0; b <= entries; ++b)
      rows.push_back({component, type, indexText(label, a + 1, b + 1), x++});
  }
}

void sideRows(const SspVarmaSpec& spec, int32_t side, const SspParmSource& source,
              const std::string& component, std::vector<SspParmRow>& rows) {
  if (sspVarmaSideParmCount(spec, side) <= 0) return;
  const SideLabels& labels = side == 1 ? kArLabels : kMaLabels;
  const std::string type = sspOutText(labels.type);
  const int32_t k = spec.seriesCount;
  const int32_t first = firstOf(spec, side);
  if (diagonalSide(spec, side)) {
    // The coefficients are the parameters themselves.
    for (int32_t i = 0; i < k; ++i)
      rows.push_back({component, type, indexText(labels.matrix, i + 1, i + 1), first + i});
    return;
  }
  const double missing = kRtMissing;
  std::vector<double> out(static_cast<size_t>(packedCount(int64_t{k} * k)), missing);
  std::vector<double> work(static_cast<size_t>(sspArmaCovarianceWorkDoubles(k)));
  const bool matrix =
      sspArmaBlockCovarianceOf(spec, side, source, out.data(), work.data()) == 0;
  const double* coefficients = side == 1 ? spec.arValues : spec.maValues;
  for (int32_t i = 0; i < k; ++i)
    for (int32_t j = 0; j < k; ++j) {
      const int64_t e = int64_t{i} * k + j;
      rows.push_back(derivedRow(component, type, indexText(labels.matrix, i + 1, j + 1),
                                coefficients != nullptr ? coefficients[e] : missing,
                                matrix ? sspPackedDiagonal(out.data(), e) : missing));
    }
  if (spec.showAll == 0) return;
  const bool lead =
      sspArmaLeadCovarianceOf(spec, side, source, out.data(), work.data()) == 0;
  const double* factors = side == 1 ? spec.arWork : spec.maWork;
  for (int32_t i = 0; i < k; ++i)
    rows.push_back(derivedRow(component, type, indexText(labels.lead, i + 1, i + 1),
                              factors != nullptr ? factors[i] : missing,
                              lead ? sspPackedDiagonal(out.data(), i) : missing));
  const int32_t angles = k * (k - 1) / 2;
  angleRows(side == 1 ? spec.arPattern : spec.maPattern, labels.firstList, first + k, component,
            type, rows);
  angleRows(side == 1 ? spec.arPattern2 : spec.maPattern2, labels.secondList, first + k + angles,
            component, type, rows);
}

}  // namespace

int64_t sspArmaCovarianceWorkDoubles(int32_t k) {
  const int64_t m = int64_t{std::max(k, 1)} * std::max(k, 1);
  return packedCount(m) + m * m + sspVarmaCoefWorkDoubles(std::max(k, 1));
}

// The main path's parameter source: the component parameters after the named ones.
SspParmSource sspComponentSource(const SspContext& context, const double* covariance) {
  const int32_t q = std::max(0, context.estimation.parmsParmCount);
  if (context.estimation.parmValue == nullptr) return SspParmSource{nullptr, 0, covariance, q};
  return SspParmSource{context.estimation.parmValue + q,
                       std::max(0, context.estimation.parmCount - q), covariance, q};
}

int32_t sspArmaBlockCovarianceOf(const SspVarmaSpec& spec, int32_t side,
                                 const SspParmSource& source, double* out, double* work) {
  const int32_t first = fullSideFirst(spec, side);
  if (first < 0 || source.values == nullptr || source.covariance == nullptr) return 1;
  const int32_t m = spec.seriesCount * spec.seriesCount;
  double* sub = work;
  double* jacobian = sub + packedCount(m);
  double* kernel = jacobian + int64_t{m} * m;
  // Row j: the derivative of the k x k matrix by the side's parameter j.
  for (int32_t j = 0; j < m; ++j)
    if (sspVarmaCoefDerivative(spec, first + j, side, source.values, jacobian + int64_t{j} * m,
                               kernel) != 0)
      return 1;
  sandwich(source.covariance, source.offset + first, m, jacobian, sub, out);
  return 0;
}

int32_t sspArmaLeadCovarianceOf(const SspVarmaSpec& spec, int32_t side,
                                const SspParmSource& source, double* out, double* work) {
  const int32_t first = fullSideFirst(spec, side);
  if (first < 0 || source.values == nullptr || source.covariance == nullptr) return 1;
  const int32_t k = spec.seriesCount;
  double* sub = work;
  double* jacobian = sub + packedCount(k);
  // Row a: d s_i / d p_a of the cumulative factors.
  for (int32_t a = 0; a < k; ++a)
    sspVarmaFactorJacobian(source.values + first, k, a, jacobian + int64_t{a} * k);
  sandwich(source.covariance, source.offset + first, k, jacobian, sub, out);
  return 0;
}

void sspVarmaSpecAtValues(SspVarmaSpec& spec, const double* values) {
  if (values == nullptr) return;
  std::vector<double> work(static_cast<size_t>(sspVarmaWorkDoubles(spec)), 0.0);
  sspArmaTransitionPart(spec, values, work.data());
}

void sspVarmaAtEstimates(SspContext& context) {
  const double* values = sspComponentSource(context, nullptr).values;
  if (values == nullptr || context.decls.stateDecls == nullptr) return;
  for (int32_t b = 0; b < context.decls.stateDeclCount; ++b) {
    SspVarmaSpec* spec = context.decls.stateDecls[b].varma;
    if (context.decls.stateDecls[b].kind == kSspStateVarma && spec != nullptr)
      sspVarmaSpecAtValues(*spec, values);
  }
}

void sspVarmaSpecParmRows(const SspVarmaSpec& spec, const SspParmSource& source,
                          const std::string& component, std::vector<SspParmRow>& rows) {
  sideRows(spec, 1, source, component, rows);
  sideRows(spec, 0, source, component, rows);
}

void sspArmaTermParmRows(const SspParmSource& source, const SspTrendArmaTerm& term,
                         const std::string& component, const std::string& type,
                         std::vector<SspParmRow>& rows) {
  const double* values = source.values;
  const double missing = kRtMissing;
  const int32_t orders[4] = {
      term.arEstimated != 0 ? term.p : 0, term.sarEstimated != 0 ? term.sp : 0,
      term.maEstimated != 0 ? term.q : 0, term.smaEstimated != 0 ? term.sq : 0};
  for (int32_t part = 0; part < 4; ++part) {
    const int32_t m = orders[part];
    if (m <= 0 || term.firstParm[part] < 0) continue;
    std::vector<double> coefficients(static_cast<size_t>(m), missing);
    std::vector<double> out(static_cast<size_t>(packedCount(m)), missing);
    bool have = false;
    if (values != nullptr) {
      // The coefficients and their Jacobian at the estimated partial autocorrelations: row j
      // holds the derivatives of the m coefficients by partial autocorrelation j.
      const double* pacf = values + term.firstParm[part];
      std::vector<double> jacobian(static_cast<size_t>(m) * m), scratch(3 * static_cast<size_t>(m));
      ivlPacfToAr(pacf, m, coefficients.data(), scratch.data());
      for (int32_t j = 0; j < m; ++j)
        ssnPacfToArDeriv(pacf, m, j, jacobian.data() + static_cast<size_t>(j) * m, scratch.data());
      if (source.covariance != nullptr) {
        SspCoefficientGroups groups{};
        groups.groups[part] = {m, term.firstParm[part], jacobian.data()};
        std::vector<double> work(static_cast<size_t>(packedCount(m) + int64_t{m} * m));
        have = sspFormatParmRow(groups, source.covariance, source.offset,
                                part < kSspArmaMa ? 1 : 0, part % 2, out.data(), work.data()) == 0;
      }
    }
    for (int32_t i = 0; i < m; ++i)
      rows.push_back(derivedRow(component, type, sspOutText(1160 + part, {std::to_string(i + 1)}),
                                coefficients[static_cast<size_t>(i)],
                                have ? sspPackedDiagonal(out.data(), i) : missing));
  }
}

}  // namespace ssm
