// The state space procedure's grammar: the procedure statement's options and the statements the
// host's statement parser turns into statement records, with the flag and slot numbers that the
// statement handlers read. Hidden spellings (a trailing '$') parse to the same record as the
// visible one.
#pragma once

#include <cstdint>

#include "tidemark/host/procedure_abi.h"

namespace ssm {

// The procedure statement (PROC SSM).
namespace proc {
inline constexpr int16_t kNoAnalysis = 3, kNoPirt = 4, kNoEstCheck = 5, kUseUtil = 6,
                         kMultiStart = 7, kCov1Adjust = 8, kNoSimpleSparse = 9, kFullZUpdate = 10,
                         kNoEffDer = 11, kPirt = 12, kMarginal = 13, kKeepRegInState = 14,
                         kInParmStart = 15, kPlotsAll = 16, kPlotsNone = 17, kResidualStd = 18,
                         kResidualNormal = 19, kOutlierStd = 20, kOutlierNormal = 21,
                         kMaxShock = 22, kFiniteDifferences = 23, kResidual = 24, kOutlier = 25,
                         kUnpack = 26, kDiffuse = 27, kNoPrint = 50, kPrintAll = 51,
                         kStateInfo = 52, kSparseZ = 53, kGradCheck = 54, kNoAdjoint = 60,
                         kPathB = 61, kBreakPeaks = 62;
// Slots.
inline constexpr int16_t kData = 5, kTechnique = 6, kMaxIter = 7, kMsNumStarts = 9, kMsStop = 10,
                         kOutParm = 11, kInParm = 12, kOutParmDetail = 13, kOutStore = 14,
                         kOutStoreCount = 16, kInStore = 17,
                         kLikelihoodChosen = 18;  // LIKELIHOOD=: 1 marginal, 2 diffuse (flags)
}  // namespace proc

// ID and BY statements (records of their own, read with the procedure statement).
namespace id {
inline constexpr int16_t kContinuous = 1, kRegular = 2;             // flags
inline constexpr int16_t kVariable = 1, kInterval = 2, kAlign = 3;  // slots
}  // namespace id
namespace by {
inline constexpr int16_t kNotSorted = 1;  // flag
inline constexpr int16_t kVariables = 0;  // slot
}  // namespace by

namespace model {
inline constexpr int16_t kPrintFilter = 1, kPrintSmooth = 2, kPrintAo = 3, kDistribute = 4,
                         kAccumulate = 5;                        // flags
inline constexpr int16_t kResponse = 2, kTerms = 3, kStart = 4;  // slots
}  // namespace model

// EVAL: the items as written ("name = 2*a - b") go to one item list; the handler reads them.
namespace eval {
inline constexpr int16_t kPrintSmooth = 1, kPrintFilter = 2;  // flags
inline constexpr int16_t kItems = 7;                          // slot
}  // namespace eval

namespace output {
inline constexpr int16_t kProgramVariables = 1, kMaxShock = 2, kPress = 3, kGcv = 4,
                         kPLikelihood = 5, kDof = 6;  // flags
inline constexpr int16_t kOut = 1, kAlpha = 3, kOutState = 4, kOutDelta = 5, kBreakMaxAlpha = 6,
                         kBreakMaxNum = 7, kBreakMaxPct = 8, kAoAlpha = 9, kAoMaxNum = 10,
                         kAoMaxPct = 11;  // slots
}  // namespace output

// PARMS: names with optional values as written (an item list), LOWER= and UPPER= numbers.
namespace parms {
inline constexpr int16_t kNames = 1, kLower = 2, kUpper = 3;  // slots
}  // namespace parms

namespace dbcheck {
inline constexpr int16_t kLikSurface = 1, kTwoD = 2, kItHist = 3, kOptExtra = 4, kDplCheck = 5,
                         kTransCheck = 6, kArStabCheck = 7;  // flags
inline constexpr int16_t kDerivative = 1, kMinT = 2, kMaxT = 3, kMode = 4, kMinParm = 5,
                         kMaxParm = 6;  // slots
}  // namespace dbcheck

namespace subject {
inline constexpr int16_t kVariable = 1;  // slot
}  // namespace subject

// The procedure's grammar (built once; it lives as long as the process).
const ProcGrammar& sspGrammar();

}  // namespace ssm
