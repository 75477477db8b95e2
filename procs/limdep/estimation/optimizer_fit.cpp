// One maximum-likelihood fit through the optimizer server: the set-up (kernels, options record,
// bounds, linear constraints, parameter names), the run with its convergence status and messages,
// and the covariance and active-set statuses read back.
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "procs/common/output_protocol.h"
#include "procs/limdep/estimation/fit_handoff.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/statements/procedure_grammar.h"
#include "runtime/missing.h"
#include "statespace/dense_algebra.h"
#include "statespace/orthonormal_basis.h"

namespace limdep {

namespace {

constexpr double kHugeObjective = 1.3407807929942596e154;
constexpr double kAbsurdObjective = 1e30;
constexpr int32_t kDefaultTechnique = 10;     // quasi-Newton
constexpr int32_t kStatusNotDefined = -10000000;
constexpr int32_t kStatusStartNotComputable = -11;
constexpr int32_t kStatusNoProgress = -5;
constexpr int32_t kStatusLimit = -8;

// An option the server left unset: a missing value (top 16 bits all ones) or not a number.
bool unset(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits & kRtMissingTopMask) == kRtMissingTopMask || std::isnan(value);
}

void defaultIfUnset(double& field, double value) {
  if (unset(field)) field = value;
}

// Row `index` of the current fit's linear constraints; the session sits at the block's address.
int32_t constraintRow(OptimizerServerBlock* server, int32_t index, double* row, double* rhs) {
  const auto* session = reinterpret_cast<const OptimizerSession*>(server);
  const ConstraintMatrix& m = session->constraints;
  if (index < 0 || index >= m.rowCount || row == nullptr || rhs == nullptr) return 1;
  std::copy_n(m.rows.begin() + int64_t(index) * m.columnCount, m.columnCount, row);
  *rhs = m.rhs[size_t(index)];
  // a·θ = a·(scale ∘ u): the server's row is a ∘ scale.
  const std::vector<double>& scale = session->units.scale;
  if (scale.size() == size_t(m.columnCount))
    for (int32_t k = 0; k < m.columnCount; ++k) row[k] *= scale[size_t(k)];
  return 0;
}

// ---- Kernels in the server's units: θ = scale ∘ u goes to the fit's values, the objective
// loses the Jacobian term of the response's units, the gradient gains the units (∂/∂u =
// scale · ∂/∂θ) and the outer product their products.

OptimizerSession& sessionOf(OptimizerServerBlock* server) {
  return *reinterpret_cast<OptimizerSession*>(server);
}

// A M Aᵀ of the packed symmetric M (order n) with the dense n × n A, in place.
void congruence(std::vector<double>& packed, const std::vector<double>& a, size_t n) {
  std::vector<double> m(n * n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j <= i; ++j) m[i * n + j] = m[j * n + i] = packed[i * (i + 1) / 2 + j];
  std::vector<double> am(n * n, 0.0);
  for (size_t i = 0; i < n; ++i)
    for (size_t k = 0; k < n; ++k)
      for (size_t j = 0; j < n; ++j) am[i * n + j] += a[i * n + k] * m[k * n + j];
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j <= i; ++j) {
      double v = 0;
      for (size_t k = 0; k < n; ++k) v += am[i * n + k] * a[j * n + k];
      packed[i * (i + 1) / 2 + j] = v;
    }
}

std::vector<double> transposed(const std::vector<double>& a, size_t n) {
  std::vector<double> t(n * n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) t[j * n + i] = a[i * n + j];
  return t;
}

// The inverse of the dense n × n J (empty when singular).
std::vector<double> inverted(std::vector<double> j, int32_t n) {
  std::vector<double> inverse(size_t(n) * size_t(n), 0.0);
  for (int32_t k = 0; k < n; ++k) inverse[size_t(k) * size_t(n) + size_t(k)] = 1.0;
  std::vector<double> work(size_t(ssnSolveLinearWorkDoubles(n)));
  if (ssnSolveLinear(j.data(), inverse.data(), n, n, work.data(), 0) != kSolveOk) return {};
  return inverse;
}

bool boxCoxSession(const OptimizerSession& session) { return session.units.boxCox.active(); }

// A Box-Cox map applies to a fit without linear constraints whose bounds it keeps exactly: those
// of the powers (λ is the same in both units) and the scale's default positivity bound, which
// only keeps σ above 0 (as σ = F u_σ with F > 0 does).
bool boxCoxMapApplies(const ProcedureContext& context, const OptimizerFitSetup& setup) {
  if (setup.constraints != nullptr && ldvAssembleConstraints(*setup.constraints).rowCount > 0)
    return false;
  const BoxCoxUnits& map = setup.units.boxCox;
  const auto bounded = [&](size_t k) {
    return (k < setup.lower.size() && setup.lower[k] > -DBL_MAX) ||
           (k < setup.upper.size() && setup.upper[k] < DBL_MAX);
  };
  for (size_t k = 0; k < setup.values->size(); ++k) {
    if (!bounded(k)) continue;
    const auto index = static_cast<int32_t>(k);
    const bool power = index == map.responsePower ||
                       std::any_of(map.terms.begin(), map.terms.end(),
                                   [&](const BoxCoxUnits::Term& t) { return t.power == index; });
    if (power) continue;
    const bool scale = std::find(map.scaled.begin(), map.scaled.end(), index) != map.scaled.end();
    const bool positivity = k < setup.lower.size() && setup.lower[k] == context.scaleLowerBound &&
                            (k >= setup.upper.size() || !(setup.upper[k] < DBL_MAX));
    if (!scale || !positivity) return false;
  }
  return true;
}

// J = ∂θ/∂u of the session's Box-Cox map at u.
std::vector<double> boxCoxJacobian(const OptimizerSession& session, const std::vector<double>& u) {
  return ldvBoxCoxJacobian(session.units.boxCox, u.data(), static_cast<int32_t>(u.size()));
}

void toUserValues(OptimizerSession& session) {
  const std::vector<double>& scale = session.units.scale;
  std::vector<double>& values = *session.userValues;
  if (boxCoxSession(session)) {
    if (values.size() == session.internalValues.size())
      ldvBoxCoxToUser(session.units.boxCox, session.internalValues.data(), values.data(),
                      static_cast<int32_t>(values.size()));
    return;
  }
  for (size_t k = 0; k < scale.size() && k < values.size(); ++k)
    values[k] = scale[k] * session.internalValues[k];
}

void shiftObjective(OptimizerServerBlock* server, const OptimizerSession& session) {
  OptimizerValueRecord* value = server->results != nullptr ? server->results->value : nullptr;
  if (value != nullptr && std::isfinite(value->objective) &&
      std::fabs(value->objective) < kHugeObjective)
    value->objective -= session.units.objectiveShift;
}

int32_t scaledObjective(OptimizerServerBlock* server) {
  OptimizerSession& session = sessionOf(server);
  toUserValues(session);
  const int32_t status = session.userObjective(server);
  if (status == 0) shiftObjective(server, session);
  return status;
}

int32_t scaledGradient(OptimizerServerBlock* server) {
  OptimizerSession& session = sessionOf(server);
  toUserValues(session);
  const int32_t status = session.userGradient(server);
  if (status != 0) return status;
  shiftObjective(server, session);
  OptimizerValueRecord* value = server->results != nullptr ? server->results->value : nullptr;
  if (value == nullptr || value->gradient == nullptr) return 0;
  if (boxCoxSession(session)) {
    // ∂/∂u = Jᵀ ∂/∂θ.
    const size_t n = session.internalValues.size();
    const std::vector<double> j = boxCoxJacobian(session, session.internalValues);
    std::vector<double> g(n, 0.0);
    for (size_t r = 0; r < n; ++r)
      for (size_t c = 0; c < n; ++c) g[c] += j[r * n + c] * value->gradient[r];
    std::copy(g.begin(), g.end(), value->gradient);
    return 0;
  }
  for (size_t k = 0; k < session.units.scale.size(); ++k)
    value->gradient[k] *= session.units.scale[k];
  return 0;
}

int32_t scaledHessian(OptimizerServerBlock* server) {
  OptimizerSession& session = sessionOf(server);
  toUserValues(session);
  const int32_t status = session.userHessian(server);
  if (status != 0) return status;
  OptimizerMatrixRecord* matrix = server->results != nullptr ? server->results->matrix : nullptr;
  if (matrix != nullptr && matrix->packed != nullptr && boxCoxSession(session)) {
    // The outer product of the observations' gradients: Jᵀ M J.
    const size_t n = session.internalValues.size();
    std::vector<double> packed(matrix->packed, matrix->packed + n * (n + 1) / 2);
    congruence(packed, transposed(boxCoxJacobian(session, session.internalValues), n), n);
    std::copy(packed.begin(), packed.end(), matrix->packed);
  } else if (matrix != nullptr && matrix->packed != nullptr) {
    const std::vector<double>& d = session.units.scale;
    for (size_t i = 0; i < d.size(); ++i)
      for (size_t j = 0; j <= i; ++j) matrix->packed[i * (i + 1) / 2 + j] *= d[i] * d[j];
  }
  return 0;
}

bool scaledSession(const OptimizerSession& session) { return !session.units.scale.empty(); }

std::string serverReason(OptimizerServerBlock& block) {
  const char* why = block.ops->serverMessage != nullptr ? block.ops->serverMessage(&block) : "";
  return why != nullptr && *why != '\0' ? why : "the optimizer gave no reason";
}

void setText(char* field, int32_t& length, const char* text) {
  std::memset(field, 0, 32);
  length = static_cast<int32_t>(std::strlen(text));
  std::memcpy(field, text, size_t(length));
}

// The server's output tables, in the slots of its table-name record.
constexpr const char* kTableNames[13] = {"InputOptions",
                                         "IterHist",
                                         "IterStop",
                                         "ConvergenceStatus",
                                         "Lagrange",
                                         "ProjGrad",
                                         "ParameterEstimatesStart",
                                         "ParameterEstimatesResults",
                                         "ProblemDescription",
                                         "IterStart",
                                         "LinCon",
                                         "LinConSol",
                                         "LinConDel"};
constexpr uint32_t kKeepTablesPrintLevel = 19840926;

// Without printing no table is named and the server prints nothing; ITPRINT and DEBUG name every
// table; otherwise the server's own choice stands, unless its print level asks for the tables to
// be dropped.
void fillPrintRecord(const ProcedureContext& context, const OptimizerOptionsRecord& options,
                     void* manager, OptimizerPrintRecord* print) {
  if (print == nullptr) return;
  print->outputManager = context.printEnabled ? manager : nullptr;
  setText(print->procedureText, print->procedureTextLength, "nuv");
  setText(print->statementText, print->statementTextLength, "drav");
  print->flags = 4;
  print->flags |= 2;
  OptimizerTableNames* tables = print->tables;
  if (tables == nullptr) return;
  const bool dropDefaults =
      options.printLevel == kKeepTablesPrintLevel && options.keepDefaultTables == 0;
  if (!context.printEnabled ||
      (dropDefaults && !context.optimizerDetailPrint && !context.optimizerTablesAll)) {
    std::fill(std::begin(tables->names), std::end(tables->names), nullptr);
    tables->printOff = 1;
    tables->historyOff = 1;
  } else if (context.optimizerDetailPrint || context.optimizerTablesAll) {
    std::copy(std::begin(kTableNames), std::end(kTableNames), std::begin(tables->names));
    tables->printOff = 0;
    tables->historyOff = 0;
  }
}

// The covariance kind of the server for COVEST=: HESSIAN, OP, QML.
uint32_t covarianceKindOf(int32_t method) {
  switch (method) {
    case 1:
      return kOptCovarianceOuterProduct;
    case 2:
      return kOptCovarianceSandwich;
    default:
      return kOptCovarianceHessian;
  }
}

// The multipliers of the active bounds and the largest gradient entry that can still move the
// estimates, in the user's units, after a fit in the server's: ∂/∂θ = (∂/∂u) / scale, a bound
// multiplier likewise (a constraint row a ∘ scale keeps its multiplier), and the gradient
// projected on the directions that the active constraints leave free.
void userUnitsResult(OptimizerSession& session, OptimizerFitResult& result, int32_t n) {
  OptimizerServerBlock& block = session.block;
  const OptimizerResultBlock& out = *block.results;
  const std::vector<double>& d = session.units.scale;
  std::vector<double> g(size_t(n), 0.0);
  if (out.value != nullptr && out.value->gradient != nullptr)
    for (int32_t k = 0; k < n; ++k) g[size_t(k)] = out.value->gradient[k] / d[size_t(k)];
  // Under a Box-Cox map ∂/∂θ = J⁻ᵀ ∂/∂u.
  // A bound's multiplier is divided by its parameter's unit, ∂θ_k/∂u_k under the map (1 for a
  // power, whose bound is the same in both units).
  std::vector<double> unit = d;
  if (boxCoxSession(session)) {
    const std::vector<double> j = boxCoxJacobian(session, session.serverEstimates);
    for (int32_t k = 0; k < n; ++k) unit[size_t(k)] = j[size_t(k) * size_t(n) + size_t(k)];
    const std::vector<double> inverse = inverted(j, n);
    if (inverse.empty()) return;
    std::vector<double> user(size_t(n), 0.0);
    for (int32_t r = 0; r < n; ++r)
      for (int32_t c = 0; c < n; ++c)
        user[size_t(c)] += inverse[size_t(r) * size_t(n) + size_t(c)] * g[size_t(r)];
    g = std::move(user);
  }
  auto statuses = [&](int32_t code) {
    std::vector<int32_t> into;
    block.results->requestCode = code;
    if (block.ops->serverCompute(&block) == 0 && out.run != nullptr &&
        out.run->statusVector != nullptr)
      into.assign(out.run->statusVector, out.run->statusVector + out.run->statusLength);
    return into;
  };
  std::vector<bool> free(size_t(n), true);
  if (result.activeBoundCount > 0) {
    const std::vector<int32_t> at = statuses(kOptRequestBoundStatus);
    for (size_t k = 0; k < at.size() && k < size_t(n); ++k) {
      if (at[k] < 0) continue;
      free[k] = false;
      if (size_t(at[k]) < result.multipliers.size()) result.multipliers[size_t(at[k])] /= unit[k];
    }
  }
  // Orthonormal rows of the active constraints over the free coordinates (modified
  // Gram-Schmidt, one pass; a row with less than 1e-12 of its length outside the rows before it
  // is dropped), and the gradient less its parts along them.
  std::vector<double> rows;
  int32_t count = 0;
  if (result.activeConstraintCount > 0) {
    const std::vector<int32_t> at = statuses(kOptRequestConstraintStatus);
    const ConstraintMatrix& m = session.constraints;
    for (int32_t r = 0; r < m.rowCount && size_t(r) < at.size() && m.columnCount == n; ++r) {
      if (at[size_t(r)] == -1) continue;
      for (int32_t k = 0; k < n; ++k)
        rows.push_back(free[size_t(k)] ? m.rows[size_t(r) * size_t(n) + size_t(k)] : 0.0);
      ++count;
    }
  }
  const SsnOrthonormalOptions options{.length = n,
                                      .vectorStride = n,
                                      .passes = 1,
                                      .rule = SsnDependenceRule::kSquaredShare,
                                      .tolerance = 1e-24};
  const auto kept = std::make_unique<bool[]>(size_t(count));
  ssnOrthonormalBasis(options, count, rows.data(), kept.get(), nullptr);
  for (int32_t j = 0; j < count; ++j) {
    if (!kept[size_t(j)]) continue;
    const double* q = rows.data() + size_t(j) * size_t(n);
    double c = 0;
    for (int32_t k = 0; k < n; ++k) c += q[k] * g[size_t(k)];
    for (int32_t k = 0; k < n; ++k) g[size_t(k)] -= c * q[k];
  }
  double largest = 0.0;
  for (int32_t k = 0; k < n; ++k)
    if (free[size_t(k)]) largest = std::max(largest, std::fabs(g[size_t(k)]));
  result.maxAbsGradient = largest;
}

void* openDetailGroup(void* manager) {
  procs::OutputRecords r;
  r.handle(kKeyNewObject, nullptr);
  r.text(kKeyName, hostOutputName("OptimizationDetail", -1));
  r.text(kKeyGroupKind, hostOutputName("_GROUP_", -1));
  r.answer(kKeyGroupSetting1, true).answer(kKeyGroupSetting2, true);
  r.answer(kKeyGroupSetting3, false);
  r.text(kKeyLabel, hostOutputCatalogLabel(kLdvMessageSet, kMsgOptimizationDetailsLabel, nullptr));
  ucpCheckOutputStatus(ucpDispatchObjectOp(manager, nullptr, kOpGroup, r.size(), r.data()));
  return r.handleOf(kKeyNewObject);
}

}  // namespace

void ldvCloseDetailGroup(OptimizerSession& session) {
  if (session.detailGroup != nullptr) ucpReleaseObject(session.detailGroup);
  session.detailGroup = nullptr;
}

int32_t ldvDefineFit(ProcedureContext& context, OptimizerSession& session,
                     const OptimizerFitSetup& setup) {
  OptimizerServerBlock& block = session.block;
  if (!session.loaded || block.ops == nullptr || setup.values == nullptr || setup.values->empty()) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgOptimizerNotLoaded);
    return 1;
  }
  const auto n = static_cast<int32_t>(setup.values->size());
  block.ops->serverReset(&block);
  if (setup.optionList != nullptr &&
      block.ops->serverApplyOptions(&block, block.options, setup.optionList) != 0) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgNloptionsNotApplied, {serverReason(block)});
    return 1;
  }
  ldvCloseDetailGroup(session);
  fillPrintRecord(context, *block.options, setup.outputManager, block.print);
  // With ITPRINT the server's tables of this fit go into a group of their own.
  if (context.printEnabled && context.optimizerDetailPrint && setup.outputManager != nullptr)
    session.detailGroup = openDetailGroup(setup.outputManager);

  OptimizerKernelTable& kernels = *block.kernels;
  kernels.objective = setup.kernels.objective;
  kernels.gradient = setup.kernels.gradient;
  kernels.hessian = setup.kernels.hessian;
  kernels.constraintRow = nullptr;
  session.units = ParameterUnits{};
  session.internalValues.clear();
  session.userValues = nullptr;
  session.serverEstimates.clear();
  const bool scaled = setup.units.scale.size() == size_t(n) && !setup.units.identity() &&
                      setup.kernels.objective != nullptr && setup.kernels.gradient != nullptr &&
                      (!setup.units.boxCox.active() || boxCoxMapApplies(context, setup));
  if (scaled) {
    session.units = setup.units;
    session.userValues = setup.values;
    session.userObjective = setup.kernels.objective;
    session.userGradient = setup.kernels.gradient;
    session.userHessian = setup.kernels.hessian;
    session.internalValues.resize(size_t(n));
    if (boxCoxSession(session))
      ldvBoxCoxToServer(session.units.boxCox, setup.values->data(), session.internalValues.data(),
                        n);
    else
      for (int32_t k = 0; k < n; ++k)
        session.internalValues[size_t(k)] =
            (*setup.values)[size_t(k)] / session.units.scale[size_t(k)];
    kernels.objective = scaledObjective;
    kernels.gradient = scaledGradient;
    kernels.hessian = setup.kernels.hessian != nullptr ? scaledHessian : nullptr;
  }

  OptimizerOptionsRecord& options = *block.options;
  options.problemKind = 5;
  options.kernelKind = 5;
  options.hasBounds = 0;
  options.lower = options.upper = nullptr;
  if (!setup.lower.empty() || !setup.upper.empty()) {
    session.lower = setup.lower;
    session.upper = setup.upper;
    session.lower.resize(size_t(n), -DBL_MAX);
    session.upper.resize(size_t(n), DBL_MAX);
    // Under a Box-Cox map a bound is that of a power (the same in both units) or the scale's
    // positivity bound (boxCoxMapApplies), taken in the units at the start.
    std::vector<double> unit = session.units.scale;
    if (boxCoxSession(session)) {
      const std::vector<double> j = boxCoxJacobian(session, session.internalValues);
      for (int32_t k = 0; k < n; ++k) unit[size_t(k)] = j[size_t(k) * size_t(n) + size_t(k)];
    }
    if (scaled)
      for (int32_t k = 0; k < n; ++k)
        for (double* bound : {&session.lower[size_t(k)], &session.upper[size_t(k)]})
          if (std::fabs(*bound) < DBL_MAX) *bound /= unit[size_t(k)];
    options.lower = session.lower.data();
    options.upper = session.upper.data();
    options.hasBounds = 1;
  }
  session.constraints = ConstraintMatrix{};
  session.constraintKinds.clear();
  options.hasLinearConstraints = 0;
  options.constraintCount = options.equalityCount = 0;
  if (setup.constraints != nullptr) {
    session.constraints = ldvAssembleConstraints(*setup.constraints);
    if (session.constraints.rowCount > 0) {
      const int32_t ordering = setup.constraints->ordering != nullptr
                                   ? static_cast<int32_t>(setup.constraints->ordering->size())
                                   : 0;
      session.constraintKinds.assign(size_t(session.constraints.rowCount), 2);
      std::fill(session.constraintKinds.end() - ordering, session.constraintKinds.end(), 1);
      kernels.constraintRow = constraintRow;
      options.hasLinearConstraints = 1;
      options.constraintCount = session.constraints.rowCount;
      options.equalityCount = session.constraints.equalityCount;
      if (block.results->activeSet != nullptr)
        block.results->activeSet->constraintKinds = session.constraintKinds.data();
    }
  }
  options.userData = &context;
  options.analyticGradient = 1;
  options.hessianKernel = 1;
  defaultIfUnset(options.maxIterations, 200);
  defaultIfUnset(options.maxFunctionCalls, 1000);
  defaultIfUnset(options.relFunctionTolerance, 1.053671212772351e-9);
  defaultIfUnset(options.relGradientTolerance, 1e-8);
  // METHOD= of the statement wins over the NLOPTIONS technique; neither: quasi-Newton.
  if (context.technique >= 1)
    options.technique = context.technique;
  else if (options.technique < 1)
    options.technique = kDefaultTechnique;
  // ABSCONV bounds the objective, which the server sees without the Jacobian term; the values
  // it prints get the term back.
  if (scaled && !unset(options.absObjective)) options.absObjective -= session.units.objectiveShift;
  options.printedObjectiveOffset = scaled ? session.units.objectiveShift : 0.0;
  options.parameterCount = n;
  options.parameters = scaled ? session.internalValues.data() : setup.values->data();
  options.updateMemory = 10;

  session.names = setup.names;
  session.names.resize(size_t(n));
  session.namePointers.clear();
  for (const std::string& name : session.names) session.namePointers.push_back(name.c_str());
  if (block.print != nullptr) {
    block.print->cleared[0] = block.print->cleared[1] = nullptr;
    block.print->parameterNames = session.namePointers.data();
  }
  if (block.ops->serverDefineProblem(&block, &options, session.namePointers.data(), block.print) !=
      0) {
    ldvCloseDetailGroup(session);
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgProblemNotSetUp, {serverReason(block)});
    return 1;
  }
  return 0;
}

// MAXTIME= of the NLOPTIONS statement in seconds, 0 when not given.
double maxTimeOf(const OptimizerFitSetup& setup) {
  if (setup.optionList == nullptr || setup.optionList->values == nullptr) return 0.0;
  const ProcValue& value = setup.optionList->values[pos::nlslot::kMaxTime];
  return value.present && value.number > 0.0 && std::isfinite(value.number) ? value.number : 0.0;
}

int32_t ldvRunFit(ProcedureContext& context, OptimizerSession& session,
                  const OptimizerFitSetup& setup, OptimizerFitResult& result) {
  result = OptimizerFitResult{};
  OptimizerServerBlock& block = session.block;
  if (!session.loaded || block.ops == nullptr) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgOptimizerNotLoaded);
    return 1;
  }
  const auto started = std::chrono::steady_clock::now();
  const int32_t status = block.ops->serverRun(&block);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  // The server's tables of the fit are complete: the results that follow are the procedure's.
  ldvCloseDetailGroup(session);
  const double maxTime = maxTimeOf(setup);
  result.runStatus = status;
  result.runSucceeded = status >= 0;
  if (status == kStatusNotDefined) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgProblemNotDefined);
    return 1;
  }
  if (status == kStatusStartNotComputable) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgLikelihoodNotAtStart);
    return 1;
  }
  const OptimizerResultBlock& out = *block.results;
  // A fit that ends where the objective is not finite, or where it has a magnitude no
  // likelihood reaches, has not found a likelihood's maximum whatever its status says: such
  // values come from the kernels' penalties for inadmissible parameters (of order 1e40) or from
  // points where the likelihood cannot be computed. -log L is at most about 745 per
  // observation for a probability and a moderate multiple of that for a density at any
  // maximum, so 1e30 is beyond every fit of data.
  if (const double end = out.value != nullptr ? out.value->objective : kRtMissing;
      !std::isfinite(end) || rtIsMissing(end) || !(std::fabs(end) < kAbsurdObjective)) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgNoLikelihoodAtEnd,
               {ldvNumberText(rtIsMissing(end) ? end : -end)});
    return 1;
  }
  const double iterations = out.run != nullptr ? out.run->iterations : 0.0;
  result.iterationsDone = static_cast<int32_t>(iterations);
  result.techniqueCode = block.options->technique;

  // This server prints no convergence table of its own, so the status is always told in the log.
  if (status == kStatusLimit && out.limits != nullptr && iterations >= out.limits->iterationLimit) {
    result.convergenceStatus = 2;
    if (!context.quietFitStatus)
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgIterationLimit,
                 {std::to_string(result.iterationsDone)});
  } else if (status == kStatusLimit && maxTime > 0.0 && elapsed.count() >= maxTime) {
    result.convergenceStatus = 2;
    if (!context.quietFitStatus)
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgTimeLimitReached,
                 {ldvNumberText(maxTime), std::to_string(result.iterationsDone)});
  } else if (status == kStatusNoProgress) {
    result.convergenceStatus = 1;
    if (!context.quietFitStatus)
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgNoImprovingStep);
  } else if (status < 0) {
    result.convergenceStatus = 3;
    if (!context.quietFitStatus)
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgNoConvergence);
  }

  const int32_t n = block.options->parameterCount;
  const bool scaled = scaledSession(session);
  if (scaled) {
    if (out.estimates != nullptr && out.estimates->estimates != nullptr &&
        out.estimates->estimates != session.internalValues.data())
      std::copy_n(out.estimates->estimates, size_t(n), session.internalValues.begin());
    session.serverEstimates = session.internalValues;
    toUserValues(session);
  } else if (setup.values != nullptr && setup.values->data() != block.options->parameters &&
             out.estimates != nullptr && out.estimates->estimates != nullptr)
    std::copy_n(out.estimates->estimates, size_t(n), setup.values->begin());
  if (out.activeSet != nullptr) {
    result.activeBoundCount = out.activeSet->activeBoundCount;
    result.activeConstraintCount = out.activeSet->activeConstraintCount;
    const int32_t active = result.activeBoundCount + result.activeConstraintCount;
    if (out.activeSet->multipliers != nullptr)
      result.multipliers.assign(out.activeSet->multipliers, out.activeSet->multipliers + active);
  }
  double objective = out.value != nullptr ? out.value->objective : kRtMissing;
  const bool finite = std::isfinite(objective) && std::fabs(objective) < kHugeObjective;
  if (finite && scaled) objective += session.units.objectiveShift;
  result.logLikelihood = finite ? -objective : kRtMissing;
  result.maxAbsGradient = kRtMissing;
  if (finite && scaled) {
    userUnitsResult(session, result, n);
  } else if (finite) {
    const int32_t active = result.activeBoundCount + result.activeConstraintCount;
    const double* g = active != 0 && out.activeSet != nullptr ? out.activeSet->projectedGradient
                                                              : out.value->gradient;
    const int32_t count = active != 0 ? n - active : n;
    double largest = 0.0;
    for (int32_t i = 0; g != nullptr && i < count; ++i)
      largest = std::max(largest, std::fabs(g[i]));
    result.maxAbsGradient = largest;
  }
  return 0;
}

int32_t ldvReadCovariance(ProcedureContext& context, OptimizerSession& session,
                          OptimizerFitResult& result) {
  OptimizerServerBlock& block = session.block;
  if (!session.loaded || block.ops == nullptr) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgOptimizerNotLoaded);
    return 1;
  }
  OptimizerResultBlock& out = *block.results;
  const int32_t n = block.options->parameterCount;
  if (out.step != nullptr) out.step->differenceStep = 1e-6;
  if (out.estimates != nullptr) {
    out.estimates->covarianceReady = 1;
    out.estimates->covarianceKind = covarianceKindOf(context.covarianceMethod);
  }
  out.requestCode = kOptRequestCovariance;
  if (const int32_t status = block.ops->serverCompute(&block); status != 0) return status;
  const double* packed = out.matrix != nullptr ? out.matrix->packed : nullptr;
  if (packed != nullptr) result.covariance.assign(packed, packed + size_t(n) * size_t(n + 1) / 2);
  ldvMatrixToUserUnits(session, PackedMatrixKind::kCovariance, result.covariance);

  auto statuses = [&](int32_t code, std::vector<int32_t>& into) {
    out.requestCode = code;
    if (const int32_t status = block.ops->serverCompute(&block); status != 0) return status;
    if (out.run != nullptr && out.run->statusVector != nullptr)
      into.assign(out.run->statusVector, out.run->statusVector + out.run->statusLength);
    return int32_t{0};
  };
  if (session.constraints.rowCount > 0)
    if (const int32_t status = statuses(kOptRequestConstraintStatus, result.constraintStatus))
      return status;
  if (block.options->hasBounds != 0)
    if (const int32_t status = statuses(kOptRequestBoundStatus, result.boundStatus)) return status;
  return 0;
}

void ldvMatrixToUserUnits(const OptimizerSession& session, PackedMatrixKind kind,
                          std::vector<double>& packed) {
  const std::vector<double>& d = session.units.scale;
  if (boxCoxSession(session)) {
    const size_t n = session.serverEstimates.size();
    if (n == 0 || packed.size() != n * (n + 1) / 2) return;
    std::vector<double> j = boxCoxJacobian(session, session.serverEstimates);
    if (kind == PackedMatrixKind::kCurvature) {
      j = inverted(std::move(j), static_cast<int32_t>(n));
      if (j.empty()) return;
      j = transposed(j, n);
    }
    congruence(packed, j, n);
    return;
  }
  if (d.empty() || packed.size() != d.size() * (d.size() + 1) / 2) return;
  for (size_t i = 0; i < d.size(); ++i)
    for (size_t j = 0; j <= i; ++j) {
      const double units = d[i] * d[j];
      double& v = packed[i * (i + 1) / 2 + j];
      v = kind == PackedMatrixKind::kCovariance ? v * units : v / units;
    }
}

}  // namespace limdep
