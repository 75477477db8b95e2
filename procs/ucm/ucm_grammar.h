// The unobserved components procedure's grammar: its PROC options and statements, with the
// record positions (flags, value and list slots) the statement processor reads.
#pragma once

#include "procs/common/grammar_descriptor.h"
#include "tidemark/host/procedure_abi.h"

namespace ucm {

const ProcGrammar& ucpGrammar();
// The procedure's grammar descriptor with its keyword tables, built from the grammar.
void ucpBuildGrammarDescriptor(procs::GrammarImage& image);

// Record positions shared by the grammar and the statement processor.
namespace pos {
// PROC statement. Flags and values are separate arrays of the record: the PRINTREG flag and
// the DTOL value both sit at position 14, each in its own array.
// Its flags:
inline constexpr int kProcNoPrint = 2, kProcPrintAll = 3, kProcPlotsNone = 4, kProcPlotsAll = 5,
                     kProcNoSmooth = 6, kProcNoClm = 7, kProcPrintReg = 14, kProcDebug = 19,
                     kProcAugmented = 21, kProcExact = 22, kProcSqrtAug = 23, kProcSqrtEx = 24;
// its PLOTS= flags: RESIDUAL(...), FILTER(...) and SMOOTH(...); the components of FILTER and
// SMOOTH follow ALL in the order IRREGULAR, LEVEL, SLOPE, CYCLE, SEASON, then DECOMP.
inline constexpr int kProcPlotResidualAll = 20, kProcPlotResidual = 21, kProcPlotHistogram = 22,
                     kProcPlotAcf = 23, kProcPlotPacf = 24, kProcPlotPanel = 25,
                     kProcPlotLoess = 26, kProcPlotWhiteNoise = 27, kProcPlotCusum = 28,
                     kProcPlotCusumSq = 29, kProcPlotQq = 50;
inline constexpr int kProcPlotFilterAll = 30, kProcPlotFilterDecomp = 36, kProcPlotSmoothAll = 40,
                     kProcPlotSmoothDecomp = 46;
// and its value and data-set slots:
inline constexpr int kProcData = 1, kProcMpLevel = 11, kProcExtraSqrt = 13, kProcDtol = 14;
// BY and ID statements
inline constexpr int kByVariables = 0, kByNotSorted = 1;
inline constexpr int kIdVariable = 0, kIdInterval = 9, kIdAlign = 10;
// MODEL
inline constexpr int kModelDependent = 1, kModelRegressors = 2;
// Every component
inline constexpr int kNoEst = 1, kVariance = 2, kBreak = 21;
inline constexpr int kPrintSmooth = 5, kPrintFilter = 6, kPrintState = 7, kPlotSmooth = 8,
                     kPlotFilter = 9;
// IRREGULAR
inline constexpr int kIrrP = 3, kIrrSp = 4, kIrrAr = 5, kIrrSar = 6, kIrrQ = 7, kIrrSq = 8,
                     kIrrMa = 9, kIrrSma = 10, kIrrS = 11, kIrrFixAr = 11, kIrrFixSar = 12,
                     kIrrFixMa = 13, kIrrFixSma = 14, kIrrFixVar = 15;
// SEASON, BLOCKSEASON, SPLINESEASON
inline constexpr int kSeasonDummy = 2, kSeasonTrig = 3, kSeasonLength = 3, kSeasonKeep = 12,
                     kSeasonDrop = 13, kBlockSize = 4, kOffset = 6, kSplineKnots = 4,
                     kSplineRknotItems = 7, kSplineDegree = 12;
// SEASON's PLOT= flags of the annual panels: smoothed (S_ANNUAL) and filtered (F_ANNUAL)
inline constexpr int kSeasonPlotSmoothedAnnual = 10, kSeasonPlotFilteredAnnual = 11;
// CYCLE, AUTOREG
inline constexpr int kCycleFixRho = 1, kCycleFixPeriod = 2, kCycleFixVar = 3, kCycleRho = 3,
                     kCyclePeriod = 4, kCycleOrder = 5;
inline constexpr int kArFixRho = 1, kArFixVar = 2, kArRho = 3;
// DEPLAG
inline constexpr int kDepLags = 1, kDepLagGroups = 2, kDepPhi = 4;
// RANDOMREG, SPLINEREG, TF
inline constexpr int kRegVariables = 1, kSplineRegKnots = 3, kSplineRegNknots = 5,
                     kSplineRegDegree = 6, kSplineRegStoreEffect = 22;
inline constexpr int kTfNum = 2, kTfDen = 4, kTfSden = 5, kTfDenVal = 6, kTfSdenVal = 7,
                     kTfDelay = 8, kTfS = 9, kTfNumList = 10, kTfStart = 11;
// ESTIMATE: the PRINT= and PLOT= flags, then the other positions
inline constexpr int kEstPlotNone = 4, kEstPlotAll = 5, kEstPlotModel = 6, kEstPlotResidual = 7,
                     kEstPlotAcf = 8, kEstPlotPacf = 9, kEstPlotHistogram = 10,
                     kEstPlotWhiteNoise = 11, kEstPlotPanel = 12, kEstPlotQq = 13,
                     kEstPlotLoess = 14, kEstPlotCusum = 16, kEstPlotCusumSq = 17,
                     kEstPlotAoBreak = 28, kEstPlotStBreak = 29;
inline constexpr int kEstPrintNone = 1, kEstPrintAll = 2, kEstSkipFirst = 1, kEstBack = 2,
                     kEstOutest = 3, kEstAlpha = 7, kEstProfile = 20, kEstNoProfile = 25,
                     kEstMarginal = 33, kEstExtraDiffuse = 4, kEstTolerance = 5, kEstMaxDtol = 6,
                     kEstCcIndex = 8, kEstOutgls = 9, kEstOutparm = 10, kEstNoFixedRegOut = 26,
                     kEstOptDifLik = 31, kEstGlsResid = 32, kEstInparm = 11,
                     kEstFitStatVerbose = 30;
// FORECAST: the PRINT= and PLOT= flags, then the other positions
inline constexpr int kForPrintForecasts = 5, kForPrintTrend = 6, kForPrintDecomp = 7,
                     kForPrintFilteredDecomp = 13, kForPlotNone = 8, kForPlotAll = 9,
                     kForPlotForecasts = 10, kForPlotTrend = 11, kForPlotDecomp = 12,
                     kForPlotFilteredDecomp = 14, kForPlotFilteredDecompVar = 15,
                     kForPlotDecompVar = 16;
inline constexpr int kForPrintNone = 1, kForPrintAll = 2, kForOutfor = 1, kForLead = 2,
                     kForAlpha = 3, kForSkipFirst = 4, kForBack = 5, kForNrep = 11, kForSeed = 13,
                     kForExtraDiffuse = 6, kForTolerance = 7, kForMaxDtol = 8, kForNfilt = 9,
                     kForCcIndex = 10, kForNoEstCheck = 26, kForUseUtil = 27, kForActualSmooth = 28,
                     kForScore = 29;
// Algorithm choices (flags of the PROC, ESTIMATE and FORECAST records)
inline constexpr int kAlgAugmented = 21, kAlgExact = 22, kAlgSqrtAug = 23, kAlgSqrtEx = 24;
// OUTLIER print and plot flags
inline constexpr int kOutShort = 1, kOutDetail = 2, kOutAllComp = 3, kOutPlotAols = 6,
                     kOutPlotSome = 7, kOutPlotAll = 8;
// OUTLIER
inline constexpr int kOutMaxNum = 1, kOutMaxPct = 2, kOutAlpha = 3;
// DBCHECK (diagnostic settings of the computation)
inline constexpr int kDbFiniteDifference = 1, kDbAnalytic = 2, kDbIdentity = 3, kDbSqrt = 4,
                     kDbLog = 5, kDbGradCorrection = 6, kDbEfficient = 7, kDbNoSparse = 8,
                     kDbEfficientHessian = 9, kDbLikSurface = 10, kDbTwoD = 11, kDbDisplay = 3,
                     kDbEmIterations = 5, kDbDebugMode = 6, kDbParm1 = 7, kDbParm2 = 8;
// PERFORMANCE: the thread count, and the values that name hosts, paths and servers
inline constexpr int kPerfThreads = 4, kPerfNodes = 3;
inline constexpr int kPerfGridHost = 7, kPerfRootNode = 8, kPerfInstallLoc = 9, kPerfLocalPath = 10,
                     kPerfDataServer = 12, kPerfKvirServer = 14;
}  // namespace pos

}  // namespace ucm
