// The set-up of a random-parameters fit: the Cholesky parameters of the random coefficients in
// the parameter list, their starting values, each BY group's subjects read from the SUBJECT
// variable, and the draws (or the Gauss-Hermite rule) the group's likelihood integrates over.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/likelihood/random_parameters.h"
#include "procs/limdep/model/parameter_list.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/groups/group_read.h"
#include "procs/limdep/frame/growable_arrays.h"
#include "procs/limdep/frame/host_thunks.h"
#include "runtime/memory_need.h"
#include "tidemark/host/service_loading.h"

namespace limdep {
namespace {

// The largest Gauss-Hermite rule made. The recurrence of ldvHermiteRule loses its roots from 199
// points on (its weights then sum to 0, not 1, and the likelihood is wrong or cannot be
// computed); 150 stays well inside the points it gets right.
constexpr int32_t kMaxQuadraturePoints = 150;
// Taken when the requested number of draws is zero or negative, as the quadrature default below is
// for its points.
constexpr int32_t kDefaultDraws = 100;
constexpr int32_t kDefaultQuadraturePoints = 20;

// Compares names without regard to case. The sizes are compared first because std::equal is given
// no end for the second string, and the casts are needed since toupper is undefined for negative
// char values.
bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

constexpr char16_t kExtensionName[] = u"vxvetch";

// The three functions here use void pointers so that they fit the callback slots of
// RandomExtension; what this one returns is the `extension` argument of the next two.
void* loadExtension(void* services) {
  return hostLoadService<MixedExtension>(static_cast<HostServices*>(services), kExtensionName,
                                         nullptr);
}

// A missing extension or a table without the entry gives a null instance instead of a call through
// a null pointer.
void* createInstance(void*, void* extension) {
  auto* table = static_cast<MixedExtension*>(extension);
  return table != nullptr && table->createInstance != nullptr ? table->createInstance(table)
                                                              : nullptr;
}

// The instance is destroyed before the table that created it is released. Each is tested by
// itself, so the table is still released when no instance was made.
void releaseExtension(void*, void* extension, void* instance) {
  auto* created = static_cast<MixedInstance*>(instance);
  if (created != nullptr) created->ops->destroy(created);
  auto* table = static_cast<MixedExtension*>(extension);
  if (table != nullptr && table->release != nullptr) table->release(table);
}

}  // namespace

// Gauss-Hermite nodes and weights for the weight exp(-x^2) by Newton's method on the
// orthonormal Hermite recurrence, then turned into points and weights of the standard normal.
void ldvHermiteRule(int32_t n, std::vector<double>& points, std::vector<double>& weights) {
  // n must be at least 1. For n = 2 the result is the points 1 and -1 with weight 0.5 each; for n
  // = 1 it is the point 0 with weight 1.
  points.assign(static_cast<size_t>(n), 0.0);
  weights.assign(static_cast<size_t>(n), 0.0);
  const double pim4 = 0.7511255444649425;  // pi^(-1/4)
  double z = 0;
  // The roots are symmetric about 0, so only the upper half is searched and the rest mirrored.
  // With n = 3 the second pass finds the middle root and writes it to the same slot twice.
  for (int32_t i = 0; i < (n + 1) / 2; ++i) {
    // Starting guesses run from the largest root downwards, z still holding the previous root.
    // Each guess must lie near its own root, or Newton's method may settle on another one. The
    // stored points are already scaled by sqrt(2), so they are divided back; from the fifth root
    // on the guess is a linear extrapolation of the last two.
    if (i == 0)
      z = std::sqrt(2.0 * n + 1) - 1.85575 * std::pow(2.0 * n + 1, -0.16667);
    else if (i == 1)
      z -= 1.14 * std::pow(static_cast<double>(n), 0.426) / z;
    else if (i == 2)
      z = 1.86 * z - 0.86 * points[0] / std::sqrt(2.0);
    else if (i == 3)
      z = 1.91 * z - 0.91 * points[1] / std::sqrt(2.0);
    else
      z = 2.0 * z - points[static_cast<size_t>(i) - 2] / std::sqrt(2.0);
    double pp = 0;
    // Newton's method stops once a step is at most 1e-15; otherwise the value after 100 steps is
    // taken.
    for (int32_t iteration = 0; iteration < 100; ++iteration) {
      double p1 = pim4, p2 = 0;
      // After the loop p1 is the polynomial of degree n at z and p2 that of degree n - 1.
      for (int32_t j = 1; j <= n; ++j) {
        const double p3 = p2;
        p2 = p1;
        p1 = z * std::sqrt(2.0 / j) * p2 - std::sqrt((j - 1.0) / j) * p3;
      }
      // The derivative follows from the polynomial one degree lower. It is declared outside the
      // iteration because the weight needs its last value.
      pp = std::sqrt(2.0 * n) * p2;
      const double previous = z;
      z = previous - p1 / pp;
      if (std::fabs(z - previous) <= 1e-15) break;
    }
    // Points of N(0, 1) are sqrt(2) x; the weights sum to 1 after division by sqrt(pi).
    const double weight = 2.0 / (pp * pp) / std::sqrt(M_PI);
    points[static_cast<size_t>(i)] = z * std::sqrt(2.0);
    points[static_cast<size_t>(n - 1 - i)] = -z * std::sqrt(2.0);
    weights[static_cast<size_t>(i)] = weights[static_cast<size_t>(n - 1 - i)] = weight;
  }
}

// Only bundles the host services with the three functions; nothing is loaded until they are
// called.
RandomExtension ldvMixedModelExtension(HostServices* services) {
  return {services, loadExtension, createInstance, releaseExtension};
}

// Picks the random coefficients from the first equation and appends one parameter per Cholesky
// element. Returns 0 on success or when there is nothing to do, and 1 on failure. The fit holds
// pointers to the parameter records, so those must outlive it.
int32_t ldvAppendRandomParameters(ProcedureContext& context, ModelSetup& setup,
                                  RandomParameterState& state, RandomFitState& fit) {
  // Cleared before the early returns, so an inactive request leaves an empty fit rather than one
  // from an earlier call.
  fit = RandomFitState{};
  if (!state.active || setup.equations.empty()) return 0;
  EquationRecord& equation = setup.equations.front();
  if (equation.response == nullptr || ldvRandomCallbackFor(*equation.response) == nullptr) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgRandomResponseKind, {equation.name});
    return 1;
  }
  bool interceptFound = false;
  // Coefficients are collected in the order of the equation's regressors, not of the requested
  // effects; the Cholesky rows and columns below index this order.
  for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
    ParameterRecord* p = ldvParameterAt(equation.regressionParameters, k);
    if (p->isIntercept) {
      interceptFound = true;
      if (state.intercept) fit.coefficients.push_back(p);
      continue;
    }
    for (const NameEntry* effect : state.effects) {
      const std::string name(effect->name, static_cast<size_t>(effect->nameLength));
      if (sameName(p->text, name) || sameName(p->name(), name)) {
        fit.coefficients.push_back(p);
        // Stopping at the first match keeps a coefficient from being added twice when an effect is
        // listed twice.
        break;
      }
    }
  }
  if (state.intercept && !interceptFound) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgRandomEffectNotRegressor, {"INTERCEPT"});
    ldvReleaseRandomParameters(context, state);
    return 1;
  }
  fit.diagonal = state.noCorrelation;
  const auto r = static_cast<int32_t>(fit.coefficients.size());
  // Only elements with row a <= column b are made. Two coefficients x and z give _Chol.x.x,
  // _Chol.x.z and _Chol.z.z; without correlation only the two diagonal ones remain.
  for (int32_t a = 0; a < r; ++a)
    for (int32_t b = a; b < r; ++b) {
      if (fit.diagonal && b != a) continue;
      const std::string name = "_Chol." + fit.coefficients[static_cast<size_t>(a)]->name() + "." +
                               fit.coefficients[static_cast<size_t>(b)]->name();
      ParameterRecord* p = nullptr;
      if (ldvDefineParameterName(context, setup, name, &p, -1, -1, 0, b,
                                 a == b ? kParamCholeskyDiagonal : kParamCholeskyOffDiagonal,
                                 std::string()) != 0)
        return 1;
      // The record goes into the model's list and into the fit. The fit's three Cholesky vectors
      // are parallel, entry k giving the parameter, its row and its column, so they must grow
      // together.
      ldvPtrVectorPush(context, setup.parameters, p);
      fit.cholesky.push_back(p);
      fit.choleskyRow.push_back(a);
      fit.choleskyColumn.push_back(b);
    }
  return 0;
}

// Derives each element's state from its two coefficients: 0 only when both are 0, 2 when either is
// 2, otherwise 1. States 0 and 1 give 1; 0 and 2 give 2.
void ldvRandomParameterStates(RandomFitState& fit) {
  for (size_t k = 0; k < fit.cholesky.size(); ++k) {
    const uint8_t u = fit.coefficients[static_cast<size_t>(fit.choleskyRow[k])]->state;
    const uint8_t t = fit.coefficients[static_cast<size_t>(fit.choleskyColumn[k])]->state;
    fit.cholesky[k]->state = u == 0 && t == 0 ? 0 : (u == 2 || t == 2 ? 2 : 1);
  }
}

// Starts from the identity matrix: unit variances and no correlation. The value pointer is set to
// the record's own value so that readers going through it see the start.
void ldvRandomStartingValues(RandomFitState& fit) {
  for (ParameterRecord* p : fit.cholesky) {
    p->value = p->kind == kParamCholeskyDiagonal ? 1.0 : 0.0;
    p->valuePointer = &p->value;
  }
  ldvRandomParameterStates(fit);
}

// Runs once for each BY group: it numbers the subjects of the kept observations, then stores
// either quadrature nodes or random draws with their weights. After a return of 1 the fit may be
// partly filled and must not be used.
int32_t ldvPrepareRandomGroup(ProcedureContext& context, const RandomParameterState& state,
                              const GroupRows& group, const GroupReading& reading,
                              RandomFitState& fit) {
  ProcHost* host = context.host;
  const int32_t column = host != nullptr && host->findVariable != nullptr
                             ? host->findVariable(context.dataSet, state.subjectName.c_str())
                             : -1;
  if (column < 0) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgSubjectNotOnDataSet, {state.subjectName});
    return 1;
  }
  const double* numbers =
      hostGetNumericValue(host, context.dataSet, column);
  // The kept observations are the group's rows less the dropped ones, in reading order.
  std::map<std::string, int32_t> subjects;
  // The numbering must start afresh, since the loop below appends one entry per kept observation.
  fit.subjectOf.clear();
  fit.prepared = false;
  fit.instance = static_cast<MixedInstance*>(state.instance);
  fit.effectsText = state.label;
  fit.subjectName = state.subjectName;
  fit.method = state.method;
  fit.start = state.start;
  size_t dropped = 0;
  for (int64_t i = 0; i < group.count; ++i) {
    // Dropped observations are numbered from 1 within the group and must be in ascending order, as
    // a single cursor walks them. With {2, 5} dropped from five rows, i = 0, 2 and 3 are kept.
    if (dropped < reading.droppedObservations.size() &&
        reading.droppedObservations[dropped] == i + 1) {
      ++dropped;
      continue;
    }
    const int64_t row = group.first + i;
    std::string key;
    if (numbers != nullptr) {
      const double value = numbers[row];
      // Missing values share the key ".", so all rows with a missing subject form one subject.
      key = std::isnan(value) ? std::string(".") : std::to_string(value);
    } else {
      const char* text =
          hostGetCharacterValue(host, context.dataSet, column, row);
      key = text != nullptr ? text : "";
    }
    // An existing key keeps its number, so subjects are numbered by first appearance and their
    // rows need not be adjacent: keys B, A, B give 0, 1, 0.
    const auto at = subjects.emplace(key, static_cast<int32_t>(subjects.size())).first;
    fit.subjectOf.push_back(at->second);
  }
  fit.subjects = static_cast<int32_t>(subjects.size());
  // With one observation a subject's random intercept u and the error e enter only as u + e: a
  // normal error's variance takes the intercept's (a discrete response's fixed scale is the
  // coefficients' instead), and the likelihood is flat along that ridge.
  if (state.intercept && fit.subjects > 0 &&
      static_cast<size_t>(fit.subjects) == fit.subjectOf.size()) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgRandomInterceptOneObservation,
               {state.subjectName});
    return 1;
  }
  const int32_t q = fit.dimension();
  if (state.method == kRandomHermite) {
    const int32_t points =
        state.quadraturePoints > 0 ? state.quadraturePoints : kDefaultQuadraturePoints;
    // Tested before the rule is built, because its weights are not usable for large sizes.
    if (points > kMaxQuadraturePoints) {
      ldvMessage(context, kProcError, kLdvMessageSet, kMsgTooManyQuadraturePoints,
                 {std::to_string(points), std::to_string(kMaxQuadraturePoints)});
      return 1;
    }
    std::vector<double> nodes;
    ldvHermiteRule(points, nodes, fit.drawWeights);
    fit.draws = points;
    // One set of nodes serves every subject, so `normals` holds points * q values and not a block
    // per subject.
    fit.sharedDraws = true;
    fit.normals.assign(static_cast<size_t>(points) * static_cast<size_t>(q), 0.0);
    for (int32_t r = 0; r < points; ++r)
      for (int32_t b = 0; b < q; ++b)
        fit.normals[static_cast<size_t>(r) * q + b] = nodes[static_cast<size_t>(r)];
    return 0;
  }
  RandomDrawSpec spec;
  spec.method = state.method;
  spec.draws = state.draws > 0 ? state.draws : kDefaultDraws;
  spec.start = state.start;
  // Without a positive seed the fixed seed 1 is used, so repeated runs get the same draws.
  spec.seed = state.seed > 0 ? static_cast<uint64_t>(state.seed) : 1;
  // The list may be shorter than q; ldvRandomNormalDraws takes built-in primes for the remaining
  // dimensions.
  for (double prime : state.primes) spec.primes.push_back(static_cast<int32_t>(prime));
  // The draws are kept for every subject: refused before they are made when the memory cannot
  // hold them.
  if (const RtMemoryNeed need = rtMemoryNeed(rtProductBytes({spec.draws, fit.subjects, q, 8}));
      !need.fits) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgDrawsTooLarge,
               {std::to_string(spec.draws), std::to_string(q), std::to_string(fit.subjects),
                rtMemoryText(need.needed), rtMemoryText(need.available)});
    return 1;
  }
  fit.draws = spec.draws;
  fit.sharedDraws = false;
  // Holds draws * subjects * q values: 100 draws for 500 subjects and q = 2 make 100000.
  fit.normals = ldvRandomNormalDraws(spec, fit.subjects, q);
  // An empty result is a failure only if there was something to draw; a group without subjects
  // gets an empty vector too.
  if (fit.normals.empty() && fit.subjects > 0 && q > 0) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgRandomNoDraws);
    return 1;
  }
  // Equal weights that sum to 1, as the quadrature weights do: 100 draws get 0.01 each.
  fit.drawWeights.assign(static_cast<size_t>(spec.draws), 1.0 / spec.draws);
  return 0;
}

}  // namespace limdep
