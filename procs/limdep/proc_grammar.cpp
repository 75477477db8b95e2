// The limited dependent variable procedure's grammar tables, in the readable form the host's
// statement parser reads: one line per option with its spellings (synonyms after '|', hidden
// forms ending in '$'), its record position and its bounds. Statements whose body is an
// expression (effects, restrictions, bounds) hand their items as written to the reader.
#include "procs/limdep/proc_grammar.h"

#include <iterator>
#include <limits>

#include "procs/common/grammar_builders.h"

namespace limdep {
namespace {

using namespace procs;
using namespace pos;

// Builds the procedure's whole grammar as compile-time constants, from the bottom up: choice lists
// feed options, options feed statements, and the PROC options and statements meet in one root
// table. A table refers to the ones below it, so each must be defined ahead of its first use. Two
// kinds of result run through it: a choice or flag option raises a flag, while a constant choice
// stores a code in a slot that its alternatives share. The two functions at the end give out the
// root table, one by reference and one as a descriptor image. The bound here is exact, since a
// double holds 2147483647 without rounding.
constexpr double kInt32Max = std::numeric_limits<int32_t>::max();

// ---- PROC DRAV ----------------------------------------------------------------------------

constexpr ProcChoice kCovEst[] = {constantChoice("OP|CROSS$", procslot::kCovEst, 1),
                                  constantChoice("HESSIAN|HESS|FDA$", procslot::kCovEst, 0),
                                  constantChoice("QML", procslot::kCovEst, 2)};
// The codes match those of the same words in TECHNIQUE= on NLOPTIONS, for example QUANEW is 10 in
// both, and the gaps are techniques listed only there. Change a code in both lists or in neither.
constexpr ProcChoice kProcMethod[] = {constantChoice("NONE|NON$|NO$", procslot::kMethod, 1),
                                      constantChoice("TRUREG|TR$", procslot::kMethod, 2),
                                      constantChoice("NEWRAP|NRA$", procslot::kMethod, 3),
                                      constantChoice("NRRIDG|NRR$", procslot::kMethod, 4),
                                      constantChoice("DBLDOG|DD$", procslot::kMethod, 9),
                                      constantChoice("QUANEW|QN$", procslot::kMethod, 10),
                                      constantChoice("CONGRA|CG$", procslot::kMethod, 13),
                                      constantChoice("NMSIMP|NMS$", procslot::kMethod, 14)};

// Words for the brackets in front of the equals sign, as in PLOTS(ONLY)=..., which apply to the
// option as a whole; plotsOption() attaches them.
constexpr ProcChoice kPlotGlobal[] = {choice("UNPACKPANEL|UNPACK", procflag::kUnpackPanel),
                                      choice("ONLY", procflag::kOnly),
                                      choice("PRIOR", procflag::kPlotPrior)};
// TRACE and DENSITY take bare words in their brackets, so they are built with choiceWithList;
// AUTOCORR takes a keyword with a value and needs choiceWithOptions instead.
constexpr ProcChoice kTraceOptions[] = {choice("SMOOTH", procflag::kPlotSmooth)};
constexpr ProcChoice kDensityOptions[] = {choice("FRINGE", procflag::kPlotFringe)};
// PLOTS=AUTOCORR(LAGS=20) raises the autocorrelation flag and stores 20 in the lag slot. One
// integer is accepted here, unlike LAGS= under the BAYES diagnostics, which is a list.
constexpr ProcOption kAutocorrOptions[] = {integerOption("LAGS", procslot::kPlotLags, 1, kIntMax)};
// These are flags and not codes, so several requests can stand side by side. ALL raises just its
// own flag; the table does not expand it into the other plots, which is left to whoever reads the
// flags.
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

// The builder has no argument for the words before the equals sign, so they are added to its
// result. Being constexpr, the function can still be used inside the constant option table.
constexpr ProcOption plotsOption() {
  ProcOption option = choiceOption("PLOTS", kPlotRequests, procflag::kPlots);
  option.preChoices = kPlotGlobal;
  option.preChoiceCount = static_cast<int32_t>(std::size(kPlotGlobal));
  return option;
}

// Both words write to one slot, so it holds a single choice: HECKIT(SECONDSTAGE=OLS) stores 2
// there.
constexpr ProcChoice kSecondStage[] = {constantChoice("MLE|ML$|ME$", procslot::kSecondStage, 1),
                                       constantChoice("OLS", procslot::kSecondStage, 2)};
// HECKIT may stand alone or carry these in brackets. The option has a flag of its own, so a bare
// HECKIT is still recorded.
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
// Two flags and not one: with neither raised, the reader can tell that the statement said nothing
// about normalizing, which a single on/off flag would hide.
constexpr ProcOption kWeightOptions[] = {flagOption("NORMALIZE", weightflag::kNormalize),
                                         flagOption("NONORMALIZE", weightflag::kNoNormalize)};

// ---- MODEL and ENDOGENOUS: response options ---------------------------------------------------

constexpr ProcChoice kOrder[] = {constantChoice("DATA", modelslot::kOrder, 'D'),
                                 constantChoice("FORMATTED", modelslot::kOrder, 'M'),
                                 constantChoice("FREQ", modelslot::kOrder, 'F'),
                                 constantChoice("INTERNAL", modelslot::kOrder, 'I')};
// Synonyms share a code, so PROBIT and NORMAL both arrive as 1 and the spelling the user chose is
// not kept.
constexpr ProcChoice kDistribution[] = {
    constantChoice("NORMAL|PROBIT$", modelslot::kDistribution, 1),
    constantChoice("LOGIT|LOGISTIC", modelslot::kDistribution, 2)};
// ORDER= stores a letter rather than a number. Mind that FORMATTED is 'M', because 'F' stands for
// FREQ.
constexpr ProcOption kDiscreteOptions[] = {choiceOption("ORDER", kOrder),
                                           choiceOption("DISTRIBUTION|DIST|D$", kDistribution)};
// The frontier codes run from 1 to 3 in a slot separate from the discrete distribution's, so the
// two sets of codes can overlap without being confused.
constexpr ProcChoice kFrontierType[] = {
    constantChoice("EXPONENTIAL|EXPO$", modelslot::kFrontierType, 1),
    constantChoice("HALFNORMAL|HALF$", modelslot::kFrontierType, 2),
    constantChoice("TRUNCATED|TRUNC$", modelslot::kFrontierType, 3)};
// TYPE= holds one code, while PRODUCTION and COST each raise their own flag. The table therefore
// does not make those two exclusive.
constexpr ProcOption kFrontierOptions[] = {choiceOption("TYPE", kFrontierType),
                                           flagOption("PRODUCTION", modelflag::kProduction),
                                           flagOption("COST", modelflag::kCost)};

// A macro, because one array cannot be spliced into the initializer of another, and the response
// options must open both the MODEL and the ENDOGENOUS table. It ends without a comma, so the user
// of the macro supplies one. The item options name a slot and a flag: the slot takes the items as
// written, the flag tells that the option was given.
#define LDV_RESPONSE_OPTIONS                                                  \
  optionalSubOptions("DISCRETE", kDiscreteOptions, modelflag::kDiscrete),     \
      itemsOption("CENSORED", modelslot::kCensored, modelflag::kCensored),    \
      itemsOption("TRUNCATED", modelslot::kTruncated, modelflag::kTruncated), \
      itemsOption("SELECT", modelslot::kSelect, modelflag::kSelect),          \
      optionalSubOptions("FRONTIER", kFrontierOptions, modelflag::kFrontier), \
      itemsOption("ENDOTEST", modelslot::kEndoTest, modelflag::kEndoTest),    \
      itemsOption("OVERID", modelslot::kOverId, modelflag::kOverId)

// LIMIT1= raises a flag for its word, whereas DIRECTION= and CRITER= below store codes in slots; a
// reader has to look in a different place for each kind.
constexpr ProcChoice kLimit1[] = {choice("ZERO", modelflag::kLimit1Zero),
                                  choice("VARYING", modelflag::kLimit1Varying)};
constexpr ProcChoice kDirection[] = {constantChoice("FORWARD", modelslot::kDirection, 1),
                                     constantChoice("BACKWARD", modelslot::kDirection, 2)};
constexpr ProcChoice kCriter[] = {constantChoice("AIC", modelslot::kCriter, 1),
                                  constantChoice("SBC", modelslot::kCriter, 2)};
// MAXSTEPS= has a lower bound of 1, so a selection of zero steps cannot be requested. LSTOP=
// carries no bounds here. RETAIN has a slot but no flag, so only its items show that it was given.
constexpr ProcOption kSelectVarOptions[] = {
    choiceOption("DIRECTION", kDirection),
    choiceOption("CRITER", kCriter),
    integerOption("MAXSTEPS", modelslot::kMaxSteps, 1, kInt32Max),
    numberOption("LSTOP", modelslot::kLStop),
    flagOption("MLEINIT$", modelflag::kMleInit),
    itemsOption("RETAIN", modelslot::kRetain)};

// The shared response options come first and the ones that belong to MODEL alone follow. An option
// meant for both statements goes in the macro; one added here is unknown to ENDOGENOUS.
constexpr ProcOption kModelOptions[] = {
    LDV_RESPONSE_OPTIONS,
    flagOption("NOINT", modelflag::kNoInt),
    choiceOption("LIMIT1", kLimit1),
    itemsOption("BOXCOX", modelslot::kBoxCox, modelflag::kBoxCox),
    optionalSubOptions("SELECTVAR", kSelectVarOptions, modelflag::kSelectVar),
};
// The same slots and flags as in MODEL are used, so the response options of both statements can be
// read in the same way. NOINT, LIMIT1, BOXCOX and SELECTVAR are not accepted here.
constexpr ProcOption kEndogenousOptions[] = {LDV_RESPONSE_OPTIONS};
#undef LDV_RESPONSE_OPTIONS

// ---- HETERO, OUTPUT, TEST, RANDOM, PRIOR ------------------------------------------------------

constexpr ProcChoice kLink[] = {constantChoice("EXP", heteroslot::kLink, 1),
                                constantChoice("LINEAR", heteroslot::kLink, 2)};
// LINK= stores 1 for EXP or 2 for LINEAR, while the constant and the squaring are plain flags that
// can be combined with either link.
constexpr ProcOption kHeteroOptions[] = {choiceOption("LINK", kLink),
                                         flagOption("NOCONST", heteroflag::kNoConst),
                                         flagOption("SQUARE", heteroflag::kSquare)};

// Apart from OUT=, each option is a flag that asks for one statistic, so any mixture can be
// requested. Hidden forms differ between neighbours: R is an open spelling of RESIDUAL, but P is a
// hidden one of PREDICTED.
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

// The values of TYPE=, which raise the same flags as the bare words in the next table.
constexpr ProcChoice kTestTypes[] = {choice("WALD", testflag::kWald), choice("LR", testflag::kLr),
                                     choice("LAGRANGE|LM$", testflag::kLagrange),
                                     choice("F", testflag::kF), choice("ALL", testflag::kAll)};
// A test can be asked for as / LR or as / TYPE=LR, and both raise the same flag, so the reader
// need not know which form was used. A new test has to be added to both tables to keep the two
// forms equal.
constexpr ProcOption kTestOptions[] = {flagOption("WALD", testflag::kWald),
                                       flagOption("LR", testflag::kLr),
                                       flagOption("LAGRANGE|LM$", testflag::kLagrange),
                                       flagOption("F", testflag::kF),
                                       flagOption("ALL", testflag::kAll),
                                       choiceOption("TYPE", kTestTypes)};

// At least one quadrature point is required. All these spellings are open ones, with no hidden
// form among them.
constexpr ProcOption kHermiteOptions[] = {
    integerOption("QPOINTS|QP|QPOINT|POINTS|NPOINTS|NP|NPOINT", randomslot::kQPoints, 1, kIntMax)};
// NDRAW= here and under HALTON below goes to different slots, so a draw count belongs to the
// method in whose brackets it was written.
constexpr ProcOption kSimulationOptions[] = {
    integerOption("NDRAW", randomslot::kSimDraws, 1, kInt32Max),
    numberOption("SEED|RANSEED$", randomslot::kSimSeed)};
// START= may be 0 while NDRAW= must be at least 1. The primes form a list, and the grammar puts no
// bounds on its values, so it does not check that they are prime.
constexpr ProcOption kHaltonOptions[] = {
    integerOption("NDRAW|HALTONDRAW$|HDRAW$", randomslot::kHaltonDraws, 1, kInt32Max),
    integerOption("START|HALTONSTART$", randomslot::kHaltonStart, 0, kInt32Max),
    listOption("PRIME$|BASE$|PRIMEBASE$", randomslot::kPrimes)};
// The method is a flag and its settings sit in its own brackets. METHOD=HALTON(NDRAW=500 START=10)
// raises kHalton and stores 500 and 10 in the two Halton slots.
constexpr ProcChoice kRandomMethod[] = {
    choiceWithOptions("HERMITE|HERM|GAUSS|QUADRATURE$|QUAD$", randomflag::kHermite,
                      kHermiteOptions),
    choiceWithOptions("SIMULATION|SIM", randomflag::kSimulation, kSimulationOptions),
    choiceWithOptions("HALTON|HALT|QMC", randomflag::kHalton, kHaltonOptions)};
// SUBJECT= takes an expression, so its items are kept as written in a slot, with a flag to show
// that it was given.
constexpr ProcOption kRandomOptions[] = {
    itemsOption("SUBJECT|SUB$|S", randomslot::kSubject, randomflag::kSubject),
    choiceOption("METHOD|M", kRandomMethod),
    flagOption("NOCORRELATION|NOCORR|NOCOR$|NOC$|NC$", randomflag::kNoCorrelation)};

// Shared by GAMMA, IGAMMA, SQGAMMA and SQIGAMMA. The slots are therefore the same for all four,
// and only the distribution's flag tells which one the shape and scale belong to.
constexpr ProcOption kGammaParameters[] = {numberOption("SHAPE", priorslot::kShape, 0),
                                           numberOption("SCALE", priorslot::kScale, 0)};
// The mean may have any sign and has no bounds, while the variance is bounded below by 0.
constexpr ProcOption kNormalParameters[] = {numberOption("MEAN", priorslot::kMean),
                                            numberOption("VAR", priorslot::kVar, 0)};
// Each number is checked alone: the two shapes have 0 as lower bound, and no relation between MIN=
// and MAX= is expressed here.
constexpr ProcOption kBetaParameters[] = {
    numberOption("SHAPE1", priorslot::kShape1, 0), numberOption("SHAPE2", priorslot::kShape2, 0),
    numberOption("MIN", priorslot::kMin), numberOption("MAX", priorslot::kMax)};
// The limits use the same two slots as those of BETA, which works because a PRIOR statement names
// a single distribution.
constexpr ProcOption kUniformParameters[] = {numberOption("MIN", priorslot::kMin),
                                             numberOption("MAX", priorslot::kMax)};
// DF= has 0 as lower bound and LOCATION= is free; no scale is accepted for this distribution.
constexpr ProcOption kTParameters[] = {numberOption("LOCATION", priorslot::kLocation),
                                       numberOption("DF", priorslot::kDf, 0)};
// After "~" a PRIOR statement names one distribution with its parameters in brackets; the
// distribution's code k (1 GAMMA ... 8 SQIGAMMA) is flag kFirstDistribution + k - 1.
constexpr int16_t distributionFlag(int k) {
  // Code 1 gives kFirstDistribution itself and code 8 gives kFirstDistribution + 7, so eight flags
  // in a row must stay reserved from there. The sum is computed as int, hence the cast back to the
  // flag's 16-bit type.
  return static_cast<int16_t>(priorflag::kFirstDistribution + k - 1);
}
// The number passed to distributionFlag is the distribution's code, not its row. Rows can be moved
// freely, but renumbering them changes the flag that a distribution raises.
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

constexpr ProcChoice kTechnique[] = {
    constantChoice("NONE", 41, 1),         constantChoice("TRUREG", 41, 2),
    constantChoice("NEWRAP", 41, 3),       constantChoice("NRRIDG", 41, 4),
    constantChoice("OLDRAP$", 41, 6),      constantChoice("LEVMAR|LM$|MARQUARDT$", 41, 8),
    constantChoice("DBLDOG", 41, 9),       constantChoice("QUANEW", 41, 10),
    constantChoice("HYQUAN|HQN$", 41, 12), constantChoice("CONGRA", 41, 13),
    constantChoice("NMSIMP", 41, 14),      constantChoice("NMSIM2$|NM2$", 41, 15),
    constantChoice("QUADAS|QAS$", 41, 16), constantChoice("LICOMP|LCP$", 41, 20),
    constantChoice("VMCWD$", 41, 21)};
// The code does not follow from the position: the third entry, BFGS, stores 6 and not 3. Add a
// method with its own number instead of renumbering the list.
constexpr ProcChoice kUpdate[] = {constantChoice("DBFGS", 42, 1), constantChoice("DDFP", 42, 2),
                                  constantChoice("BFGS", 42, 6),  constantChoice("DFP", 42, 7),
                                  constantChoice("PB", 42, 11),   constantChoice("FR", 42, 12),
                                  constantChoice("PR", 42, 13),   constantChoice("CD", 42, 14)};
// A criterion with an optional second integer (MAXITER=200 50, ABSFCONV=1e-8 2): a list of one
// or two numbers in the criterion's slot, the second being the optional count.
constexpr ProcOption pairOption(const char* names, int16_t slot) { return listOption(names, slot); }
// Slots and flags are two separate numberings: ABSFCONV= uses slot 2 while DIAHES raises flag 2,
// and they do not clash. Within each numbering a number is used by one option only, except that
// the words of a choice list share their option's slot. A new option therefore needs a number that
// is free in its own numbering.
constexpr ProcOption kNloptions[] = {
    choiceOption("TECHNIQUE|TECH$|OMETHOD$|OM$", kTechnique),
    choiceOption("UPDATE|UPD$", kUpdate),
    integerOption("VERSION|VS$", 43, 1, 3),
    pairOption("MAXITER|MAXIT$", 31),
    integerOption("MAXFUNC|MAXFU$", 30, 0, kInt32Max),
    pairOption("ABSFCONV|ABSFTOL$", 2),
    pairOption("ABSGCONV|ABSGTOL$", 3),
    pairOption("ABSXCONV|ABSXTOL$", 4),
    pairOption("GCONV|GTOL$", 20),
    pairOption("XCONV|XTOL$", 45),
    pairOption("FCONV|FTOL$", 12),
    pairOption("FCONV2|FTOL2$", 11),
    numberOption("ABSCONV|ABSTOL$", 1),
    pairOption("GCONV2|GTOL2$", 19),
    numberOption("MAXTIME", 33, 0),
    numberOption("FSIZE", 17, 0),
    numberOption("XSIZE", 46, 0),
    integerOption("MINITER|MINIT$", 34, 0, kInt32Max),
    integerOption("RESTART|REST$|NRESTART$|NREST$", 37, 1, kInt32Max),
    integerOption("LINESEARCH|LIS$|SMETHOD$|SM$", 40, 1, 8),
    numberOption("INSTEP|SALPHA_$|RADIUS$", 25, 0),
    numberOption("LSPRECISION|LSP$|SPRECISION$|SP$", 29, 0),
    pairOption("MAXSTEP", 32),
    [] {
      // A lambda called on the spot, because the builder sets only the spellings, slot and bound.
      // The flag and the optional value are added to its result, and the table stays a constant
      // expression.
      ProcOption option = numberOption("DAMPSTEP|DS$", 10, 0);
      option.flag = 1;
      // DAMPSTEP may be written without a number. Slot 10 then receives no value from the
      // statement, and flag 1 is what shows that the option was given.
      option.valueOptional = 1;
      return option;
    }(),
    numberOption("INFSTEP$", 23, 0),
    [] {
      // Handled like DAMPSTEP above, with slot 24 and flag 6: INHESSIAN alone is accepted, and a
      // number after the equals sign has 0 as lower bound.
      ProcOption option = numberOption("INHESSIAN|INHESS$|HESLOAD$", 24, 0);
      option.flag = 6;
      option.valueOptional = 1;
      return option;
    }(),
    numberOption("SINGULAR|SING$", 39, 0),
    integerOption("HESCAL|HS$", 22, 0, 3),
    numberOption("ASINGULAR|ASING$", 5, 0),
    numberOption("MSINGULAR|MSING$", 35, 0),
    numberOption("VSINGULAR|VSING$", 44, 0),
    flagOption("DIAHES", 2),
    numberOption("LCEPSILON|LCEPS$|LCE$", 27, 0),
    numberOption("LCDEACT|LCD$|DEACTOL$", 26),
    numberOption("LCSINGULAR|LCSING$|LCS$|LDCTOL$", 28, 0),
    numberOption("COVFUZZ", 47, 0),
    textOption("SOCKET", 48),
    flagOption("NOMISS", 7),
    integerOption("RANDOM", 36, 0, kInt32Max),
    flagOption("NOPRINT|NOP$", 8),
    flagOption("PALL|ALL", 9),
    flagOption("PHISTORY|HISTORY|PHIS$", 10),
    flagOption("PLONG|LONG", 12),
    flagOption("PSHORT|SHORT|PSH$", 13),
    flagOption("PSUMMARY|SUMMARY_$|PSUM$", 14),
    flagOption("PHISTPARMS", 17),
};

// ---- BAYES ------------------------------------------------------------------------------------

constexpr ProcOption flagged(ProcOption option, int16_t flag) {
  // Works on a copy, so the option passed in is not changed and the call can wrap any builder
  // inside a constant table. It replaces whatever flag the builder had set. The flag lets a reader
  // tell a value the user gave from one that was never mentioned.
  option.flag = flag;
  return option;
}
// ALG= is reached only through the brackets of MULTIHAMILTONIAN in the next table, as in
// SAMPLING=MULTIHAMILTONIAN(ALG=NUTS).
constexpr ProcChoice kAlg[] = {choice("NUTS", 84), choice("HMC$", 85)};
constexpr ProcOption kSamplingAlg[] = {choiceOption("ALG", kAlg)};
// Written out field by field, since the last entry needs both a stored code and sub-options. The
// code in slot 11 is not the row number: MULTIMETROPOLIS, in the second row, is 0 and
// UNIMETROPOLIS, in the first, is 1. The final number counts the sub-options and must match the
// array before it.
constexpr ProcChoice kSampling[] = {{"UNIMETROPOLIS", -1, 11, 1, nullptr, 0, nullptr, 0},
                                    {"MULTIMETROPOLIS", -1, 11, 0, nullptr, 0, nullptr, 0},
                                    {"MODELMETROPOLIS", -1, 11, 2, nullptr, 0, nullptr, 0},
                                    {"MULTIHAMILTONIAN$", -1, 11, 3, nullptr, 0, kSamplingAlg, 1}};
// At least one simulated draw is required when NSIM= is given.
constexpr ProcOption kMarginLikeOptions[] = {integerOption("NSIM", 75, 1, kInt32Max)};
// The words are those of the PROC statement's METHOD=, but here each raises a flag, 57 to 63, and
// stores no code. QUANEW is flag 61 here and code 10 there.
constexpr ProcChoice kPropCov[] = {choice("TRUREG", 57), choice("NEWRAP", 58), choice("NRRIDG", 59),
                                   choice("DBLDOG", 60), choice("QUANEW", 61), choice("CONGRA", 62),
                                   choice("NMSIMP", 63)};
// The lower bound is 2 because the Gelman-Rubin diagnostic compares the variance between chains
// with that within them, which a single chain cannot supply.
constexpr ProcOption kGelmanOptions[] = {integerOption("NCHAIN|N", 15, 2, kInt32Max),
                                         numberOption("ALPHA", 29, 0, 1)};
// The Geweke diagnostic compares an early part of the chain with a late one. Each fraction is
// bounded by 0 and 1 separately; their sum is not checked here.
constexpr ProcOption kGewekeOptions[] = {numberOption("FRACTION1|FRAC1|F1", 23, 0, 1),
                                         numberOption("FRACTION2|FRAC2|F2", 24, 0, 1)};
// All four are bounded by 0 and 1. EPSILON= goes to slot 22, apart from the option of the same
// name under HEIDELBERGER.
constexpr ProcOption kRafteryOptions[] = {
    numberOption("QUANTILE|Q", 19, 0, 1), numberOption("ACCURACY|R", 20, 0, 1),
    numberOption("PROBABILITY|S", 21, 0, 1), numberOption("EPSILON|EPS", 22, 0, 1)};
// Both alphas are bounded by 0 and 1, but EPSILON= has only a lower bound, so a value above 1
// passes the grammar. It goes to slot 27.
constexpr ProcOption kHeidelOptions[] = {numberOption("SALPHA|STATIONARY_ALPHA", 25, 0, 1),
                                         numberOption("HALPHA|HALFWIDTH_ALPHA", 26, 0, 1),
                                         numberOption("EPSILON|EPS", 27, 0)};
// A list, so AUTOCORR(LAGS=1 5 10) asks for several lags at once, with 1 as lower bound.
constexpr ProcOption kAutocorrLags[] = {listOption("LAGS", 30, 1, kInt32Max)};
// The number after a name is a flag, while the numbers inside its sub-options are slots. GELMAN
// raises flag 15 and its NCHAIN= fills slot 15, two different places.
constexpr ProcChoice kDiagnostics[] = {choice("ALL", 12),
                                       choice("NONE", 13),
                                       choiceWithOptions("GELMAN|GR$", 15, kGelmanOptions),
                                       choiceWithOptions("GEWEKE", 16, kGewekeOptions),
                                       choiceWithOptions("RAFTERY|RL$", 17, kRafteryOptions),
                                       choiceWithOptions("HEIDELBERGER|HW$", 19, kHeidelOptions),
                                       choiceWithOptions("AUTOCORR", 18, kAutocorrLags),
                                       choice("ESS", 44),
                                       choice("MCERROR|MCSE", 50),
                                       choice("AUTOMCMCSUM|AUTOSUM", 52)};
// ALL and NONE have flags 20 and 21 here but 12 and 13 under DIAGNOSTICS=, so switching off the
// statistics leaves the diagnostics as they were requested.
constexpr ProcChoice kStatistics[] = {choice("ALL", 20),
                                      choice("NONE", 21),
                                      choice("SUMMARY|SUM$|DESCRIPTIVE$|DESC$", 23),
                                      choice("INTERVALS$|INTERVAL|I$", 24),
                                      choice("CORR|POSTCORR$", 25),
                                      choice("COV|POSTCOV$", 49),
                                      choice("PRIOR|PRIORSUM$", 54)};
// The limits use slots 70 and 71, and 0 is the lower bound of both. That LB= should not exceed UB=
// is not expressed in the table.
constexpr ProcOption kRlLimits[] = {integerOption("UB", 70, 0, kInt32Max),
                                    integerOption("LB", 71, 0, kInt32Max)};
// The deepest nesting in the grammar: AUTOMCMC(ACCURACY(TARGETSTATS(RLLIMITS(LB=1 UB=10)))) stores
// 1 in slot 71 and 10 in slot 70.
constexpr ProcOption kTargetStats[] = {subOptionsOption("RLLIMITS", kRlLimits, 69)};
// TOL= and ATTEMPTS= occur again under STATIONARITY with other slots and flags, so the two sets of
// criteria stay apart. Here TOL= fills slot 64 and raises flag 67.
constexpr ProcOption kAccuracy[] = {flagged(numberOption("TOL", 64, 0), 67),
                                    flagged(integerOption("ATTEMPTS", 65, 1, kInt32Max), 70),
                                    flagged(integerOption("TARGETESS", 66, 1, kInt32Max), 68),
                                    optionalSubOptions("TARGETSTATS", kTargetStats, 71)};
// TOL= fills slot 67 and raises flag 73. Slot 67 is unrelated to flag 67, which belongs to the
// tolerance under ACCURACY.
constexpr ProcOption kStationarity[] = {flagged(numberOption("TOL", 67, 0), 73),
                                        flagged(integerOption("ATTEMPTS", 68, 1, kInt32Max), 74)};
// MULTIPLIER= has only a lower bound, while PROPORTION= is held between 0 and 1.
constexpr ProcOption kRandInit[] = {flagged(numberOption("MULTIPLIER", 72, 0), 76),
                                    flagged(numberOption("PROPORTION", 74, 0, 1), 78)};
// Each group raises a flag of its own besides those of its members, so the reader can first ask
// whether a group was given and then which of its values were set.
constexpr ProcOption kAutoMcmc[] = {
    subOptionsOption("ACCURACY", kAccuracy, 66),
    subOptionsOption("STATIONARITY", kStationarity, 72),
    optionalSubOptions("RANDINIT", kRandInit, 75),
    flagged(integerOption("MAXNMC|MAXSAMPLE$", 69, 1, kInt32Max), 77)};
// The codes are 1 and -1, so a 0 in slot 73 is neither of the two choices.
constexpr ProcChoice kAggregation[] = {constantChoice("WEIGHTED", 73, 1),
                                       constantChoice("UNWEIGHTED", 73, -1)};

// The two lists use different scales: ALPHA= takes fractions, such as 0.05, and PERCENT= takes
// percentages, such as 2.5 for the lower tail of a 95% interval.
constexpr ProcOption kStatisticsLists[] = {listOption("ALPHA", 16, 0, 1),
                                           listOption("PERCENT|PERCENTAGE|PERCENTS", 31, 0, 100)};
// STATISTICS[(ALPHA= PERCENT=)] [= summaries]
constexpr ProcOption statisticsOption() {
  // Starts from an ordinary choice option, then adds the bracketed lists that come before the
  // equals sign. Flag 22 belongs to the option itself, apart from the flags of the summaries it
  // names.
  ProcOption option = choiceOption("STATISTICS|STATS$", kStatistics, 22);
  option.preOptions = kStatisticsLists;
  option.preOptionCount = static_cast<int32_t>(std::size(kStatisticsLists));
  return option;
}

// Where an option is wrapped in flagged(), NBI=1000 for example, the value goes to its slot and a
// flag is raised as well; NMC= fills slot 2 with no flag set here. Burn-in and tuning may be 0,
// but the sample size, the thinning and the thread count start at 1, and threads are capped at
// 1024. SEED= has no bounds in this table.
constexpr ProcOption kBayesOptions[] = {
    flagged(integerOption("NBI|BURNIN$", 1, 0, kInt32Max), 1),
    integerOption("NMC|SAMPLE$", 2, 1, kInt32Max),
    integerOption("NMCPRIOR", 33, 1, kInt32Max),
    flagged(integerOption("NTU|TUNING$", 5, 0, kInt32Max), 5),
    flagged(integerOption("NSTEP$", 76, 1, kInt32Max), 80),
    flagged(numberOption("STEPSIZE$", 77, 0), 81),
    flagged(numberOption("DELTA", 78, 0, 1), 82),
    flagged(integerOption("MAXHEIGHT", 79, 1, kInt32Max), 83),
    flagged(integerOption("MAXTUNE", 6, 1, kInt32Max), 6),
    flagged(integerOption("MINTUNE", 7, 1, kInt32Max), 7),
    integerOption("NTRDS|THREADS$", 4, 1, 1024),
    integerOption("THIN|THINNING", 3, 1, kInt32Max),
    numberOption("SEED", 8),
    choiceOption("SAMPLING", kSampling),
    flagOption("SIMTIME", 56),
    optionalSubOptions("MARGINLIKE", kMarginLikeOptions, 79),
    choiceOption("PROPCOV", kPropCov),
    choiceOption("DIAGNOSTICS|DIAGNOSTIC|DIAG|DIA$", kDiagnostics),
    statisticsOption(),
    optionalSubOptions("AUTOMCMC|AUTO$", kAutoMcmc, 64),
    choiceOption("AGGREGATION", kAggregation),
    dataSetOption("OUTPOST|POSTSAMPLE", 14),
    dataSetOption("OUTPRIOR|PRIORSAMPLE", 32),
    flagOption("DEBUGHMC$", 86),
};

// ---- the statements ---------------------------------------------------------------------------

// A statement without options of its own.
constexpr ProcStatementGrammar bare(const char* names, uint8_t lead, int16_t slot) {
  // With no option table, the pointer is null and the count is 0. The lead argument says what
  // follows the statement's name: one variable, several variables, or items kept as written.
  return ProcStatementGrammar{names, lead, 0, slot, -1, nullptr, 0, nullptr};
}
template <size_t N>
constexpr ProcStatementGrammar itemStatement(const char* names, const ProcOption (&options)[N],
                                             int16_t slot, bool slash,
                                             const char* endSymbol = nullptr) {
  // The array length N only serves to hand the option table on with its size. The slash argument
  // says whether the options come after "/", as in MODEL and TEST; ENDOGENOUS and PRIOR pass false
  // and a "~" that ends the items instead.
  ProcStatementGrammar grammar = statement(names, options, kProcLeadItems, slot, -1, slash ? 1 : 0);
  // The field has two uses: here it holds the symbol that closes the items, or null if there is
  // none, while BY stores a keyword in it.
  grammar.markWord = endSymbol;
  return grammar;
}

constexpr ProcStatementGrammar kStatements[] = {
    [] {
      // DESCENDING is written among the BY variables and is not an option of the statement, so it
      // goes in markWord and not in kByOptions. The lambda is needed because the builder call does
      // not set that field.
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

// Both counts come from std::size, so a row added to either table is picked up without a second
// edit.
constexpr ProcGrammar kGrammar = {"DRAV|XDRAV$", kProcOptions,
                                  static_cast<int32_t>(std::size(kProcOptions)), kStatements,
                                  static_cast<int32_t>(std::size(kStatements))};

}  // namespace

// The table is a constant with static storage, so the reference stays valid for the whole run and
// callers must not free it.
const ProcGrammar& ldvGrammar() { return kGrammar; }

// Fills the caller's image from the same table that ldvGrammar() returns, so the two forms cannot
// drift apart when an option changes.
void ldvBuildGrammarDescriptor(procs::GrammarImage& image) {
  procs::procBuildGrammarDescriptor(kGrammar, image);
}

}  // namespace limdep
