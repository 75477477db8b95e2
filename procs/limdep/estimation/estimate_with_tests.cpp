// Restricted fits of the TEST statements, the main fit, its covariance and the test statistics.
#include "procs/limdep/estimation/estimate_with_tests.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "interval/packed_index.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/numeric/sweep.h"
#include "runtime/missing.h"

namespace limdep {

namespace {

// Inverts a packed symmetric matrix of order n in place by the pivoted sweep; false when a pivot
// cannot be swept (rank below n).
bool invertBySweep(std::vector<double>& packed, int32_t n) {
  std::vector<char> flags(size_t(n), '0');
  std::vector<double> work(3 * size_t(n), 0.0);
  SweepWorkspace ws{};
  ws.capacity = n;
  ws.pivotFlags = flags.data();
  ws.tolerance = 1e-10;
  ws.work = work.data();
  return zswpn(packed.data(), n, n, &ws) == 0 && ws.rank == n;
}

// The packed matrix the last request left, or empty.
std::vector<double> requested(OptimizerSession& session, int32_t code, int32_t n) {
  OptimizerServerBlock& block = session.block;
  block.results->requestCode = code;
  if (block.ops->serverCompute(&block) != 0 || block.results->matrix == nullptr ||
      block.results->matrix->packed == nullptr)
    return {};
  const double* m = block.results->matrix->packed;
  std::vector<double> out(m, m + size_t(n) * size_t(n + 1) / 2);
  ldvMatrixToUserUnits(
      session,
      code == kOptRequestHessian ? PackedMatrixKind::kCurvature : PackedMatrixKind::kCovariance,
      out);
  return out;
}

// The inverse Hessian at the restricted solution by COVEST=: of the differenced Hessian, of the
// outer product the Hessian-slot kernel gives, or their sandwich. Empty when not of full rank.
std::vector<double> restrictedInverse(ProcedureContext& context, OptimizerSession& session,
                                      int32_t n) {
  OptimizerServerBlock& block = session.block;
  if (block.results->step != nullptr) block.results->step->differenceStep = 1e-6;
  std::vector<double> outer;
  if (context.covarianceMethod != 0) {
    if (block.kernels->hessian == nullptr || block.results->matrix == nullptr ||
        block.results->matrix->packed == nullptr || block.kernels->hessian(&block) != 0)
      return {};
    const double* m = block.results->matrix->packed;
    outer.assign(m, m + size_t(n) * size_t(n + 1) / 2);
    ldvMatrixToUserUnits(session, PackedMatrixKind::kCurvature, outer);
    if (context.covarianceMethod == 1)
      return invertBySweep(outer, n) ? outer : std::vector<double>{};
  }
  std::vector<double> hessian = requested(session, kOptRequestHessian, n);
  if (hessian.empty() || !invertBySweep(hessian, n)) return {};
  if (context.covarianceMethod != 2) return hessian;
  std::vector<double> sandwich(hessian.size()), row(static_cast<size_t>(n));
  ldvComputeQuadraticForms(n, hessian.data(), outer.data(), sandwich.data(), row.data());
  return sandwich;
}

// x' P y for a packed symmetric P of order n and dense x, y.
double packedForm(const std::vector<double>& packed, const double* x, const double* y, int32_t n) {
  double sum = 0;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j)
      if (x[i] != 0 && y[j] != 0) sum += x[i] * packed[size_t(ivlPackedIndex(i, j))] * y[j];
  return sum;
}

// The rows of the active bounds (unit rows, in parameter order) and of the active linear
// constraints (in row order): the order of the server's multipliers. Empty when the counts do
// not agree with the multipliers'.
std::vector<double> activeRows(const OptimizerSession& session, const OptimizerFitResult& fit,
                               int32_t n) {
  std::vector<double> rows;
  int32_t bounds = 0, linear = 0;
  for (int32_t k = 0; k < n && k < int32_t(fit.boundStatus.size()); ++k) {
    if (fit.boundStatus[size_t(k)] < 0) continue;
    rows.resize(rows.size() + size_t(n), 0.0);
    rows[rows.size() - size_t(n) + size_t(k)] = 1;
    ++bounds;
  }
  const ConstraintMatrix& m = session.constraints;
  for (int32_t r = 0; r < m.rowCount && r < int32_t(fit.constraintStatus.size()); ++r) {
    if (fit.constraintStatus[size_t(r)] == -1 || m.columnCount != n) continue;
    rows.insert(rows.end(), m.rows.begin() + int64_t(r) * n, m.rows.begin() + int64_t(r + 1) * n);
    ++linear;
  }
  if (bounds != fit.activeBoundCount || linear != fit.activeConstraintCount ||
      size_t(bounds + linear) != fit.multipliers.size())
    return {};
  return rows;
}

// A test's name in messages: its statement label or quoted label, or "Test" and its position
// among the TEST records (the first is Test0) when it has neither.
std::string ldvTestDisplayName(const TestRecord& test, int32_t index) {
  if (!test.name.empty()) return test.name;
  return !test.label.empty() ? test.label : "Test" + std::to_string(index);
}

// Puts a vector's values back as they were when the guard was made.
class RestoreValues {
 public:
  explicit RestoreValues(std::vector<double>& values) : values_(values), saved_(values) {}
  ~RestoreValues() { std::copy(saved_.begin(), saved_.end(), values_.begin()); }
  RestoreValues(const RestoreValues&) = delete;
  RestoreValues& operator=(const RestoreValues&) = delete;

 private:
  std::vector<double>& values_;
  const std::vector<double> saved_;
};

struct RestrictedFit {
  double twiceLogLik = kRtMissing;
  std::vector<double> multipliers;  // the test's own
  std::vector<double> inverseHessian;
};

// One restricted fit for a test; false when the test fails (its messages given). `fatal` gets a
// nonzero result that ends the estimation.
bool restrictedFit(ProcedureContext& context, OptimizerSession& session, EstimationRequest& request,
                   const TestRecord& test, const std::string& name, RestrictedFit& out,
                   int32_t& fatal) {
  request.restrictions->currentTest = &test;
  // The kernels read the parameters' slots, which are the fit's values: the restricted fit runs
  // on them (its solution stays there for the Hessian below), and the starting values come back
  // for the next fit however this one ends.
  const RestoreValues restore(*request.fit.values);
  const std::vector<double>& start = *request.fit.values;
  OptimizerFitSetup setup = request.fit;
  if (ldvDefineFit(context, session, setup) != 0) {
    fatal = 1;
    return false;
  }
  OptimizerFitResult fit;
  if (ldvRunFit(context, session, setup, fit) != 0) {
    fatal = 1;
    return false;
  }
  if (fit.runStatus < 0)
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgRestrictedFitNoConvergence, {name});
  const auto n = static_cast<int32_t>(start.size());
  const auto stored = static_cast<int32_t>(request.restrictions->equalities.size());
  const auto q = static_cast<int32_t>(test.equations.size());
  OptimizerServerBlock& block = session.block;
  block.results->requestCode = kOptRequestConstraintStatus;
  if (block.ops->serverCompute(&block) != 0 || block.results->run == nullptr ||
      block.results->run->statusVector == nullptr || block.results->run->statusLength < stored + q)
    return false;
  const int32_t* status = block.results->run->statusVector;
  int32_t activeStored = 0;
  for (int32_t k = 0; k < stored; ++k) activeStored += status[k] != -1;
  for (int32_t k = 0; k < q; ++k)
    if (status[stored + k] == -1) {
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgTestRestrictionNotActive, {name});
      return false;
    }
  const bool wantsLr = (test.kindBits & kTestLikelihoodRatio) != 0;
  out.inverseHessian = restrictedInverse(context, session, n);
  if (out.inverseHessian.empty() && !wantsLr) {
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgRestrictedHessianSingular, {name});
    return false;
  }
  // The likelihood of the solution as the run left it: the Hessian requests above evaluate the
  // objective at other points and leave their last value in the server's record.
  if (!rtIsMissing(fit.logLikelihood)) out.twiceLogLik = 2.0 * fit.logLikelihood;
  const size_t first = size_t(fit.activeBoundCount + activeStored);
  if (fit.multipliers.size() >= first + size_t(q))
    out.multipliers.assign(fit.multipliers.begin() + int64_t(first),
                           fit.multipliers.begin() + int64_t(first) + q);
  return true;
}

// A penalty that is more than a millionth of the log likelihood at the solution shapes the
// estimates: each kind the kernels flag there is told (by the fit that stands, not by the quiet
// fits of a search).
void warnMaterialPenalty(ProcedureContext& context, const EstimationRequest& request,
                         double logLikelihood) {
  if (context.quietFitStatus || request.penaltyFlags == nullptr || request.penaltySum == nullptr)
    return;
  const int32_t flags = *request.penaltyFlags;
  if (flags == 0 || rtIsMissing(logLikelihood) || !std::isfinite(logLikelihood)) return;
  if (!(std::fabs(*request.penaltySum / logLikelihood) > 1e-6)) return;
  if ((flags & 1) != 0) ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgScaleHeldByPenalty);
  if ((flags & 2) != 0) ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgPenaltyMaterial);
}

}  // namespace

int32_t ldvEstimate(ProcedureContext& context, OptimizerSession& session,
                    EstimationRequest& request, EstimationResult& result) {
  result = EstimationResult{};
  result.tests.resize(request.tests.size());
  std::vector<RestrictedFit> restricted(request.tests.size());
  for (size_t t = 0; t < request.tests.size(); ++t) {
    const TestRecord& test = *request.tests[t];
    if ((test.kindBits & (kTestLikelihoodRatio | kTestLagrange)) == 0) continue;
    int32_t fatal = 0;
    result.tests[t].failed =
        !restrictedFit(context, session, request, test,
                       ldvTestDisplayName(test, static_cast<int32_t>(t)), restricted[t], fatal);
    if (fatal != 0) return fatal;
  }

  request.restrictions->currentTest = nullptr;
  if (ldvDefineFit(context, session, request.fit) != 0) return 1;
  if (ldvRunFit(context, session, request.fit, result.fit) != 0) return 1;
  warnMaterialPenalty(context, request, result.fit.logLikelihood);
  if (request.tests.empty()) return 0;  // the covariance is the run driver's then
  // A covariance the server cannot give leaves the fit and the likelihood-ratio statistics: the
  // step says so (as the run driver does without tests) and the Wald statistics are missing.
  if (ldvReadCovariance(context, session, result.fit) != 0) {
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgNoCovariance);
    result.fit.covariance.clear();
  }

  const auto n = static_cast<int32_t>(request.fit.values->size());
  for (size_t t = 0; t < request.tests.size(); ++t) {
    if (result.tests[t].failed) continue;
    const TestRecord& test = *request.tests[t];
    const auto q = static_cast<int32_t>(test.equations.size());
    std::vector<double> rows(size_t(q) * size_t(n), 0.0), rhs(size_t(q), 0.0);
    for (int32_t a = 0; a < q; ++a)
      ldvRestrictionRow(&rows[size_t(a) * n], &rhs[size_t(a)], test.equations[size_t(a)],
                        *request.activity);
    TestStatisticInputs in;
    in.kindBits = test.kindBits;
    in.parameterCount = n;
    in.restrictionCount = q;
    in.rows = rows.data();
    in.rhs = rhs.data();
    in.estimates = request.fit.values->data();
    in.covariance = result.fit.covariance.empty() ? nullptr : result.fit.covariance.data();
    const RestrictedFit& r = restricted[t];
    in.restrictedInverseHessian = r.inverseHessian.empty() ? nullptr : r.inverseHessian.data();
    in.multipliers = r.multipliers.size() == size_t(q) ? r.multipliers.data() : nullptr;
    in.logLikelihood = result.fit.logLikelihood;
    in.restrictedLogLikelihood = rtIsMissing(r.twiceLogLik) ? kRtMissing : r.twiceLogLik / 2.0;
    result.tests[t].statistics = ldvTestStatistics(in);
  }
  return 0;
}

std::vector<double> ldvMultiplierStdErrors(ProcedureContext& context, OptimizerSession& session,
                                           const OptimizerFitResult& fit, int32_t n) {
  const auto r = static_cast<int32_t>(fit.multipliers.size());
  std::vector<double> out(size_t(r), kRtMissing);
  if (r == 0 || n < 1 || !session.loaded || session.block.ops == nullptr) return out;
  const std::vector<double> a = activeRows(session, fit, n);
  if (a.empty()) return out;
  // V: the inverse Hessian, or the inverse outer product under COVEST=OP.
  std::vector<double> v;
  if (context.covarianceMethod == 1) {
    OptimizerServerBlock& block = session.block;
    if (block.kernels->hessian == nullptr || block.results->matrix == nullptr ||
        block.results->matrix->packed == nullptr || block.kernels->hessian(&block) != 0)
      return out;
    const double* m = block.results->matrix->packed;
    v.assign(m, m + size_t(n) * size_t(n + 1) / 2);
    ldvMatrixToUserUnits(session, PackedMatrixKind::kCurvature, v);
  } else {
    v = requested(session, kOptRequestHessian, n);
  }
  if (v.empty() || !invertBySweep(v, n)) return out;
  // M = A V A' and its inverse, the covariance of the multipliers; under the sandwich
  // M^-1 (A S A') M^-1 with S the sandwich covariance.
  std::vector<double> m(size_t(r) * size_t(r + 1) / 2);
  for (int32_t i = 0; i < r; ++i)
    for (int32_t j = 0; j <= i; ++j)
      m[size_t(ivlPackedIndex(i, j))] = packedForm(v, &a[size_t(i) * n], &a[size_t(j) * n], n);
  if (!invertBySweep(m, r)) return out;
  std::vector<double> covariance = m;
  if (context.covarianceMethod == 2) {
    const std::vector<double> sandwich = restrictedInverse(context, session, n);
    if (sandwich.empty()) return out;
    std::vector<double> middle(m.size()), row(static_cast<size_t>(r));
    for (int32_t i = 0; i < r; ++i)
      for (int32_t j = 0; j <= i; ++j)
        middle[size_t(ivlPackedIndex(i, j))] =
            packedForm(sandwich, &a[size_t(i) * n], &a[size_t(j) * n], n);
    ldvComputeQuadraticForms(r, m.data(), middle.data(), covariance.data(), row.data());
  }
  for (int32_t i = 0; i < r; ++i) {
    const double variance = covariance[size_t(ivlPackedIndex(i, i))];
    if (std::isfinite(variance) && variance >= 0) out[size_t(i)] = std::sqrt(variance);
  }
  return out;
}

}  // namespace limdep
