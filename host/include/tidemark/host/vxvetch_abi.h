// The mixed-model extension `vxvetch`: the simulated likelihood of a model whose coefficients
// vary randomly between subjects. The procedure hands each BY group's design (the subject of
// every observation, the random coefficients' regressor values, the Cholesky structure and the
// normal draws); each evaluation then calls the procedure back once per observation and draw
// with the draw's part of the mean, and returns -sum_s log(sum_r w_r prod_i L_i(r)) with, on
// request, its gradient and the outer product of the subjects' gradients.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

// -log L_i of observation `observation` (source order) at a draw: `randomPart` is the draw's
// addition to the mean. With `gradient` (parameterCount doubles, zero except that the entries of
// the random index list hold d mean / d theta) the callback adds the observation's scores and
// turns the listed entries into their scores. A nonzero *status fails the evaluation.
using MixedObservationCallback = double (*)(void* context, int32_t observation, double randomPart,
                                            double* gradient, const int32_t* randomIndex,
                                            int32_t randomCount, int32_t* status);

// One BY group's design; the instance copies what it keeps.
struct MixedModelDesign {
  int32_t observationCount;
  int32_t subjectCount;
  const int32_t* subjectOf;      // per observation, 0 .. subjectCount - 1
  int32_t dimension;             // q, the random coefficients
  int32_t elementCount;          // the Cholesky elements C(a, b), a <= b
  const double* regressors;      // observationCount x q: the random coefficients' design values
  const int32_t* elementRow;     // a
  const int32_t* elementColumn;  // b: coefficient b varies by sum over a of C(a, b) u_a
  int32_t drawCount;             // R per subject
  int32_t sharedDraws;           // nonzero: every subject uses the same R points
  const double* normals;         // (shared ? R : subjectCount R) x q standard normal values
  const double* drawWeights;     // R weights summing to 1
};

struct MixedEvaluation {
  MixedObservationCallback callback;
  void* context;
  const double* elementValues;  // elementCount
  const int32_t* elementIndex;  // gradient position of each element, -1 when held fixed
  int32_t parameterCount;
  int32_t pad;
  double* gradient;      // null, or parameterCount doubles (overwritten)
  double* outerProduct;  // null, or the packed lower triangle (overwritten)
  double objective;      // out
};
TM_PIN_OFFSET(MixedEvaluation, gradient, 40);
TM_PIN_OFFSET(MixedEvaluation, objective, 56);

struct MixedInstance;
struct MixedInstanceOps {
  void (*destroy)(MixedInstance* instance);  // word 0
  // 1: the group's design; 0, or nonzero with the reason in the messages
  int32_t (*prepare)(MixedInstance* instance, const MixedModelDesign* design);
  // 2: 0; 1 when a callback gave a nonzero status (nothing usable written)
  int32_t (*evaluate)(MixedInstance* instance, MixedEvaluation* evaluation);
};

struct MixedInstance {
  const MixedInstanceOps* ops;  // word 0
  HostMessageSink* messages;    // word 1
  void* reserved2[2];
};
TM_PIN_WORD(MixedInstance, messages, 1);

// The extension (loaded by the name "vxvetch").
struct MixedExtension {
  uint64_t magic;                            // word 0: kExtensionMagic
  const char* name;                          // word 1: "vxvetch"
  void (*release)(MixedExtension* service);  // word 2
  ExtensionVersionQuery interfaceVersion;    // word 3
  ExtensionVersionQuery componentVersion;    // word 4
  void* reserved5[4];
  MixedInstance* (*createInstance)(MixedExtension* service);  // word 9; null on failure
};
TM_PIN_WORD(MixedExtension, createInstance, 9);

}  // extern "C"
