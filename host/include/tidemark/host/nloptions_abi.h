// The NLOPTIONS statement of the procedures and the optimizer-options bridge `qorcedar` that
// reads it: the statement record positions (value slots and flags) the procedures' grammars
// give the statement, and the bridge's interface. A procedure loads the bridge by name through
// its ProcHost, calls the entry for a reader, and the reader fills a 768-byte optimizer options
// block (the options record of the optimization service) from the statement record.
#pragma once

#include <cstdint>

#include "tidemark/host/layout_pins.h"
#include "tidemark/host/optimizer_abi.h"
#include "tidemark/host/procedure_abi.h"

extern "C" {

// Value slots of the NLOPTIONS record.
enum : int16_t {
  kNlTechnique = 1,  // the technique's code (kNlTech*), written by the choice
  kNlMaxIter = 2,
  kNlMaxFunc = 3,
  kNlMaxTime = 4,
  kNlAbsConv = 5,
  kNlAbsFConv = 6,
  kNlAbsGConv = 7,
  kNlAbsXConv = 8,
  kNlFConv = 9,
  kNlFConv2 = 10,
  kNlGConv = 11,
  kNlGConv2 = 12,
  kNlXConv = 13,
  kNlInStep = 14,
  kNlMaxStep = 15,
  kNlMinIter = 16,
  kNlRestart = 17,
  kNlUpdate = 18,  // the update's code (kNlUpdate*), written by the choice
  kNlLineSearch = 19,
  kNlFSize = 20,
  kNlXSize = 21,
  kNlInfStep = 22,
  kNlLsPrecision = 23,
  kNlVersion = 24,
  kNlHesCal = 25,
  kNlSingular = 26,
  kNlASingular = 27,
  kNlMSingular = 28,
  kNlVSingular = 29,
  kNlCovFuzz = 30,
  kNlLcEpsilon = 31,
  kNlLcDeact = 32,
  kNlLcSingular = 33,
  kNlRandom = 34,
  kNlSocket = 35,  // a text: the name of a destination for the iteration history
};

// Flags of the NLOPTIONS record.
enum : int16_t {
  kNlNoPrint = 1,
  kNlPall = 2,
  kNlPShort = 3,
  kNlPSummary = 4,
  kNlPHistory = 5,
  kNlPLong = 6,
  kNlPHistParms = 7,
  kNlInHessian = 8,
  kNlDiaHes = 9,
  kNlDampStep = 10,
  kNlNoMiss = 11,
};

// Technique codes (TECHNIQUE=) and update codes (UPDATE=).
enum : int32_t {
  kNlTechNone = 0,
  kNlTechQuaNew = 1,
  kNlTechNewRap = 2,
  kNlTechNrRidg = 3,
  kNlTechTruReg = 4,
  kNlTechDblDog = 5,
  kNlTechConGra = 6,
  kNlTechLevMar = 7,
  kNlTechNmSimp = 8,
};
enum : int32_t {
  kNlUpdateBfgs = 1,
  kNlUpdateDfp = 2,
  kNlUpdateDbfgs = 3,
  kNlUpdateDdfp = 4,
  kNlUpdatePb = 5,
  kNlUpdateFr = 6,
  kNlUpdatePr = 7,
  kNlUpdateCd = 8,
};

// The block the reader fills: an optimizer options record. Options the statement did not give
// are unset (doubles hold the missing pattern, counts 0); `enabled` is 1. TECHNIQUE= goes to
// `techniqueCode` and LINESEARCH= to `lineSearch` and `lineSearchCode`: the caller turns them
// into the service's own technique.
using NloptionsBlock = OptimizerOptions;

struct NloptionsReader {
  void (*release)(NloptionsReader* reader);  // word 0
  // word 1: fills the block from the NLOPTIONS statement record. 0 on success; `ignored` then
  // names, blank-separated, the options given that the host's optimizer has no use for (an
  // empty text when there are none). Nonzero with the reason in `ignored` on failure.
  int32_t (*readOptions)(NloptionsReader* reader, NloptionsBlock* block,
                         const ProcStatement* statement, char* ignored, int64_t ignoredSize);
};

// The bridge's entry: a reader, or null when none can be made.
using NloptionsBridgeEntry = NloptionsReader* (*)();

inline constexpr char kNloptionsBridgeName[] = "qorcedar";

}  // extern "C"

TM_PIN_SIZE(NloptionsBlock, 768);
TM_PIN_WORD(NloptionsReader, readOptions, 1);
