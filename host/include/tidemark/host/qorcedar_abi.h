// The optimizer server behind the bridge `qorcedar` (interface 3) and the optimization printing
// service behind `qorbirch`: the server block a procedure keeps, the kernel table it fills, the
// options, print and result records the server owns, and the operations, all at pinned offsets.
// A procedure loads a bridge through ProcHost word 85 and calls its entry with the block.
#pragma once

#include <cstdint>

#include "tidemark/host/layout_pins.h"

extern "C" {

struct OptimizerServerBlock;

// Kernels are called with the server block first; they find the trial point in the options
// record's parameter vector and write into the result block's records. 0 = success.
using OptimizerKernel = int32_t (*)(OptimizerServerBlock* server);
// Row `index` of the linear constraints (one double per parameter) and its right-hand side:
// the first `equalityCount` read row·x = rhs, the others row·x >= rhs.
using OptimizerConstraintRow = int32_t (*)(OptimizerServerBlock* server, int32_t index, double* row,
                                           double* rhs);
using OptimizerProgress = int32_t (*)(OptimizerServerBlock* server, double a, double b);

struct OptimizerKernelTable {
  OptimizerConstraintRow constraintRow;  // word 0
  OptimizerKernel objective;             // word 1: the objective (minimised)
  OptimizerKernel gradient;              // word 2: objective and gradient
  void* reserved3;                       // word 3: cleared by the callers
  void* reserved4;
  OptimizerKernel hessian;  // word 5: the outer product of the observations' gradients
  void* reserved6[5];
  OptimizerProgress progressA;  // word 11
  void* reserved12;
  OptimizerProgress progressB;  // word 13
  void* reserved14[2];
};
TM_PIN_WORD(OptimizerKernelTable, objective, 1);
TM_PIN_WORD(OptimizerKernelTable, gradient, 2);
TM_PIN_WORD(OptimizerKernelTable, hessian, 5);
TM_PIN_WORD(OptimizerKernelTable, progressA, 11);
TM_PIN_WORD(OptimizerKernelTable, progressB, 13);

// The options record. Doubles holding the missing pattern (top 16 bits all ones) take the
// server's defaults: 200 iterations, 1000 function calls, FCONV 1.053671212772351e-9, GCONV
// 1e-8, ABSGCONV 1e-5, no ABSCONV and no XCONV.
struct OptimizerOptionsRecord {
  int32_t reserved0;
  uint32_t printLevel;  // 4: 0 none, 1 summary, 2 iteration history, 3 everything
  uint8_t pad8[11];
  uint8_t hasBounds;             // 19
  uint8_t hasLinearConstraints;  // 20
  uint8_t pad21[11];
  int32_t problemKind;  // 32: 5 = objective, gradient and Hessian-slot kernels
  uint8_t pad36[13];
  uint8_t kernelKind;  // 49: 5 as problemKind
  uint8_t pad50[38];
  int32_t technique;  // 88: TechniqueCode of host/optimizer/minimisation_techniques.h; below 1: QUANEW
  uint8_t pad92[28];
  int32_t parameterCount;  // 120
  uint8_t pad124[20];
  int32_t constraintCount;  // 144: equalities plus inequalities
  int32_t equalityCount;    // 148: the equalities come first
  uint8_t pad152[12];
  int32_t analyticGradient;  // 164: 1 uses the gradient kernel
  int32_t hessianKernel;     // 168: 1 lets the covariance kinds use the Hessian-slot kernel
  uint8_t pad172[36];
  double maxIterations;  // 208
  double pad216;
  double maxFunctionCalls;      // 224
  double absGradientTolerance;  // 232: ABSGCONV
  double absObjective;          // 240: ABSCONV
  double stepTolerance;         // 248: XCONV
  // 256: a constant the kernels' objective leaves out (0 when none): the objective values the
  // server prints are the kernels' plus this, the caller's own objective.
  double printedObjectiveOffset;
  uint8_t pad264[40];
  double relFunctionTolerance;  // 304: FCONV
  uint8_t pad312[40];
  double relGradientTolerance;  // 352: GCONV
  uint8_t pad360[120];
  double* parameters;  // 480: the parameter vector the kernels read
  uint8_t pad488[48];
  double* lower;  // 536
  double* upper;  // 544
  double pad552;
  void* userData;  // 560
  uint8_t pad568[68];
  uint8_t keepDefaultTables;  // 636
  uint8_t pad637[47];
  uint32_t updateMemory;  // 684: correction pairs of the quasi-Newton update
};
TM_PIN_OFFSET(OptimizerOptionsRecord, printLevel, 4);
TM_PIN_OFFSET(OptimizerOptionsRecord, hasBounds, 19);
TM_PIN_OFFSET(OptimizerOptionsRecord, hasLinearConstraints, 20);
TM_PIN_OFFSET(OptimizerOptionsRecord, problemKind, 32);
TM_PIN_OFFSET(OptimizerOptionsRecord, kernelKind, 49);
TM_PIN_OFFSET(OptimizerOptionsRecord, technique, 88);
TM_PIN_OFFSET(OptimizerOptionsRecord, parameterCount, 120);
TM_PIN_OFFSET(OptimizerOptionsRecord, constraintCount, 144);
TM_PIN_OFFSET(OptimizerOptionsRecord, equalityCount, 148);
TM_PIN_OFFSET(OptimizerOptionsRecord, analyticGradient, 164);
TM_PIN_OFFSET(OptimizerOptionsRecord, hessianKernel, 168);
TM_PIN_OFFSET(OptimizerOptionsRecord, maxIterations, 208);
TM_PIN_OFFSET(OptimizerOptionsRecord, maxFunctionCalls, 224);
TM_PIN_OFFSET(OptimizerOptionsRecord, printedObjectiveOffset, 256);
TM_PIN_OFFSET(OptimizerOptionsRecord, relFunctionTolerance, 304);
TM_PIN_OFFSET(OptimizerOptionsRecord, relGradientTolerance, 352);
TM_PIN_OFFSET(OptimizerOptionsRecord, parameters, 480);
TM_PIN_OFFSET(OptimizerOptionsRecord, lower, 536);
TM_PIN_OFFSET(OptimizerOptionsRecord, upper, 544);
TM_PIN_OFFSET(OptimizerOptionsRecord, userData, 560);
TM_PIN_OFFSET(OptimizerOptionsRecord, keepDefaultTables, 636);
TM_PIN_OFFSET(OptimizerOptionsRecord, updateMemory, 684);
TM_PIN_SIZE(OptimizerOptionsRecord, 688);

// The names of the server's output tables ("IterHist", ...), null for a table not printed.
struct OptimizerTableNames {
  int32_t reserved0;
  int32_t printOff;  // 4: 1 prints nothing
  uint8_t pad8[36];
  int32_t historyOff;  // 44
  uint8_t pad48[32];
  int32_t failureSeen;  // 80
  int32_t pad84;
  const char* names[13];  // 88: InputOptions, IterHist, IterStop, ConvergenceStatus, ...
  // 192: where a printing service writes its tables (the server's own print record has its
  // manager at its field 192), or null: the service prints nothing.
  void* outputManager;
  const char* extraTable;  // 200: a further table whose rows are the iteration steps, or null
};
TM_PIN_OFFSET(OptimizerTableNames, printOff, 4);
TM_PIN_OFFSET(OptimizerTableNames, historyOff, 44);
TM_PIN_OFFSET(OptimizerTableNames, failureSeen, 80);
TM_PIN_OFFSET(OptimizerTableNames, names, 88);
TM_PIN_OFFSET(OptimizerTableNames, outputManager, 192);
TM_PIN_OFFSET(OptimizerTableNames, extraTable, 200);

struct OptimizerPrintRecord {
  uint8_t pad0[12];
  uint32_t flags;               // 12
  OptimizerTableNames* tables;  // 16
  void* cleared[2];             // 24
  void* pad40;
  void* word48;                // 48
  const void* parameterNames;  // 56
  uint8_t pad64[128];
  void* outputManager;  // 192
  uint8_t pad200[496];
  char procedureText[32];       // 696 ("nuv")
  int32_t procedureTextLength;  // 728
  char statementText[32];       // 732 ("drav")
  int32_t statementTextLength;  // 764
};
TM_PIN_OFFSET(OptimizerPrintRecord, flags, 12);
TM_PIN_OFFSET(OptimizerPrintRecord, tables, 16);
TM_PIN_OFFSET(OptimizerPrintRecord, cleared, 24);
TM_PIN_OFFSET(OptimizerPrintRecord, parameterNames, 56);
TM_PIN_OFFSET(OptimizerPrintRecord, outputManager, 192);
TM_PIN_OFFSET(OptimizerPrintRecord, procedureText, 696);
TM_PIN_OFFSET(OptimizerPrintRecord, procedureTextLength, 728);
TM_PIN_OFFSET(OptimizerPrintRecord, statementText, 732);
TM_PIN_OFFSET(OptimizerPrintRecord, statementTextLength, 764);

// The records of the result block.
struct OptimizerValueRecord {
  int32_t parameterCount;  // 0
  uint8_t pad4[52];
  double objective;  // 56
  double* gradient;  // 64: the gradient kernel's destination, or null
};
TM_PIN_OFFSET(OptimizerValueRecord, objective, 56);
TM_PIN_OFFSET(OptimizerValueRecord, gradient, 64);

struct OptimizerActiveSetRecord {
  uint8_t pad0[224];
  double* projectedGradient;  // 224: n minus the active rows' rank entries
  double* multipliers;        // 232: active bounds first, then active linear constraints in order
  uint8_t pad240[100];
  int32_t activeConstraintCount;  // 340
  int32_t activeBoundCount;       // 344
  uint8_t pad348[36];
  uint8_t* constraintKinds;  // 384: written by the caller (2 restriction, 1 ordering)
};
TM_PIN_OFFSET(OptimizerActiveSetRecord, projectedGradient, 224);
TM_PIN_OFFSET(OptimizerActiveSetRecord, multipliers, 232);
TM_PIN_OFFSET(OptimizerActiveSetRecord, activeConstraintCount, 340);
TM_PIN_OFFSET(OptimizerActiveSetRecord, activeBoundCount, 344);
TM_PIN_OFFSET(OptimizerActiveSetRecord, constraintKinds, 384);

struct OptimizerStepRecord {
  uint8_t pad0[40];
  double differenceStep;  // 40: relative step of request 1 (1e-6 when not positive)
};
TM_PIN_OFFSET(OptimizerStepRecord, differenceStep, 40);

struct OptimizerLimitRecord {
  uint8_t pad0[24];
  double iterationLimit;  // 24
};
TM_PIN_OFFSET(OptimizerLimitRecord, iterationLimit, 24);

struct OptimizerRunRecord {
  uint8_t pad0[24];
  int32_t objectiveCalls;  // 24
  int32_t gradientCalls;   // 28
  uint8_t pad32[144];
  double iterations;  // 176
  uint8_t pad184[240];
  double* objectiveOut;  // 424: also receives the objective
  uint8_t pad432[112];
  int32_t* statusVector;  // 544: requests 8, 9, 13; -1 marks an inactive entry
  int32_t statusLength;   // 552
};
TM_PIN_OFFSET(OptimizerRunRecord, objectiveCalls, 24);
TM_PIN_OFFSET(OptimizerRunRecord, gradientCalls, 28);
TM_PIN_OFFSET(OptimizerRunRecord, iterations, 176);
TM_PIN_OFFSET(OptimizerRunRecord, objectiveOut, 424);
TM_PIN_OFFSET(OptimizerRunRecord, statusVector, 544);
TM_PIN_OFFSET(OptimizerRunRecord, statusLength, 552);

// Covariance kinds of request 2.
enum : uint32_t {
  kOptCovarianceSandwich = 1,      // H⁻¹ (Σ g gᵀ) H⁻¹
  kOptCovarianceHessian = 2,       // H⁻¹, H by differences of the gradient
  kOptCovarianceOuterProduct = 5,  // (Σ g gᵀ)⁻¹ from the Hessian-slot kernel
};

struct OptimizerEstimateRecord {
  uint8_t pad0[96];
  uint8_t covarianceReady;  // 96
  uint8_t pad97[135];
  double* estimates;  // 232
  uint8_t pad240[144];
  uint32_t covarianceKind;  // 384
};
TM_PIN_OFFSET(OptimizerEstimateRecord, covarianceReady, 96);
TM_PIN_OFFSET(OptimizerEstimateRecord, estimates, 232);
TM_PIN_OFFSET(OptimizerEstimateRecord, covarianceKind, 384);

struct OptimizerMatrixRecord {
  uint8_t pad0[24];
  double* packed;  // 24: packed lower triangle by rows, n(n+1)/2 doubles
};
TM_PIN_OFFSET(OptimizerMatrixRecord, packed, 24);

// Request codes of serverCompute.
enum : int32_t {
  kOptRequestHessian = 1,
  kOptRequestCovariance = 2,
  kOptRequestPrintMatrix = 7,
  kOptRequestConstraintStatus = 8,
  kOptRequestBoundStatus = 9,
  kOptRequestCorrelation = 12,
  kOptRequestParameterStatus = 13,
};

struct OptimizerResultBlock {
  void* reserved0[13];
  OptimizerValueRecord* value;          // 104
  OptimizerActiveSetRecord* activeSet;  // 112
  OptimizerStepRecord* step;            // 120
  void* reserved16;
  OptimizerLimitRecord* limits;        // 136
  OptimizerRunRecord* run;             // 144
  OptimizerEstimateRecord* estimates;  // 152
  OptimizerMatrixRecord* matrix;       // 160
  uint8_t pad168[12];
  int32_t requestCode;  // 180
};
TM_PIN_OFFSET(OptimizerResultBlock, value, 104);
TM_PIN_OFFSET(OptimizerResultBlock, activeSet, 112);
TM_PIN_OFFSET(OptimizerResultBlock, step, 120);
TM_PIN_OFFSET(OptimizerResultBlock, limits, 136);
TM_PIN_OFFSET(OptimizerResultBlock, run, 144);
TM_PIN_OFFSET(OptimizerResultBlock, estimates, 152);
TM_PIN_OFFSET(OptimizerResultBlock, matrix, 160);
TM_PIN_OFFSET(OptimizerResultBlock, requestCode, 180);

// One row of the iteration history of the last run.
struct OptimizerIterationRow {
  int32_t iteration;       // 0
  int32_t functionCalls;   // 4: evaluations so far
  double objective;        // 8
  double objectiveChange;  // 16: decrease over the iteration
  double maxAbsGradient;   // 24: largest projected gradient component
  double stepLength;       // 32: Euclidean length of the step (0 when not known)
};
TM_PIN_OFFSET(OptimizerIterationRow, objective, 8);
TM_PIN_OFFSET(OptimizerIterationRow, maxAbsGradient, 24);
TM_PIN_SIZE(OptimizerIterationRow, 40);

struct OptimizerServerOps {
  void (*serverRelease)(OptimizerServerBlock* server);  // word 0
  // word 1: 0 or more converged (the criterion met), -5 no step lowers the objective, -8 a
  // limit, -3 a kernel failed, -11 the objective cannot be computed at the start,
  // -10000000 the problem is not defined.
  int32_t (*serverRun)(OptimizerServerBlock* server);
  void (*serverReset)(OptimizerServerBlock* server);  // word 2
  // word 3: the NLOPTIONS statement record (a ProcStatement with the kOptOption slots below).
  int32_t (*serverApplyOptions)(OptimizerServerBlock* server, OptimizerOptionsRecord* options,
                                const void* optionList);
  int32_t (*serverDefineProblem)(OptimizerServerBlock* server, OptimizerOptionsRecord* options,
                                 const void* parameterNames, OptimizerPrintRecord* print);
  void* unused5[5];
  int32_t (*serverCompute)(OptimizerServerBlock* server);  // word 10
  // word 11: why the last operation failed, or "" (zero-terminated, lives with the server).
  const char* (*serverMessage)(OptimizerServerBlock* server);
  // word 12: the iteration history of the last run (*count rows, living until the next run
  // or the release), or null with *count 0.
  const OptimizerIterationRow* (*serverHistory)(OptimizerServerBlock* server, int32_t* count);
};
TM_PIN_WORD(OptimizerServerOps, serverRun, 1);
TM_PIN_WORD(OptimizerServerOps, serverApplyOptions, 3);
TM_PIN_WORD(OptimizerServerOps, serverDefineProblem, 4);
TM_PIN_WORD(OptimizerServerOps, serverCompute, 10);
TM_PIN_WORD(OptimizerServerOps, serverMessage, 11);
TM_PIN_WORD(OptimizerServerOps, serverHistory, 12);

struct OptimizerServerBlock {
  OptimizerKernelTable* kernels;  // word 0
  void* reserved1[2];
  OptimizerPrintRecord* print;      // word 3
  OptimizerOptionsRecord* options;  // word 4
  void* reserved5;
  void* bridgeHandle;  // word 6
  void* reserved7[2];
  OptimizerResultBlock* results;  // word 9
  void* reserved10[2];
  const OptimizerServerOps* ops;  // word 12
  void* serverState;              // word 13: the server's own
  void* reserved14[9];
};
TM_PIN_WORD(OptimizerServerBlock, print, 3);
TM_PIN_WORD(OptimizerServerBlock, options, 4);
TM_PIN_WORD(OptimizerServerBlock, bridgeHandle, 6);
TM_PIN_WORD(OptimizerServerBlock, results, 9);
TM_PIN_WORD(OptimizerServerBlock, ops, 12);
TM_PIN_SIZE(OptimizerServerBlock, 23 * 8);

// Value slots of the NLOPTIONS record that serverApplyOptions reads.
enum : int16_t {
  kOptOptionAbsConv = 1,
  kOptOptionAbsGConv = 3,
  kOptOptionFConv = 12,
  kOptOptionGConv = 20,
  kOptOptionMaxFunc = 30,
  kOptOptionMaxIter = 31,
  kOptOptionMaxTime = 33,  // seconds
  kOptOptionTechnique = 41,
  kOptOptionXConv = 45,
};

// The bridges' entry (interface 3): fills the block (the server block, or the printing
// holder) and stores the instance in *out; 0 or nonzero.
using OptimizerBridgeEntry = int32_t (*)(void* block, void** out);
inline constexpr int32_t kOptimizerBridgeInterface = 3;

// ---- The printing service of `qorbirch` ------------------------------------------------

struct OptimizerPrintNames {
  uint8_t pad0[24];
  const void* parameterNames;  // 24
  uint8_t pad32[32];
  int32_t maxNameLength;  // 64
};
TM_PIN_OFFSET(OptimizerPrintNames, parameterNames, 24);
TM_PIN_OFFSET(OptimizerPrintNames, maxNameLength, 64);

// Notification codes a printing service acts on (others are ignored): a further candidate
// fit, the function calls so far (a) and the objective (b), an iteration row (a the
// iteration, b the objective), the end of that row, and the end of the fit (a its iterations,
// b its objective), after which the fit's iteration history is printed.
enum : int32_t {
  kOptNoticeNewFit = 1019,
  kOptNoticeProgress = 1013,
  kOptNoticeIterationRow = 6,
  kOptNoticeRowEnd = 8000,
  kOptNoticeFitEnd = 8001,
};

struct OptimizerPrintService {
  void* reserved0[2];
  OptimizerTableNames* tables;  // word 2
  OptimizerPrintNames* names;   // word 3
  void* reserved4[13];
  int32_t (*notify)(OptimizerPrintService* service, int32_t code, double a, double b);  // 17
  void (*release)(OptimizerPrintService* service);                                      // 18
};
TM_PIN_WORD(OptimizerPrintService, tables, 2);
TM_PIN_WORD(OptimizerPrintService, names, 3);
TM_PIN_WORD(OptimizerPrintService, notify, 17);
TM_PIN_WORD(OptimizerPrintService, release, 18);

// The holder of `qorbirch` (zero-filled by the caller; word 0 the bridge handle).
struct OptimizerPrintHolder {
  void* bridgeHandle;  // word 0
  void* reserved1;
  // word 2: a printing service from a five-word request, or null.
  OptimizerPrintService* (*create)(OptimizerPrintHolder* holder, const void* const* request);
  void* reserved3[4];
};
TM_PIN_WORD(OptimizerPrintHolder, create, 2);
TM_PIN_SIZE(OptimizerPrintHolder, 7 * 8);

}  // extern "C"
