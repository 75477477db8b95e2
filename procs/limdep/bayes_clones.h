// The sampler hand-off of a one-equation model: one copy of the run state per sampler thread
// (its own parameter cells, equation record, observation walk and work buffers over the
// group's shared rows), and the log-posterior callbacks the sampler calls from its threads.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "procs/limdep/ldv_kernel_frame.h"
#include "tidemark/host/vxquarry_abi.h"

namespace limdep {

struct GroupObservations;

// What every thread's evaluation shares read-only: the sampler (its log prior), the priors, and
// per sampled parameter (non-fixed prior records in order) its index in a clone's vector.
struct BayesEvaluation {
  SamplerInstance* sampler = nullptr;
  const ::PriorRecord* priors = nullptr;
  std::vector<int32_t> activeIndex;
};

struct BayesContextClone {
  int32_t threadNumber = 1;
  const BayesEvaluation* evaluation = nullptr;
  std::vector<double> values;  // the active parameters, by active index
  std::deque<ParameterRecord> parameters;
  std::vector<std::vector<void*>> lists;  // the equation's parameter lists
  EquationRecord equation;
  LdvLikelihoodContext likelihood;
  std::shared_ptr<GroupObservations> observations;
  std::vector<double> gradientBuffer;
  std::vector<double> kernelGradient;  // by active index
};

// The rejection value of a point the model cannot be evaluated at.
inline constexpr double kBayesRejected = -5.643803094122288e+102;

// A copy of the one-equation run state behind `likelihood` for sampler thread `threadNumber`;
// null when the state cannot be copied (the model is not a one-equation model).
std::unique_ptr<BayesContextClone> bayMakeContextClone(const LdvLikelihoodContext& likelihood,
                                                       int32_t threadNumber,
                                                       const BayesEvaluation& evaluation);

// The block's callbacks. `samplerArgument` is the model block; thread k evaluates on
// block->threads[k - 1], a number below 1 on the first.
double bayLogPosterior(double* vector, void* samplerArgument, int32_t threadNumber);
double bayLogPosteriorGradient(double* vector, double* gradient, void* samplerArgument,
                               int32_t threadNumber);

}  // namespace limdep
