// Binary interface of the nonlinear optimization service `vxpirt`, a sibling extension of the
// host. A caller creates an optimizer object, writes its 768-byte options record (the problem:
// parameter count, coordinate vector, bounds, context), installs its callbacks and runs it. The
// callbacks receive the object and read the coordinates through the options; they store the
// objective through the counters' current-objective pointer and the gradient in the result's
// gradient vector. After a run the coordinate vector holds the estimates, the result the
// objective and gradient there, and the second-derivative record the packed matrix of second
// derivatives of the objective at the estimates (central differences of the gradient).
#pragma once

#include <cstddef>
#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

// Techniques (options byte 32).
enum : int32_t {
  kOptimizerTechniqueNoGradient = 4,  // bounded quasi-Newton on finite-difference gradients
  kOptimizerTechniqueGradient = 6,    // bounded quasi-Newton on the caller's gradient
};

// Technique codes (options byte 49): which search a run makes. These codes run the optimizer
// server's search of the same number (its Newton-type and trust-region steps, the ones the
// limited dependent variable procedure uses), on the gradient the technique word (byte 32)
// names. Every other code, among them 0 and the technique words 4 and 6 that some callers copy
// into this byte, runs the bounded limited-memory quasi-Newton search (NLopt's L-BFGS).
enum : uint8_t {
  kOptimizerCodeTrustRegion = 2,    // trust region on differenced second derivatives
  kOptimizerCodeNewtonRaphson = 3,  // Newton-Raphson with a line search
  kOptimizerCodeDoubleDogleg = 9,   // double dogleg on a BFGS-updated Hessian
  kOptimizerCodeQuasiNewton = 10,   // dense BFGS with a line search
};

// Run statuses. Zero or positive: converged (the code says by which criterion); negative: not.
enum : int32_t {
  kOptimizerConvergedGradient = 0,  // the largest projected gradient component is small
  kOptimizerConvergedFunction = 1,  // the relative change of the objective is small
  kOptimizerConvergedStep = 2,      // the relative change of the coordinates is small
  kOptimizerStoppedAtLimit = -5,    // the iteration or function-call limit was reached
  kOptimizerRoundoff = -8,          // no further progress possible in floating point
  kOptimizerFailed = -9,            // the method failed (for example repeated failed evaluations)
  kOptimizerStartFailed = -10,      // the objective cannot be evaluated at the start
  kOptimizerBadProblem = -11,       // no coordinates, bounds out of order, a start outside them
  kOptimizerNoMemory = -12,
};

// Bits of the options' flags word (offset 0).
enum : uint32_t {
  // The caller does not need the second derivatives at the end of a run (it forms its
  // covariance elsewhere): the run ends with the gradient at the estimates alone.
  kOptimizerFlagNoSecondDerivatives = 2u,
  // A coordinate with a positive lower bound is a scale of its own (a variance, say) whose value
  // may lie far below 1: the finite differences (of the objective for the gradient, of the
  // gradient for the second derivatives) step relative to its value, not below the bound,
  // instead of relative to max(1, |x|), a step that could be as large as the value itself.
  kOptimizerFlagRelativeSteps = 4u,
  // The caller needs the second derivatives at the end of a run only roughly (to test whether an
  // estimate differs from zero, say): they are forward differences of the gradient against the
  // gradient at the estimates, k + 1 gradient evaluations instead of 2k + 1, with an error of
  // the order of the step instead of its square.
  kOptimizerFlagForwardSecondDerivatives = 8u,
};

// The options record. A double counts as unset when its upper 16 bits are all ones (the host's
// missing-value pattern). The service reads the named fields; the reserved bytes are the
// caller's to leave alone.
// The update memory word is a floor: a positive word w keeps max(w, 20) correction pairs in the
// quasi-Newton update, so a problem of up to 20 coordinates gets a full-rank update however low
// the word; 0 or less leaves the number to the method.
struct OptimizerOptions {
  uint32_t flags;            // 0: kOptimizerFlag*
  uint8_t reserved4[15];     // 4
  uint8_t enabled;           // 19
  uint8_t reserved20[8];     // 20
  int32_t lineSearch;        // 28
  int32_t technique;         // 32: kOptimizerTechnique*
  uint8_t reserved36[12];    // 36
  uint8_t lineSearchCode;    // 48
  uint8_t techniqueCode;     // 49: kOptimizerCode* (above)
  uint8_t reserved50[38];    // 50
  int32_t updateMemory;      // 88: floor on the update's correction pairs (above)
  uint8_t reserved92[24];    // 92
  int32_t maxFunctionCalls;  // 116
  int32_t paramCount;        // 120: k
  uint8_t reserved124[40];   // 124
  int32_t printLevel;        // 164
  int32_t checkLevel;        // 168
  uint8_t reserved172[4];    // 172
  double stepFraction;       // 176
  double stepTolerance;      // 184: relative change of the coordinates
  double gradientTolerance;  // 192: largest projected gradient component
  double maxSeconds;         // 200: wall-clock bound of the search (unset or not above 0: none)
  double maxStep;            // 208: largest first step (0: the method's own)
  uint8_t reserved216[8];    // 216
  double maxIterations;      // 224
  double targetObjective;    // 232: stop below this value (unset: none)
  double objectiveCeiling;   // 240
  uint8_t reserved248[104];  // 248
  double functionTolerance;  // 352: relative change of the objective
  uint8_t reserved360[88];   // 360
  double differenceStep;     // 448: relative step of finite-difference gradients
  uint8_t reserved456[24];   // 456
  double* coordinates;       // 480: k values, moved in place
  uint8_t reserved488[48];   // 488
  const double* lower;       // 536
  const double* upper;       // 544
  uint8_t reserved552[8];    // 552
  void* context;             // 560: the caller's record, for its callbacks
  uint8_t reserved568[200];  // 568
};

struct OptimizerObject;

// The caller's callbacks: 0 on success, non-zero when the evaluation failed (the optimizer
// then treats the point as unusable).
struct OptimizerCallbacks {
  int32_t (*objective)(OptimizerObject* optimizer);
  int32_t (*gradient)(OptimizerObject* optimizer);         // objective and gradient together
  int32_t (*iterationRecord)(OptimizerObject* optimizer);  // after each accepted iteration
};

struct OptimizerMethods {
  void (*reset)(OptimizerObject* optimizer);
  // Takes the options (given twice: the caller's record and the one to keep; they may be the
  // same) and checks them; 0 or a negative run status.
  int32_t (*applyOptions)(OptimizerObject* optimizer, const OptimizerOptions* given,
                          OptimizerOptions* kept, OptimizerMethods* methods);
  int32_t (*run)(OptimizerObject* optimizer);
  // The caller runs a further estimation pass (through another service) around this run: phase
  // 1 before the run, phase 2 after it (`value`: the caller's count, not used). The service
  // answers in the object's furtherPass record; 0, or kOptimizerBadProblem for another phase.
  int32_t (*notifyFurtherPass)(OptimizerObject* optimizer, int32_t phase, double value);
  void (*finish)(OptimizerObject* optimizer);
  // Without a search: the objective, its gradient and the second derivatives at the
  // coordinates, into the result and the second-derivative record; 0 or a negative status.
  int32_t (*evaluate)(OptimizerObject* optimizer);
};

struct OptimizerResult {
  double objective;
  double* gradient;  // k values
};

struct OptimizerCounters {
  double iterations;
  int32_t functionCalls;
  int32_t gradientCalls;
  double* currentObjective;  // where the callbacks store the objective they computed
  double lastStepLength;
  double lastObjectiveChange;
};

struct OptimizerStatistics {
  double restarts;  // times the quasi-Newton update was restarted
};

struct OptimizerSecondDerivatives {
  int32_t order;
  double* packed;  // k(k+1)/2 values, element (i, j), j <= i, at i(i+1)/2 + j
};

// The answers to a further-pass notification. Phase 1: the largest projected gradient component
// at which the run will stop (missing when the run applies no gradient criterion). Phase 2: the
// objective at the estimates and the largest projected gradient component there.
struct OptimizerFurtherPassAnswers {
  double gradientCriterion;
  double objective;
  double projectedGradient;
};

struct OptimizerObject {
  OptimizerMethods* methods;
  OptimizerCallbacks callbacks;
  OptimizerOptions options;
  OptimizerResult result;
  OptimizerCounters counters;
  OptimizerStatistics statistics;
  OptimizerSecondDerivatives secondDerivatives;
  int32_t finished;
  void* implementation;  // the service's own state
  OptimizerFurtherPassAnswers furtherPass;
};

// The service `vxpirt` (its first words are an extension header).
struct OptimizerService {
  uint64_t magic;                              // word 0: kExtensionMagic
  const char* name;                            // word 1: "vxpirt"
  void (*release)(OptimizerService* service);  // word 2
  ExtensionVersionQuery interfaceVersion;      // word 3
  ExtensionVersionQuery componentVersion;      // word 4
  void* reserved5[4];
  // word 9: a new optimizer object, or null (with a message to the sink) without memory.
  OptimizerObject* (*createOptimizer)(OptimizerService* service, HostMessageSink* sink);
  // word 10: frees an optimizer object and everything it holds; null is accepted.
  void (*destroyOptimizer)(OptimizerService* service, OptimizerObject* optimizer);
};

}  // extern "C"

TM_PIN_SIZE(OptimizerOptions, 768);
TM_PIN_OFFSET(OptimizerOptions, enabled, 19);
TM_PIN_OFFSET(OptimizerOptions, lineSearch, 28);
TM_PIN_OFFSET(OptimizerOptions, technique, 32);
TM_PIN_OFFSET(OptimizerOptions, lineSearchCode, 48);
TM_PIN_OFFSET(OptimizerOptions, techniqueCode, 49);
TM_PIN_OFFSET(OptimizerOptions, updateMemory, 88);
TM_PIN_OFFSET(OptimizerOptions, maxFunctionCalls, 116);
TM_PIN_OFFSET(OptimizerOptions, paramCount, 120);
TM_PIN_OFFSET(OptimizerOptions, printLevel, 164);
TM_PIN_OFFSET(OptimizerOptions, checkLevel, 168);
TM_PIN_OFFSET(OptimizerOptions, stepFraction, 176);
TM_PIN_OFFSET(OptimizerOptions, stepTolerance, 184);
TM_PIN_OFFSET(OptimizerOptions, gradientTolerance, 192);
TM_PIN_OFFSET(OptimizerOptions, maxSeconds, 200);
TM_PIN_OFFSET(OptimizerOptions, maxStep, 208);
TM_PIN_OFFSET(OptimizerOptions, maxIterations, 224);
TM_PIN_OFFSET(OptimizerOptions, targetObjective, 232);
TM_PIN_OFFSET(OptimizerOptions, objectiveCeiling, 240);
TM_PIN_OFFSET(OptimizerOptions, functionTolerance, 352);
TM_PIN_OFFSET(OptimizerOptions, differenceStep, 448);
TM_PIN_OFFSET(OptimizerOptions, coordinates, 480);
TM_PIN_OFFSET(OptimizerOptions, lower, 536);
TM_PIN_OFFSET(OptimizerOptions, upper, 544);
TM_PIN_OFFSET(OptimizerOptions, context, 560);
TM_PIN_WORD(OptimizerService, release, 2);
TM_PIN_WORD(OptimizerService, createOptimizer, 9);
TM_PIN_WORD(OptimizerService, destroyOptimizer, 10);
