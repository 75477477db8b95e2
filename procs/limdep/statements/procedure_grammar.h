// The limited dependent variable procedure's grammar: its PROC options and statements in the
// readable form the host's statement parser reads, and the record positions (flags and value
// slots of each statement's record) that the grammar writes and the statement reader reads.
#pragma once

#include <cstdint>

#include "procs/common/grammar_descriptor.h"
#include "tidemark/host/procedure_abi.h"

namespace limdep {

const ProcGrammar& ldvGrammar();
// The grammar descriptor with its keyword tables, built from the grammar.
void ldvBuildGrammarDescriptor(procs::GrammarImage& image);

// Record positions. Each statement has its own flags and its own value slots; a number may
// name a flag and a slot of one statement at once.
namespace pos {

namespace procflag {
inline constexpr int16_t kDebug = 21, kNoPrint = 22, kItPrint = 23, kDetails = 24, kDebug1 = 25,
                         kDebug2 = 26, kCovOut = 27, kCorrOut = 28, kPrintAll = 29, kCorrB = 30,
                         kCovB = 31, kKeepMissing = 35;
// INMEMCUT$= units: K, M, G
inline constexpr int16_t kUnitK = 36, kUnitM = 37, kUnitG = 38;
// PLOTS and its requests: a named plot also counts as flag kPlotNamed (set by the reader)
inline constexpr int16_t kPlots = 40, kUnpackPanel = 41, kOnly = 42, kPlotPredicted = 43,
                         kPlotXbeta = 44, kPlotMarginal = 45, kPlotResidual = 46, kPlotProb = 47,
                         kPlotErrStd = 48, kPlotExpected = 49, kPlotConditional = 50,
                         kPlotMills = 51, kPlotProbAll = 52, kPlotTe1 = 53, kPlotTe2 = 54,
                         kPlotProfLik = 55, kPlotAll = 60, kPlotNone = 61, kPlotPrior = 62,
                         kPlotNamed = 63, kPlotTrace = 70, kPlotDensity = 71, kPlotAutocorr = 72,
                         kPlotSmooth = 73, kPlotFringe = 74, kPlotBayesSum = 76,
                         kPlotBayesDiag = 77, kPlotBayesPred = 78;
inline constexpr int16_t kHeckit = 100, kUncorrected = 101;
}  // namespace procflag

namespace procslot {
// LAGS= of PLOTS=AUTOCORR and SECONDSTAGE= of HECKIT each have a slot of their own.
inline constexpr int16_t kMethod = 10, kData = 11, kOutest = 12, kInMemCut = 16, kSeed = 17,
                         kNDraw = 18, kCovEst = 19, kLimitEps = 20, kLimitLog = 21,
                         kDerEpsilon = 22, kRhoEps = 23, kSigmaEps = 25, kPlotLags = 31,
                         kSecondStage = 32;
}  // namespace procslot

// BY, ID, FREQ, WEIGHT and CLASS: their variables in slot 0 of their own records
namespace varslot {
inline constexpr int16_t kVariables = 0;
}
namespace byflag {
inline constexpr int16_t kNotSorted = 1;
}
namespace weightflag {
inline constexpr int16_t kNormalize = 32, kNoNormalize = 33;
}

// MODEL and ENDOGENOUS: the response options, then MODEL's own
namespace modelflag {
inline constexpr int16_t kNoInt = 1, kLimit1Varying = 2, kLimit1Zero = 3, kDiscrete = 10,
                         kCensored = 11, kTruncated = 12, kSelect = 13, kFrontier = 14,
                         kProduction = 15, kCost = 16, kEndoTest = 17, kOverId = 18, kBoxCox = 19,
                         kSelectVar = 30, kMleInit = 35;
}
namespace modelslot {
// kItems: "dependents = effects" as written (ENDOGENOUS: its variables before '~')
inline constexpr int16_t kItems = 3, kBoxCox = 4, kOrder = 10, kDistribution = 11, kCensored = 12,
                         kTruncated = 13, kSelect = 14, kFrontierType = 15, kEndoTest = 16,
                         kOverId = 17, kDirection = 31, kCriter = 32, kMaxSteps = 33, kLStop = 34,
                         kRetain = 36;
}  // namespace modelslot

namespace heteroflag {
inline constexpr int16_t kNoConst = 1, kSquare = 2;
}
namespace heteroslot {
inline constexpr int16_t kItems = 3, kLink = 5;  // kItems: "dependent ~ effects"
}

namespace outputflag {
// PREDICTED 1 ... TE2 12, in the order of the OUTPUT statement's table
inline constexpr int16_t kPredicted = 1, kResidual = 2, kXbeta = 3, kErrStd = 4, kMarginal = 5,
                         kProbability = 6, kMills = 7, kExpected = 8, kConditional = 9,
                         kProbAll = 10, kTe1 = 11, kTe2 = 12;
}  // namespace outputflag
namespace outputslot {
inline constexpr int16_t kOut = 1;
}

// RESTRICT, BOUNDS, INIT, TEST, EFFECT: their items in slot 0; TEST's types are flags
namespace itemslot {
inline constexpr int16_t kItems = 0;
}
namespace testflag {
inline constexpr int16_t kWald = 1, kLr = 2, kLagrange = 3, kF = 4, kAll = 5;
}

namespace randomflag {
inline constexpr int16_t kSubject = 1, kMethodGiven = 2, kHermite = 3, kSimulation = 4, kHalton = 5,
                         kIntercept = 11, kNoCorrelation = 12, kPrime = 15;
}
namespace randomslot {
inline constexpr int16_t kQPoints = 3, kSimDraws = 4, kHaltonDraws = 5, kHaltonStart = 6,
                         kSimSeed = 7, kItems = 8, kSubject = 9, kPrimes = 10;
}

namespace priorflag {
// the distributions GAMMA, IGAMMA, NORMAL, BETA, UNIFORM, T, SQGAMMA, SQIGAMMA in order
inline constexpr int16_t kFirstDistribution = 11;
}  // namespace priorflag
namespace priorslot {
inline constexpr int16_t kItems = 0, kShape = 2, kScale = 3, kMean = 4, kVar = 5, kShape1 = 6,
                         kShape2 = 7, kMin = 8, kMax = 9, kLocation = 10, kDf = 11;
}

// NLOPTIONS (read by the optimizer hand-off). A criterion with an optional second integer
// (MAXITER=200 50) holds a list of one or two numbers in its slot.
namespace nlslot {
inline constexpr int16_t kAbsConv = 1, kAbsFConv = 2, kAbsGConv = 3, kAbsXConv = 4, kASingular = 5,
                         kDampStep = 10, kFConv2 = 11, kFConv = 12, kFSize = 17, kGConv2 = 19,
                         kGConv = 20, kHesCal = 22, kInfStep = 23, kInHessian = 24, kInStep = 25,
                         kLcDeact = 26, kLcEpsilon = 27, kLcSingular = 28, kLsPrecision = 29,
                         kMaxFunc = 30, kMaxIter = 31, kMaxStep = 32, kMaxTime = 33, kMinIter = 34,
                         kMSingular = 35, kRandom = 36, kRestart = 37, kSingular = 39,
                         kLineSearch = 40, kTechnique = 41, kUpdate = 42, kVersion = 43,
                         kVSingular = 44, kXConv = 45, kXSize = 46, kCovFuzz = 47, kSocket = 48;
}
namespace nlflag {
inline constexpr int16_t kDampStep = 1, kDiaHes = 2, kInHessian = 6, kNoMiss = 7, kNoPrint = 8,
                         kPAll = 9, kPHistory = 10, kPLong = 12, kPShort = 13, kPSummary = 14,
                         kPHistParms = 17;
}

// BAYES (read by the Bayesian analysis)
namespace bayesslot {
inline constexpr int16_t kBurnIn = 1, kSamples = 2, kThin = 3, kThreads = 4, kTuning = 5,
                         kMaxTune = 6, kMinTune = 7, kSeed = 8, kSampling = 11, kOutPost = 14,
                         kGelmanChains = 15, kStatAlpha = 16, kRafteryQuantile = 19,
                         kRafteryAccuracy = 20, kRafteryProbability = 21, kRafteryEpsilon = 22,
                         kGewekeFraction1 = 23, kGewekeFraction2 = 24, kHeidelStationary = 25,
                         kHeidelHalfwidth = 26, kHeidelEpsilon = 27, kGelmanAlpha = 29,
                         kAutocorrLags = 30, kStatPercent = 31, kOutPrior = 32, kPriorSamples = 33,
                         kOutDensity = 34, kAccuracyTol = 64, kAccuracyAttempts = 65,
                         kTargetEss = 66, kStationarityTol = 67, kStationarityAttempts = 68,
                         kMaxSamples = 69, kRlUpper = 70, kRlLower = 71, kRandInitMultiplier = 72,
                         kAggregation = 73, kRandInitProportion = 74, kMarginLikeSims = 75,
                         kSteps = 76, kStepSize = 77, kDelta = 78, kMaxHeight = 79;
}
namespace bayesflag {
// kPropCov is PROPCOV=TRUREG; NEWRAP, NRRIDG, DBLDOG, QUANEW, CONGRA and NMSIMP follow it
inline constexpr int16_t kBurnIn = 1, kTuning = 5, kMaxTune = 6, kMinTune = 7, kDiagAll = 12,
                         kDiagNone = 13, kGelman = 15, kGeweke = 16, kRaftery = 17, kAutocorr = 18,
                         kHeidel = 19, kStatAll = 20, kStatNone = 21, kStatistics = 22,
                         kSummary = 23, kIntervals = 24, kCorr = 25, kEss = 44, kCov = 49,
                         kMcError = 50, kAutoMcmcSum = 52, kPriorSum = 54, kSimTime = 56,
                         kPropCov = 57, kAutoMcmc = 64, kAccuracy = 66, kAccuracyTol = 67,
                         kTargetEss = 68, kRlLimits = 69, kAccuracyAttempts = 70, kTargetStats = 71,
                         kStationarity = 72, kStationarityTol = 73, kStationarityAttempts = 74,
                         kRandInit = 75, kRandInitMultiplier = 76, kMaxSamples = 77,
                         kRandInitProportion = 78, kMarginLike = 79, kSteps = 80, kStepSize = 81,
                         kDelta = 82, kMaxHeight = 83, kNuts = 84, kHmc = 85, kDebugHmc = 86;
}  // namespace bayesflag

}  // namespace pos

}  // namespace limdep
