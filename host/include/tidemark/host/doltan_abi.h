// Binary interface of the optimizer service `vxdoltan`, a sibling extension of the host: an
// instance minimises one objective of n coordinates within bounds through the caller's callback.
// A caller creates an instance, may attach a log handler, defines the problem, sets the callback,
// integer options and a starting point, runs, and reads the results, the gradient and the
// covariance (the inverse of the matrix of second derivatives) at the solution; or, without a
// run, asks for derivative information at a point.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

// Instance mode (the only one): minimisation of one objective within bounds.
enum : int32_t { kDoltanModeMinimize = 2 };

// Statuses of the operations: 0 success, else one of these.
enum : int32_t {
  kDoltanRefused = 1,              // invalid argument, unknown number, value out of range
  kDoltanNoMemory = 2,             // an allocation failed inside the operation
  kDoltanNotAvailable = 3,         // asked before it exists (no problem, no callback, no run)
  kDoltanEvaluationFailed = 4,     // the callback failed where a result needed it
  kDoltanNotPositiveDefinite = 5,  // the second-derivative matrix cannot be inverted
};

// What the callback can give (defineProblem's derivative word, bits).
enum : int32_t {
  kDoltanGivesObjective = 1,
  kDoltanGivesGradient = 2,  // with 1: the callback fills g when asked (else differences)
};

// Integer option numbers.
enum : int32_t {
  kDoltanOptionMaxIterations = 110,  // accepted improvements before the search stops (200)
  kDoltanOptionHistory = 150,        // 1: one line per iteration through the log handler (0)
  kDoltanOptionTechnique = 160,      // kDoltanTechnique* (10)
  kDoltanOptionUpdateMemory = 5060,  // correction pairs the quasi-Newton update keeps, 1..100 (10)
  kDoltanOptionMultiStart = 7000,    // 1: further local searches from points within the bounds (0)
  kDoltanOptionStartCount =
      7020,  // searches of a multiple start, the given start first, 2..1000 (4)
};

// Techniques (option 160).
enum : int32_t {
  kDoltanTechniqueQuasiNewton = 10,     // bounded limited-memory BFGS (NLopt L-BFGS)
  kDoltanTechniqueTruncatedNewton = 11  // bounded preconditioned truncated Newton (NLopt)
};

// Array numbers (double arrays of n values).
enum : int32_t {
  kDoltanArraySolution = 200,  // read: the best point of the last run
  kDoltanArrayStart = 3180,  // write: the starting point; refused outside the bounds or not finite
};

// Integer result numbers.
enum : int32_t {
  kDoltanResultConvergence = 130,  // kDoltanConverged* and the other codes below
  kDoltanResultIterations = 140,   // accepted improvements of the last run
  kDoltanResultFunctionCalls = 141,
};

// Convergence codes (result 130).
enum : int32_t {
  // largest projected gradient component, each times max(1, |x_i|), <= 1e-6 max(1, |f|)
  kDoltanConvergedGradient = 10,
  kDoltanConvergedFunction = 12,  // relative change of the objective below 1e-12
  kDoltanConvergedStep = 102,     // relative change of the coordinates below 1e-10
  kDoltanIterationLimit = 100,    // option 110 reached
  kDoltanFunctionLimit = 33,      // evaluation budget reached (max(1500, 50 * option 110))
  kDoltanRoundoff = 35,           // no further progress in floating point
  kDoltanStartFailed = 14,        // the objective cannot be evaluated at the start
  kDoltanSearchNoMemory = 22,
  kDoltanSearchFailed = 101,  // the search method failed
};

// The caller's objective: at x (n values) the objective into *f and, when g is not null, the
// gradient into g (n values). f may be null when g is not (the objective is then not wanted).
// 0 on success; any other value marks x as unusable.
typedef int32_t (*DoltanObjective)(void* context, const double* x, double* f, double* g);

// A log handler the caller attaches: the service prints through messageByFormat, in kind 100
// (iteration lines, with option 150) and kind 101 (the summary of a run), with the format
// u"%.*S" (length 4) and the arguments int length and const char16_t* text.
struct DoltanLogHandler {
  int32_t (*messageByNumber)(DoltanLogHandler* handler, int32_t kind, int32_t number,
                             ...);  // word 0
  int32_t (*messageByFormat)(DoltanLogHandler* handler, int32_t kind, const char16_t* format,
                             int64_t formatLength, ...);                          // word 1
  int32_t (*appendJournal)(DoltanLogHandler* handler, HostMessageSink* journal);  // word 2
  HostMessageSink* (*journal)(DoltanLogHandler* handler);                         // word 3
  int32_t (*release)(DoltanLogHandler* handler);                                  // word 4
};

struct DoltanInstance;

// The service `vxdoltan` (its first words are an extension header). Every instance operation
// gives kDoltanRefused for a null instance.
struct DoltanService {
  uint64_t magic;                           // word 0: kExtensionMagic
  const char* name;                         // word 1: "vxdoltan"
  void (*release)(DoltanService* service);  // word 2
  ExtensionVersionQuery interfaceVersion;   // word 3
  ExtensionVersionQuery componentVersion;   // word 4
  void* reserved5[4];
  // word 9: a new instance (mode kDoltanModeMinimize), or null (other modes, no memory).
  DoltanInstance* (*createInstance)(DoltanService* service, int32_t mode, HostMessageSink* sink);
  // word 10: frees an instance and everything it holds (not an attached log); null is accepted.
  void (*destroyInstance)(DoltanService* service, DoltanInstance* instance);
  // word 11: the log the instance prints to; kDoltanRefused (1) for a null handler or one
  // without messageByFormat.
  int32_t (*attachLog)(DoltanInstance* instance, DoltanLogHandler* handler);
  // word 12: the instance forgets its log (the caller releases it); 0 also without one.
  int32_t (*detachLog)(DoltanInstance* instance);
  // word 13: n coordinates, `objectives` 1, `derivatives` kDoltanGives* bits (objective bit
  // set), bounds (n values each, copied; null or infinite: none; the missing value: none).
  // Clears the start, the solution and the results.
  int32_t (*defineProblem)(DoltanInstance* instance, int32_t count, int32_t objectives,
                           int32_t derivatives, const double* lower, const double* upper);
  // word 14
  int32_t (*setObjective)(DoltanInstance* instance, DoltanObjective objective, void* context);
  // word 15
  int32_t (*setIntegerOption)(DoltanInstance* instance, int32_t number, int32_t value);
  // word 16: array `number` from `count` values (count must be n).
  int32_t (*setArray)(DoltanInstance* instance, int32_t number, const double* values,
                      int32_t count);
  // word 17: the search from the start (or, without one, 0 clamped into the bounds). 0 when a
  // search was made, whatever its convergence code (result 130); kDoltanNotAvailable without a
  // problem or callback.
  int32_t (*run)(DoltanInstance* instance);
  // word 18: kDoltanNotAvailable before a run.
  int32_t (*integerResult)(DoltanInstance* instance, int32_t number, int32_t* value);
  // word 19: array `number` into `count` values (count must be n).
  int32_t (*getArray)(DoltanInstance* instance, int32_t number, double* values, int32_t count);
  // word 20: the gradient at the solution (count must be n).
  int32_t (*fetchGradient)(DoltanInstance* instance, double* gradient, int32_t count);
  // word 21: the covariance at the solution, packed (element (i, j), j <= i, at i(i+1)/2 + j;
  // count must be n): the inverse of the matrix of second derivatives of the objective there
  // (central differences of gradients), kDoltanNotPositiveDefinite when it has no inverse.
  int32_t (*fetchCovariance)(DoltanInstance* instance, double* packed, int32_t count);
  // word 22: derivative information at the current point (the solution after a run, else the
  // start): *count = n values in each of the three arrays (each must hold n). `argument` is the
  // relative step of the second derivatives (missing: 1e-4). The last evaluation of a query is
  // at the current point itself.
  //   kind 2: first[i] the coordinate, second[i] the objective's gradient there, flags[i] -1 on
  //           its lower bound, +1 on its upper bound, 0 inside;
  //   kind 3: first[j] the eigenvalues of the matrix of second derivatives, ascending, second[i]
  //           its diagonal (the curvature along coordinate i), flags[j] the coordinate on which
  //           the eigenvector of eigenvalue j loads most.
  int32_t (*query)(DoltanInstance* instance, int32_t kind, double argument, int32_t* count,
                   double* first, double* second, int32_t* flags);
};

}  // extern "C"

TM_PIN_WORD(DoltanLogHandler, messageByNumber, 0);
TM_PIN_WORD(DoltanLogHandler, messageByFormat, 1);
TM_PIN_WORD(DoltanLogHandler, appendJournal, 2);
TM_PIN_WORD(DoltanLogHandler, journal, 3);
TM_PIN_WORD(DoltanLogHandler, release, 4);
TM_PIN_WORD(DoltanService, release, 2);
TM_PIN_WORD(DoltanService, interfaceVersion, 3);
TM_PIN_WORD(DoltanService, componentVersion, 4);
TM_PIN_WORD(DoltanService, createInstance, 9);
TM_PIN_WORD(DoltanService, destroyInstance, 10);
TM_PIN_WORD(DoltanService, attachLog, 11);
TM_PIN_WORD(DoltanService, detachLog, 12);
TM_PIN_WORD(DoltanService, defineProblem, 13);
TM_PIN_WORD(DoltanService, setObjective, 14);
TM_PIN_WORD(DoltanService, setIntegerOption, 15);
TM_PIN_WORD(DoltanService, setArray, 16);
TM_PIN_WORD(DoltanService, run, 17);
TM_PIN_WORD(DoltanService, integerResult, 18);
TM_PIN_WORD(DoltanService, getArray, 19);
TM_PIN_WORD(DoltanService, fetchGradient, 20);
TM_PIN_WORD(DoltanService, fetchCovariance, 21);
TM_PIN_WORD(DoltanService, query, 22);
