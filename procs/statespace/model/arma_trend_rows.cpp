// The system rows of an ARMA trend element: laid out with their values at model assembly, and
// rewritten in place (values only) when the parameters change.
#include <cmath>
#include <vector>

#include "interval/serial_correlation.h"
#include "procs/statespace/model/arma_trend.h"
#include "procs/statespace/model/transition_entries.h"
#include "runtime/missing.h"
#include "statespace/sparse_rows.h"

namespace ssm {
namespace {

// The factors the autocovariance routine expands: the element's AR factors, with the
// differencing as one more factor when it is multiplied in, and its MA factors.
struct FactorLists {
  FactorPolynomial ar[3];
  int32_t arCount = 0;
  FactorPolynomial ma[2];
  int32_t maCount = 0;
};

FactorLists factorLists(const SspTrendArmaTerm& term, const SspLagPolynomial& differencing) {
  FactorLists lists;
  for (int32_t i = 0; i < term.arPolynomialCount && i < 2; ++i)
    lists.ar[lists.arCount++] = {term.arPolynomials[i].lagCount, term.arPolynomials[i].lags,
                                 term.arPolynomials[i].coefficients};
  if (term.differencedNotDiffuse == 0 && differencing.lagCount > 0)
    lists.ar[lists.arCount++] = {differencing.lagCount, differencing.lags,
                                 differencing.coefficients};
  for (int32_t i = 0; i < term.maPolynomialCount && i < 2; ++i)
    lists.ma[lists.maCount++] = {term.maPolynomials[i].lagCount, term.maPolynomials[i].lags,
                                 term.maPolynomials[i].coefficients};
  return lists;
}

int32_t differencingSpan(const SspTrendArmaTerm& term) {
  return term.d + term.seasonLength * term.sd;
}

// The ARMA states: the span less the differencing states kept apart.
int32_t armaStates(const SspTrendArmaTerm& term) {
  const int32_t g = differencingSpan(term);
  return term.stateSpan - (term.differencedNotDiffuse != 0 && g > 0 ? g : 0);
}

// With the differencing kept apart, the first differencing state is driven by the first ARMA
// state's disturbance (psi_0 = 1): its row of Q copies the block's first column.
void copyDisturbanceToLevel(double* Q, int32_t first, int32_t r) {
  const int32_t e = first + r;
  for (int32_t i = 0; i < r; ++i) sspPackedAt(Q, e, first + i) = sspPackedAt(Q, first + i, first);
  sspPackedAt(Q, e, e) = sspPackedAt(Q, first, first);
}

// The estimated factors' coefficients from their partial autocorrelations.
void coefficientsFromPacf(SspTrendArmaTerm& term, const double* parmValues, double* work) {
  const bool estimated[4] = {term.arEstimated != 0 && term.p > 0,
                             term.sarEstimated != 0 && term.sp > 0,
                             term.maEstimated != 0 && term.q > 0,
                             term.smaEstimated != 0 && term.sq > 0};
  SspLagPolynomial* factors[4] = {
      term.p > 0 ? &term.arPolynomials[0] : nullptr,
      term.sp > 0 ? &term.arPolynomials[term.p > 0 ? 1 : 0] : nullptr,
      term.q > 0 ? &term.maPolynomials[0] : nullptr,
      term.sq > 0 ? &term.maPolynomials[term.q > 0 ? 1 : 0] : nullptr};
  for (int32_t part = 0; part < 4; ++part) {
    if (!estimated[part] || factors[part] == nullptr || term.firstParm[part] < 0) continue;
    ivlPacfToAr(parmValues + term.firstParm[part], factors[part]->lagCount,
                factors[part]->coefficients, work);
  }
}

}  // namespace

int32_t sspArmaElementRows(int32_t first, int32_t stationary, double scale,
                           const SspTrendArmaTerm& term, SparseRows* transition,
                           int32_t* entryCursor, double* Q, double* P0, int32_t* status) {
  *status = 0;
  const bool apart = term.differencedNotDiffuse != 0;
  const int32_t g = differencingSpan(term);
  // The differencing recursion: the element's own record, or one made here for an element
  // whose work areas were not laid out.
  std::vector<int32_t> lags;
  std::vector<double> coefficients;
  SspLagPolynomial differencing = term.differencing;
  if (g > 0 && differencing.lagCount == 0) {
    lags.resize(2 * static_cast<size_t>(g) + 1);
    coefficients.resize(lags.size());
    differencing.lags = lags.data();
    differencing.coefficients = coefficients.data();
    sspOrderTerms(term.d, term.sd, term.seasonLength, differencing);
  }
  const int32_t r = armaStates(term);
  const FactorLists lists = factorLists(term, differencing);
  const ArmaWorkSize size = ssnArmaAutocovariancesWork(lists.arCount, lists.ar, lists.maCount,
                                                       lists.ma, r);
  std::vector<double> work(static_cast<size_t>(size.doubles) + 1);
  std::vector<int32_t> intWork(static_cast<size_t>(size.ints) + 1);
  std::vector<double> row(static_cast<size_t>(r > 0 ? r : 1));
  const int32_t solved = ssnArmaAutocovariances(
      scale, lists.ar, lists.arCount, lists.ma, lists.maCount, r, first, Q,
      stationary != 0 ? P0 : nullptr, row.data(), intWork.data(), work.data());
  if (solved != 0) {
    *status = solved;
    return 0;
  }
  const bool hasAr = lists.arCount > 0;
  std::vector<SparseEntry> entries;
  for (int32_t i = 0; i + 1 < r; ++i)
    if (!sspWriteTransitionRow(transition, entryCursor, first + i,
                               {SparseEntry{first + i + 1, 1.0}}))
      *status = 1;
  if (hasAr) {
    for (int32_t j = 0; j < r; ++j) entries.push_back({first + j, row[static_cast<size_t>(j)]});
    if (!sspWriteTransitionRow(transition, entryCursor, first + r - 1, entries)) *status = 1;
  }
  if (apart && g > 0) {
    // z_(t+1) = u_(t+1) + sum delta_j z_(t+1-j): the first ARMA row, then the lagged levels;
    // the further differencing rows shift the levels.
    const int32_t e = first + r;
    entries.clear();
    if (r > 1)
      entries.push_back({first + 1, 1.0});
    else if (hasAr)
      entries.push_back({first, row[0]});
    for (int32_t k = 0; k < differencing.lagCount; ++k)
      entries.push_back({e + differencing.lags[k] - 1, differencing.coefficients[k]});
    if (!sspWriteTransitionRow(transition, entryCursor, e, entries)) *status = 1;
    for (int32_t j = 1; j < g; ++j)
      if (!sspWriteTransitionRow(transition, entryCursor, e + j, {SparseEntry{e + j - 1, 1.0}}))
        *status = 1;
    if (Q != nullptr) copyDisturbanceToLevel(Q, first, r);
  }
  if (*status != 0) return 0;
  return term.stateSpan;
}

bool sspArmaInitialWritten(const SspTrendArmaTerm& first) {
  const int32_t differencing = first.d + first.seasonLength * first.sd;
  return !(differencing > 0 && first.differencedNotDiffuse == 0);
}

double sspArmaTrendScale(double variance) {
  return rtIsMissing(variance) || !std::isfinite(variance) || !(variance > 0.0) ? 1.0 : variance;
}

int32_t sspArmaBlockIndex(SspTrendArmaTerm& term, int32_t stationary, SparseRows* T,
                          SparseRows* Tt, double* Q, double* P0, const double* parmValues,
                          double variance) {
  SspArmaSlots* slots = term.slots;
  if (slots == nullptr || Q == nullptr) return 1;
  if (parmValues != nullptr) coefficientsFromPacf(term, parmValues, slots->pacfWork);
  const int32_t first = term.position;
  const int32_t r = armaStates(term);
  const FactorLists lists = factorLists(term, term.differencing);
  const int32_t solved = ssnArmaAutocovariances(
      variance, lists.ar, lists.arCount, lists.ma, lists.maCount, r, first, Q,
      stationary != 0 ? P0 : nullptr, slots->row, slots->rowsIntWork, slots->rowsWork);
  if (solved != 0) return solved;
  const bool hasAr = lists.arCount > 0;
  const int32_t g = differencingSpan(term);
  const bool apart = term.differencedNotDiffuse != 0 && g > 0;
  if (hasAr && T != nullptr) {
    const int32_t last = first + r - 1;
    for (int32_t j = 0; j < r; ++j)
      if (!sspSetTransitionPair(T, Tt, last, first + j, slots->row[j])) return 1;
    if (apart && r == 1 && !sspSetTransitionPair(T, Tt, first + 1, first, slots->row[0])) return 1;
  }
  if (apart) copyDisturbanceToLevel(Q, first, r);
  return 0;
}

}  // namespace ssm
