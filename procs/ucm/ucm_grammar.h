// The unobserved components procedure's grammar: its PROC options and statements, with the
// record positions (flags, value and list slots) the statement processor reads.
#pragma once

#include "procs/common/grammar_descriptor.h"
#include "procs/common/record_positions.h"
#include "tidemark/host/nloptions_abi.h"
#include "tidemark/host/procedure_abi.h"

namespace ucm {

const ProcGrammar& ucpGrammar();
// The procedure's grammar descriptor with its keyword tables, built from the grammar.
void ucpBuildGrammarDescriptor(procs::GrammarImage& image);

// Record positions shared by the grammar and the statement processor. Each statement's flags
// and value slots are enumerations of their own: the PRINTREG flag and the DTOL value both sit
// at position 14 of the PROC record, each in its own array, and the types keep them apart.
// `using enum` keeps the names short where they are read.
namespace pos {
// PROC statement: its flags, with its PLOTS= flags RESIDUAL(...), FILTER(...) and SMOOTH(...);
// the components of FILTER and SMOOTH follow ALL in the order IRREGULAR, LEVEL, SLOPE, CYCLE,
// SEASON, then DECOMP.
enum class ProcFlag : int16_t {
  kProcNoPrint = 2,
  kProcPrintAll = 3,
  kProcPlotsNone = 4,
  kProcPlotsAll = 5,
  kProcNoSmooth = 6,
  kProcNoClm = 7,
  kProcPrintReg = 14,
  kProcDebug = 19,
  kProcPlotResidualAll = 20,
  kProcPlotResidual = 21,
  kProcPlotHistogram = 22,
  kProcPlotAcf = 23,
  kProcPlotPacf = 24,
  kProcPlotPanel = 25,
  kProcPlotLoess = 26,
  kProcPlotWhiteNoise = 27,
  kProcPlotCusum = 28,
  kProcPlotCusumSq = 29,
  kProcPlotQq = 50,
  kProcPlotFilterAll = 30,
  kProcPlotFilterDecomp = 36,
  kProcPlotSmoothAll = 40,
  kProcPlotSmoothDecomp = 46,
};
using enum ProcFlag;
// and its value and data-set slots.
enum class ProcSlot : int16_t {
  kProcData = 1,
  kProcMpLevel = 11,
  kProcExtraSqrt = 13,
  kProcDtol = 14
};
using enum ProcSlot;
// Algorithm choices: flags of the PROC, ESTIMATE and FORECAST records alike.
enum class AlgorithmFlag : int16_t {
  kAlgAugmented = 21,
  kAlgExact = 22,
  kAlgSqrtAug = 23,
  kAlgSqrtEx = 24
};
using enum AlgorithmFlag;
// BY, ID and MODEL statements
enum class ByFlag : int16_t { kByNotSorted = 1 };
enum class BySlot : int16_t { kByVariables = 0 };
enum class IdSlot : int16_t { kIdVariable = 0, kIdInterval = 9, kIdAlign = 10 };
enum class ModelFlag : int16_t { kModelNoPrint = 1 };
enum class ModelSlot : int16_t { kModelDependent = 1, kModelRegressors = 2 };
using enum ByFlag;
using enum BySlot;
using enum IdSlot;
using enum ModelFlag;
using enum ModelSlot;
// The component statements' flags: those every component has, then each kind's own (NOEST=
// lists, TYPE=, PRINT=HARMONICS, SEASON's annual panels, DEPLAG's and SPLINEREG's switches).
enum class ComponentFlag : int16_t {
  kNoEst = 1,
  kPrintSmooth = 5,
  kPrintFilter = 6,
  kPrintState = 7,
  kPlotSmooth = 8,
  kPlotFilter = 9,
  kBreak = 21,
  kIrrFixAr = 11,
  kIrrFixSar = 12,
  kIrrFixMa = 13,
  kIrrFixSma = 14,
  kIrrFixVar = 15,
  kSeasonDummy = 2,
  kSeasonTrig = 3,
  kSeasonPrintHarmonics = 25,
  kSeasonPlotSmoothedAnnual = 10,
  kSeasonPlotFilteredAnnual = 11,
  kCycleFixRho = 1,
  kCycleFixPeriod = 2,
  kCycleFixVar = 3,
  kArFixRho = 1,
  kArFixVar = 2,
  kDepLagPrintState = 2,
  kDepLagCheckAltDiff = 3,
  kSplineRegStoreEffect = 22,
};
using enum ComponentFlag;
// and their value slots.
enum class ComponentSlot : int16_t {
  kVariance = 2,
  kIrrP = 3,
  kIrrSp = 4,
  kIrrAr = 5,
  kIrrSar = 6,
  kIrrQ = 7,
  kIrrSq = 8,
  kIrrMa = 9,
  kIrrSma = 10,
  kIrrS = 11,
  kSeasonLength = 3,
  kSeasonKeep = 12,
  kSeasonDrop = 13,
  kSeasonTypeChosen = 14,  // TYPE=: 1 dummy, 2 trigonometric (read through their flags)
  kBlockSize = 4,
  kOffset = 6,
  kSplineKnots = 4,
  kSplineRknotItems = 7,
  kSplineDegree = 12,
  kCycleRho = 3,
  kCyclePeriod = 4,
  kCycleOrder = 5,
  kArRho = 3,
  kDepLags = 1,
  kDepLagGroups = 2,
  kDepPhi = 4,
  kRegVariables = 1,
  kSplineRegKnots = 3,
  kSplineRegNknots = 5,
  kSplineRegDegree = 6,
  kSplineRegMax = 7,
  kSplineRegMin = 8,
  kTfNum = 2,
  kTfDen = 4,
  kTfSden = 5,
  kTfDenVal = 6,
  kTfSdenVal = 7,
  kTfDelay = 8,
  kTfS = 9,
  kTfNumList = 10,
  kTfStart = 11,
};
using enum ComponentSlot;
// ESTIMATE: the PRINT= and PLOT= flags and the other switches, then the value slots
enum class EstimateFlag : int16_t {
  kEstPrintNone = 1,
  kEstPrintAll = 2,
  kEstPlotNone = 4,
  kEstPlotAll = 5,
  kEstPlotModel = 6,
  kEstPlotResidual = 7,
  kEstPlotAcf = 8,
  kEstPlotPacf = 9,
  kEstPlotHistogram = 10,
  kEstPlotWhiteNoise = 11,
  kEstPlotPanel = 12,
  kEstPlotQq = 13,
  kEstPlotLoess = 14,
  kEstPlotCusum = 16,
  kEstPlotCusumSq = 17,
  kEstPlotAoBreak = 28,
  kEstPlotStBreak = 29,
  kEstProfile = 20,
  kEstNoProfile = 25,
  kEstNoFixedRegOut = 26,
  kEstFitStatVerbose = 30,
  kEstOptDifLik = 31,
  kEstGlsResid = 32,
  kEstMarginal = 33,
  kEstDiffuse = 34,
};
using enum EstimateFlag;
enum class EstimateSlot : int16_t {
  kEstSkipFirst = 1,
  kEstBack = 2,
  kEstOutest = 3,
  kEstExtraDiffuse = 4,
  kEstTolerance = 5,
  kEstMaxDtol = 6,
  kEstAlpha = 7,
  kEstCcIndex = 8,
  kEstOutgls = 9,
  kEstOutparm = 10,
  kEstInparm = 11,
  kEstLikelihoodChosen = 12,  // LIKELIHOOD=: 1 marginal, 2 diffuse (read through their flags)
};
using enum EstimateSlot;
// FORECAST: the PRINT= and PLOT= flags and the other switches, then the value slots
enum class ForecastFlag : int16_t {
  kForPrintNone = 1,
  kForPrintAll = 2,
  kForPrintForecasts = 5,
  kForPrintTrend = 6,
  kForPrintDecomp = 7,
  kForPrintFilteredDecomp = 13,
  kForPlotNone = 8,
  kForPlotAll = 9,
  kForPlotForecasts = 10,
  kForPlotTrend = 11,
  kForPlotDecomp = 12,
  kForPlotFilteredDecomp = 14,
  kForPlotFilteredDecompVar = 15,
  kForPlotDecompVar = 16,
  kForNoEstCheck = 26,
  kForUseUtil = 27,
  kForActualSmooth = 28,
  kForScore = 29,
};
using enum ForecastFlag;
enum class ForecastSlot : int16_t {
  kForOutfor = 1,
  kForLead = 2,
  kForAlpha = 3,
  kForSkipFirst = 4,
  kForBack = 5,
  kForExtraDiffuse = 6,
  kForTolerance = 7,
  kForMaxDtol = 8,
  kForNfilt = 9,
  kForCcIndex = 10,
  kForNrep = 11,
  kForSeed = 13,
};
using enum ForecastSlot;
// OUTLIER: print and plot flags, then the value slots
enum class OutlierFlag : int16_t {
  kOutShort = 1,
  kOutDetail = 2,
  kOutAllComp = 3,
  kOutPlotAols = 6,
  kOutPlotSome = 7,
  kOutPlotAll = 8,
};
enum class OutlierSlot : int16_t { kOutMaxNum = 1, kOutMaxPct = 2, kOutAlpha = 3 };
using enum OutlierFlag;
using enum OutlierSlot;
// DBCHECK (diagnostic settings of the computation): flags, then value slots
enum class DbCheckFlag : int16_t {
  kDbFiniteDifference = 1,
  kDbAnalytic = 2,
  kDbIdentity = 3,
  kDbSqrt = 4,
  kDbLog = 5,
  kDbGradCorrection = 6,
  kDbEfficient = 7,
  kDbNoSparse = 8,
  kDbEfficientHessian = 9,
  kDbLikSurface = 10,
  kDbTwoD = 11,
};
enum class DbCheckSlot : int16_t {
  kDbDisplay = 3,
  kDbEmIterations = 5,
  kDbDebugMode = 6,
  kDbParm1 = 7,
  kDbParm2 = 8,
};
using enum DbCheckFlag;
using enum DbCheckSlot;
// NLOPTIONS: the optimizer bridge's option positions; the procedure itself reads SOCKET=
enum class NloptionsSlot : int16_t { kNloptionsSocket = kNlSocket };
using enum NloptionsSlot;
// PERFORMANCE: its switches, then the thread and node counts and the values that name hosts,
// paths and servers (the AFFINITY$ flag and the KVIRSERVER value share position 14)
enum class PerformanceFlag : int16_t {
  kPerfDetails = 6,
  kPerfNoTiming = 7,
  kPerfStatus = 8,
  kPerfAllDetails = 9,
  kPerfForce = 10,
  kPerfAffinity = 14,
  kPerfCharExpand = 20,
  kPerfRandomNodes = 21,
};
enum class PerformanceSlot : int16_t {
  kPerfCpuCount = 1,
  kPerfPageSize = 2,
  kPerfNodes = 3,
  kPerfThreads = 4,
  kPerfBufSize = 5,
  kPerfTries = 6,
  kPerfGridHost = 7,
  kPerfRootNode = 8,
  kPerfInstallLoc = 9,
  kPerfLocalPath = 10,
  kPerfTimeout = 11,
  kPerfDataServer = 12,
  kPerfCommit = 13,
  kPerfKvirServer = 14,
  kPerfDataMemLimit = 15,
  kPerfBytesPerChar = 17,
};
using enum PerformanceFlag;
using enum PerformanceSlot;
}  // namespace pos

}  // namespace ucm

// Each enumeration above is a flag table or a slot table.
namespace procs {
template <>
struct IsFlagTable<ucm::pos::ProcFlag> : std::true_type {};
template <>
struct IsFlagTable<ucm::pos::AlgorithmFlag> : std::true_type {};
template <>
struct IsFlagTable<ucm::pos::ByFlag> : std::true_type {};
template <>
struct IsFlagTable<ucm::pos::ModelFlag> : std::true_type {};
template <>
struct IsFlagTable<ucm::pos::ComponentFlag> : std::true_type {};
template <>
struct IsFlagTable<ucm::pos::EstimateFlag> : std::true_type {};
template <>
struct IsFlagTable<ucm::pos::ForecastFlag> : std::true_type {};
template <>
struct IsFlagTable<ucm::pos::OutlierFlag> : std::true_type {};
template <>
struct IsFlagTable<ucm::pos::DbCheckFlag> : std::true_type {};
template <>
struct IsFlagTable<ucm::pos::PerformanceFlag> : std::true_type {};
template <>
struct IsSlotTable<ucm::pos::ProcSlot> : std::true_type {};
template <>
struct IsSlotTable<ucm::pos::BySlot> : std::true_type {};
template <>
struct IsSlotTable<ucm::pos::IdSlot> : std::true_type {};
template <>
struct IsSlotTable<ucm::pos::ModelSlot> : std::true_type {};
template <>
struct IsSlotTable<ucm::pos::ComponentSlot> : std::true_type {};
template <>
struct IsSlotTable<ucm::pos::EstimateSlot> : std::true_type {};
template <>
struct IsSlotTable<ucm::pos::ForecastSlot> : std::true_type {};
template <>
struct IsSlotTable<ucm::pos::OutlierSlot> : std::true_type {};
template <>
struct IsSlotTable<ucm::pos::DbCheckSlot> : std::true_type {};
template <>
struct IsSlotTable<ucm::pos::PerformanceSlot> : std::true_type {};
template <>
struct IsSlotTable<ucm::pos::NloptionsSlot> : std::true_type {};
}  // namespace procs
