// Every evaluation reads and writes only its clone, so the sampler's threads evaluate without a
// lock; the stored rows, the design and the statements are shared read-only.
#include "procs/limdep/bayes/sampler_clones.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_map>

#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/likelihood/bivariate_kernels.h"
#include "procs/limdep/likelihood/multivariate_kernels.h"
#include "procs/limdep/likelihood/multivariate_setup.h"
#include "procs/limdep/likelihood/sample_selection_kernels.h"
#include "procs/limdep/likelihood/probability_terms.h"
#include "procs/limdep/runs/group_estimation.h"
#include "runtime/numeric_limits.h"

namespace limdep {
namespace {

// Thresholds closer than this count as one: the ordered-response probabilities degenerate.
constexpr double kThresholdGap = kRtSqrtHalfEpsilonRounded;

// Thread numbers count from 1, so thread 3 uses slot 2; zero or a negative number, as from a
// caller without threads, also uses slot 0. The result is null when the block has no thread
// records or the number exceeds their count.
BayesContextClone* cloneOf(void* samplerArgument, int32_t threadNumber) {
  auto* block = static_cast<BayesModelBlock*>(samplerArgument);
  if (block == nullptr || block->threads == nullptr) return nullptr;
  const int32_t k = threadNumber < 1 ? 0 : threadNumber - 1;
  if (k >= block->threadCount) return nullptr;
  return static_cast<BayesContextClone*>(block->threads[k].contextClone);
}

// Compares each active threshold with the one before it in the list. A threshold that is not
// active is not tested itself, but its value still becomes the bound for the next one. An equation
// with no thresholds, or just one, passes.
bool thresholdsOrdered(const EquationRecord& equation) {
  const PtrVector& limits = equation.limitParameters;
  bool previous = false;
  double last = 0;
  for (int32_t k = 0; k < limits.count; ++k) {
    const ParameterRecord* p = ldvParameterAt(limits, k);
    const double value = ldvParameterValue(p);
    // The negated comparison also rejects a NaN difference, which a plain less-than test would let
    // through.
    if (ldvParameterActive(p) && previous && !(value - last >= kThresholdGap)) return false;
    previous = true;
    last = value;
  }
  return true;
}

// Copies the sampler's vector into the clone's cells; false when the thresholds of an equation
// are not increasing by the smallest gap.
bool loadVector(BayesContextClone& clone, const double* vector) {
  // The sampler's vector holds the sampled parameters only, while the clone's cells cover the
  // whole parameter range. With activeIndex {0, 2}, vector[1] goes to values[2] and values[1]
  // keeps its value. The copied records point at these cells, so this one write updates every
  // equation and list that names a parameter, and it has to come before the threshold test.
  const std::vector<int32_t>& index = clone.evaluation->activeIndex;
  for (size_t j = 0; j < index.size(); ++j) clone.values[static_cast<size_t>(index[j])] = vector[j];
  if (clone.equations.empty()) return thresholdsOrdered(clone.equation);
  for (const EquationRecord& e : clone.equations)
    if (!thresholdsOrdered(e)) return false;
  return true;
}

// Whether the correlations of three or more joint equations form a positive definite matrix
// (the kernels would otherwise repair it and the sampler would see a likelihood of another
// point).
bool correlationsUsable(BayesContextClone& clone) {
  // Other families have no matrix to test here.
  if (clone.family != BayesLikelihoodFamily::kMultivariate) return true;
  const LdvLikelihoodContext& c = clone.likelihood;
  const int32_t n = c.jointEquationCount;
  // Packed triangle with its diagonal: three equations need 3 * 4 / 2 = 6 entries. It is refilled
  // at each evaluation because the factorization below is given the matrix itself as its work
  // space.
  clone.correlationMatrix.assign(static_cast<size_t>(n) * static_cast<size_t>(n + 1) / 2, 0.0);
  clone.correlationIndex.assign(clone.correlationMatrix.size(), -1);
  clone.pivots.assign(static_cast<size_t>(n), 0);
  ldvCollectPairParameters(c, clone.correlationMatrix.data(), c.jointEquations, n, nullptr,
                           clone.correlationIndex.data());
  return ldvPackedCholesky(n, 1e-8, clone.pivots.data(), clone.correlationMatrix.data()) == 0;
}

// The kernels return the negative log likelihood, so callers flip the sign. A null gradient asks
// for the value alone.
double objective(BayesContextClone& clone, double* gradient) {
  return bayNegativeLogLikelihood(clone.likelihood, clone.family, gradient);
}

// With storeLast the log likelihood goes into the element just past the d sampled parameters, so
// the vector then needs room for d + 1 values.
double finish(BayesContextClone& clone, double* vector, double logLikelihood, bool storeLast) {
  const BayesEvaluation& e = *clone.evaluation;
  const size_t d = e.activeIndex.size();
  if (storeLast) vector[d] = logLikelihood;
  return logLikelihood;
}

// Goes through the sampler's own operation table, so the prior density is computed by the sampler
// from the prior records in the evaluation.
double logPrior(BayesContextClone& clone, const double* vector, void* samplerArgument) {
  const BayesEvaluation& e = *clone.evaluation;
  return e.sampler->ops->logPrior(e.sampler, vector, e.priors,
                                  static_cast<const BayesModelBlock*>(samplerArgument));
}

}  // namespace

BayesContextClone::BayesContextClone() = default;
BayesContextClone::~BayesContextClone() = default;

// Tells whether a fitted context can be cloned. A context with a random state is refused. Without
// an equation array only a plain single-equation model passes, because joint, logit, selection and
// multivariate parts are remapped through that array.
bool bayCanSample(const LdvLikelihoodContext& likelihood) {
  if (likelihood.mainEquation == nullptr || likelihood.randomState != nullptr) return false;
  if (likelihood.equations == nullptr || likelihood.equationCount < 1)
    return likelihood.jointEquationCount == 0 && likelihood.logitEquationCount == 0 &&
           likelihood.selectionEquation == nullptr && likelihood.multivariate == nullptr;
  return true;
}

namespace {

// Copies the parameter lists of `equation` (in place) onto the clone's records: one copy per
// original record, shared between the lists and equations that name it; an active record's
// value lives in the clone's vector.
class ParameterCopier {
 public:
  ParameterCopier(BayesContextClone& clone, int32_t parameterCount)
      : clone_(clone), parameterCount_(parameterCount) {}

  ParameterRecord* copy(const ParameterRecord* original) {
    if (original == nullptr) return nullptr;
    // The map entry is taken by reference and filled below, so a record named by several lists is
    // copied once and a draw reaches all its uses through the same copy.
    ParameterRecord*& copy = copies_[original];
    if (copy != nullptr) return copy;
    // The map and the lists keep this address, so the container of records must not move its
    // elements as it grows.
    copy = &clone_.parameters.emplace_back(*original);
    copy->value = ldvParameterValue(original);
    // A sampled parameter reads its value from the clone's vector, which must already have its
    // final size because its cell addresses are kept. Other records, including active ones whose
    // index lies beyond the parameter count, read the value frozen in the copy itself.
    if (ldvParameterActive(original) && original->activeIndex < parameterCount_) {
      clone_.values[static_cast<size_t>(original->activeIndex)] = copy->value;
      copy->valuePointer = &clone_.values[static_cast<size_t>(original->activeIndex)];
    } else {
      copy->valuePointer = &copy->value;
    }
    return copy;
  }

  void copyEquation(EquationRecord& equation) {
    PtrVector* lists[] = {&equation.regressionParameters, &equation.scaleParameters,
                          &equation.limitParameters, &equation.frontierParameters,
                          &equation.boxCoxParameters};
    // The equation arrives as a shallow copy whose lists still point at the original's arrays.
    // Each list is rebuilt in storage owned by the clone, with capacity equal to count.
    for (PtrVector* list : lists) {
      std::vector<void*>& items = clone_.lists.emplace_back();
      for (int32_t k = 0; k < list->count; ++k)
        items.push_back(copy(static_cast<const ParameterRecord*>(list->items[k])));
      list->items = items.data();
      list->count = list->capacity = static_cast<int32_t>(items.size());
    }
    // A transformed response reads its power through its record: the clone's equation gets its
    // own copy of that record, which the equation's Box-Cox groups then name.
    const ResponseRecord* original = equation.response;
    if (original != nullptr && original->boxCoxPower != nullptr) {
      ResponseRecord& own = clone_.responses.emplace_back(*original);
      own.boxCoxPower = copy(own.boxCoxPower);
      equation.response = &own;
    }
    for (BoxCoxGroup*& group : equation.boxCoxGroups) {
      if (group == nullptr) continue;
      BoxCoxGroup& own = clone_.boxCoxGroups.emplace_back(*group);
      own.power = copy(own.power);
      for (ParameterRecord*& p : own.parameters) p = copy(p);
      // Compares with the original response saved above, since equation.response may already point
      // at the clone's copy. A group that transforms some other response keeps its link.
      if (own.transformedResponse == original && original != nullptr)
        own.transformedResponse = equation.response;
      group = &own;
    }
  }

  // The records' links to other records (a coefficient's Box-Cox power) onto the copies.
  void relink() {
    // Runs after every equation and correlation has been copied, because a coefficient may be
    // copied before the power it refers to and the map would not yet hold that power.
    for (ParameterRecord& p : clone_.parameters)
      if (p.boxCoxParameter != nullptr) {
        const auto found = copies_.find(p.boxCoxParameter);
        if (found != copies_.end()) p.boxCoxParameter = found->second;
      }
  }

 private:
  BayesContextClone& clone_;
  int32_t parameterCount_;
  std::unordered_map<const void*, ParameterRecord*> copies_;
};

// The joint model's equations, the independent logistic ones and the correlations onto the
// clone's copies.
bool copyJointModel(const LdvLikelihoodContext& from, BayesContextClone& clone,
                    ParameterCopier& copier) {
  LdvLikelihoodContext& to = clone.likelihood;
  // Filled once and not resized later: the main, selection and logit pointers set below point into
  // this array.
  clone.equations.assign(from.equations, from.equations + from.equationCount);
  for (EquationRecord& e : clone.equations) copier.copyEquation(e);
  // Translates a pointer by its position in the source array, so the third source equation becomes
  // clone.equations[2]. A null pointer or one outside the array gives null, which callers treat as
  // failure where an equation is required.
  const auto remap = [&](const EquationRecord* e) -> EquationRecord* {
    if (e == nullptr) return nullptr;
    const ptrdiff_t at = e - from.equations;
    return at >= 0 && at < from.equationCount ? &clone.equations[static_cast<size_t>(at)] : nullptr;
  };
  to.equations = clone.equations.data();
  to.mainEquation = remap(from.mainEquation);
  if (to.mainEquation == nullptr) return false;
  if (from.selectionEquation != nullptr) {
    to.selectionEquation = remap(from.selectionEquation);
    if (to.selectionEquation == nullptr) return false;
  }
  for (int32_t k = 0; k < from.logitEquationCount; ++k) {
    clone.logits.push_back(remap(from.logitEquations[k]));
    if (clone.logits.back() == nullptr) return false;
  }
  // The data pointer is taken after the loop, when the vector can no longer reallocate.
  to.logitEquations = clone.logits.empty() ? nullptr : clone.logits.data();
  for (int32_t k = 0; k < from.correlationParameterCount; ++k)
    clone.correlations.push_back(copier.copy(from.correlationParameters[k]));
  to.correlationParameters = clone.correlations.empty() ? nullptr : clone.correlations.data();
  clone.joint.assign(from.jointEquations, from.jointEquations + from.jointEquationCount);
  to.jointEquations = clone.joint.empty() ? nullptr : clone.joint.data();
  const auto n = static_cast<size_t>(std::max(from.jointEquationCount, 0));
  // At least one element, so the context gets usable predictor and scale buffers even without
  // joint equations; a scale of 1 is the neutral start.
  clone.predictors.assign(std::max<size_t>(n, 1), 0.0);
  clone.scales.assign(std::max<size_t>(n, 1), 1.0);
  to.linearPredictors = clone.predictors.data();
  to.scales = clone.scales.data();
  const size_t triangle = n * (n + 1) / 2;
  clone.correlationMatrix.assign(triangle, 0.0);
  clone.correlationIndex.assign(triangle, -1);
  clone.pivots.assign(n, 0);
  return true;
}

}  // namespace

std::unique_ptr<BayesContextClone> bayMakeContextClone(const BayesCloneSource& source,
                                                       int32_t threadNumber,
                                                       const BayesEvaluation& evaluation) {
  // Every failure from here on returns null, and the unique pointer frees whatever had been built.
  if (source.likelihood == nullptr || !bayCanSample(*source.likelihood)) return nullptr;
  const LdvLikelihoodContext& likelihood = *source.likelihood;
  auto clone = std::make_unique<BayesContextClone>();
  clone->threadNumber = threadNumber;
  clone->evaluation = &evaluation;
  // Must come before the copier runs, which stores addresses of these cells in the parameter
  // records.
  clone->values.assign(static_cast<size_t>(likelihood.parameterCount), 0.0);
  // A shallow copy: the context still points at the fit's own records and buffers until the steps
  // below replace them with the clone's.
  clone->likelihood = likelihood;
  ParameterCopier copier(*clone, likelihood.parameterCount);
  const bool joint = likelihood.equations != nullptr && likelihood.equationCount > 0;
  if (joint) {
    if (!copyJointModel(likelihood, *clone, copier)) return nullptr;
    clone->family = bayLikelihoodFamily(likelihood);
  } else {
    clone->equation = *likelihood.mainEquation;
    copier.copyEquation(clone->equation);
    clone->likelihood.mainEquation = &clone->equation;
  }
  copier.relink();
  if (clone->family == BayesLikelihoodFamily::kMultivariate) {
    // Its own integration instance and stream: the simulated probabilities are re-seeded per
    // observation, so every clone evaluates the same likelihood.
    if (source.context == nullptr || source.setup == nullptr) return nullptr;
    clone->multivariate = std::make_unique<LdvMultiFrame>();
    LdvLikelihoodContext& to = clone->likelihood;
    if (ldvSetUpMultivariate(*source.context, *source.setup, to, *clone->multivariate) != 0)
      return nullptr;
    // Set again after the set-up call, which was given this context to work on, so that the
    // equations, logits and correlations end up on the clone's records whatever the call wrote
    // there.
    to.equations = clone->equations.data();
    to.mainEquation = &clone->equations[static_cast<size_t>(likelihood.mainEquation -
                                                            likelihood.equations)];
    to.logitEquations = clone->logits.empty() ? nullptr : clone->logits.data();
    to.correlationParameters = clone->correlations.empty() ? nullptr : clone->correlations.data();
  }
  clone->observations = ldvCopyObservationSource(likelihood, clone->likelihood);
  if (clone->observations == nullptr) return nullptr;
  // Covers the offset as well as the parameters: an offset of 2 with 5 parameters gives 7 cells. A
  // buffer of its own keeps threads from adding into the fit's gradient.
  clone->gradientBuffer.assign(
      static_cast<size_t>(likelihood.parameterOffset + likelihood.parameterCount), 0.0);
  clone->likelihood.gradientBuffer = clone->gradientBuffer.data();
  clone->likelihood.obsGradient = nullptr;
  // One cell per parameter, sampled or not; the gradient evaluation picks the sampled ones out of
  // it.
  clone->kernelGradient.assign(static_cast<size_t>(likelihood.parameterCount), 0.0);
  return clone;
}

double bayLogPosterior(double* vector, void* samplerArgument, int32_t threadNumber) {
  BayesContextClone* clone = cloneOf(samplerArgument, threadNumber);
  const size_t d = clone != nullptr ? clone->evaluation->activeIndex.size() : 0;
  // The order matters: the correlation test reads the values that loadVector has just stored.
  // Without a clone the number of sampled parameters is unknown, so the vector is left untouched.
  if (clone == nullptr || !loadVector(*clone, vector) || !correlationsUsable(*clone)) {
    if (clone != nullptr) vector[d] = kBayesRejected;
    return kBayesRejected;
  }
  const double value = objective(*clone, nullptr);
  // Catches NaN and infinities as well as finite values at or above the kernels' huge bound, so
  // such a point is rejected and never compared as a likelihood.
  if (!(std::isfinite(value) && value < kLdvHuge)) {
    vector[d] = kBayesRejected;
    return kBayesRejected;
  }
  // With an objective of 120.5 and a log prior of -3.2, vector[d] becomes -120.5 and the function
  // returns -123.7. The element past the parameters thus holds the likelihood without the prior.
  const double logLikelihood = finish(*clone, vector, -value, true);
  const double prior = logPrior(*clone, vector, samplerArgument);
  return std::isfinite(prior) ? prior + logLikelihood : kBayesRejected;
}

double bayLogPosteriorGradient(double* vector, double* gradient, void* samplerArgument,
                               int32_t threadNumber) {
  BayesContextClone* clone = cloneOf(samplerArgument, threadNumber);
  if (clone == nullptr || !loadVector(*clone, vector)) return kBayesRejected;
  const BayesEvaluation& e = *clone->evaluation;
  const auto* block = static_cast<const BayesModelBlock*>(samplerArgument);
  // Decides whether the element past the parameters receives the log likelihood after the
  // evaluation: under the Hamiltonian setting it is not written there.
  const bool hamiltonian = block->settings != nullptr && block->settings->hamiltonian != 0;
  if (!correlationsUsable(*clone)) {
    for (size_t j = 0; j < e.activeIndex.size(); ++j) gradient[j] = kBayesRejected;
    vector[e.activeIndex.size()] = kBayesRejected;
    return kBayesRejected;
  }
  const double value = objective(*clone, clone->kernelGradient.data());
  // Gathers the sampled entries from the full-length gradient: with activeIndex {0, 2},
  // gradient[1] is kernelGradient[2]. The sampler's gradient therefore needs d elements, not one
  // per parameter.
  for (size_t j = 0; j < e.activeIndex.size(); ++j)
    gradient[j] = clone->kernelGradient[static_cast<size_t>(e.activeIndex[j])];
  if (!(std::isfinite(value) && value < kLdvHuge)) {
    if (!hamiltonian) vector[e.activeIndex.size()] = kBayesRejected;
    return kBayesRejected;
  }
  const double logLikelihood = finish(*clone, vector, -value, !hamiltonian);
  const double prior = logPrior(*clone, vector, samplerArgument);
  // Called once the gradient holds the likelihood's part, since the sampler's routine receives
  // that same array to work the prior in.
  e.sampler->ops->priorGradient(e.sampler, vector, gradient, e.priors, block);
  return std::isfinite(prior) ? prior + logLikelihood : kBayesRejected;
}

}  // namespace limdep
