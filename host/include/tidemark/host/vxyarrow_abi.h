// The variable-selection extension `vxyarrow`: forward selection or backward elimination of a
// model's parameters by AIC or SBC. A procedure describes every parameter as a candidate, the
// instance runs the search and calls the procedure back once per candidate model, which sets
// the model up on the instance's problem object; the instance then fits it through the problem
// object's optimizer and keeps the history of the steps. All records at pinned offsets.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"
#include "tidemark/host/qorcedar_abi.h"

extern "C" {

// Candidate states the procedure gives.
enum : int32_t {
  kVarselSelectable = 0,
  kVarselKeptOut = 1,
  kVarselAlwaysIn = 2,
};

// One candidate (48 bytes), one per parameter in the procedure's parameter order.
struct VarselCandidate {
  void* parameter;     // 0: the procedure's parameter record
  const char* name;    // 8
  int32_t nameLength;  // 16
  int32_t state;       // 20: kVarselSelectable, kVarselKeptOut or kVarselAlwaysIn
  uint8_t random;      // 24: a random-parameter element
  uint8_t pad25;
  uint8_t entered;   // 26: per candidate fit, 1 for the candidate just entering the model
  uint8_t fitState;  // 27: per candidate fit, 0 in the model, 2 out of it
  uint8_t pad28[12];
  uint8_t chosen;  // 40: after the run, 1 when the candidate belongs to the chosen model
  uint8_t pad41[7];
};
TM_PIN_OFFSET(VarselCandidate, state, 20);
TM_PIN_OFFSET(VarselCandidate, random, 24);
TM_PIN_OFFSET(VarselCandidate, entered, 26);
TM_PIN_OFFSET(VarselCandidate, fitState, 27);
TM_PIN_OFFSET(VarselCandidate, chosen, 40);
TM_PIN_SIZE(VarselCandidate, 48);

struct VarselCandidateList {
  VarselCandidate* first;
  int32_t count;
};

// The problem object of a candidate fit ("interface 1"): its operations (word 8), the kernel
// table the procedure fills (word 9; the kernels are called with the problem object), the
// options record (word 10, as the optimizer server's, user data at 560), the technique record
// (word 16: byte 1 the kernel kind) and, at the offsets of the server's result block, the value,
// run and matrix records the kernels write.
struct VarselProblem;
struct VarselProblemOps {
  void (*reset)(VarselProblem* problem);
  // The NLOPTIONS statement record; 0, or nonzero when an option is refused.
  int32_t (*applyOptions)(VarselProblem* problem, const void* optionList);
  // Defines the fit from the kernel table and the options record; 0, nonzero failed.
  int32_t (*define)(VarselProblem* problem, const char* const* parameterNames);
};
struct VarselProblem {
  void* reserved0[8];
  const VarselProblemOps* ops;      // word 8
  OptimizerKernelTable* kernels;    // word 9
  OptimizerOptionsRecord* options;  // word 10
  void* reserved11[2];
  OptimizerValueRecord* value;          // 104
  OptimizerActiveSetRecord* activeSet;  // 112
  OptimizerStepRecord* step;            // 120
  uint8_t* technique;                   // 128 (word 16)
  OptimizerLimitRecord* limits;         // 136
  OptimizerRunRecord* run;              // 144
  OptimizerEstimateRecord* estimates;   // 152
  OptimizerMatrixRecord* matrix;        // 160
  uint8_t pad168[64];
  // 232: what a call of the kernel table's progress entry B (word 13) reports: 1 an iteration
  // of the fit just ended (its number and objective), any other value the fit's end (its
  // iterations and objective).
  int32_t stepPhase;
  int32_t pad236;
};
TM_PIN_WORD(VarselProblem, ops, 8);
TM_PIN_OFFSET(VarselProblem, stepPhase, 232);
inline constexpr int32_t kVarselStepIteration = 1;
inline constexpr int32_t kVarselStepFitEnd = 0;
TM_PIN_WORD(VarselProblem, kernels, 9);
TM_PIN_WORD(VarselProblem, options, 10);
TM_PIN_OFFSET(VarselProblem, value, 104);
TM_PIN_WORD(VarselProblem, technique, 16);
TM_PIN_OFFSET(VarselProblem, run, 144);
TM_PIN_OFFSET(VarselProblem, matrix, 160);

struct VarselInstance;
// Sets the candidate model up for fitting on `problem`; 0 ready, nonzero: the candidate is
// skipped (the base model's failure ends the run).
using VarselCandidateCallback = int32_t (*)(VarselInstance* instance, VarselCandidateList* list,
                                            void* context, VarselProblem* problem);
using VarselIterationHook = int32_t (*)(void* iteration, void* context, void* fit);

// One step of the history: the candidate that entered (-100 at step 0 without a base model,
// -1 none) or left (-1 none), and the criteria of the model after the step.
struct VarselStep {
  int32_t entered;
  int32_t removed;
  double aic;
  double sbc;
};
TM_PIN_SIZE(VarselStep, 24);

// The history record: the candidate array first (with the chosen flags), the steps after.
struct VarselHistory {
  VarselCandidate* candidates;  // 0
  int32_t candidateCount;       // 8
  int32_t stepCount;            // 12
  const VarselStep* steps;      // 16
};
struct VarselResult {
  void* reserved0;
  const VarselHistory* history;  // word 1
};

struct VarselInstanceOps {
  void (*destroy)(VarselInstance* instance);                         // word 0
  void (*setDirection)(VarselInstance* instance, int32_t backward);  // 1: 0 forward
  // 2: 0 AIC, 1 SBC, with the observations the SBC penalty counts
  void (*setCriterion)(VarselInstance* instance, int32_t criterion, double observations);
  void (*setMaxSteps)(VarselInstance* instance, int32_t steps);  // 3
  // 4: a step is taken only when it lowers the criterion by more than this
  void (*setStop)(VarselInstance* instance, double stop);
  // 5: keep the estimates of the current model as the next candidates' starting values
  void (*setKeepStarts)(VarselInstance* instance, int32_t keep);
  void (*setCandidateCallback)(VarselInstance* instance, VarselCandidateCallback callback);  // 6
  void (*setIterationHook)(VarselInstance* instance, VarselIterationHook hook);              // 7
  // 8: runs the search; `values` holds one slot per candidate (the stored starting values).
  // 0 done, nonzero failed (its messages in the list).
  int32_t (*run)(VarselInstance* instance, VarselCandidateList* list, void* context,
                 double* values);
  // 9: the result (null when there is none); the output manager and the name widths are for
  // the caller's table and may be ignored.
  const VarselResult* (*result)(VarselInstance* instance, void* manager, int32_t width,
                                int32_t minimum);
  // 10: nonzero when `values` holds the estimates of an earlier candidate model
  int32_t (*storedStarts)(VarselInstance* instance);
};
TM_PIN_WORD(VarselInstanceOps, run, 8);
TM_PIN_WORD(VarselInstanceOps, result, 9);
TM_PIN_WORD(VarselInstanceOps, storedStarts, 10);

struct VarselInstance {
  const VarselInstanceOps* ops;  // word 0
  void* memory;                  // word 1: the instance's pool (HostPool)
  HostMessageSink* messages;     // word 2: the messages of the last run
  void* reserved3[2];
  int32_t direction;      // 40: 0 forward selection, nonzero backward elimination
  uint8_t selectionMade;  // 44: the run took at least one step
  uint8_t pad45[3];
};
TM_PIN_WORD(VarselInstance, messages, 2);
TM_PIN_OFFSET(VarselInstance, direction, 40);
TM_PIN_OFFSET(VarselInstance, selectionMade, 44);

// The extension (loaded by the name "vxyarrow").
struct VarselExtension {
  uint64_t magic;                             // word 0: kExtensionMagic
  const char* name;                           // word 1: "vxyarrow"
  void (*release)(VarselExtension* service);  // word 2
  ExtensionVersionQuery interfaceVersion;     // word 3
  ExtensionVersionQuery componentVersion;     // word 4
  void* reserved5[4];
  VarselInstance* (*createInstance)(VarselExtension* service);  // word 9; null on failure
};
TM_PIN_WORD(VarselExtension, createInstance, 9);

}  // extern "C"
