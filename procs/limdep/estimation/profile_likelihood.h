// The profile log likelihood of each estimated parameter: a grid of 99 values across the
// estimate plus and minus two standard errors, and at each grid value the model's log likelihood
// with that parameter there and every other parameter at its estimate (a section through the
// maximum, not a refit: it lies at or below the likelihood maximised over the other parameters
// and touches it at the estimate).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace limdep {

struct ProcedureContext;

// A parameter to profile: its name, model kind (kParamScale, kParamCorrelation, ...), its slot in
// the fit's value vector, and its estimate and standard error (missing when not had).
struct ProfileParameter {
  std::string name;
  int32_t kind = 0;
  int32_t slot = 0;
  double estimate = 0, stdErr = 0;
};

// One grid value of one parameter (`parameter` indexes the profiled list) and the log likelihood
// there.
struct ProfilePoint {
  int32_t parameter = 0;
  double grid = 0, logLikelihood = 0;
};

inline constexpr int32_t kProfileGridPoints = 99;

// The grid of a parameter: lower + m (upper - lower) / 100, m = 1..99, with lower and upper the
// estimate minus and plus two standard errors; a scale's lower end is kept just above 0 and a
// correlation's ends within [-1, 1]. Empty when the estimate or standard error is missing.
std::vector<double> ldvProfileGrid(int32_t kind, double estimate, double stdErr);

// What the profile evaluates: the vector the likelihood reads its parameters from (holding the
// estimates) and the model's negative log likelihood at the vector's current values, as the
// likelihood entry of the model's family returns it (kLdvHuge where it cannot be computed).
struct ProfileModel {
  std::vector<double>* values = nullptr;
  std::function<double()> negativeLogLikelihood;
};

// Evaluates the model once per grid value of each parameter, the other parameters at their
// estimates, and stores the negated entry value (a point the likelihood cannot be computed at
// keeps the entry's floor, -kLdvHuge; one warning counts them). The values are back at the
// estimates on return. 0 done; 1 after message (887, 2185) when a parameter has no estimate or
// standard error; 2 when the model is incomplete.
int32_t ldvProfileLikelihood(ProcedureContext& context, const ProfileModel& model,
                             const std::vector<ProfileParameter>& parameters,
                             std::vector<ProfilePoint>& points);

}  // namespace limdep
