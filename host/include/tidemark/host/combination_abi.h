// Binary interface of the combination engine `vxkestrel`, a sibling extension of the host that
// combines the forecasts of several source models into one: weights by the chosen method over
// the fit span, an optional encompassing pre-test that drops redundant sources, and the
// combined forecasts with their standard errors and limits. Word N at byte 8N.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

// Weight methods, encompassing tests and standard-error modes (the spec service's codes).
enum : int32_t {
  kCombineAverage = 0,
  kCombineUserDefined = 1,
  kCombineAicc = 2,
  kCombineOls = 3,
  kCombineErls = 4,
  kCombineNrls = 5,
  kCombineNerls = 6,
  kCombineRankWeight = 7,
  kCombineRmseWeight = 8,
  kCombineLad = 9,
};
enum : int32_t { kEncompassNone = 0, kEncompassHln = 1, kEncompassOls = 2, kEncompassDsep = 3 };
enum : int32_t { kCombineStderrDiagonal = 0, kCombineStderrEstimatedCorrelation = 1 };

// Statuses of combine.
enum : int32_t {
  kCombineOk = 0,
  kCombineBadArgument = -3,
  kCombineNoUsableSource = -10,  // every source dropped, or no fit span to weigh them on
  kCombineSingular = -11,        // the least-squares system has no unique solution
  kCombineNoMemory = -1,
};

// What the engine combines: `sourceCount` forecast series over `length` positions, with the
// actual values; weights are estimated over the positions [fitStart, fitEnd) where the actual
// values and every source's predictions are present. Missing values are the host's.
struct CombineRequest {
  int32_t method;
  int32_t encompassTest;
  int32_t stderrMode;
  int32_t sourceCount;
  int64_t length;
  int64_t fitStart;
  int64_t fitEnd;
  const double* actual;                 // length values
  const double* const* predicted;       // sourceCount arrays of length values
  const double* const* standardErrors;  // sourceCount arrays of length values
  const double* userWeights;            // USERDEF: sourceCount weights (normalised to sum 1)
  const double* aicc;                   // AICC: sourceCount values of the criterion
  double encompassSignificance;         // level of the encompassing test (0.05 when not in (0,1))
  double alpha;                         // limits: 1 - alpha (0.05 when not in (0,1))
  // Weights held as given (stored estimates): neither estimated nor tested nor rescaled; a
  // source of weight 0 takes no part. Null: the method estimates them.
  const double* fixedWeights;
};

// What it gives back, into the caller's arrays (null: not wanted).
struct CombineResult {
  double* weights;    // sourceCount: 0 for a dropped source
  uint8_t* kept;      // sourceCount: 1 when the source takes part
  double* predicted;  // length each
  double* standardErrors;
  double* lower;
  double* upper;
  double* correlation;  // sourceCount * sourceCount, row by row: the error correlations
                        // over the fit span (the estimated-correlation mode's matrix)
};

struct CombinationService {
  uint64_t magic;                                // word 0: kExtensionMagic
  const char* name;                              // word 1: "vxkestrel"
  void (*release)(CombinationService* service);  // word 2
  ExtensionVersionQuery interfaceVersion;        // word 3
  ExtensionVersionQuery componentVersion;        // word 4
  void* reserved5[4];
  // word 9: combines; 0 or a status above.
  int32_t (*combine)(CombinationService* service, const CombineRequest* request,
                     CombineResult* result);
};

}  // extern "C"

TM_PIN_WORD(CombinationService, release, 2);
TM_PIN_WORD(CombinationService, combine, 9);
