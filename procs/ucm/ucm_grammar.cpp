// The unobserved components procedure's grammar tables, in the readable form the host's
// statement parser reads: one line per option with its spellings (synonyms after '|'), its
// record position and its bounds.
#include "procs/ucm/ucm_grammar.h"

#include <iterator>

#include "procs/common/grammar_builders.h"
#include "tidemark/host/nloptions_abi.h"

namespace ucm {
namespace {

using namespace procs;
using namespace pos;

// PROC, ESTIMATE and FORECAST all offer this one list, so its four positions must mean the same in
// the records of all three statements. Each word has a position of its own instead of a shared one
// that takes a code.
constexpr ProcChoice kAlgorithm[] = {choice("AUGMENTED|DJ$|AUG", kAlgAugmented),
                                     choice("EXACT|KD$|EX", kAlgExact),
                                     choice("SQRTAUG|DJSQRT$|SQRTDJ$|AUGSQRT$", kAlgSqrtAug),
                                     choice("SQRTEX|KDSQRT$|SQRTKD$|EXACTSQRT$", kAlgSqrtEx)};
// The words that may follow RESIDUAL in PLOTS= of the PROC statement. ESTIMATE has a similar list,
// kEstPlot, with other positions, so a word added to one is not known to the other.
constexpr ProcChoice kResidualPlots[] = {choice("ALL", kProcPlotResidualAll),
                                         choice("RESIDUAL", kProcPlotResidual),
                                         choice("NORMAL|HISTOGRAM|HIST", kProcPlotHistogram),
                                         choice("ACF", kProcPlotAcf),
                                         choice("PACF", kProcPlotPacf),
                                         choice("PANEL", kProcPlotPanel),
                                         choice("LOESS", kProcPlotLoess),
                                         choice("WN", kProcPlotWhiteNoise),
                                         choice("CUSUM", kProcPlotCusum),
                                         choice("CUSUMSQ", kProcPlotCusumSq),
                                         choice("QQ", kProcPlotQq)};
// Five of the positions have no names: they are given as steps 1 to 5 from the ALL position. The
// record must therefore keep irregular, level, slope, cycle and season in this order behind ALL;
// moving one there would make a word here mark the wrong plot.
constexpr ProcChoice kFilterPlots[] = {choice("ALL", kProcPlotFilterAll),
                                       choice("IRREGULAR", positionAfter(kProcPlotFilterAll, 1)),
                                       choice("LEVEL", positionAfter(kProcPlotFilterAll, 2)),
                                       choice("SLOPE", positionAfter(kProcPlotFilterAll, 3)),
                                       choice("CYCLE", positionAfter(kProcPlotFilterAll, 4)),
                                       choice("SEASON", positionAfter(kProcPlotFilterAll, 5)),
                                       choice("DECOMP", kProcPlotFilterDecomp)};
// Built like the filter list but counted from the smoothing ALL position, so the same order of
// components has to hold there too.
constexpr ProcChoice kSmoothPlots[] = {choice("ALL", kProcPlotSmoothAll),
                                       choice("IRREGULAR", positionAfter(kProcPlotSmoothAll, 1)),
                                       choice("LEVEL", positionAfter(kProcPlotSmoothAll, 2)),
                                       choice("SLOPE", positionAfter(kProcPlotSmoothAll, 3)),
                                       choice("CYCLE", positionAfter(kProcPlotSmoothAll, 4)),
                                       choice("SEASON", positionAfter(kProcPlotSmoothAll, 5)),
                                       choice("DECOMP", kProcPlotSmoothDecomp)};
// The last three words lead to a list and have -1 in place of a position; the words inside the
// list carry the positions. PLOTS=FILTER(LEVEL), for example, goes through this table to
// kFilterPlots and ends at step 2 after kProcPlotFilterAll.
constexpr ProcChoice kProcPlots[] = {choice("ALL", kProcPlotsAll), choice("NONE", kProcPlotsNone),
                                     choiceWithList("RESIDUAL", -1, kResidualPlots),
                                     choiceWithList("FILTER", -1, kFilterPlots),
                                     choiceWithList("SMOOTH", -1, kSmoothPlots)};
// Words for the PLOTS option as a whole, not for a single plot: they are attached as its
// preChoices, apart from the list of plots.
constexpr ProcChoice kPlotsGlobal[] = {choice("NOCLM", kProcNoClm)};

// The option is made in a function because its preChoices are filled in after choiceOption has
// built the rest. Being constexpr, the function can still be called inside the constant table
// below.
constexpr ProcOption plotsOption() {
  ProcOption option = choiceOption("PLOTS|PLOT", kProcPlots);
  option.preChoices = kPlotsGlobal;
  // This count is written by hand and must equal the number of entries in kPlotsGlobal; a second
  // word added there needs a 2 here.
  option.preChoiceCount = 1;
  return option;
}

// The options of the PROC statement itself. The numbers after a position are the lower and upper
// bound, so MPLEVEL takes 0 to 5, while EXTRASQRT has only the integer maximum above it.
constexpr ProcOption kProcOptions[] = {
    dataSetOption("DATA", kProcData),
    flagOption("NOPRINT", kProcNoPrint),
    flagOption("PRINTALL", kProcPrintAll),
    flagOption("NOSMOOTH", kProcNoSmooth),
    flagOption("PRINTREG$", kProcPrintReg),
    flagOption("DEBUG$", kProcDebug),
    choiceOption("ALGORITHM$|ALG$", kAlgorithm),
    integerOption("MPLEVEL$", kProcMpLevel, 0, 5),
    integerOption("EXTRASQRT$", kProcExtraSqrt, 0, kIntMax),
    numberOption("DTOL$", kProcDtol, 0, 1),
    plotsOption(),
};

constexpr ProcOption kByOptions[] = {flagOption("NOTSORTED", kByNotSorted)};

// All three choices write to the one position kIdAlign and differ in the letter stored, so the
// record holds a single alignment. Code that reads it compares with 'B', 'M' or 'E', whichever
// synonym the user typed.
constexpr ProcChoice kAlign[] = {constantChoice("BEGINNING$|BEGIN|BEG$|B", kIdAlign, 'B'),
                                 constantChoice("MIDDLE|MID$|M", kIdAlign, 'M'),
                                 constantChoice("ENDING$|END|E", kIdAlign, 'E')};
constexpr ProcOption kIdOptions[] = {intervalOption("INTERVAL", kIdInterval),
                                     choiceOption("ALIGN", kAlign)};

constexpr ProcOption kModelOptions[] = {flagOption("NOPRINT", kModelNoPrint)};

// Shared by the PRINT= option of the component statements other than SEASON, so the three print
// positions must be the same in all their records.
constexpr ProcChoice kPrintSeries[] = {
    choice("SMOOTH", kPrintSmooth), choice("FILTER", kPrintFilter), choice("STATE$", kPrintState)};
// For components without a seasonal pattern; the three season statements use kSeasonPlot, which
// adds the annual plots.
constexpr ProcChoice kPlotSeries[] = {choice("SMOOTH", kPlotSmooth), choice("FILTER", kPlotFilter)};
// Only SEASON uses this list. Block and spline seasons take kPrintSeries instead, so HARMONICS is
// not a word they know.
constexpr ProcChoice kSeasonPrint[] = {
    choice("SMOOTH", kPrintSmooth), choice("FILTER", kPrintFilter), choice("STATE$", kPrintState),
    choice("HARMONICS|HARMS", kSeasonPrintHarmonics)};
// Shared by SEASON, BLOCKSEASON and SPLINESEASON; the two annual positions must therefore exist in
// the records of all three.
constexpr ProcChoice kSeasonPlot[] = {choice("SMOOTH", kPlotSmooth), choice("FILTER", kPlotFilter),
                                      choice("S_ANNUAL", kSeasonPlotSmoothedAnnual),
                                      choice("F_ANNUAL", kSeasonPlotFilteredAnnual)};
// The irregular can have its variance and each of its four coefficient groups fixed separately,
// which is why NOEST takes a list here and is a plain flag for LEVEL or SLOPE.
constexpr ProcChoice kIrregularNoEst[] = {choice("VARIANCE|VAR", kIrrFixVar),
                                          choice("AR", kIrrFixAr), choice("SAR", kIrrFixSar),
                                          choice("MA", kIrrFixMa), choice("SMA", kIrrFixSma)};

// A word has its meaning only within its table: AR= here gives starting coefficients, AR in the
// NOEST list holds them fixed, and AR in kStatements is a synonym of AUTOREG. The orders P, SP, Q
// and SQ pass no bounds of their own, while the multiplier S must be at least 1.
constexpr ProcOption kIrregularOptions[] = {
    choiceOption("NOEST", kIrregularNoEst, kNoEst),
    choiceOption("PRINT", kPrintSeries),
    choiceOption("PLOT|PLOTS", kPlotSeries),
    numberOption("VARIANCE|COVARIANCE$|COV$|VAR", kVariance),
    integerOption("P|ARORDER", kIrrP),
    integerOption("SP$|SARORDER", kIrrSp),
    listOption("AR|ARVAL$", kIrrAr),
    listOption("SAR|SARVAL$", kIrrSar),
    integerOption("Q|MAORDER", kIrrQ),
    integerOption("SQ|SMAORDER", kIrrSq),
    listOption("MA|MAVAL$", kIrrMa),
    listOption("SMA|SMAVAL$", kIrrSma),
    integerOption("S|SMULT", kIrrS, 1, kIntMax),
};
// NOEST, VARIANCE and BREAK use the same positions as in the other component tables, so code that
// reads these fields can treat the components alike. A component that moved one of them would need
// its own position here.
constexpr ProcOption kLevelOptions[] = {
    flagOption("NOEST", kNoEst),
    choiceOption("PRINT", kPrintSeries),
    choiceOption("PLOT|PLOTS", kPlotSeries),
    numberOption("VARIANCE|COVARIANCE$|COV$|VAR", kVariance),
    flagOption("CHECKBREAK|BREAK$", kBreak),
};
constexpr ProcOption kSlopeOptions[] = {
    flagOption("NOEST", kNoEst),
    choiceOption("PRINT", kPrintSeries),
    choiceOption("PLOT|PLOTS", kPlotSeries),
    numberOption("VARIANCE|COVARIANCE$|COV$|VAR", kVariance),
    flagOption("BREAK$", kBreak),
};
// Both words also name the shared position kSeasonTypeChosen, with the numbers 1 and 2, which ties
// them together as alternatives. A further type needs a number not used yet.
constexpr ProcChoice kSeasonType[] = {
    exclusiveChoice("DUMMY", kSeasonDummy, kSeasonTypeChosen, 1),
    exclusiveChoice("TRIGONOMETRIC|TRIG", kSeasonTrig, kSeasonTypeChosen, 2)};
// LENGTH starts at 2, since a season of one period has no pattern. The two harmonic lists take
// numbers from 1 up; that a harmonic is at most half the length cannot be expressed here, because
// a bound is a constant and cannot refer to another option.
constexpr ProcOption kSeasonOptions[] = {
    flagOption("NOEST", kNoEst),
    choiceOption("TYPE", kSeasonType),
    choiceOption("PRINT", kSeasonPrint),
    choiceOption("PLOT|PLOTS", kSeasonPlot),
    numberOption("VARIANCE|VAR", kVariance),
    integerOption("LENGTH", kSeasonLength, 2, kIntMax),
    listOption("KEEPHARMONICS|KEEPH", kSeasonKeep, 1),
    listOption("DROPHARMONICS|DROPH", kSeasonDrop, 1),
    flagOption("BREAK$", kBreak),
};
// NBLOCKS is stored in the position that holds the season length for SEASON, and LENGTH is a
// synonym for it. The number therefore counts blocks, not observations: NBLOCKS=7 BLOCKSIZE=24
// stores 7 and 24, and the full span of 168 has to be computed from both.
constexpr ProcOption kBlockSeasonOptions[] = {
    flagOption("NOEST", kNoEst),
    choiceOption("TYPE", kSeasonType),
    choiceOption("PRINT", kPrintSeries),
    choiceOption("PLOT|PLOTS", kSeasonPlot),
    numberOption("VARIANCE|VAR", kVariance),
    integerOption("NBLOCKS$|NBLOCK|LENGTH", kSeasonLength, 2, kIntMax),
    integerOption("BLOCKSIZE|SIZE$|BLOCK$", kBlockSize, 2, kIntMax),
    integerOption("OFFSET", kOffset, 1, kIntMax),
    flagOption("BREAK$", kBreak),
};
// KNOTS is one flat list, whereas RKNOTS takes groups of numbers; both accept values from 2 up.
// LENGTH starts at 3 here, one more than for the other seasons, and DEGREE may be 0.
constexpr ProcOption kSplineSeasonOptions[] = {
    flagOption("NOEST", kNoEst),
    listOption("KNOTS|KNO$|KNOT$", kSplineKnots, 2, kIntMax),
    groupsOption("RKNOTS", kSplineRknotItems, 2, kIntMax),
    choiceOption("PRINT", kPrintSeries),
    choiceOption("PLOT|PLOTS", kSeasonPlot),
    numberOption("VARIANCE|VAR", kVariance),
    integerOption("LENGTH", kSeasonLength, 3, kIntMax),
    integerOption("OFFSET", kOffset, 1, kIntMax),
    integerOption("DEGREE", kSplineDegree, 0, kIntMax),
    flagOption("BREAK$", kBreak),
};
// Each of the three cycle parameters can be fixed alone, matching the separate flags for rho,
// period and variance in the model description.
constexpr ProcChoice kCycleNoEst[] = {choice("RHO", kCycleFixRho),
                                      choice("PERIOD", kCycleFixPeriod),
                                      choice("VARIANCE|VAR", kCycleFixVar)};
// RHO is a damping factor and is bounded by 0 and 1. PERIOD passes no bounds, and ORDER runs from
// 1 to 32.
constexpr ProcOption kCycleOptions[] = {
    choiceOption("NOEST", kCycleNoEst),         choiceOption("PRINT", kPrintSeries),
    choiceOption("PLOT|PLOTS", kPlotSeries),    numberOption("VARIANCE|VAR", kVariance),
    numberOption("RHO", kCycleRho, 0, 1),       numberOption("PERIOD", kCyclePeriod),
    integerOption("ORDER", kCycleOrder, 1, 32), flagOption("BREAK$", kBreak),
};
constexpr ProcChoice kAutoregNoEst[] = {choice("RHO", kArFixRho),
                                        choice("VARIANCE|VAR", kArFixVar)};
// Unlike the cycle's RHO, this one is given without the bounds 0 and 1: an autoregressive
// coefficient can be negative, so the cycle's range would refuse valid values.
constexpr ProcOption kAutoregOptions[] = {
    choiceOption("NOEST", kAutoregNoEst),
    choiceOption("PRINT", kPrintSeries),
    choiceOption("PLOT|PLOTS", kPlotSeries),
    numberOption("VARIANCE|VAR", kVariance),
    numberOption("RHO", kArRho),
    flagOption("BREAK$", kBreak),
};
// LAGS takes groups, one for each factor, and its range reaches from -kIntMax to kIntMax, so the
// sign of a lag is not judged by this table. PHI is a flat list; how its values are shared out
// over the groups depends on LAGS and cannot be stated as a bound.
constexpr ProcOption kDepLagOptions[] = {
    flagOption("NOEST", kNoEst),
    flagOption("PRINTSTATE$", kDepLagPrintState),
    flagOption("CHECKALTDIFF$", kDepLagCheckAltDiff),
    groupsOption("LAGS|LAG", kDepLagGroups, -kIntMax, kIntMax, kDepLags),
    listOption("PHI", kDepPhi),
};
// The statement's lead is a list of variables, but VARIANCE= takes a single number for the whole
// statement.
constexpr ProcOption kRandomRegOptions[] = {
    flagOption("NOEST", kNoEst),         numberOption("VARIANCE|VAR", kVariance),
    choiceOption("PRINT", kPrintSeries), choiceOption("PLOT|PLOTS", kPlotSeries),
    flagOption("BREAK$", kBreak),
};
// KNOTS gives the knots themselves and NKNOTS only their number. They have separate positions and
// nothing in this table makes one exclude the other, so the reader of the record has to be ready
// for either, both or none.
constexpr ProcOption kSplineRegOptions[] = {
    flagOption("NOEST", kNoEst),
    numberOption("VARIANCE|VAR", kVariance),
    listOption("KNOTS|KNO$|KNOT$", kSplineRegKnots),
    integerOption("NKNOTS", kSplineRegNknots, 1, kIntMax),
    integerOption("DEGREE", kSplineRegDegree, 0, kIntMax),
    numberOption("MAX", kSplineRegMax),
    numberOption("MIN", kSplineRegMin),
    choiceOption("PRINT", kPrintSeries),
    choiceOption("PLOT|PLOTS", kPlotSeries),
    flagOption("BREAK$", kBreak),
    flagOption("STOREEFFECT$", kSplineRegStoreEffect),
};
// The numerator is a list of lags, while DEN and SDEN are single orders whose coefficients come in
// DENVAL and SDENVAL. DELAY starts at 1: a transfer without delay is written by leaving the option
// out, not by DELAY=0.
constexpr ProcOption kTfOptions[] = {
    flagOption("NOEST", kNoEst),
    choiceOption("PRINT", kPrintSeries),
    choiceOption("PLOT|PLOTS", kPlotSeries),
    listOption("NUM|ND$", kTfNumList, 1, kIntMax, kTfNum),
    integerOption("DEN", kTfDen, 1, kIntMax),
    integerOption("SDEN", kTfSden, 1, kIntMax),
    listOption("DENVAL", kTfDenVal),
    listOption("SDENVAL", kTfSdenVal),
    integerOption("DELAY", kTfDelay, 1, kIntMax),
    integerOption("S|SMULT", kTfS, 1, kIntMax),
    numberOption("TFSTART|START$|STARTTF$", kTfStart),
};
// NONE has a position of its own, so a user who asked for no output can be told from one who left
// PRINT= out.
constexpr ProcChoice kEstPrint[] = {choice("NONE", kEstPrintNone), choice("ALL", kEstPrintAll)};
// Beyond the residual plots known to the PROC statement, this list has NONE, MODEL and the two
// break plots.
constexpr ProcChoice kEstPlot[] = {choice("NONE", kEstPlotNone),
                                   choice("ALL", kEstPlotAll),
                                   choice("MODEL", kEstPlotModel),
                                   choice("RESIDUAL", kEstPlotResidual),
                                   choice("ACF", kEstPlotAcf),
                                   choice("PACF", kEstPlotPacf),
                                   choice("NORMAL|HISTOGRAM|HIST", kEstPlotHistogram),
                                   choice("WN", kEstPlotWhiteNoise),
                                   choice("PANEL", kEstPlotPanel),
                                   choice("QQ", kEstPlotQq),
                                   choice("LOESS", kEstPlotLoess),
                                   choice("CUSUM", kEstPlotCusum),
                                   choice("CUSUMSQ", kEstPlotCusumSq),
                                   choice("AOBREAK$|AO$", kEstPlotAoBreak),
                                   choice("STBREAK$|ST$", kEstPlotStBreak)};
constexpr ProcChoice kFitStat[] = {choice("VERBOSE", kEstFitStatVerbose)};
// Tied together like the season types: one shared position with the numbers 1 and 2.
constexpr ProcChoice kLikelihood[] = {
    exclusiveChoice("MARGINAL|MARG$", kEstMarginal, kEstLikelihoodChosen, 1),
    exclusiveChoice("DIFFUSE|D$", kEstDiffuse, kEstLikelihoodChosen, 2)};
// PROFILE and NOPROFILE are two flags with two positions, so "neither given" stays distinct from
// both answers and a default can still be chosen later. SKIPFIRST, BACK, ALPHA, EXTRADIFFUSE and
// the tolerances appear again in FORECAST under other positions: a value given here does not fill
// the forecast's field.
constexpr ProcOption kEstimateOptions[] = {
    choiceOption("PRINT", kEstPrint),
    choiceOption("PLOT|PLOTS", kEstPlot),
    integerOption("SKIPFIRST", kEstSkipFirst),
    integerOption("BACK|SKIPLAST", kEstBack),
    dataSetOption("OUTEST|OUT$", kEstOutest),
    choiceOption("ALGORITHM$|ALG$", kAlgorithm),
    flagOption("PROFILE", kEstProfile),
    flagOption("NOPROFILE", kEstNoProfile),
    integerOption("EXTRADIFFUSE", kEstExtraDiffuse),
    numberOption("TOLERANCE$|TOLER$", kEstTolerance, 0, 1),
    numberOption("MAXDTOL$", kEstMaxDtol, 0, 1),
    numberOption("ALPHA", kEstAlpha, 0, 1),
    numberOption("CCINDEX$", kEstCcIndex, 0),
    dataSetOption("OUTGLS$", kEstOutgls),
    dataSetOption("OUTPARM$", kEstOutparm),
    dataSetOption("INPARM$", kEstInparm),
    flagOption("NOFIXEDREGOUT$", kEstNoFixedRegOut),
    choiceOption("FITSTAT|IC", kFitStat),
    flagOption("OPTDIFLIK", kEstOptDifLik),
    flagOption("GLSRESID$", kEstGlsResid),
    choiceOption("LIKELIHOOD|LIKE|L$", kLikelihood),
};
constexpr ProcChoice kForPrint[] = {choice("NONE", kForPrintNone),
                                    choice("ALL", kForPrintAll),
                                    choice("FORECASTS|FORSPAN$", kForPrintForecasts),
                                    choice("TREND", kForPrintTrend),
                                    choice("DECOMP", kForPrintDecomp),
                                    choice("FDECOMP", kForPrintFilteredDecomp)};
// Has the two variance decompositions, DECOMPVAR and FDECOMPVAR, which exist as plots but not in
// the PRINT= list above.
constexpr ProcChoice kForPlot[] = {choice("NONE", kForPlotNone),
                                   choice("ALL", kForPlotAll),
                                   choice("FORECASTS|FORSPAN$", kForPlotForecasts),
                                   choice("TREND", kForPlotTrend),
                                   choice("DECOMP", kForPlotDecomp),
                                   choice("FDECOMP", kForPlotFilteredDecomp),
                                   choice("FDECOMPVAR", kForPlotFilteredDecompVar),
                                   choice("DECOMPVAR", kForPlotDecompVar)};
// NREP starts at 2 because the driver runs no bootstrap for fewer than two replications. SEED
// starts at 1, so a zero seed cannot come from the statement.
constexpr ProcOption kBootstrapOptions[] = {
    integerOption("NREP|NREPLICATIONS", kForNrep, 2, kIntMax),
    integerOption("SEED", kForSeed, 1, kIntMax)};
// BOOTSTRAP is the one option here with options of its own, which is why kBootstrapOptions has to
// be defined before this table.
constexpr ProcOption kForecastOptions[] = {
    choiceOption("PRINT", kForPrint),
    choiceOption("PLOT|PLOTS", kForPlot),
    dataSetOption("OUTFOR|OUT$", kForOutfor),
    integerOption("LEAD", kForLead),
    numberOption("ALPHA", kForAlpha, 0, 1),
    integerOption("SKIPFIRST", kForSkipFirst),
    integerOption("BACK|SKIPLAST", kForBack),
    choiceOption("ALGORITHM$|ALG$", kAlgorithm),
    integerOption("EXTRADIFFUSE", kForExtraDiffuse),
    numberOption("TOLERANCE$|TOLER$", kForTolerance, 0, 1),
    numberOption("MAXDTOL$", kForMaxDtol, 0, 1),
    integerOption("NFILT$", kForNfilt, 1, kIntMax),
    numberOption("CCINDEX$", kForCcIndex),
    flagOption("NOESTCHECK", kForNoEstCheck),
    flagOption("USEUTIL$", kForUseUtil),
    flagOption("ACTUAL_SMOOTH$", kForActualSmooth),
    flagOption("SCORE$", kForScore),
    subOptionsOption("BOOTSTRAP|BOOT", kBootstrapOptions),
};
constexpr ProcChoice kOutlierPrint[] = {choice("SHORT", kOutShort), choice("DETAIL", kOutDetail),
                                        choice("ALLCOMP$", kOutAllComp)};
constexpr ProcChoice kOutlierPlot[] = {choice("AOLS", kOutPlotAols),
                                       choice("SOMECOMPS$", kOutPlotSome),
                                       choice("ALLCOMP$", kOutPlotAll)};
// Mind the two scales: MAXPCT is a percentage from 0 to 100, ALPHA a probability from 0 to 1.
// MAXPCT=5 means five percent, while ALPHA=5 lies outside its range.
constexpr ProcOption kOutlierOptions[] = {
    integerOption("MAXNUM", kOutMaxNum, 1, kIntMax), numberOption("MAXPCT", kOutMaxPct, 0, 100),
    numberOption("ALPHA", kOutAlpha, 0, 1), choiceOption("PRINT", kOutlierPrint),
    choiceOption("PLOT|PLOTS", kOutlierPlot)};
// Every word stores its constant at the one position kNlTechnique, so the record holds a single
// technique; the constants must agree with the code that reads the record.
constexpr ProcChoice kTechnique[] = {
    constantChoice("QUANEW|QN$", kNlTechnique, kNlTechQuaNew),
    constantChoice("NEWRAP|NRA$", kNlTechnique, kNlTechNewRap),
    constantChoice("NRRIDG|NRR$", kNlTechnique, kNlTechNrRidg),
    constantChoice("TRUREG|TR$", kNlTechnique, kNlTechTruReg),
    constantChoice("DBLDOG|DD$", kNlTechnique, kNlTechDblDog),
    constantChoice("CONGRA|CG$", kNlTechnique, kNlTechConGra),
    constantChoice("LEVMAR|LM$|MARQUARDT$", kNlTechnique, kNlTechLevMar),
    constantChoice("NMSIMP|NMS$|NMSIM2$|NM2$", kNlTechnique, kNlTechNmSimp),
    constantChoice("NONE|NO$", kNlTechnique, kNlTechNone)};
// Stored like the technique, as one constant at one position. Whether an update suits the chosen
// technique is not expressed in either table.
constexpr ProcChoice kUpdate[] = {constantChoice("BFGS", kNlUpdate, kNlUpdateBfgs),
                                  constantChoice("DFP", kNlUpdate, kNlUpdateDfp),
                                  constantChoice("DBFGS", kNlUpdate, kNlUpdateDbfgs),
                                  constantChoice("DDFP", kNlUpdate, kNlUpdateDdfp),
                                  constantChoice("PB", kNlUpdate, kNlUpdatePb),
                                  constantChoice("FR", kNlUpdate, kNlUpdateFr),
                                  constantChoice("PR", kNlUpdate, kNlUpdatePr),
                                  constantChoice("CD", kNlUpdate, kNlUpdateCd)};
// The largest signed 32-bit integer. A double holds it exactly, so the bound is not rounded.
constexpr double kIntLimit = 2147483647;
// Zero is within the bounds of both MAXITER and MAXFUNC, yet the driver treats them differently:
// it takes an iteration limit unless the value is missing, but a function-call limit only when it
// is above 0. A zero call limit thus leaves the engine's default in force.
constexpr ProcOption kNloptions[] = {
    choiceOption("TECHNIQUE|TECH$|OMETHOD$|OM$", kTechnique),
    choiceOption("UPDATE|UPD$", kUpdate),
    integerOption("LINESEARCH|LIS$", kNlLineSearch, 1, 8),
    integerOption("MAXITER|MAXIT$", kNlMaxIter, 0, kIntLimit),
    integerOption("MAXFUNC|MAXFU$", kNlMaxFunc, 0, kIntLimit),
    numberOption("MAXTIME", kNlMaxTime, 0),
    numberOption("ABSCONV|ABSTOL$", kNlAbsConv),
    numberOption("ABSFCONV|ABSFTOL$", kNlAbsFConv, 0),
    numberOption("ABSGCONV|ABSGTOL$", kNlAbsGConv, 0),
    numberOption("ABSXCONV|ABSXTOL$", kNlAbsXConv, 0),
    numberOption("FCONV|FTOL$", kNlFConv, 0),
    numberOption("FCONV2|FTOL2$", kNlFConv2, 0),
    numberOption("GCONV|GTOL$", kNlGConv, 0),
    numberOption("GCONV2|GTOL2$", kNlGConv2, 0),
    numberOption("XCONV|XTOL$", kNlXConv, 0),
    integerOption("FSIZE", kNlFSize, 0, kIntLimit),
    integerOption("XSIZE", kNlXSize, 0, kIntLimit),
    numberOption("INSTEP|RADIUS$", kNlInStep, 0),
    numberOption("MAXSTEP", kNlMaxStep, 0),
    numberOption("INFSTEP$", kNlInfStep, 0),
    numberOption("LSPRECISION|LSP$|SPRECISION$", kNlLsPrecision, 0),
    integerOption("RESTART|REST$|NREST$|NRESTART$", kNlRestart, 1, kIntLimit),
    integerOption("MINITER|MINIT$", kNlMinIter, 0, kIntLimit),
    integerOption("VERSION", kNlVersion, 1, 2),
    integerOption("HESCAL|HS$", kNlHesCal, 0, 3),
    numberOption("SINGULAR|SING$", kNlSingular, 0),
    numberOption("ASINGULAR|ASING$", kNlASingular, 0),
    numberOption("MSINGULAR|MSING$", kNlMSingular, 0),
    numberOption("VSINGULAR|VSING$|VS$", kNlVSingular, 0),
    numberOption("COVFUZZ", kNlCovFuzz, 0),
    numberOption("LCEPSILON|LCEPS$|LCE$", kNlLcEpsilon, 0),
    numberOption("LCDEACT|LCD$", kNlLcDeact),
    numberOption("LCSINGULAR|LCSING$|LCS$", kNlLcSingular, 0),
    integerOption("RANDOM", kNlRandom, 0, kIntLimit),
    textOption("SOCKET", kNloptionsSocket),
    flagOption("NOPRINT|NOP$", kNlNoPrint),
    flagOption("PALL", kNlPall),
    flagOption("PSHORT|PSH$", kNlPShort),
    flagOption("PSUMMARY|PSUM$", kNlPSummary),
    flagOption("PHISTORY|PHIS$", kNlPHistory),
    flagOption("PLONG", kNlPLong),
    flagOption("PHISTPARMS", kNlPHistParms),
    flagOption("INHESSIAN|INHESS$", kNlInHessian),
    flagOption("DIAHES", kNlDiaHes),
    flagOption("DAMPSTEP", kNlDampStep),
    flagOption("NOMISS", kNlNoMiss),
};
// The limits are fixed numbers, not those of the machine: NTHREADS and CPUCOUNT accept 1 to 256
// wherever the step runs. NODES may be 0, whereas a thread count of 0 is refused. The host, path
// and server options are taken as text.
constexpr ProcOption kPerformanceOptions[] = {
    integerOption("NODES|NNODES", kPerfNodes, 0, 2147483647),
    integerOption("NTHREADS|THREADS", kPerfThreads, 1, 256),
    integerOption("CPUCOUNT$", kPerfCpuCount, 1, 256),
    flagOption("DETAILS", kPerfDetails),
    flagOption("NOTIMING$", kPerfNoTiming),
    flagOption("PERFSTATUS$", kPerfStatus),
    flagOption("FORCE$", kPerfForce),
    integerOption("PAGESIZE", kPerfPageSize, 0, 2147483647),
    integerOption("BUFSIZE", kPerfBufSize, 0, 2147483647),
    integerOption("NTRIES|NUMTRIES", kPerfTries, 0, 2147483647),
    textOption("GRIDHOST|HOST", kPerfGridHost),
    textOption("ROOTNODE|ROOT$", kPerfRootNode),
    textOption("INSTALLLOC|INSTALL|INSTALLOC", kPerfInstallLoc),
    textOption("LOCALPATH|PATH", kPerfLocalPath),
    integerOption("GRIDTIMEOUT|TIMEOUT", kPerfTimeout, 1, 3600),
    textOption("DATASERVER|DATA", kPerfDataServer),
    numberOption("COMMIT", kPerfCommit),
    textOption("KVIRSERVER|KVIR", kPerfKvirServer),
    flagOption("AFFINITY$", kPerfAffinity),
    flagOption("ALLDETAILS$", kPerfAllDetails),
    integerOption("DATAMEMLIMIT$", kPerfDataMemLimit, 0, 2147483647),
    flagOption("GPCHAREXPAND$", kPerfCharExpand),
    integerOption("BYTESPERCHAR$|BPC", kPerfBytesPerChar, 1, 4),
    flagOption("RANDOMNODES$", kPerfRandomNodes),
};

constexpr ProcChoice kDerivative[] = {
    choice("FD$", kDbFiniteDifference), choice("ANALYTIC$", kDbAnalytic),
    choice("EFF$", kDbEfficient), choice("EFFHESS$", kDbEfficientHessian)};
constexpr ProcChoice kVarTransform[] = {choice("IDENTITY$", kDbIdentity), choice("SQRT", kDbSqrt),
                                        choice("LOG", kDbLog)};
// PARM1 and PARM2 count from 1 and stop at the constant 100, which does not depend on how many
// parameters the model has. The derivative and transformation words each mark a position of their
// own.
constexpr ProcOption kDbCheckOptions[] = {
    choiceOption("DERIVATIVE$", kDerivative),
    choiceOption("VARTRANSFORM$", kVarTransform),
    integerOption("DISPLAY$", kDbDisplay, 0, 4),
    flagOption("GRADCORRECTION$", kDbGradCorrection),
    flagOption("NOSPARSE$", kDbNoSparse),
    integerOption("EMITER$", kDbEmIterations, 0, 20000),
    integerOption("DEBUGMODE$", kDbDebugMode, 0, 20),
    flagOption("LIKSURFACE$", kDbLikSurface),
    flagOption("TWOD$", kDbTwoD),
    integerOption("PARM1$", kDbParm1, 1, 100),
    integerOption("PARM2$", kDbParm2, 1, 100),
};

// Ties each statement's spellings to its option table and, where variables come before the
// options, to the kind of lead and the position that receives it. Statements without these
// arguments take options only. MODEL has two positions, one for the dependent variable and one for
// the regressors.
constexpr ProcStatementGrammar kStatements[] = {
    [] {
      // markWord is set after statement() has built the entry, so the entry is made by a lambda
      // called on the spot; it is still a constant expression. The word marks variables in the BY
      // list that are in descending order.
      ProcStatementGrammar by =
          statement("BY", kByOptions, kProcLeadVariables, positionOf(kByVariables));
      by.markWord = "DESCENDING";
      return by;
    }(),
    statement("ID", kIdOptions, kProcLeadVariable, positionOf(kIdVariable)),
    statement("MODEL", kModelOptions, kProcLeadModel, positionOf(kModelDependent),
              positionOf(kModelRegressors)),
    statement("IRREGULAR|IRREG", kIrregularOptions),
    statement("LEVEL|LEV", kLevelOptions),
    statement("SLOPE", kSlopeOptions),
    statement("SEASON|SEASONAL$", kSeasonOptions),
    statement("BLOCKSEASON|BLOCKSEASONAL$|BSEASON$", kBlockSeasonOptions),
    statement("SPLINESEASON", kSplineSeasonOptions),
    statement("CYCLE", kCycleOptions),
    statement("AUTOREG|AR", kAutoregOptions),
    statement("DEPLAG", kDepLagOptions),
    statement("RANDOMREG", kRandomRegOptions, kProcLeadVariables, positionOf(kRegVariables), -1, 1),
    statement("SPLINEREG", kSplineRegOptions, kProcLeadVariable, positionOf(kRegVariables)),
    statement("TF|TFINPUT$", kTfOptions, kProcLeadVariable, positionOf(kRegVariables)),
    statement("ESTIMATE|EST", kEstimateOptions),
    statement("FORECAST|FOR$", kForecastOptions),
    statement("OUTLIER|OUTL", kOutlierOptions),
    statement("NLOPTIONS", kNloptions),
    statement("PERFORMANCE", kPerformanceOptions),
    statement("DBCHECK$", kDbCheckOptions),
};

// The counts come from std::size, so a new option or statement needs no change here. The grammar
// refers to the tables above, which live as long as the program.
constexpr ProcGrammar kGrammar = {"UCM$", kProcOptions,
                                  static_cast<int32_t>(std::size(kProcOptions)), kStatements,
                                  static_cast<int32_t>(std::size(kStatements))};

}  // namespace

// Gives the same constant object on each call; the caller neither copies nor releases it.
const ProcGrammar& ucpGrammar() { return kGrammar; }

// Fills the caller's image from the same kGrammar that ucpGrammar returns, so the two forms cannot
// drift apart when a table changes.
void ucpBuildGrammarDescriptor(procs::GrammarImage& image) {
  procs::procBuildGrammarDescriptor(kGrammar, image);
}

}  // namespace ucm
