// The sampler hand-off: one copy of the run state per sampler thread (its own parameter cells,
// equation records, observation walk, joint-equation work buffers and, for three or more
// correlated equations, its own integration instance and stream, over the group's shared rows),
// and the log-posterior callbacks the sampler calls from its threads.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "procs/limdep/likelihood/family_likelihood.h"
#include "procs/limdep/likelihood/kernel_frame.h"
#include "tidemark/host/vxquarry_abi.h"

namespace limdep {

struct GroupObservations;
struct LdvMultiFrame;
struct ModelSetup;
struct ProcedureContext;

// What every thread's evaluation shares read-only: the sampler (its log prior), the priors, and
// per sampled parameter (non-fixed prior records in order) its index in a clone's vector.
struct BayesEvaluation {
  SamplerInstance* sampler = nullptr;
  const ::PriorRecord* priors = nullptr;
  std::vector<int32_t> activeIndex;
};

struct BayesContextClone {
  BayesContextClone();
  ~BayesContextClone();
  BayesContextClone(const BayesContextClone&) = delete;
  BayesContextClone& operator=(const BayesContextClone&) = delete;

  int32_t threadNumber = 1;
  const BayesEvaluation* evaluation = nullptr;
  BayesLikelihoodFamily family = BayesLikelihoodFamily::kOneEquation;
  std::vector<double> values;  // the active parameters, by active index
  std::deque<ParameterRecord> parameters;
  std::deque<std::vector<void*>> lists;  // the equations' parameter lists
  std::deque<BoxCoxGroup> boxCoxGroups;
  std::deque<ResponseRecord> responses;  // transformed responses (their power is a copy)
  // The one-equation model's equation, or every equation of a joint model (the array the
  // joint kernels index).
  EquationRecord equation;
  std::vector<EquationRecord> equations;
  std::vector<EquationRecord*> logits;
  std::vector<ParameterRecord*> correlations;
  std::vector<int32_t> joint;
  std::vector<double> predictors, scales;
  std::unique_ptr<LdvMultiFrame> multivariate;
  // The packed correlation matrix of the joint equations and its factor's work arrays.
  std::vector<double> correlationMatrix;
  std::vector<int32_t> correlationIndex, pivots;
  LdvLikelihoodContext likelihood;
  std::shared_ptr<GroupObservations> observations;
  std::vector<double> gradientBuffer;
  std::vector<double> kernelGradient;  // by active index
};

// What a clone is copied from: the fit's likelihood context and, for a model of three or more
// correlated equations (whose clones make their own integration instance), the step context
// and the model.
struct BayesCloneSource {
  const LdvLikelihoodContext* likelihood = nullptr;
  ProcedureContext* context = nullptr;
  ModelSetup* setup = nullptr;
};

// The rejection value of a point the model cannot be evaluated at.
inline constexpr double kBayesRejected = -5.643803094122288e+102;

// Whether the fit behind `likelihood` has a likelihood the sampler can take: one equation (with
// Box-Cox groups or not), two correlated equations, a sample-selection model estimated jointly,
// or three or more correlated equations; not the random-parameters family.
bool bayCanSample(const LdvLikelihoodContext& likelihood);

// A copy of the run state behind `source.likelihood` for sampler thread `threadNumber`; null
// when the state cannot be copied (the model cannot be sampled, or a multivariate clone cannot
// have its integration instance, after that set-up's message).
std::unique_ptr<BayesContextClone> bayMakeContextClone(const BayesCloneSource& source,
                                                       int32_t threadNumber,
                                                       const BayesEvaluation& evaluation);

// The block's callbacks. `samplerArgument` is the model block; thread k evaluates on
// block->threads[k - 1], a number below 1 on the first.
double bayLogPosterior(double* vector, void* samplerArgument, int32_t threadNumber);
double bayLogPosteriorGradient(double* vector, double* gradient, void* samplerArgument,
                               int32_t threadNumber);

}  // namespace limdep
