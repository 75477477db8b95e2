// The state space procedure's grammar tables in the readable form the host's statement parser
// reads: one line per option with its spellings (synonyms after '|', hidden ones with a
// trailing '$'), its flag or slot and its bounds.
#include "procs/statespace/statements/statement_grammar.h"

#include <iterator>
#include <vector>

#include "procs/common/grammar_builders.h"
#include "procs/statespace/statements/component_grammar.h"

namespace ssm {
namespace {

using namespace procs;

// Procedure statement.
// An item store name, with the number n of "OUTSTORE$(n)=" in its own slot.
constexpr ProcOption storeOption(const char* names, int16_t slot, int16_t countSlot) {
  // For OUTSTORE(3)= the data set name goes to slot 14 and the 3 to slot 16, so a handler has to
  // read both to know which store is meant.
  ProcOption option = dataSetOption(names, slot);
  option.altSlot = countSlot;
  // The bounds are for n, since a data set name has no range; 32767 is the largest value an
  // int16_t can hold.
  option.low = 1;
  option.high = 32767;
  return option;
}

// Each choice names both a flag and a code for one shared slot: MARGINAL has flag 13 with code 1
// in slot 18, DIFFUSE flag 27 with code 2. Keep the two in step, because the slot records which
// likelihood was chosen.
constexpr ProcChoice kLikelihood[] = {
    exclusiveChoice("MARGINAL|MARG$", proc::kMarginal, proc::kLikelihoodChosen, 1),
    exclusiveChoice("DIFFUSE", proc::kDiffuse, proc::kLikelihoodChosen, 2)};
// TECHNIQUE= codes: 1 DBLDOG .. 6 INTERIORPOINT, 7 BFGS1$.
constexpr ProcChoice kTechniques[] = {constantChoice("DBLDOG|DD$", proc::kTechnique, 1),
                                      constantChoice("QUANEW|QN$", proc::kTechnique, 2),
                                      constantChoice("NEWRAP|NRA$", proc::kTechnique, 3),
                                      constantChoice("TRUREG|TR$", proc::kTechnique, 4),
                                      constantChoice("ACTIVESET|ACT$", proc::kTechnique, 5),
                                      constantChoice("INTERIORPOINT|INTP$", proc::kTechnique, 6),
                                      constantChoice("BFGS1$", proc::kTechnique, 7)};
// These write the same slots as the plain TECHNIQUE= and MAXITER= options of the procedure
// statement. OPTIMIZER(TECHNIQUE=QUANEW), TECHNIQUE=QUANEW and NLOTECH=2 all leave 2 in slot 6, so
// a handler needs no case for the form used.
constexpr ProcOption kOptimizerOptions[] = {
    choiceOption("TECHNIQUE|TECH$", kTechniques),
    integerOption("MAXITER", proc::kMaxIter, 0, kIntMax),
};
// RESIDUAL(STD) raises flags 24 and 18, RESIDUAL(NORMAL) 24 and 19, and RESIDUAL alone only 24.
constexpr ProcChoice kPlotStyles[] = {choice("STD", proc::kResidualStd),
                                      choice("NORMAL", proc::kResidualNormal)};
// A choice carries its own flag number, so the outlier plot cannot share the residual table
// although the words are the same: here STD is flag 20 and NORMAL 21.
constexpr ProcChoice kOutlierStyles[] = {choice("STD", proc::kOutlierStd),
                                         choice("NORMAL", proc::kOutlierNormal)};
// A RESIDUAL or OUTLIER choice sets its own flag also when a bracketed list follows; the
// options reader tells the two apart by the list's flags.
constexpr ProcChoice kPlots[] = {choice("ALL", proc::kPlotsAll), choice("NONE", proc::kPlotsNone),
                                 choiceWithList("RESIDUAL|RESIDUALS", proc::kResidual, kPlotStyles),
                                 choiceWithList("OUTLIER|AO", proc::kOutlier, kOutlierStyles),
                                 choice("MAXSHOCK", proc::kMaxShock)};
// UNPACK stays out of kPlots because it names no plot; plotsOption attaches it as a pre-choice
// instead.
constexpr ProcChoice kPlotsGlobal[] = {choice("UNPACK", proc::kUnpack)};

// The builder covers only the plot list, so the pre-choices are added by hand. preChoiceCount has
// to equal the length of kPlotsGlobal: a second entry there goes unseen until the count becomes 2.
constexpr ProcOption plotsOption() {
  ProcOption option = choiceOption("PLOTS|PLOT", kPlots);
  option.preChoices = kPlotsGlobal;
  option.preChoiceCount = 1;
  return option;
}

// Flags and slots are numbered separately, so the same number may appear as both: 14 is the flag
// of KEEPREGINSTATE and the slot of OUTSTORE. Options that share a slot are alternative spellings
// of one setting and need matching codes. NLOTECH= stops at 6, so code 7 is reached only through
// the word BFGS1. PIRT and NOPIRT have a flag each (12 and 4), which keeps "neither written"
// distinct from either one.
constexpr ProcOption kProcOptions[] = {
    dataSetOption("DATA", proc::kData),
    flagOption("NOANALYSIS$", proc::kNoAnalysis),
    integerOption("NLOTECH$", proc::kTechnique, 1, 6),
    integerOption("NLOITER$", proc::kMaxIter, 0, kIntMax),
    flagOption("NOPIRT$", proc::kNoPirt),
    flagOption("PIRT$", proc::kPirt),
    flagOption("NOESTCHK$", proc::kNoEstCheck),
    flagOption("USEUTIL$", proc::kUseUtil),
    flagOption("COV1_ADJUST$", proc::kCov1Adjust),
    flagOption("NO_SIMPLE_SPARSE$", proc::kNoSimpleSparse),
    flagOption("FULLZUPDATE$", proc::kFullZUpdate),
    flagOption("NOEFFDER$", proc::kNoEffDer),
    choiceOption("LIKELIHOOD|LIKE|L$", kLikelihood),
    subOptionsOption("OPTIMIZER|OPT$", kOptimizerOptions),
    choiceOption("TECHNIQUE|TECH$", kTechniques),
    integerOption("MAXITER", proc::kMaxIter, 0, kIntMax),
    flagOption("MULTISTART$", proc::kMultiStart),
    integerOption("MSNUMSTARTS$", proc::kMsNumStarts, 0, kIntMax),
    integerOption("MSSTOP$", proc::kMsStop, 0, kIntMax),
    flagOption("FD$", proc::kFiniteDifferences),
    flagOption("KEEPREGINSTATE$", proc::kKeepRegInState),
    dataSetOption("OUTPARM$", proc::kOutParm),
    dataSetOption("INPARM$", proc::kInParm),
    integerOption("OUTPARMDETAIL$", proc::kOutParmDetail, 1, 6),
    flagOption("INPARMSTART$", proc::kInParmStart),
    plotsOption(),
    flagOption("NOPRINT", proc::kNoPrint),
    flagOption("PRINTALL", proc::kPrintAll),
    flagOption("STATEINFO", proc::kStateInfo),
    flagOption("NOADJOINT$", proc::kNoAdjoint),
    flagOption("SPARSEZ|ZSPARSE$", proc::kSparseZ),
    flagOption("GRADCHECK$", proc::kGradCheck),
    flagOption("VXCMP$", proc::kPathB),
    flagOption("BREAKPEAKS|BREAKPEAK$|PEAKBREAK$|PEAKBREAKS$", proc::kBreakPeaks),
    storeOption("OUTSTORE$", proc::kOutStore, proc::kOutStoreCount),
    dataSetOption("INSTORE$", proc::kInStore),
};

// The slot receives the character code of the letter, not a position in this table: ALIGN=MID
// stores 'M'. Reordering the entries is harmless, but changing a letter breaks whatever compares
// against it.
constexpr ProcChoice kAlign[] = {constantChoice("BEGINNING$|BEGIN|BEG$|B", id::kAlign, 'B'),
                                 constantChoice("MIDDLE|MID$|M", id::kAlign, 'M'),
                                 constantChoice("ENDING$|END|E", id::kAlign, 'E')};
constexpr ProcOption kIdOptions[] = {
    flagOption("CONTINUOUS", id::kContinuous), flagOption("REGULAR", id::kRegular),
    intervalOption("INTERVAL", id::kInterval), choiceOption("ALIGN", kAlign)};
constexpr ProcOption kByOptions[] = {flagOption("NOTSORTED", by::kNotSorted)};

// FILTER and FORECASTS are synonyms that raise the same flag, so a handler cannot tell which word
// was written.
constexpr ProcChoice kModelPrint[] = {choice("FILTER|FORECASTS", model::kPrintFilter),
                                      choice("SMOOTH", model::kPrintSmooth),
                                      choice("AO", model::kPrintAo)};
constexpr ProcOption kStartOptions[] = {textOption("BEGIN|START", model::kStart)};
// DISTRIBUTE and ACCUMULATE share one sub-option table, so the BEGIN= text of either lands in slot
// 4. Only the flag, 4 or 5, says which of the two the text belongs to.
constexpr ProcOption kModelOptions[] = {
    choiceOption("PRINT", kModelPrint),
    subOptionsOption("DISTRIBUTE|DIST$|FLOW$", kStartOptions, model::kDistribute),
    subOptionsOption("ACCUMULATE|AGGREGATE|ACCUM$|AGGR$|SUM$|TOTAL$|TOT$", kStartOptions,
                     model::kAccumulate),
};

// The numbers run opposite to those of the MODEL statement: SMOOTH is 1 and FILTER 2 here, while
// there FILTER is 1 and SMOOTH 2. Use the eval constants for EVAL records and never the model
// ones.
constexpr ProcChoice kEvalPrint[] = {choice("SMOOTH", eval::kPrintSmooth),
                                     choice("FILTER", eval::kPrintFilter)};
constexpr ProcOption kEvalOptions[] = {choiceOption("PRINT", kEvalPrint)};

// ALPHA is a fraction and MAXPCT a percentage, so five percent is 0.05 in the first and 5 in the
// second. MAXNUM starts at 1, which leaves zero out of range.
constexpr ProcOption kBreakOptions[] = {
    numberOption("MAXALPHA|ALPHA", output::kBreakMaxAlpha, 0, 1),
    integerOption("MAXNUM", output::kBreakMaxNum, 1, kIntMax),
    numberOption("MAXPCT", output::kBreakMaxPct, 0, 100),
};
// The words repeat those of BREAK but fill slots 9 to 11 instead of 6 to 8, so both groups can
// appear in one OUTPUT statement without overwriting each other.
constexpr ProcOption kAoOptions[] = {
    numberOption("AOALPHA|ALPHA", output::kAoAlpha, 0, 1),
    integerOption("MAXNUM", output::kAoMaxNum, 1, kIntMax),
    numberOption("MAXPCT", output::kAoMaxPct, 0, 100),
};
// ALPHA= at this level has slot 3, apart from the ALPHA= inside BREAK (slot 6) and AO (slot 9).
constexpr ProcOption kOutputOptions[] = {
    dataSetOption("OUT|OUTFOR", output::kOut),
    numberOption("ALPHA", output::kAlpha, 0, 1),
    dataSetOption("OUTSTATE$", output::kOutState),
    dataSetOption("OUTDELTA$", output::kOutDelta),
    flagOption("PDV|OUTPDV$", output::kProgramVariables),
    flagOption("MAXSHOCK", output::kMaxShock),
    flagOption("PRESS", output::kPress),
    flagOption("GCV$", output::kGcv),
    flagOption("PLIKELIHOOD$", output::kPLikelihood),
    flagOption("DOF$", output::kDof),
    subOptionsOption("BREAK", kBreakOptions),
    subOptionsOption("AO", kAoOptions),
};

constexpr ProcOption kParmsOptions[] = {listOption("LOWER", parms::kLower),
                                        listOption("UPPER", parms::kUpper)};

constexpr ProcOption kDbcheckOptions[] = {
    integerOption("DERIVATIVE$", dbcheck::kDerivative, 0, 4),
    integerOption("MINT$", dbcheck::kMinT, 0, kIntMax),
    integerOption("MAXT$", dbcheck::kMaxT, 0, kIntMax),
    integerOption("MODE$", dbcheck::kMode, 0, 20),
    integerOption("MINPARM$", dbcheck::kMinParm, 1, 100),
    integerOption("MAXPARM$", dbcheck::kMaxParm, 1, 100),
    flagOption("LIKSURFACE$", dbcheck::kLikSurface),
    flagOption("TWOD$", dbcheck::kTwoD),
    flagOption("ITHIST$", dbcheck::kItHist),
    flagOption("OPTEXTRA$", dbcheck::kOptExtra),
    flagOption("DPLCHECK", dbcheck::kDplCheck),
    flagOption("TRANSCHECK", dbcheck::kTransCheck),
    flagOption("ARSTABCHECK", dbcheck::kArStabCheck),
};

ProcStatementGrammar byStatement() {
  // Slot 0 is a real slot here, which is why an unused slot is written as -1 elsewhere in these
  // grammars.
  ProcStatementGrammar by = statement("BY", kByOptions, kProcLeadVariables, by::kVariables);
  by.markWord = "DESCENDING";
  return by;
}

// SUBJECT takes one variable and no options; no handler reads it.
ProcStatementGrammar subjectStatement() {
  // The fields are filled by position, so this depends on the member order of
  // ProcStatementGrammar. The null pointer and the zero after it stand for an empty option table.
  return ProcStatementGrammar{"SUBJECT", kProcLeadVariable, 0, subject::kVariable,
                              -1,        nullptr,           0, nullptr};
}

std::vector<ProcStatementGrammar> statementList() {
  std::vector<ProcStatementGrammar> all = {
      statement("ID", kIdOptions, kProcLeadVariable, id::kVariable),
      byStatement(),
      statement("PARMS|PARM$|PARAMETERS$|PARAMETER$", kParmsOptions, kProcLeadItems, parms::kNames,
                -1, 1),
      statement("MODEL", kModelOptions, kProcLeadModel, model::kResponse, model::kTerms, 1),
      statement("EVAL|EVALUATE|COMPUTE", kEvalOptions, kProcLeadItems, eval::kItems, -1, 1),
      statement("OUTPUT|FOR|FORECAST", kOutputOptions),
      statement("DBCHECK$", kDbcheckOptions),
      subjectStatement(),
  };
  // The component statements (STATE, TREND, COMP, IRREG, DEPLAG).
  int32_t count = 0;
  // The call sets count, so it has to come before the insert. Entries are copied, but the option
  // tables they point to are not, so those tables must outlive the grammar.
  const ProcStatementGrammar* components = sspComponentStatementGrammars(&count);
  all.insert(all.end(), components, components + count);
  return all;
}

}  // namespace

// Both objects are function-local statics, built on the first call. The vector comes first because
// the grammar keeps its data() pointer, and nothing may add to it afterwards, since a reallocation
// would leave that pointer dangling.
const ProcGrammar& sspGrammar() {
  static const std::vector<ProcStatementGrammar> statements = statementList();
  static const ProcGrammar grammar = {"SSM", kProcOptions,
                                      static_cast<int32_t>(std::size(kProcOptions)),
                                      statements.data(), static_cast<int32_t>(statements.size())};
  return grammar;
}

}  // namespace ssm
