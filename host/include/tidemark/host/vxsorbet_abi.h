// The Monte Carlo integration extension `vxsorbet`: the negative log of a multivariate normal
// term (the density of the components observed as values times the probability that the others
// fall into their limits) by the Genz-Bretz separation of variables over a Cholesky factor, on
// randomly shifted Halton points or pseudo-random points, with finite-difference derivatives by
// the limits and the correlations on common random numbers. All records at pinned offsets.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

// Component kinds.
enum : int32_t {
  kVxsorbetValue = 0,     // observed as a value
  kVxsorbetAbove = -1,    // above its limit
  kVxsorbetBelow = -2,    // below its limit
  kVxsorbetBetween = -3,  // between its two limits
};

// Point sets.
enum : uint8_t {
  kVxsorbetPseudoRandom = 0,  // every point's uniforms from the draw callback
  kVxsorbetHalton = 1,        // Halton points, shifted modulo 1 by one draw per evaluation
};

// Fills `count` uniforms on (0, 1) into `buffer`; 0, or nonzero when no draw can be made.
typedef int32_t (*VxsorbetDrawFn)(void* context, int32_t count, double* buffer);
// Restarts the draws from `seed`, so that evaluations with the same seed see the same draws.
typedef int32_t (*VxsorbetSeedFn)(void* context, int32_t seed);

// The integration settings (80 bytes).
struct VxsorbetIntegration {
  int32_t dimension;         // 0: written by the instance (uniforms per point)
  int32_t reserved4;         // 4
  uint8_t fixedCount;        // 8: 1 (only the fixed-count mode is offered)
  uint8_t pointSet;          // 9: kVxsorbetPseudoRandom or kVxsorbetHalton
  uint8_t antithetic;        // 10: 1 averages every point with its reflection 1 - u
  uint8_t reserved11;        // 11
  int32_t fixedEvaluations;  // 12: points per integral (at least 1)
  double reserved16[2];      // 16
  double* buffer;            // 32: `dimension` doubles; the instance's own when null
  void* drawContext;         // 40
  VxsorbetDrawFn draw;       // 48
  VxsorbetSeedFn seedDraws;  // 56
  void* reserved64[2];       // 64
};
TM_PIN_OFFSET(VxsorbetIntegration, fixedEvaluations, 12);
TM_PIN_OFFSET(VxsorbetIntegration, buffer, 32);
TM_PIN_OFFSET(VxsorbetIntegration, draw, 48);
TM_PIN_SIZE(VxsorbetIntegration, 80);

// One problem. The caller owns every buffer: kinds (n), limits (2n: the value or the single
// limit first, lower then upper for kVxsorbetBetween; already centred and scaled), work (n),
// the lower Cholesky factor of the correlation matrix packed by rows (n(n+1)/2, unit rows),
// limit derivatives (2n) and correlation derivatives (n(n-1)/2, pair (r, c), c < r, at
// c + r(r-1)/2).
struct VxsorbetProblem {
  int32_t componentCount;           // 0
  int32_t reserved4[3];             // 4
  int32_t* kinds;                   // 16
  double* limits;                   // 24
  double* work;                     // 32
  double* cholesky;                 // 40
  double* limitDerivatives;         // 48
  double* choleskyDerivatives;      // 56 (not used)
  double* correlationDerivatives;   // 64
  double* jacobian;                 // 72 (not used)
  double* jacobianInverse;          // 80 (not used)
  void* reserved88;                 // 88
  double value;                     // 96: -log of the term, written by evaluate
  int32_t seed;                     // 104: seed of this evaluation's draws
  int32_t reserved108;              // 108
  double step;                      // 112: finite-difference step of the limits
  VxsorbetIntegration integration;  // 120
  int32_t wantDerivatives;          // 200: 1 fills the derivatives too
  int32_t reserved204;              // 204
};
TM_PIN_OFFSET(VxsorbetProblem, kinds, 16);
TM_PIN_OFFSET(VxsorbetProblem, cholesky, 40);
TM_PIN_OFFSET(VxsorbetProblem, correlationDerivatives, 64);
TM_PIN_OFFSET(VxsorbetProblem, value, 96);
TM_PIN_OFFSET(VxsorbetProblem, seed, 104);
TM_PIN_OFFSET(VxsorbetProblem, step, 112);
TM_PIN_OFFSET(VxsorbetProblem, integration, 120);
TM_PIN_OFFSET(VxsorbetProblem, wantDerivatives, 200);
TM_PIN_SIZE(VxsorbetProblem, 208);

struct VxsorbetInstance;
struct VxsorbetInstanceOps {
  void (*destroy)(VxsorbetInstance* instance);  // word 0
  // The lower tail guard (threshold, slope, intercept): below the threshold a probability p
  // contributes slope p + intercept instead of -log p.
  void (*setTailGuard)(VxsorbetInstance* instance, const double guard[3]);  // word 1
  void* reserved2[18];
  // 0 with `value` (and the derivatives when wanted) stored; 1 when the term is not finite
  // (nothing stored); 2 when the problem is malformed or no draw could be made.
  int32_t (*evaluate)(VxsorbetInstance* instance, VxsorbetProblem* problem);  // word 20
  // Tells the instance that the factor changed; always 0.
  int32_t (*prepareDerivatives)(VxsorbetInstance* instance, const double* cholesky);  // word 21
};
TM_PIN_WORD(VxsorbetInstanceOps, evaluate, 20);
TM_PIN_WORD(VxsorbetInstanceOps, prepareDerivatives, 21);

struct VxsorbetInstance {
  const VxsorbetInstanceOps* ops;  // word 0
  void* reserved1[3];              // the instance's own
};

// The extension (loaded by the name "vxsorbet").
struct VxsorbetExtension {
  uint64_t magic;                               // word 0: kExtensionMagic
  const char* name;                             // word 1: "vxsorbet"
  void (*release)(VxsorbetExtension* service);  // word 2
  ExtensionVersionQuery interfaceVersion;       // word 3
  ExtensionVersionQuery componentVersion;       // word 4
  void* reserved5[4];
  VxsorbetInstance* (*createInstance)(VxsorbetExtension* service);  // word 9; null on failure
};
TM_PIN_WORD(VxsorbetExtension, createInstance, 9);

}  // extern "C"
