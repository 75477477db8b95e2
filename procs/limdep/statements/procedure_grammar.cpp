// The limited dependent variable procedure's grammar tables, in the readable form the host's
// statement parser reads: one line per option with its spellings (synonyms after '|', hidden
// forms ending in '$'), its record position and its bounds. Statements whose body is an
// expression (effects, restrictions, bounds) hand their items as written to the reader.
#include "procs/limdep/statements/procedure_grammar.h"

#include <iterator>
#include <limits>

#include "procs/common/grammar_builders.h"

namespace limdep {
namespace {

using namespace procs;
using namespace pos;

// A double holds 2147483647 exactly, so using it as an upper bound loses nothing to rounding.
constexpr double kInt32Max = std::numeric_limits<int32_t>::max();

// ---- PROC DRAV ----------------------------------------------------------------------------

constexpr ProcChoice kCovEst[] = {constantChoice("OP|CROSS$", procslot::kCovEst, 1),
                                  constantChoice("HESSIAN|HESS|FDA$", procslot::kCovEst, 0),
                                  constantChoice("QML", procslot::kCovEst, 2)};
// These codes agree with those of the same names in kTechnique, such as QUANEW 10 and CONGRA 13,
// although METHOD= and TECHNIQUE= store them in different slots. Keep the two tables in step when
// a code changes. The numbering has gaps, so a position in this table is not a code.
constexpr ProcChoice kProcMethod[] = {constantChoice("NONE|NON$|NO$", procslot::kMethod, 1),
                                      constantChoice("TRUREG|TR$", procslot::kMethod, 2),
                                      constantChoice("NEWRAP|NRA$", procslot::kMethod, 3),
                                      constantChoice("NRRIDG|NRR$", procslot::kMethod, 4),
                                      constantChoice("DBLDOG|DD$", procslot::kMethod, 9),
                                      constantChoice("QUANEW|QN$", procslot::kMethod, 10),
                                      constantChoice("CONGRA|CG$", procslot::kMethod, 13),
                                      constantChoice("NMSIMP|NMS$", procslot::kMethod, 14)};

// These words qualify the whole PLOTS request, as in PLOTS(ONLY)=, and are attached by plotsOption
// as choices that come before the requests.
constexpr ProcChoice kPlotGlobal[] = {choice("UNPACKPANEL|UNPACK", procflag::kUnpackPanel),
                                      choice("ONLY", procflag::kOnly),
                                      choice("PRIOR", procflag::kPlotPrior)};
constexpr ProcChoice kTraceOptions[] = {choice("SMOOTH", procflag::kPlotSmooth)};
constexpr ProcChoice kDensityOptions[] = {choice("FRINGE", procflag::kPlotFringe)};
// The lower bound of 1 puts LAGS=0 out of range. The value goes to a slot of its own, while the
// AUTOCORR request itself is recorded by a flag.
constexpr ProcOption kAutocorrOptions[] = {integerOption("LAGS", procslot::kPlotLags, 1, kIntMax)};
// Each request has its own flag, so several can be recorded side by side, and ALL and NONE are
// flags like the others. The table does not expand ALL into the single plots or let NONE clear
// them; code that reads the flags has to combine them. TRACE, DENSITY and AUTOCORR carry a further
// list.
constexpr ProcChoice kPlotRequests[] = {
    choice("ALL", procflag::kPlotAll),
    choice("NONE", procflag::kPlotNone),
    choice("PREDICTED|PRED$", procflag::kPlotPredicted),
    choice("XBETA", procflag::kPlotXbeta),
    choice("MARGINAL", procflag::kPlotMarginal),
    choice("RESIDUAL|RESID$", procflag::kPlotResidual),
    choice("PROB", procflag::kPlotProb),
    choice("ERRSTD", procflag::kPlotErrStd),
    choice("EXPECTED|EXPCT$", procflag::kPlotExpected),
    choice("CONDITIONAL|CEXPCT$", procflag::kPlotConditional),
    choice("MILLS", procflag::kPlotMills),
    choice("PROBALL", procflag::kPlotProbAll),
    choice("TE1", procflag::kPlotTe1),
    choice("TE2", procflag::kPlotTe2),
    choice("PROFLIK", procflag::kPlotProfLik),
    choiceWithList("TRACE", procflag::kPlotTrace, kTraceOptions),
    choiceWithList("DENSITY", procflag::kPlotDensity, kDensityOptions),
    choice("BAYESSUM", procflag::kPlotBayesSum),
    choice("BAYESDIAG", procflag::kPlotBayesDiag),
    choice("BAYESPRED", procflag::kPlotBayesPred),
    choiceWithOptions("AUTOCORR|ACF", procflag::kPlotAutocorr, kAutocorrOptions)};

// Builds the ordinary choice option first and then attaches the leading words to the copy. The
// count comes from std::size, so a word added to kPlotGlobal is picked up without a change here.
// The option keeps a pointer to that table, which must therefore have static storage.
constexpr ProcOption plotsOption() {
  ProcOption option = choiceOption("PLOTS", kPlotRequests, procflag::kPlots);
  option.preChoices = kPlotGlobal;
  option.preChoiceCount = static_cast<int32_t>(std::size(kPlotGlobal));
  return option;
}

constexpr ProcChoice kSecondStage[] = {constantChoice("MLE|ML$|ME$", procslot::kSecondStage, 1),
                                       constantChoice("OLS", procslot::kSecondStage, 2)};
// The two suboptions are recorded differently: UNCORRECTED sets a flag, while SECONDSTAGE= stores
// 1 for MLE or 2 for OLS in a slot.
constexpr ProcOption kHeckitOptions[] = {flagOption("UNCORRECTED", procflag::kUncorrected),
                                         choiceOption("SECONDSTAGE", kSecondStage)};

// Out-of-range values of SEED=, LIMITLOG$= and the step sizes are reported by the statement
// reader with the procedure's own messages and replaced by their defaults, so the grammar
// leaves them unbounded.
constexpr ProcOption kProcOptions[] = {
    dataSetOption("DATA", procslot::kData),
    dataSetOption("OUTEST", procslot::kOutest),
    flagOption("NOPRINT", procflag::kNoPrint),
    flagOption("ITPRINT", procflag::kItPrint),
    flagOption("PRINTALL", procflag::kPrintAll),
    flagOption("CORRB", procflag::kCorrB),
    flagOption("COVB", procflag::kCovB),
    flagOption("COVOUT", procflag::kCovOut),
    flagOption("CORROUT", procflag::kCorrOut),
    flagOption("DEBUG$", procflag::kDebug),
    flagOption("DETAILS$", procflag::kDetails),
    flagOption("DEBUG1$", procflag::kDebug1),
    flagOption("DEBUG2$", procflag::kDebug2),
    flagOption("KEEP_MISSING$", procflag::kKeepMissing),
    numberOption("INMEMCUT$", procslot::kInMemCut, 0),
    flagOption("K", procflag::kUnitK),
    flagOption("M", procflag::kUnitM),
    flagOption("G", procflag::kUnitG),
    numberOption("SEED|RANSEED$", procslot::kSeed),
    integerOption("NDRAW", procslot::kNDraw, 1, kInt32Max),
    choiceOption("COVEST|COVBEST$", kCovEst),
    numberOption("LIMITEPS$", procslot::kLimitEps),
    numberOption("LIMITLOG$", procslot::kLimitLog),
    numberOption("DEREPSILON$", procslot::kDerEpsilon),
    numberOption("RHOEPS$", procslot::kRhoEps),
    numberOption("SIGMAEPS$", procslot::kSigmaEps),
    choiceOption("METHOD|OMETHOD$|TECH$", kProcMethod),
    plotsOption(),
    optionalSubOptions("HECKIT|HECKMAN$", kHeckitOptions, procflag::kHeckit),
};

// ---- BY, ID, FREQ, WEIGHT, CLASS ------------------------------------------------------------

constexpr ProcOption kByOptions[] = {flagOption("NOTSORTED", byflag::kNotSorted)};
// The two words set separate flags, and the table gives neither precedence. If both are written,
// both flags are on.
constexpr ProcOption kWeightOptions[] = {flagOption("NORMALIZE", weightflag::kNormalize),
                                         flagOption("NONORMALIZE", weightflag::kNoNormalize)};

// ---- MODEL and ENDOGENOUS: response options ---------------------------------------------------

constexpr ProcChoice kOrder[] = {constantChoice("DATA", modelslot::kOrder, 'D'),
                                 constantChoice("FORMATTED", modelslot::kOrder, 'M'),
                                 constantChoice("FREQ", modelslot::kOrder, 'F'),
                                 constantChoice("INTERNAL", modelslot::kOrder, 'I')};
// The hidden spelling PROBIT stores the same code 1 as NORMAL, and LOGISTIC the same code 2 as
// LOGIT, so the spelling that was used cannot be told from the slot.
constexpr ProcChoice kDistribution[] = {
    constantChoice("NORMAL|PROBIT$", modelslot::kDistribution, 1),
    constantChoice("LOGIT|LOGISTIC", modelslot::kDistribution, 2)};
// ORDER= stores a letter and DISTRIBUTION= a small number. The letter is not always the initial of
// the word: FORMATTED is stored as M, while F stands for FREQ.
constexpr ProcOption kDiscreteOptions[] = {choiceOption("ORDER", kOrder),
                                           choiceOption("DISTRIBUTION|DIST|D$", kDistribution)};
constexpr ProcChoice kFrontierType[] = {
    constantChoice("EXPONENTIAL|EXPO$", modelslot::kFrontierType, 1),
    constantChoice("HALFNORMAL|HALF$", modelslot::kFrontierType, 2),
    constantChoice("TRUNCATED|TRUNC$", modelslot::kFrontierType, 3)};
// TYPE= puts a code from 1 to 3 in a slot, whereas PRODUCTION and COST are independent flags;
// nothing in this table stops both from being set.
constexpr ProcOption kFrontierOptions[] = {choiceOption("TYPE", kFrontierType),
                                           flagOption("PRODUCTION", modelflag::kProduction),
                                           flagOption("COST", modelflag::kCost)};

// Holds the seven response options that MODEL and ENDOGENOUS share, so that both statements record
// them in the same slots and flags. An option added here reaches both statements. The expansion
// ends without a comma, so a table that continues after it must supply one.
#define LDV_RESPONSE_OPTIONS                                                  \
  optionalSubOptions("DISCRETE", kDiscreteOptions, modelflag::kDiscrete),     \
      itemsOption("CENSORED", modelslot::kCensored, modelflag::kCensored),    \
      itemsOption("TRUNCATED", modelslot::kTruncated, modelflag::kTruncated), \
      itemsOption("SELECT", modelslot::kSelect, modelflag::kSelect),          \
      optionalSubOptions("FRONTIER", kFrontierOptions, modelflag::kFrontier), \
      itemsOption("ENDOTEST", modelslot::kEndoTest, modelflag::kEndoTest),    \
      itemsOption("OVERID", modelslot::kOverId, modelflag::kOverId)

// LIMIT1= sets one of two flags, unlike the choices below, which write a number into a slot.
constexpr ProcChoice kLimit1[] = {choice("ZERO", modelflag::kLimit1Zero),
                                  choice("VARYING", modelflag::kLimit1Varying)};
constexpr ProcChoice kDirection[] = {constantChoice("FORWARD", modelslot::kDirection, 1),
                                     constantChoice("BACKWARD", modelslot::kDirection, 2)};
constexpr ProcChoice kCriter[] = {constantChoice("AIC", modelslot::kCriter, 1),
                                  constantChoice("SBC", modelslot::kCriter, 2)};
// MAXSTEPS= must be at least 1, while LSTOP= has no bounds in this table. RETAIN= is given a slot
// but no flag, so its presence has to be read from the slot, unlike BOXCOX= or CENSORED=, which
// have both.
constexpr ProcOption kSelectVarOptions[] = {
    choiceOption("DIRECTION", kDirection),
    choiceOption("CRITER", kCriter),
    integerOption("MAXSTEPS", modelslot::kMaxSteps, 1, kInt32Max),
    numberOption("LSTOP", modelslot::kLStop),
    flagOption("MLEINIT$", modelflag::kMleInit),
    itemsOption("RETAIN", modelslot::kRetain)};

// Beyond the shared response options, MODEL accepts NOINT, LIMIT1=, BOXCOX= and SELECTVAR=.
// ENDOGENOUS has none of these, so an option meant for both belongs in the macro and not here.
constexpr ProcOption kModelOptions[] = {
    LDV_RESPONSE_OPTIONS,
    flagOption("NOINT", modelflag::kNoInt),
    choiceOption("LIMIT1", kLimit1),
    itemsOption("BOXCOX", modelslot::kBoxCox, modelflag::kBoxCox),
    optionalSubOptions("SELECTVAR", kSelectVarOptions, modelflag::kSelectVar),
};
// This is the last use of the macro; a further table that needs the response options has to stand
// before the #undef.
constexpr ProcOption kEndogenousOptions[] = {LDV_RESPONSE_OPTIONS};
#undef LDV_RESPONSE_OPTIONS

// ---- HETERO, OUTPUT, TEST, RANDOM, PRIOR ------------------------------------------------------

constexpr ProcChoice kLink[] = {constantChoice("EXP", heteroslot::kLink, 1),
                                constantChoice("LINEAR", heteroslot::kLink, 2)};
// LINK= stores 1 for EXP or 2 for LINEAR, and the other two words are plain flags that can be
// combined with either link.
constexpr ProcOption kHeteroOptions[] = {choiceOption("LINK", kLink),
                                         flagOption("NOCONST", heteroflag::kNoConst),
                                         flagOption("SQUARE", heteroflag::kSquare)};

// OUT= is the one entry with a slot; the rest are flags, one for each requested statistic. Many
// names also occur in the PLOTS= table, but the flags belong to a different set, so asking for a
// plot does not request the output variable. A new statistic that should be available in both
// places needs an entry in each table.
constexpr ProcOption kOutputOptions[] = {
    dataSetOption("OUT", outputslot::kOut),
    flagOption("PREDICTED|P$|PRED$", outputflag::kPredicted),
    flagOption("RESIDUAL|R|RESID$", outputflag::kResidual),
    flagOption("XBETA", outputflag::kXbeta),
    flagOption("ERRSTD|ESTD$", outputflag::kErrStd),
    flagOption("MARGINAL|MEFF$", outputflag::kMarginal),
    flagOption("PROBABILITY|PROB", outputflag::kProbability),
    flagOption("MILLS", outputflag::kMills),
    flagOption("EXPECTED|EXPCT$", outputflag::kExpected),
    flagOption("CONDITIONAL|CEXPCT$", outputflag::kConditional),
    flagOption("PROBALL", outputflag::kProbAll),
    flagOption("TE1|TEEST1$", outputflag::kTe1),
    flagOption("TE2|TEEST2$", outputflag::kTe2),
};

// TYPE= sets the same flags as the stand-alone words in kTestOptions, so TEST / WALD and TEST /
// TYPE=WALD leave the same record. A test kind added to one table has to be added to the other
// with the same flag.
constexpr ProcChoice kTestTypes[] = {choice("WALD", testflag::kWald), choice("LR", testflag::kLr),
                                     choice("LAGRANGE|LM$", testflag::kLagrange),
                                     choice("F", testflag::kF), choice("ALL", testflag::kAll)};
constexpr ProcOption kTestOptions[] = {flagOption("WALD", testflag::kWald),
                                       flagOption("LR", testflag::kLr),
                                       flagOption("LAGRANGE|LM$", testflag::kLagrange),
                                       flagOption("F", testflag::kF),
                                       flagOption("ALL", testflag::kAll),
                                       choiceOption("TYPE", kTestTypes)};

// None of these synonyms ends in a dollar sign, so all seven spellings are open ones. At least one
// point is required.
constexpr ProcOption kHermiteOptions[] = {
    integerOption("QPOINTS|QP|QPOINT|POINTS|NPOINTS|NP|NPOINT", randomslot::kQPoints, 1, kIntMax)};
// NDRAW= here and NDRAW= under HALTON have separate slots, so the draws of one method cannot be
// mistaken for those of the other. SEED= has no bounds in this table.
constexpr ProcOption kSimulationOptions[] = {
    integerOption("NDRAW", randomslot::kSimDraws, 1, kInt32Max),
    numberOption("SEED|RANSEED$", randomslot::kSimSeed)};
// START= may be 0, while the number of draws begins at 1. The option for the primes has hidden
// spellings only, and it takes a list instead of a single number.
constexpr ProcOption kHaltonOptions[] = {
    integerOption("NDRAW|HALTONDRAW$|HDRAW$", randomslot::kHaltonDraws, 1, kInt32Max),
    integerOption("START|HALTONSTART$", randomslot::kHaltonStart, 0, kInt32Max),
    listOption("PRIME$|BASE$|PRIMEBASE$", randomslot::kPrimes)};
// The chosen method is recorded as a flag, and its suboptions follow in brackets, as in
// METHOD=HALTON(NDRAW=500 START=11). Each method has its own suboption table, so QPOINTS= is known
// under HERMITE but not under HALTON.
constexpr ProcChoice kRandomMethod[] = {
    choiceWithOptions("HERMITE|HERM|GAUSS|QUADRATURE$|QUAD$", randomflag::kHermite,
                      kHermiteOptions),
    choiceWithOptions("SIMULATION|SIM", randomflag::kSimulation, kSimulationOptions),
    choiceWithOptions("HALTON|HALT|QMC", randomflag::kHalton, kHaltonOptions)};
// The one-letter synonyms hold within this statement: S is SUBJECT= and M is METHOD=, although M
// is a separate flag among the procedure options and S means PROBABILITY= under RAFTERY.
constexpr ProcOption kRandomOptions[] = {
    itemsOption("SUBJECT|SUB$|S", randomslot::kSubject, randomflag::kSubject),
    choiceOption("METHOD|M", kRandomMethod),
    flagOption("NOCORRELATION|NOCORR|NOCOR$|NOC$|NC$", randomflag::kNoCorrelation)};

// One table serves GAMMA, IGAMMA, SQGAMMA and SQIGAMMA, so a changed bound affects all four. Both
// parameters have 0 as their lower bound.
constexpr ProcOption kGammaParameters[] = {numberOption("SHAPE", priorslot::kShape, 0),
                                           numberOption("SCALE", priorslot::kScale, 0)};
// The mean may take either sign and so has no bound, while the variance is bounded below by 0.
constexpr ProcOption kNormalParameters[] = {numberOption("MEAN", priorslot::kMean),
                                            numberOption("VAR", priorslot::kVar, 0)};
// MIN= and MAX= are each unbounded, and the table does not compare them. They use the same slots
// as in UNIFORM, so the distribution flag is needed to tell which prior the values belong to.
constexpr ProcOption kBetaParameters[] = {
    numberOption("SHAPE1", priorslot::kShape1, 0), numberOption("SHAPE2", priorslot::kShape2, 0),
    numberOption("MIN", priorslot::kMin), numberOption("MAX", priorslot::kMax)};
constexpr ProcOption kUniformParameters[] = {numberOption("MIN", priorslot::kMin),
                                             numberOption("MAX", priorslot::kMax)};
// LOCATION= may have any sign; the degrees of freedom have 0 as their lower bound.
constexpr ProcOption kTParameters[] = {numberOption("LOCATION", priorslot::kLocation),
                                       numberOption("DF", priorslot::kDf, 0)};
// After "~" a PRIOR statement names one distribution with its parameters in brackets; the
// distribution's code k (1 GAMMA ... 8 SQIGAMMA) is flag kFirstDistribution + k - 1.
constexpr int16_t distributionFlag(int k) {
  // BETA, with code 4, gets kFirstDistribution + 3. The eight flags from kFirstDistribution onward
  // must stay consecutive and reserved for this use, or a distribution would share its flag with
  // something else.
  return static_cast<int16_t>(priorflag::kFirstDistribution + k - 1);
}
// The argument of distributionFlag decides the code, not the position in the table, so reordering
// the entries is harmless but renumbering them changes what is recorded.
constexpr ProcOption kPriorOptions[] = {
    subOptionsOption("GAMMA", kGammaParameters, distributionFlag(1)),
    subOptionsOption("IGAMMA", kGammaParameters, distributionFlag(2)),
    subOptionsOption("NORMAL", kNormalParameters, distributionFlag(3)),
    subOptionsOption("BETA", kBetaParameters, distributionFlag(4)),
    subOptionsOption("UNIFORM", kUniformParameters, distributionFlag(5)),
    subOptionsOption("T", kTParameters, distributionFlag(6)),
    subOptionsOption("SQGAMMA", kGammaParameters, distributionFlag(7)),
    subOptionsOption("SQIGAMMA", kGammaParameters, distributionFlag(8))};

// ---- NLOPTIONS --------------------------------------------------------------------------------

constexpr ProcChoice kTechnique[] = {constantChoice("NONE", nlslot::kTechnique, 1),
                                     constantChoice("TRUREG", nlslot::kTechnique, 2),
                                     constantChoice("NEWRAP", nlslot::kTechnique, 3),
                                     constantChoice("NRRIDG", nlslot::kTechnique, 4),
                                     constantChoice("OLDRAP$", nlslot::kTechnique, 6),
                                     constantChoice("LEVMAR|LM$|MARQUARDT$", nlslot::kTechnique, 8),
                                     constantChoice("DBLDOG", nlslot::kTechnique, 9),
                                     constantChoice("QUANEW", nlslot::kTechnique, 10),
                                     constantChoice("HYQUAN|HQN$", nlslot::kTechnique, 12),
                                     constantChoice("CONGRA", nlslot::kTechnique, 13),
                                     constantChoice("NMSIMP", nlslot::kTechnique, 14),
                                     constantChoice("NMSIM2$|NM2$", nlslot::kTechnique, 15),
                                     constantChoice("QUADAS|QAS$", nlslot::kTechnique, 16),
                                     constantChoice("LICOMP|LCP$", nlslot::kTechnique, 20),
                                     constantChoice("VMCWD$", nlslot::kTechnique, 21)};
// The codes are not consecutive: the dual forms DBFGS and DDFP are 1 and 2, while BFGS and DFP are
// 6 and 7. Store and compare the code, not the index in this table.
constexpr ProcChoice kUpdate[] = {
    constantChoice("DBFGS", nlslot::kUpdate, 1), constantChoice("DDFP", nlslot::kUpdate, 2),
    constantChoice("BFGS", nlslot::kUpdate, 6),  constantChoice("DFP", nlslot::kUpdate, 7),
    constantChoice("PB", nlslot::kUpdate, 11),   constantChoice("FR", nlslot::kUpdate, 12),
    constantChoice("PR", nlslot::kUpdate, 13),   constantChoice("CD", nlslot::kUpdate, 14)};
// A criterion with an optional second integer (MAXITER=200 50, ABSFCONV=1e-8 2): a list of one
// or two numbers in the criterion's slot, the second being the optional count.
constexpr ProcOption pairOption(const char* names, int16_t slot) { return listOption(names, slot); }
// An option that may stand alone (setting its flag) or take a number.
constexpr ProcOption numberOrFlag(const char* names, int16_t slot, int16_t flag) {
  // Starts from a number with lower bound 0. The flag shows that the option was written, and the
  // slot holds the number if one was given, so DAMPSTEP alone and DAMPSTEP=2 can be told apart.
  ProcOption option = numberOption(names, slot, 0);
  option.flag = flag;
  option.valueOptional = 1;
  return option;
}
// The pair options pass no bounds, so a negative MAXITER= is not excluded here, whereas MAXFUNC=
// and MINITER= are held to 0 or more. ABSCONV= and LCDEACT= are left unbounded and may be
// negative. VERSION= is limited to 1 to 3, LINESEARCH= to 1 to 8 and HESCAL= to 0 to 3, so a new
// variant of one of these needs a wider bound as well.
constexpr ProcOption kNloptions[] = {
    choiceOption("TECHNIQUE|TECH$|OMETHOD$|OM$", kTechnique),
    choiceOption("UPDATE|UPD$", kUpdate),
    integerOption("VERSION|VS$", nlslot::kVersion, 1, 3),
    pairOption("MAXITER|MAXIT$", nlslot::kMaxIter),
    integerOption("MAXFUNC|MAXFU$", nlslot::kMaxFunc, 0, kInt32Max),
    pairOption("ABSFCONV|ABSFTOL$", nlslot::kAbsFConv),
    pairOption("ABSGCONV|ABSGTOL$", nlslot::kAbsGConv),
    pairOption("ABSXCONV|ABSXTOL$", nlslot::kAbsXConv),
    pairOption("GCONV|GTOL$", nlslot::kGConv),
    pairOption("XCONV|XTOL$", nlslot::kXConv),
    pairOption("FCONV|FTOL$", nlslot::kFConv),
    pairOption("FCONV2|FTOL2$", nlslot::kFConv2),
    numberOption("ABSCONV|ABSTOL$", nlslot::kAbsConv),
    pairOption("GCONV2|GTOL2$", nlslot::kGConv2),
    numberOption("MAXTIME", nlslot::kMaxTime, 0),
    numberOption("FSIZE", nlslot::kFSize, 0),
    numberOption("XSIZE", nlslot::kXSize, 0),
    integerOption("MINITER|MINIT$", nlslot::kMinIter, 0, kInt32Max),
    integerOption("RESTART|REST$|NRESTART$|NREST$", nlslot::kRestart, 1, kInt32Max),
    integerOption("LINESEARCH|LIS$|SMETHOD$|SM$", nlslot::kLineSearch, 1, 8),
    numberOption("INSTEP|SALPHA_$|RADIUS$", nlslot::kInStep, 0),
    numberOption("LSPRECISION|LSP$|SPRECISION$|SP$", nlslot::kLsPrecision, 0),
    pairOption("MAXSTEP", nlslot::kMaxStep),
    numberOrFlag("DAMPSTEP|DS$", nlslot::kDampStep, nlflag::kDampStep),
    numberOption("INFSTEP$", nlslot::kInfStep, 0),
    numberOrFlag("INHESSIAN|INHESS$|HESLOAD$", nlslot::kInHessian, nlflag::kInHessian),
    numberOption("SINGULAR|SING$", nlslot::kSingular, 0),
    integerOption("HESCAL|HS$", nlslot::kHesCal, 0, 3),
    numberOption("ASINGULAR|ASING$", nlslot::kASingular, 0),
    numberOption("MSINGULAR|MSING$", nlslot::kMSingular, 0),
    numberOption("VSINGULAR|VSING$", nlslot::kVSingular, 0),
    flagOption("DIAHES", nlflag::kDiaHes),
    numberOption("LCEPSILON|LCEPS$|LCE$", nlslot::kLcEpsilon, 0),
    numberOption("LCDEACT|LCD$|DEACTOL$", nlslot::kLcDeact),
    numberOption("LCSINGULAR|LCSING$|LCS$|LDCTOL$", nlslot::kLcSingular, 0),
    numberOption("COVFUZZ", nlslot::kCovFuzz, 0),
    textOption("SOCKET", nlslot::kSocket),
    flagOption("NOMISS", nlflag::kNoMiss),
    integerOption("RANDOM", nlslot::kRandom, 0, kInt32Max),
    flagOption("NOPRINT|NOP$", nlflag::kNoPrint),
    flagOption("PALL|ALL", nlflag::kPAll),
    flagOption("PHISTORY|HISTORY|PHIS$", nlflag::kPHistory),
    flagOption("PLONG|LONG", nlflag::kPLong),
    flagOption("PSHORT|SHORT|PSH$", nlflag::kPShort),
    flagOption("PSUMMARY|SUMMARY_$|PSUM$", nlflag::kPSummary),
    flagOption("PHISTPARMS", nlflag::kPHistParms),
};

// ---- BAYES ------------------------------------------------------------------------------------

using namespace bayesslot;
namespace bf = bayesflag;

// Adds a flag to an option that otherwise records its value alone. With it, an explicit NBI=0 can
// be told from a missing NBI=, which the number by itself might not show. The option is passed by
// value, so the change affects the returned copy.
constexpr ProcOption flagged(ProcOption option, int16_t flag) {
  option.flag = flag;
  return option;
}
// NUTS and the hidden HMC are flags, so the algorithm is recorded apart from the sampling code in
// kSampling.
constexpr ProcChoice kAlg[] = {choice("NUTS", bf::kNuts), choice("HMC$", bf::kHmc)};
constexpr ProcOption kSamplingAlg[] = {choiceOption("ALG", kAlg)};
// The entries are not in the order of their codes: MULTIMETROPOLIS is 0 and UNIMETROPOLIS is 1.
// The last entry is written field by field because it combines a stored constant, 3, with
// suboptions. Its final 1 is the length of kSamplingAlg and must be raised by hand if that table
// grows.
constexpr ProcChoice kSamplingChoices[] = {
    constantChoice("UNIMETROPOLIS", kSampling, 1),
    constantChoice("MULTIMETROPOLIS", kSampling, 0),
    constantChoice("MODELMETROPOLIS", kSampling, 2),
    {"MULTIHAMILTONIAN$", -1, kSampling, 3, nullptr, 0, kSamplingAlg, 1}};
constexpr ProcOption kMarginLikeOptions[] = {integerOption("NSIM", kMarginLikeSims, 1, kInt32Max)};
// The choices occupy seven consecutive flags, from kPropCov for TRUREG to kPropCov + 6 for NMSIMP.
// These offsets are not the codes of METHOD=: DBLDOG is offset 3 here but code 9 there, so a
// reader has to translate between the two.
constexpr ProcChoice kPropCov[] = {
    choice("TRUREG", bf::kPropCov),     choice("NEWRAP", bf::kPropCov + 1),
    choice("NRRIDG", bf::kPropCov + 2), choice("DBLDOG", bf::kPropCov + 3),
    choice("QUANEW", bf::kPropCov + 4), choice("CONGRA", bf::kPropCov + 5),
    choice("NMSIMP", bf::kPropCov + 6)};
// At least two chains are needed because the Gelman-Rubin diagnostic compares the variation
// between chains with that within them.
constexpr ProcOption kGelmanOptions[] = {integerOption("NCHAIN|N", kGelmanChains, 2, kInt32Max),
                                         numberOption("ALPHA", kGelmanAlpha, 0, 1)};
// Each fraction is bounded by 0 and 1 on its own; the table sets no limit on their sum.
constexpr ProcOption kGewekeOptions[] = {
    numberOption("FRACTION1|FRAC1|F1", kGewekeFraction1, 0, 1),
    numberOption("FRACTION2|FRAC2|F2", kGewekeFraction2, 0, 1)};
// The short forms do not follow the initials of the long names: R is ACCURACY= and S is
// PROBABILITY=. All four values are bounded by 0 and 1.
constexpr ProcOption kRafteryOptions[] = {numberOption("QUANTILE|Q", kRafteryQuantile, 0, 1),
                                          numberOption("ACCURACY|R", kRafteryAccuracy, 0, 1),
                                          numberOption("PROBABILITY|S", kRafteryProbability, 0, 1),
                                          numberOption("EPSILON|EPS", kRafteryEpsilon, 0, 1)};
// EPSILON= has no upper bound here, unlike the option of the same name under RAFTERY, which ends
// at 1. The two also have separate slots.
constexpr ProcOption kHeidelOptions[] = {
    numberOption("SALPHA|STATIONARY_ALPHA", kHeidelStationary, 0, 1),
    numberOption("HALPHA|HALFWIDTH_ALPHA", kHeidelHalfwidth, 0, 1),
    numberOption("EPSILON|EPS", kHeidelEpsilon, 0)};
// LAGS= takes a list here, so several lags can be given, whereas LAGS= for the autocorrelation
// plot takes a single integer.
constexpr ProcOption kAutocorrLagOptions[] = {listOption("LAGS", kAutocorrLags, 1, kInt32Max)};
// Every diagnostic has its own flag, so several can be requested together, and five of them have
// suboptions with slots of their own. ALL and NONE are recorded as written; the table does not
// turn them into the single flags.
constexpr ProcChoice kDiagnostics[] = {
    choice("ALL", bf::kDiagAll),
    choice("NONE", bf::kDiagNone),
    choiceWithOptions("GELMAN|GR$", bf::kGelman, kGelmanOptions),
    choiceWithOptions("GEWEKE", bf::kGeweke, kGewekeOptions),
    choiceWithOptions("RAFTERY|RL$", bf::kRaftery, kRafteryOptions),
    choiceWithOptions("HEIDELBERGER|HW$", bf::kHeidel, kHeidelOptions),
    choiceWithOptions("AUTOCORR", bf::kAutocorr, kAutocorrLagOptions),
    choice("ESS", bf::kEss),
    choice("MCERROR|MCSE", bf::kMcError),
    choice("AUTOMCMCSUM|AUTOSUM", bf::kAutoMcmcSum)};
constexpr ProcChoice kStatistics[] = {choice("ALL", bf::kStatAll),
                                      choice("NONE", bf::kStatNone),
                                      choice("SUMMARY|SUM$|DESCRIPTIVE$|DESC$", bf::kSummary),
                                      choice("INTERVALS$|INTERVAL|I$", bf::kIntervals),
                                      choice("CORR|POSTCORR$", bf::kCorr),
                                      choice("COV|POSTCOV$", bf::kCov),
                                      choice("PRIOR|PRIORSUM$", bf::kPriorSum)};
// The two lists use different scales: ALPHA= lies between 0 and 1, PERCENT= between 0 and 100. A
// 2.5 percent point is written PERCENT=2.5, not 0.025, which would also pass the bounds but mean a
// different point.
constexpr ProcOption kStatisticsLists[] = {
    listOption("ALPHA", kStatAlpha, 0, 1),
    listOption("PERCENT|PERCENTAGE|PERCENTS", kStatPercent, 0, 100)};
// STATISTICS[(ALPHA= PERCENT=)] [= summaries]
constexpr ProcOption statisticsOption() {
  // Works like plotsOption, but what comes before the equals sign are options with values, so
  // preOptions is filled and not preChoices. The count again follows the size of the table.
  ProcOption option = choiceOption("STATISTICS|STATS$", kStatistics, bf::kStatistics);
  option.preOptions = kStatisticsLists;
  option.preOptionCount = static_cast<int32_t>(std::size(kStatisticsLists));
  return option;
}
// This is the innermost of four nested tables, written as
// AUTOMCMC=(ACCURACY=(TARGETSTATS=(RLLIMITS=(UB= LB=)))). Each table refers to the one inside it,
// so the inner ones have to be defined first.
constexpr ProcOption kRlLimits[] = {integerOption("UB", kRlUpper, 0, kInt32Max),
                                    integerOption("LB", kRlLower, 0, kInt32Max)};
constexpr ProcOption kTargetStats[] = {subOptionsOption("RLLIMITS", kRlLimits, bf::kRlLimits)};
// Apart from TARGETSTATS, which passes its flag to the builder, the entries are wrapped in
// flagged, so each written limit leaves both its value and a mark that it was given.
constexpr ProcOption kAccuracy[] = {
    flagged(numberOption("TOL", kAccuracyTol, 0), bf::kAccuracyTol),
    flagged(integerOption("ATTEMPTS", kAccuracyAttempts, 1, kInt32Max), bf::kAccuracyAttempts),
    flagged(integerOption("TARGETESS", kTargetEss, 1, kInt32Max), bf::kTargetEss),
    optionalSubOptions("TARGETSTATS", kTargetStats, bf::kTargetStats)};
// TOL= and ATTEMPTS= repeat the names used under ACCURACY, but they have their own slots and
// flags, so the limits of the two tests can differ.
constexpr ProcOption kStationarity[] = {
    flagged(numberOption("TOL", kStationarityTol, 0), bf::kStationarityTol),
    flagged(integerOption("ATTEMPTS", kStationarityAttempts, 1, kInt32Max),
            bf::kStationarityAttempts)};
// MULTIPLIER= is bounded only from below, while PROPORTION= must also not exceed 1.
constexpr ProcOption kRandInit[] = {
    flagged(numberOption("MULTIPLIER", kRandInitMultiplier, 0), bf::kRandInitMultiplier),
    flagged(numberOption("PROPORTION", kRandInitProportion, 0, 1), bf::kRandInitProportion)};
constexpr ProcOption kAutoMcmc[] = {
    subOptionsOption("ACCURACY", kAccuracy, bf::kAccuracy),
    subOptionsOption("STATIONARITY", kStationarity, bf::kStationarity),
    optionalSubOptions("RANDINIT", kRandInit, bf::kRandInit),
    flagged(integerOption("MAXNMC|MAXSAMPLE$", kMaxSamples, 1, kInt32Max), bf::kMaxSamples)};
// The codes are 1 and -1, which leaves 0 free to mean that neither word was written.
constexpr ProcChoice kAggregationChoices[] = {constantChoice("WEIGHTED", kAggregation, 1),
                                              constantChoice("UNWEIGHTED", kAggregation, -1)};

// Options wrapped in flagged can be recognised as written; others, such as NMC=, THIN= and SEED=,
// leave just their slot value. The lower bounds differ on purpose of meaning: NBI= and NTU= may be
// 0, which asks for no such iterations, while NMC= and THIN= start at 1. NTRDS= is the one count
// here with a small upper bound, 1024.
constexpr ProcOption kBayesOptions[] = {
    flagged(integerOption("NBI|BURNIN$", kBurnIn, 0, kInt32Max), bf::kBurnIn),
    integerOption("NMC|SAMPLE$", kSamples, 1, kInt32Max),
    integerOption("NMCPRIOR", kPriorSamples, 1, kInt32Max),
    flagged(integerOption("NTU|TUNING$", kTuning, 0, kInt32Max), bf::kTuning),
    flagged(integerOption("NSTEP$", kSteps, 1, kInt32Max), bf::kSteps),
    flagged(numberOption("STEPSIZE$", kStepSize, 0), bf::kStepSize),
    flagged(numberOption("DELTA", kDelta, 0, 1), bf::kDelta),
    flagged(integerOption("MAXHEIGHT", kMaxHeight, 1, kInt32Max), bf::kMaxHeight),
    flagged(integerOption("MAXTUNE", kMaxTune, 1, kInt32Max), bf::kMaxTune),
    flagged(integerOption("MINTUNE", kMinTune, 1, kInt32Max), bf::kMinTune),
    integerOption("NTRDS|THREADS$", kThreads, 1, 1024),
    integerOption("THIN|THINNING", kThin, 1, kInt32Max),
    numberOption("SEED", kSeed),
    choiceOption("SAMPLING", kSamplingChoices),
    flagOption("SIMTIME", bf::kSimTime),
    optionalSubOptions("MARGINLIKE", kMarginLikeOptions, bf::kMarginLike),
    choiceOption("PROPCOV", kPropCov),
    choiceOption("DIAGNOSTICS|DIAGNOSTIC|DIAG|DIA$", kDiagnostics),
    statisticsOption(),
    optionalSubOptions("AUTOMCMC|AUTO$", kAutoMcmc, bf::kAutoMcmc),
    choiceOption("AGGREGATION", kAggregationChoices),
    dataSetOption("OUTPOST|POSTSAMPLE", kOutPost),
    dataSetOption("OUTPRIOR|PRIORSAMPLE", kOutPrior),
    dataSetOption("OUTDENSITY|DENSITYPRIOR", kOutDensity),
    flagOption("DEBUGHMC$", bf::kDebugHmc),
};

// ---- the statements ---------------------------------------------------------------------------

// A statement without options of its own.
constexpr ProcStatementGrammar bare(const char* names, uint8_t lead, int16_t slot) {
  // The null option table and the count of 0 belong together. A statement that gains options
  // should move to statement or itemStatement, which take a table.
  return ProcStatementGrammar{names, lead, 0, slot, -1, nullptr, 0, nullptr};
}
// The array is taken by reference so that its length N is part of the type; a plain pointer would
// lose the number of options.
template <size_t N>
constexpr ProcStatementGrammar itemStatement(const char* names, const ProcOption (&options)[N],
                                             int16_t slot, bool slash,
                                             const char* endSymbol = nullptr) {
  // The slash argument becomes 1 for statements such as MODEL and TEST, whose options follow a
  // slash after the items, and 0 for ENDOGENOUS and PRIOR, whose items end at a tilde given as the
  // mark word.
  ProcStatementGrammar grammar = statement(names, options, kProcLeadItems, slot, -1, slash ? 1 : 0);
  grammar.markWord = endSymbol;
  return grammar;
}

// WEIGHT calls statement directly with the slash setting because it takes a single variable, not
// free items. RESTRICT, BOUNDS, INIT and EFFECT have no option table, so whatever follows the
// statement name belongs to their items.
constexpr ProcStatementGrammar kStatements[] = {
    [] {
      // BY needs a mark word, which the statement call here does not set, so a lambda that is
      // called on the spot fills it in. It still runs at compile time, as the constexpr table
      // requires. Here the mark is a word among the variables, as in BY a DESCENDING b, and not an
      // end symbol.
      ProcStatementGrammar by =
          statement("BY", kByOptions, kProcLeadVariables, varslot::kVariables);
      by.markWord = "DESCENDING";
      return by;
    }(),
    bare("ID", kProcLeadVariables, varslot::kVariables),
    bare("FREQ", kProcLeadVariable, varslot::kVariables),
    statement("WEIGHT", kWeightOptions, kProcLeadVariable, varslot::kVariables, -1, 1),
    bare("CLASS|CLASSES", kProcLeadVariables, varslot::kVariables),
    itemStatement("MODEL", kModelOptions, modelslot::kItems, true),
    itemStatement("ENDOGENOUS|ENDO$|ENDOG$", kEndogenousOptions, modelslot::kItems, false, "~"),
    itemStatement("HETERO", kHeteroOptions, heteroslot::kItems, true),
    statement("OUTPUT", kOutputOptions),
    bare("RESTRICT", kProcLeadItems, itemslot::kItems),
    itemStatement("TEST", kTestOptions, itemslot::kItems, true),
    bare("BOUNDS|BOUND$", kProcLeadItems, itemslot::kItems),
    bare("INIT", kProcLeadItems, itemslot::kItems),
    itemStatement("RANDOM", kRandomOptions, randomslot::kItems, true),
    statement("NLOPTIONS", kNloptions),
    statement("BAYES", kBayesOptions),
    itemStatement("PRIOR", kPriorOptions, priorslot::kItems, false, "~"),
    // EFFECT name = kind(variables / options): read whole, for the constructed effects.
    bare("EFFECT", kProcLeadItems, itemslot::kItems),
};

// Both counts are taken from the arrays, so a new option or statement is included as soon as it
// stands in its table. XDRAV is a hidden second name for the procedure.
constexpr ProcGrammar kGrammar = {"DRAV|XDRAV$", kProcOptions,
                                  static_cast<int32_t>(std::size(kProcOptions)), kStatements,
                                  static_cast<int32_t>(std::size(kStatements))};

}  // namespace

// The reference is to a constant with static storage, so it stays valid for the whole run and
// callers have nothing to free.
const ProcGrammar& ldvGrammar() { return kGrammar; }

// Fills the caller's image from the same constant that ldvGrammar returns, so the readable form
// and the descriptor cannot drift apart.
void ldvBuildGrammarDescriptor(procs::GrammarImage& image) {
  procs::procBuildGrammarDescriptor(kGrammar, image);
}

}  // namespace limdep
