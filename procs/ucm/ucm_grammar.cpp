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

constexpr ProcChoice kAlgorithm[] = {choice("AUGMENTED|DJ$|AUG", kAlgAugmented),
                                     choice("EXACT|KD$|EX", kAlgExact),
                                     choice("SQRTAUG|DJSQRT$|SQRTDJ$|AUGSQRT$", kAlgSqrtAug),
                                     choice("SQRTEX|KDSQRT$|SQRTKD$|EXACTSQRT$", kAlgSqrtEx)};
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
constexpr ProcChoice kFilterPlots[] = {
    choice("ALL", kProcPlotFilterAll),       choice("IRREGULAR", kProcPlotFilterAll + 1),
    choice("LEVEL", kProcPlotFilterAll + 2), choice("SLOPE", kProcPlotFilterAll + 3),
    choice("CYCLE", kProcPlotFilterAll + 4), choice("SEASON", kProcPlotFilterAll + 5),
    choice("DECOMP", kProcPlotFilterDecomp)};
constexpr ProcChoice kSmoothPlots[] = {
    choice("ALL", kProcPlotSmoothAll),       choice("IRREGULAR", kProcPlotSmoothAll + 1),
    choice("LEVEL", kProcPlotSmoothAll + 2), choice("SLOPE", kProcPlotSmoothAll + 3),
    choice("CYCLE", kProcPlotSmoothAll + 4), choice("SEASON", kProcPlotSmoothAll + 5),
    choice("DECOMP", kProcPlotSmoothDecomp)};
constexpr ProcChoice kProcPlots[] = {choice("ALL", kProcPlotsAll), choice("NONE", kProcPlotsNone),
                                     choiceWithList("RESIDUAL", -1, kResidualPlots),
                                     choiceWithList("FILTER", -1, kFilterPlots),
                                     choiceWithList("SMOOTH", -1, kSmoothPlots)};
constexpr ProcChoice kPlotsGlobal[] = {choice("NOCLM", kProcNoClm)};

constexpr ProcOption plotsOption() {
  ProcOption option = choiceOption("PLOTS|PLOT", kProcPlots);
  option.preChoices = kPlotsGlobal;
  option.preChoiceCount = 1;
  return option;
}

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

constexpr ProcOption kByOptions[] = {flagOption("NOTSORTED", 1)};

constexpr ProcChoice kAlign[] = {constantChoice("BEGINNING$|BEGIN|BEG$|B", 10, 'B'),
                                 constantChoice("MIDDLE|MID$|M", 10, 'M'),
                                 constantChoice("ENDING$|END|E", 10, 'E')};
constexpr ProcOption kIdOptions[] = {intervalOption("INTERVAL", 9), choiceOption("ALIGN", kAlign)};

constexpr ProcOption kModelOptions[] = {flagOption("NOPRINT", 1)};

constexpr ProcChoice kPrintSeries[] = {choice("SMOOTH", 5), choice("FILTER", 6),
                                       choice("STATE$", 7)};
constexpr ProcChoice kPlotSeries[] = {choice("SMOOTH", 8), choice("FILTER", 9)};
constexpr ProcChoice kSeasonPrint[] = {choice("SMOOTH", 5), choice("FILTER", 6),
                                       choice("STATE$", 7), choice("HARMONICS|HARMS", 25)};
constexpr ProcChoice kSeasonPlot[] = {choice("SMOOTH", 8), choice("FILTER", 9),
                                      choice("S_ANNUAL", kSeasonPlotSmoothedAnnual),
                                      choice("F_ANNUAL", kSeasonPlotFilteredAnnual)};
constexpr ProcChoice kIrregularNoEst[] = {choice("VARIANCE|VAR", 15), choice("AR", 11),
                                          choice("SAR", 12), choice("MA", 13), choice("SMA", 14)};

constexpr ProcOption kIrregularOptions[] = {
    choiceOption("NOEST", kIrregularNoEst, 1),
    choiceOption("PRINT", kPrintSeries),
    choiceOption("PLOT|PLOTS", kPlotSeries),
    numberOption("VARIANCE|COVARIANCE$|COV$|VAR", 2),
    integerOption("P|ARORDER", 3),
    integerOption("SP$|SARORDER", 4),
    listOption("AR|ARVAL$", 5),
    listOption("SAR|SARVAL$", 6),
    integerOption("Q|MAORDER", 7),
    integerOption("SQ|SMAORDER", 8),
    listOption("MA|MAVAL$", 9),
    listOption("SMA|SMAVAL$", 10),
    integerOption("S|SMULT", 11, 1, kIntMax),
};
constexpr ProcOption kLevelOptions[] = {
    flagOption("NOEST", 1),
    choiceOption("PRINT", kPrintSeries),
    choiceOption("PLOT|PLOTS", kPlotSeries),
    numberOption("VARIANCE|COVARIANCE$|COV$|VAR", 2),
    flagOption("CHECKBREAK|BREAK$", 21),
};
constexpr ProcOption kSlopeOptions[] = {
    flagOption("NOEST", 1),
    choiceOption("PRINT", kPrintSeries),
    choiceOption("PLOT|PLOTS", kPlotSeries),
    numberOption("VARIANCE|COVARIANCE$|COV$|VAR", 2),
    flagOption("BREAK$", 21),
};
constexpr ProcChoice kSeasonType[] = {choice("DUMMY", 2), choice("TRIGONOMETRIC|TRIG", 3)};
constexpr ProcOption kSeasonOptions[] = {
    flagOption("NOEST", 1),
    choiceOption("TYPE", kSeasonType),
    choiceOption("PRINT", kSeasonPrint),
    choiceOption("PLOT|PLOTS", kSeasonPlot),
    numberOption("VARIANCE|VAR", 2),
    integerOption("LENGTH", 3, 2, kIntMax),
    listOption("KEEPHARMONICS|KEEPH", 12, 1),
    listOption("DROPHARMONICS|DROPH", 13, 1),
    flagOption("BREAK$", 21),
};
constexpr ProcOption kBlockSeasonOptions[] = {
    flagOption("NOEST", 1),
    choiceOption("TYPE", kSeasonType),
    choiceOption("PRINT", kPrintSeries),
    choiceOption("PLOT|PLOTS", kSeasonPlot),
    numberOption("VARIANCE|VAR", 2),
    integerOption("NBLOCKS$|NBLOCK|LENGTH", 3, 2, kIntMax),
    integerOption("BLOCKSIZE|SIZE$|BLOCK$", 4, 2, kIntMax),
    integerOption("OFFSET", 6, 1, kIntMax),
    flagOption("BREAK$", 21),
};
constexpr ProcOption kSplineSeasonOptions[] = {
    flagOption("NOEST", 1),
    listOption("KNOTS|KNO$|KNOT$", 4, 2, kIntMax),
    groupsOption("RKNOTS", 7, 2, kIntMax),
    choiceOption("PRINT", kPrintSeries),
    choiceOption("PLOT|PLOTS", kSeasonPlot),
    numberOption("VARIANCE|VAR", 2),
    integerOption("LENGTH", 3, 3, kIntMax),
    integerOption("OFFSET", 6, 1, kIntMax),
    integerOption("DEGREE", 12, 0, kIntMax),
    flagOption("BREAK$", 21),
};
constexpr ProcChoice kCycleNoEst[] = {choice("RHO", 1), choice("PERIOD", 2),
                                      choice("VARIANCE|VAR", 3)};
constexpr ProcOption kCycleOptions[] = {
    choiceOption("NOEST", kCycleNoEst),
    choiceOption("PRINT", kPrintSeries),
    choiceOption("PLOT|PLOTS", kPlotSeries),
    numberOption("VARIANCE|VAR", 2),
    numberOption("RHO", 3, 0, 1),
    numberOption("PERIOD", 4),
    integerOption("ORDER", 5, 1, 32),
    flagOption("BREAK$", 21),
};
constexpr ProcChoice kAutoregNoEst[] = {choice("RHO", 1), choice("VARIANCE|VAR", 2)};
constexpr ProcOption kAutoregOptions[] = {
    choiceOption("NOEST", kAutoregNoEst),
    choiceOption("PRINT", kPrintSeries),
    choiceOption("PLOT|PLOTS", kPlotSeries),
    numberOption("VARIANCE|VAR", 2),
    numberOption("RHO", 3),
    flagOption("BREAK$", 21),
};
constexpr ProcOption kDepLagOptions[] = {
    flagOption("NOEST", 1),         flagOption("PRINTSTATE$", 2),
    flagOption("CHECKALTDIFF$", 3), groupsOption("LAGS|LAG", 2, -kIntMax, kIntMax, 1),
    listOption("PHI", 4),
};
constexpr ProcOption kRandomRegOptions[] = {
    flagOption("NOEST", 1),
    numberOption("VARIANCE|VAR", 2),
    choiceOption("PRINT", kPrintSeries),
    choiceOption("PLOT|PLOTS", kPlotSeries),
    flagOption("BREAK$", 21),
};
constexpr ProcOption kSplineRegOptions[] = {
    flagOption("NOEST", 1),
    numberOption("VARIANCE|VAR", 2),
    listOption("KNOTS|KNO$|KNOT$", 3),
    integerOption("NKNOTS", 5, 1, kIntMax),
    integerOption("DEGREE", 6, 0, kIntMax),
    numberOption("MAX", 7),
    numberOption("MIN", 8),
    choiceOption("PRINT", kPrintSeries),
    choiceOption("PLOT|PLOTS", kPlotSeries),
    flagOption("BREAK$", 21),
    flagOption("STOREEFFECT$", 22),
};
constexpr ProcOption kTfOptions[] = {
    flagOption("NOEST", 1),
    choiceOption("PRINT", kPrintSeries),
    choiceOption("PLOT|PLOTS", kPlotSeries),
    listOption("NUM|ND$", 10, 1, kIntMax, 2),
    integerOption("DEN", 4, 1, kIntMax),
    integerOption("SDEN", 5, 1, kIntMax),
    listOption("DENVAL", 6),
    listOption("SDENVAL", 7),
    integerOption("DELAY", 8, 1, kIntMax),
    integerOption("S|SMULT", 9, 1, kIntMax),
    numberOption("TFSTART|START$|STARTTF$", 11),
};
constexpr ProcChoice kEstPrint[] = {choice("NONE", kEstPrintNone), choice("ALL", kEstPrintAll)};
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
constexpr ProcChoice kFitStat[] = {choice("VERBOSE", 30)};
constexpr ProcChoice kLikelihood[] = {choice("MARGINAL|MARG$", 33), choice("DIFFUSE|D$", 34)};
constexpr ProcOption kEstimateOptions[] = {
    choiceOption("PRINT", kEstPrint),
    choiceOption("PLOT|PLOTS", kEstPlot),
    integerOption("SKIPFIRST", 1),
    integerOption("BACK|SKIPLAST", 2),
    dataSetOption("OUTEST|OUT$", 3),
    choiceOption("ALGORITHM$|ALG$", kAlgorithm),
    flagOption("PROFILE", 20),
    flagOption("NOPROFILE", 25),
    integerOption("EXTRADIFFUSE", 4),
    numberOption("TOLERANCE$|TOLER$", 5, 0, 1),
    numberOption("MAXDTOL$", 6, 0, 1),
    numberOption("ALPHA", 7, 0, 1),
    numberOption("CCINDEX$", 8, 0),
    dataSetOption("OUTGLS$", 9),
    dataSetOption("OUTPARM$", 10),
    dataSetOption("INPARM$", 11),
    flagOption("NOFIXEDREGOUT$", 26),
    choiceOption("FITSTAT|IC", kFitStat),
    flagOption("OPTDIFLIK", 31),
    flagOption("GLSRESID$", 32),
    choiceOption("LIKELIHOOD|LIKE|L$", kLikelihood),
};
constexpr ProcChoice kForPrint[] = {choice("NONE", kForPrintNone),
                                    choice("ALL", kForPrintAll),
                                    choice("FORECASTS|FORSPAN$", kForPrintForecasts),
                                    choice("TREND", kForPrintTrend),
                                    choice("DECOMP", kForPrintDecomp),
                                    choice("FDECOMP", kForPrintFilteredDecomp)};
constexpr ProcChoice kForPlot[] = {choice("NONE", kForPlotNone),
                                   choice("ALL", kForPlotAll),
                                   choice("FORECASTS|FORSPAN$", kForPlotForecasts),
                                   choice("TREND", kForPlotTrend),
                                   choice("DECOMP", kForPlotDecomp),
                                   choice("FDECOMP", kForPlotFilteredDecomp),
                                   choice("FDECOMPVAR", kForPlotFilteredDecompVar),
                                   choice("DECOMPVAR", kForPlotDecompVar)};
constexpr ProcOption kBootstrapOptions[] = {integerOption("NREP|NREPLICATIONS", 11, 2, kIntMax),
                                            integerOption("SEED", 13, 1, kIntMax)};
constexpr ProcOption kForecastOptions[] = {
    choiceOption("PRINT", kForPrint),  choiceOption("PLOT|PLOTS", kForPlot),
    dataSetOption("OUTFOR|OUT$", 1),   integerOption("LEAD", 2),
    numberOption("ALPHA", 3, 0, 1),    integerOption("SKIPFIRST", 4),
    integerOption("BACK|SKIPLAST", 5), choiceOption("ALGORITHM$|ALG$", kAlgorithm),
    integerOption("EXTRADIFFUSE", 6),  numberOption("TOLERANCE$|TOLER$", 7, 0, 1),
    numberOption("MAXDTOL$", 8, 0, 1), integerOption("NFILT$", 9, 1, kIntMax),
    numberOption("CCINDEX$", 10),      flagOption("NOESTCHECK", 26),
    flagOption("USEUTIL$", 27),        flagOption("ACTUAL_SMOOTH$", 28),
    flagOption("SCORE$", kForScore),   subOptionsOption("BOOTSTRAP|BOOT", kBootstrapOptions),
};
constexpr ProcChoice kOutlierPrint[] = {choice("SHORT", 1), choice("DETAIL", 2),
                                        choice("ALLCOMP$", 3)};
constexpr ProcChoice kOutlierPlot[] = {choice("AOLS", 6), choice("SOMECOMPS$", 7),
                                       choice("ALLCOMP$", 8)};
constexpr ProcOption kOutlierOptions[] = {
    integerOption("MAXNUM", 1, 1, kIntMax), numberOption("MAXPCT", 2, 0, 100),
    numberOption("ALPHA", 3, 0, 1), choiceOption("PRINT", kOutlierPrint),
    choiceOption("PLOT|PLOTS", kOutlierPlot)};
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
constexpr ProcChoice kUpdate[] = {constantChoice("BFGS", kNlUpdate, kNlUpdateBfgs),
                                  constantChoice("DFP", kNlUpdate, kNlUpdateDfp),
                                  constantChoice("DBFGS", kNlUpdate, kNlUpdateDbfgs),
                                  constantChoice("DDFP", kNlUpdate, kNlUpdateDdfp),
                                  constantChoice("PB", kNlUpdate, kNlUpdatePb),
                                  constantChoice("FR", kNlUpdate, kNlUpdateFr),
                                  constantChoice("PR", kNlUpdate, kNlUpdatePr),
                                  constantChoice("CD", kNlUpdate, kNlUpdateCd)};
constexpr double kIntLimit = 2147483647;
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
    textOption("SOCKET", kNlSocket),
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
constexpr ProcOption kPerformanceOptions[] = {
    integerOption("NODES|NNODES", 3, 0, 2147483647),
    integerOption("NTHREADS|THREADS", 4, 1, 256),
    integerOption("CPUCOUNT$", 1, 1, 256),
    flagOption("DETAILS", 6),
    flagOption("NOTIMING$", 7),
    flagOption("PERFSTATUS$", 8),
    flagOption("FORCE$", 10),
    integerOption("PAGESIZE", 2, 0, 2147483647),
    integerOption("BUFSIZE", 5, 0, 2147483647),
    integerOption("NTRIES|NUMTRIES", 6, 0, 2147483647),
    textOption("GRIDHOST|HOST", 7),
    textOption("ROOTNODE|ROOT$", 8),
    textOption("INSTALLLOC|INSTALL|INSTALLOC", 9),
    textOption("LOCALPATH|PATH", 10),
    integerOption("GRIDTIMEOUT|TIMEOUT", 11, 1, 3600),
    textOption("DATASERVER|DATA", 12),
    numberOption("COMMIT", 13),
    textOption("KVIRSERVER|KVIR", 14),
    flagOption("AFFINITY$", 14),
    flagOption("ALLDETAILS$", 9),
    integerOption("DATAMEMLIMIT$", 15, 0, 2147483647),
    flagOption("GPCHAREXPAND$", 20),
    integerOption("BYTESPERCHAR$|BPC", 17, 1, 4),
    flagOption("RANDOMNODES$", 21),
};

constexpr ProcChoice kDerivative[] = {
    choice("FD$", kDbFiniteDifference), choice("ANALYTIC$", kDbAnalytic),
    choice("EFF$", kDbEfficient), choice("EFFHESS$", kDbEfficientHessian)};
constexpr ProcChoice kVarTransform[] = {choice("IDENTITY$", kDbIdentity), choice("SQRT", kDbSqrt),
                                        choice("LOG", kDbLog)};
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

constexpr ProcStatementGrammar kStatements[] = {
    [] {
      ProcStatementGrammar by = statement("BY", kByOptions, kProcLeadVariables, 0);
      by.markWord = "DESCENDING";
      return by;
    }(),
    statement("ID", kIdOptions, kProcLeadVariable, 0),
    statement("MODEL", kModelOptions, kProcLeadModel, 1, 2),
    statement("IRREGULAR|IRREG", kIrregularOptions),
    statement("LEVEL|LEV", kLevelOptions),
    statement("SLOPE", kSlopeOptions),
    statement("SEASON|SEASONAL$", kSeasonOptions),
    statement("BLOCKSEASON|BLOCKSEASONAL$|BSEASON$", kBlockSeasonOptions),
    statement("SPLINESEASON", kSplineSeasonOptions),
    statement("CYCLE", kCycleOptions),
    statement("AUTOREG|AR", kAutoregOptions),
    statement("DEPLAG", kDepLagOptions),
    statement("RANDOMREG", kRandomRegOptions, kProcLeadVariables, 1, -1, 1),
    statement("SPLINEREG", kSplineRegOptions, kProcLeadVariable, 1),
    statement("TF|TFINPUT$", kTfOptions, kProcLeadVariable, 1),
    statement("ESTIMATE|EST", kEstimateOptions),
    statement("FORECAST|FOR$", kForecastOptions),
    statement("OUTLIER|OUTL", kOutlierOptions),
    statement("NLOPTIONS", kNloptions),
    statement("PERFORMANCE", kPerformanceOptions),
    statement("DBCHECK$", kDbCheckOptions),
};

constexpr ProcGrammar kGrammar = {"UCM$", kProcOptions,
                                  static_cast<int32_t>(std::size(kProcOptions)), kStatements,
                                  static_cast<int32_t>(std::size(kStatements))};

}  // namespace

const ProcGrammar& ucpGrammar() { return kGrammar; }

void ucpBuildGrammarDescriptor(procs::GrammarImage& image) {
  procs::procBuildGrammarDescriptor(kGrammar, image);
}

}  // namespace ucm
