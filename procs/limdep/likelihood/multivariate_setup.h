// The set-up of a multivariate fit: the joint equations and the independent logistic ones
// after them, the pairs' correlation parameters, the procedure's random stream for the draws,
// and an instance of the integration extension with its problem record.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/limdep/likelihood/multivariate_kernels.h"

struct RandomStream;

namespace limdep {

struct ModelSetup;
struct ProcedureContext;

// Owns what the multivariate kernels read beside the likelihood context; releases the
// extension instance, the extension and the stream when it ends.
struct LdvMultiFrame {
  LdvMultiFrame() = default;
  ~LdvMultiFrame();
  LdvMultiFrame(const LdvMultiFrame&) = delete;
  LdvMultiFrame& operator=(const LdvMultiFrame&) = delete;

  std::vector<EquationRecord*> logits;
  std::vector<ParameterRecord*> correlations;
  std::vector<int32_t> joint;
  LdvMultiState state;
  RandomStream* stream = nullptr;
  VxsorbetExtension* extension = nullptr;
};

// The equations a joint fit evaluates when it covers part of the model: the correlated ones
// (indexes into the model's equations), the independent logistic ones and the correlation
// parameters of the correlated pairs.
struct LdvJointEquations {
  std::vector<int32_t> joint;
  std::vector<EquationRecord*> logits;
  std::vector<ParameterRecord*> correlations;
};

// Whether the model takes the multivariate kernels: three or more equations that can correlate
// (the logistic discrete ones cannot), no sample selection, no two steps.
bool ldvMultivariateModel(const ModelSetup& setup, bool twoStep);

// Fills the frame and points the likelihood context at it: 0; 1 after message 3601 when the
// random stream cannot be had. Without the integration extension or its instance the step ends
// (1012) after the log line that says which. With `part` the fit evaluates those equations
// only; without, every equation of the model.
int32_t ldvSetUpMultivariate(ProcedureContext& context, ModelSetup& setup,
                             LdvLikelihoodContext& likelihood, LdvMultiFrame& frame,
                             const LdvJointEquations* part = nullptr);

// The draw and seed callbacks the extension calls with the stream.
int32_t ldvMultiDrawUniforms(void* stream, int32_t count, double* buffer);
int32_t ldvMultiSeedDraws(void* stream, int32_t seed);

}  // namespace limdep
