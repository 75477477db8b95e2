// Every evaluation reads and writes only its clone, so the sampler's threads evaluate without a
// lock; the stored rows, the design and the statements are shared read-only.
#include "procs/limdep/bayes_clones.h"

#include <cmath>
#include <unordered_map>

#include "procs/limdep/ldv_eval_model.h"
#include "procs/limdep/ldv_prob_functions.h"
#include "procs/limdep/run_estimate.h"

namespace limdep {
namespace {

// Thresholds closer than this count as one: the ordered-response probabilities degenerate.
constexpr double kThresholdGap = 1.053671212772351e-8;

// Maps the sampler's thread number, counted from 1, to a slot of block->threads: 0 and 1 both give
// slot 0, and 4 gives slot 3. With threadCount 3, slot 3 is out of range and the result is null,
// which both callbacks turn into a rejection.
BayesContextClone* cloneOf(void* samplerArgument, int32_t threadNumber) {
  auto* block = static_cast<BayesModelBlock*>(samplerArgument);
  if (block == nullptr || block->threads == nullptr) return nullptr;
  const int32_t k = threadNumber < 1 ? 0 : threadNumber - 1;
  if (k >= block->threadCount) return nullptr;
  return static_cast<BayesContextClone*>(block->threads[k].contextClone);
}

// Copies the sampler's vector into the clone's cells; false when the thresholds are not
// increasing by the smallest gap.
bool loadVector(BayesContextClone& clone, const double* vector) {
  const std::vector<int32_t>& index = clone.evaluation->activeIndex;
  // The sampler's vector is dense over the sampled parameters, while values is laid out by active
  // index: with activeIndex {2, 0}, vector[0] lands in values[2]. Parameter records point into
  // values, so this write alone updates the equation.
  for (size_t j = 0; j < index.size(); ++j) clone.values[static_cast<size_t>(index[j])] = vector[j];
  const PtrVector& limits = clone.equation.limitParameters;
  bool previous = false;
  double last = 0;
  for (int32_t k = 0; k < limits.count; ++k) {
    const ParameterRecord* p = ldvParameterAt(limits, k);
    const double value = ldvParameterValue(p);
    // An active threshold is compared with the one before it, fixed or active; the first has
    // nothing to compare with. Thresholds 0, 0.5, 0.5 fail at the third, whose gap of 0 is below
    // kThresholdGap. The negated test also refuses a NaN difference.
    if (ldvParameterActive(p) && previous && !(value - last >= kThresholdGap)) return false;
    previous = true;
    last = value;
  }
  return true;
}

double finish(BayesContextClone& clone, double* vector, double logLikelihood, bool storeLast) {
  const BayesEvaluation& e = *clone.evaluation;
  const size_t d = e.activeIndex.size();
  // The vector needs one element beyond the sampled parameters: with three of them, vector[3]
  // receives the log likelihood.
  if (storeLast) vector[d] = logLikelihood;
  return logLikelihood;
}

double logPrior(BayesContextClone& clone, const double* vector, void* samplerArgument) {
  const BayesEvaluation& e = *clone.evaluation;
  return e.sampler->ops->logPrior(e.sampler, vector, e.priors,
                                  static_cast<const BayesModelBlock*>(samplerArgument));
}

}  // namespace

std::unique_ptr<BayesContextClone> bayMakeContextClone(const LdvLikelihoodContext& likelihood,
                                                       int32_t threadNumber,
                                                       const BayesEvaluation& evaluation) {
  const EquationRecord* main = likelihood.mainEquation;
  // Model parts that are not copied below are refused here, because a clone would otherwise share
  // their mutable state with the other threads.
  if (main == nullptr || likelihood.multivariate != nullptr || likelihood.randomState != nullptr ||
      likelihood.selectionEquation != nullptr || likelihood.logitEquationCount != 0 ||
      likelihood.jointEquationCount != 0 || !main->boxCoxGroups.empty())
    return nullptr;
  auto clone = std::make_unique<BayesContextClone>();
  clone->threadNumber = threadNumber;
  clone->evaluation = &evaluation;
  clone->values.assign(static_cast<size_t>(likelihood.parameterCount), 0.0);
  clone->equation = *main;
  clone->likelihood = likelihood;
  // Maps each original record to its copy, so a parameter that appears in several lists gets one
  // record and one value cell.
  std::unordered_map<const void*, ParameterRecord*> copies;
  PtrVector* lists[] = {&clone->equation.regressionParameters, &clone->equation.scaleParameters,
                        &clone->equation.limitParameters, &clone->equation.frontierParameters,
                        &clone->equation.boxCoxParameters};
  clone->lists.resize(std::size(lists));
  for (size_t l = 0; l < std::size(lists); ++l) {
    PtrVector& list = *lists[l];
    std::vector<void*>& items = clone->lists[l];
    for (int32_t k = 0; k < list.count; ++k) {
      const auto* original = static_cast<const ParameterRecord*>(list.items[k]);
      ParameterRecord*& copy = copies[original];
      if (copy == nullptr) {
        // The deque keeps earlier elements in place as it grows, so the pointers held in copies
        // and in the lists stay valid.
        copy = &clone->parameters.emplace_back(*original);
        copy->value = ldvParameterValue(original);
        if (ldvParameterActive(original) && original->activeIndex < likelihood.parameterCount) {
          clone->values[static_cast<size_t>(original->activeIndex)] = copy->value;
          // An active parameter reads its value through this pointer into values, which must
          // therefore never be resized once the clone is built. An inactive one points at its own
          // stored value and stays constant.
          copy->valuePointer = &clone->values[static_cast<size_t>(original->activeIndex)];
        } else {
          copy->valuePointer = &copy->value;
        }
      }
      items.push_back(copy);
    }
    // The equation was copied with pointers to the original's arrays. They are redirected only
    // after the last push_back, since growth could move the data.
    list.items = items.data();
    list.count = list.capacity = static_cast<int32_t>(items.size());
  }
  // A second pass is needed because a record can refer to one that is copied later. A reference
  // outside the five lists keeps its original target.
  for (ParameterRecord& p : clone->parameters)
    if (p.boxCoxParameter != nullptr) {
      const auto found = copies.find(p.boxCoxParameter);
      p.boxCoxParameter = found != copies.end() ? found->second : p.boxCoxParameter;
    }
  clone->observations = ldvCopyObservationSource(likelihood, clone->likelihood);
  if (clone->observations == nullptr) return nullptr;
  // The likelihood context was copied whole, so its equation and gradient buffer still belong to
  // the source until they are replaced here.
  clone->likelihood.mainEquation = &clone->equation;
  clone->gradientBuffer.assign(
      static_cast<size_t>(likelihood.parameterOffset + likelihood.parameterCount), 0.0);
  clone->likelihood.gradientBuffer = clone->gradientBuffer.data();
  clone->likelihood.obsGradient = nullptr;
  clone->kernelGradient.assign(static_cast<size_t>(likelihood.parameterCount), 0.0);
  return clone;
}

double bayLogPosterior(double* vector, void* samplerArgument, int32_t threadNumber) {
  BayesContextClone* clone = cloneOf(samplerArgument, threadNumber);
  const size_t d = clone != nullptr ? clone->evaluation->activeIndex.size() : 0;
  if (clone == nullptr || !loadVector(*clone, vector)) {
    // Without a clone the number of parameters is unknown, so the extra element can only be
    // written when there is one.
    if (clone != nullptr) vector[d] = kBayesRejected;
    return kBayesRejected;
  }
  const double objective = ldvUniLogLikBayes(clone->likelihood, &clone->equation, nullptr, nullptr);
  // The kernel returns an objective to be minimised, whose negative is the log likelihood: 120.5
  // is stored as -120.5, and a log prior of -3.2 then gives -123.7. NaN, infinities and values
  // from kLdvHuge up are rejected before the prior is evaluated.
  if (!(std::isfinite(objective) && objective < kLdvHuge)) {
    vector[d] = kBayesRejected;
    return kBayesRejected;
  }
  const double logLikelihood = finish(*clone, vector, -objective, true);
  const double prior = logPrior(*clone, vector, samplerArgument);
  return std::isfinite(prior) ? prior + logLikelihood : kBayesRejected;
}

double bayLogPosteriorGradient(double* vector, double* gradient, void* samplerArgument,
                               int32_t threadNumber) {
  BayesContextClone* clone = cloneOf(samplerArgument, threadNumber);
  if (clone == nullptr || !loadVector(*clone, vector)) return kBayesRejected;
  const BayesEvaluation& e = *clone->evaluation;
  const auto* block = static_cast<const BayesModelBlock*>(samplerArgument);
  // In a Hamiltonian run the element after the parameters is left untouched.
  const bool hamiltonian = block->settings != nullptr && block->settings->hamiltonian != 0;
  const double objective =
      ldvUniLogLikBayes(clone->likelihood, &clone->equation, clone->kernelGradient.data(), nullptr);
  // Picks the sampled parameters out of the kernel's gradient, which is ordered by active index.
  // This must precede priorGradient, which works on the same array.
  for (size_t j = 0; j < e.activeIndex.size(); ++j)
    gradient[j] = clone->kernelGradient[static_cast<size_t>(e.activeIndex[j])];
  if (!(std::isfinite(objective) && objective < kLdvHuge)) {
    if (!hamiltonian) vector[e.activeIndex.size()] = kBayesRejected;
    return kBayesRejected;
  }
  const double logLikelihood = finish(*clone, vector, -objective, !hamiltonian);
  const double prior = logPrior(*clone, vector, samplerArgument);
  e.sampler->ops->priorGradient(e.sampler, vector, gradient, e.priors, block);
  return std::isfinite(prior) ? prior + logLikelihood : kBayesRejected;
}

}  // namespace limdep
