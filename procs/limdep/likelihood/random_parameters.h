// The random-parameters family: a one-equation model whose coefficients named in the RANDOM
// statement vary between subjects as b + C'u with u standard normal. The likelihood of a subject
// is simulated over Halton or pseudo-random draws of u; the per-observation callbacks give the
// negative log contribution at a draw's mean with its derivatives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/likelihood/kernel_frame.h"
#include "procs/limdep/model/random_setup.h"
#include "tidemark/host/vxvetch_abi.h"

namespace limdep {

struct ProcedureContext;
struct GroupReading;
struct GroupRows;

// The i-th element (i >= 0) of the radical-inverse (Halton) sequence of base `prime`.
double ldvHaltonValue(int64_t i, int32_t prime);

// Standard normal draws of `subjects` x `draws` x `dimensions` (subject-major, then draw):
// Halton draws take the elements start, start + 1, ... of one sequence per dimension (the
// primes 2, 3, 5, ... unless given), subject s using the draws s R .. s R + R - 1; pseudo-random
// draws come from the random library's procedure stream seeded with `seed`. Empty when the
// draws cannot be made: the stream cannot be made, a count is not positive, or the draws would
// take more than kMaxRandomDrawValues doubles (or the memory for them is refused).
struct RandomDrawSpec {
  int32_t method = kRandomHalton;
  int32_t draws = 0;
  int32_t start = 11;
  uint64_t seed = 0;
  std::vector<int32_t> primes;
};
inline constexpr size_t kMaxRandomDrawValues = size_t{1} << 27;  // 1 GiB of doubles
std::vector<double> ldvRandomNormalDraws(const RandomDrawSpec& spec, int32_t subjects,
                                         int32_t dimensions);

// The n-point Gauss-Hermite rule for the standard normal: points and weights summing to 1.
void ldvHermiteRule(int32_t n, std::vector<double>& points, std::vector<double>& weights);

// A random-coefficient structure handed to the kernels: the random coefficients' regression
// parameters (their design columns), the Cholesky parameters by rows (a, b) with a <= b (only
// a = b when `diagonal`), the subject index of each observation in source order, and the draws.
struct RandomFitState {
  std::vector<ParameterRecord*> coefficients;
  std::vector<ParameterRecord*> cholesky;
  std::vector<int32_t> choleskyRow, choleskyColumn;
  bool diagonal = false;
  std::vector<int32_t> subjectOf;
  int32_t subjects = 0;
  int32_t draws = 0;                // per subject
  std::vector<double> normals;      // subjects x draws x q, or draws x q when shared
  bool sharedDraws = false;         // every subject integrates over the same points
  std::vector<double> drawWeights;  // per draw: 1/R, or the quadrature weights
  // The mixed-model extension's instance, which the group's design is handed to at the first
  // evaluation (`prepared`).
  MixedInstance* instance = nullptr;
  bool prepared = false;
  // What the fit summary shows: the RANDOM statement's effects, SUBJECT variable, method
  // (RandomMethod) and its start (Halton).
  std::string effectsText, subjectName;
  int32_t method = kRandomHalton;
  int32_t start = 11;
  int32_t dimension() const { return static_cast<int32_t>(coefficients.size()); }
};

// Observation callbacks: (context, equation, mean mu at the draw, scale, y, code or category,
// the scale's derivatives, gradient, random index list with its length) -> -log L_i at the
// draw. With wantDerivatives the gradient receives the observation's scores; the entries of the
// random index list hold d mu / d theta on entry and the parameter's score on return. *status
// receives errorFlag.
using LdvRandomCallback = double (*)(LdvLikelihoodContext& context, const EquationRecord& equation,
                                     double mu, double sigma, double y, int32_t code,
                                     const ScaleDerivatives& scale, double* gradient,
                                     const int32_t* randomIndex, int32_t randomCount,
                                     int32_t* status);

double ldvRandObsProbit(LdvLikelihoodContext&, const EquationRecord&, double, double, double,
                        int32_t, const ScaleDerivatives&, double*, const int32_t*, int32_t,
                        int32_t*);
double ldvRandObsLogit(LdvLikelihoodContext&, const EquationRecord&, double, double, double,
                       int32_t, const ScaleDerivatives&, double*, const int32_t*, int32_t,
                       int32_t*);
double ldvRandObsCensored(LdvLikelihoodContext&, const EquationRecord&, double, double, double,
                          int32_t, const ScaleDerivatives&, double*, const int32_t*, int32_t,
                          int32_t*);
double ldvRandObsContinuous(LdvLikelihoodContext&, const EquationRecord&, double, double, double,
                            int32_t, const ScaleDerivatives&, double*, const int32_t*, int32_t,
                            int32_t*);

double ldvRandObsFrontier(LdvLikelihoodContext&, const EquationRecord&, double, double, double,
                          int32_t, const ScaleDerivatives&, double*, const int32_t*, int32_t,
                          int32_t*);

// The callback of the main equation's response (null: the family does not cover it).
LdvRandomCallback ldvRandomCallbackFor(const ResponseRecord& response);

// Kernels of the family (context.randomState points at a RandomFitState whose instance
// simulates the likelihood and calls the response's callback back). The objective is
// -sum_s log((1/R) sum_r prod_{i in s} L_i(r)); the gradient its derivative; the outer-product
// slot sums the subjects' gradient outer products and writes no objective.
int32_t ldvRandObjective(LdvKernelCall& call);
int32_t ldvRandGradient(LdvKernelCall& call);
int32_t ldvRandHessian(LdvKernelCall& call);

// Appends the Cholesky parameters "_Chol.a.b" of the random coefficients to the parameter list
// and records the random coefficients. 0, or 1 after a message.
int32_t ldvAppendRandomParameters(ProcedureContext& context, ModelSetup& setup,
                                  RandomParameterState& state, RandomFitState& fit);

// Starting values of the Cholesky parameters: 1 on the diagonal, 0 elsewhere (set before the
// group's starting values, whose INIT and BOUNDS items then apply to them), and their states:
// an element of a random coefficient held out of the group is held out as well (again once the
// starting values have found the collinear coefficients).
void ldvRandomStartingValues(RandomFitState& fit);
void ldvRandomParameterStates(RandomFitState& fit);

// The subject of each kept observation of the group, read from the SUBJECT variable, and the
// draws for the group's subjects. 0, or 1 after a message.
int32_t ldvPrepareRandomGroup(ProcedureContext& context, const RandomParameterState& state,
                              const GroupRows& group, const GroupReading& reading,
                              RandomFitState& fit);

// The mixed-model extension `vxvetch` as the RANDOM set-up loads it through `services`.
RandomExtension ldvMixedModelExtension(HostServices* services);

}  // namespace limdep
