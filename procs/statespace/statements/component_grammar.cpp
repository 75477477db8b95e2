// The component statements' grammar, in the readable form the host's statement parser reads:
// one line per option with its spellings (synonyms after '|', hidden forms ending in '$'), its
// flag or value slot and its bounds. Matrix and coefficient lists are item lists, so that one
// option takes either numbers or names; the handlers tell them apart.
#include "procs/statespace/statements/component_grammar.h"

#include <iterator>

#include "procs/common/grammar_builders.h"

namespace ssm {
namespace {

using namespace procs;

// Builds the constant option tables of the STATE, TREND, COMP, IRREGULAR and DEPLAG statements and
// hands them out through one accessor. The small helpers extend a basic option with what may stand
// in its brackets; the tables are then nested from the inside out, bracket forms first, then
// options, then statements. Tables refer to each other by pointer, so an inner table must be
// defined before its user and live as long as it. The numbers are the flags and value slots
// through which a parsed option is reported, so changing one also affects the code that reads it.
constexpr ProcOption withPreOptions(ProcOption option, const ProcOption* pre, int32_t count) {
  option.preOptions = pre;
  option.preOptionCount = count;
  return option;
}
// N comes from the array's own length, so the count cannot drift when an entry is added. Only the
// address is stored: pass a namespace-scope table, never a temporary.
template <size_t N>
constexpr ProcOption withPreOptions(ProcOption option, const ProcOption (&pre)[N]) {
  return withPreOptions(option, pre, static_cast<int32_t>(N));
}
// Choices are bare words with a flag, whereas pre-options can also take values. They go into
// separate members, so an option may carry both.
template <size_t N>
constexpr ProcOption withPreChoices(ProcOption option, const ProcChoice (&pre)[N]) {
  option.preChoices = pre;
  option.preChoiceCount = static_cast<int32_t>(N);
  return option;
}
// A matrix option: KEY(form ...) alone, or KEY(form ...)=(numbers or names).
template <size_t N>
constexpr ProcOption matrixOption(const char* names, int16_t slot, const ProcOption (&forms)[N]) {
  // The bracket forms are attached to an items option, so COV(D)=(...) reports the form through
  // flag 6 and the list through slot 4.
  ProcOption option = withPreOptions(itemsOption(names, slot), forms);
  option.valueOptional = 1;
  return option;
}
// KEY(n) or KEY(NCOL=n), alone or with a list.
template <size_t N>
constexpr ProcOption countedMatrixOption(const char* names, int16_t slot, int16_t countSlot,
                                         const ProcOption (&pre)[N]) {
  ProcOption option = matrixOption(names, slot, pre);
  // A bare number goes to countSlot. For A1 this is slot 10, which NCOL in kStateA1Forms also
  // uses, so A1(2) and A1(NCOL=2) arrive alike; keep the two slots and their bounds equal.
  option.altSlot = countSlot;
  option.low = 0;
  option.high = kIntMax;
  return option;
}
// A flag that may carry a bare integer in brackets (PS(2)).
constexpr ProcOption flagWithNumber(const char* names, int16_t flag, int16_t slot, double low,
                                    double high) {
  // PS(2) sets flag 4 and puts 2 in slot 11; there the bounds are 1 to 20.
  ProcOption option = flagOption(names, flag);
  option.altSlot = slot;
  option.low = low;
  option.high = high;
  return option;
}

// ---- STATE ----------------------------------------------------------------------------------

constexpr ProcOption kStateTForms[] = {flagOption("G|GENERAL|GEN", 2),
                                       flagOption("D|DIAGONAL|DIAG", 3),
                                       flagOption("I|IDENTITY|IDENT", 4)};
// Flags and value slots are numbered separately: here flag 5 is GENERAL while slot 5 takes the
// rank. Each matrix has its own three form flags, so the forms of T, COV and COV1 can be given
// together without mixing.
constexpr ProcOption kStateCovForms[] = {
    flagOption("G|GENERAL|GEN", 5), flagOption("D|DIAGONAL|DIAG", 6),
    flagOption("I|IDENTITY|IDENT", 7), integerOption("NCOL|RANK", 5, 1, kIntMax)};
// The column count may be 0 here, while COV and SLOPECOV require at least 1.
constexpr ProcOption kStateCov1Forms[] = {
    flagOption("G|GENERAL|GEN", 8), flagOption("D|DIAGONAL|DIAG", 9),
    flagOption("I|IDENTITY|IDENT", 10), integerOption("NCOL|RANK", 7, 0, kIntMax)};
constexpr ProcOption kStateA1Forms[] = {integerOption("NCOL", 10, 0, kIntMax)};
constexpr ProcOption kStateWForms[] = {flagOption("G|GENERAL|GEN", 14),
                                       flagOption("D|DIAGONAL|DIAG", 15),
                                       flagOption("I|IDENTITY|IDENT", 16)};
constexpr ProcOption kSlopeCovForms[] = {
    flagOption("G|GENERAL|GEN", 25), flagOption("D|DIAGONAL|DIAG", 26),
    flagOption("I|IDENTITY|IDENT", 27), integerOption("NCOL|RANK", 31, 1, kIntMax)};
constexpr ProcOption kLocalLinear[] = {matrixOption("SLOPECOV", 32, kSlopeCovForms)};
// RHO and PERIOD are item lists, not numeric options, so that each can also name a parameter or
// variable.
constexpr ProcOption kCycle[] = {itemsOption("RHO", 34), itemsOption("PERIOD", 36),
                                 flagOption("CT", 30)};
constexpr ProcOption kSeason[] = {integerOption("LENGTH", 38, 2, kIntMax),
                                  listOption("KEEPHARMONICS|KEEPH", 39),
                                  listOption("DROPHARMONICS|DROPH", 40)};
// VECAR(D) shares flag 35 with the diagonal form of VARMA's P; the type flags, 31 and 33, tell the
// two apart.
constexpr ProcChoice kVecar[] = {choice("D|DIAGONAL|DIAG", 35)};
constexpr ProcOption kVarmaArForms[] = {flagOption("D|DIAGONAL|DIAG", 35),
                                        flagOption("I|IDENTITY|IDENT", 36)};
constexpr ProcOption kVarmaMaForms[] = {flagOption("D|DIAGONAL|DIAG", 37),
                                        flagOption("I|IDENTITY|IDENT", 38)};
// Nesting separates the two meanings of D: inside P(...) or Q(...) it is the diagonal form, while
// at this level D= is an integer in slot 46. P, Q and D each accept only 0 or 1.
constexpr ProcOption kVarma[] = {withPreOptions(integerOption("P", 42, 0, 1), kVarmaArForms),
                                 withPreOptions(integerOption("Q", 43, 0, 1), kVarmaMaForms),
                                 integerOption("D", 46, 0, 1),
                                 flagOption("DIFFUSE", 34),
                                 flagOption("SHOWALL", 39),
                                 listOption("AR", 44),
                                 listOption("MA", 45)};
constexpr ProcChoice kStateTypes[] = {choice("WN", 22),
                                      choice("RW", 23),
                                      choiceWithOptions("LL", 24, kLocalLinear),
                                      choiceWithOptions("CYCLE", 28, kCycle),
                                      choiceWithOptions("SEASON", 29, kSeason),
                                      choiceWithList("VECAR", 31, kVecar),
                                      choiceWithOptions("VARMA", 33, kVarma)};
// The flags jump from 45 to 49 because CHECKBREAK's choices and REGFORM hold 46 to 48. Check a new
// flag against all the STATE tables, not just this list.
constexpr ProcChoice kStatePrint[] = {
    choice("T", 40),  choice("COV", 41),         choice("COV1", 42),     choice("AR", 43),
    choice("MA", 44), choice("BREAKDETAIL", 45), choice("CORR|COR", 49), choice("CORR1|COR1", 50)};
constexpr ProcChoice kStateBreakChecks[] = {choice("OVERALL", 47),
                                            choice("ELEMENTWISE|ELEMENT$", 46)};

constexpr ProcOption kStateOptions[] = {
    matrixOption("T", 3, kStateTForms),
    matrixOption("COV", 4, kStateCovForms),
    matrixOption("COV1|COV0$|COV_INIT$", 6, kStateCov1Forms),
    itemsOption("A0", 8),
    countedMatrixOption("A1", 9, 10, kStateA1Forms),
    matrixOption("W", 11, kStateWForms),
    itemsOption("SINPUT|CORRECTION$", 14),
    itemsOption("T_SPARSE$", 41),
    choiceOption("TYPE", kStateTypes),
    choiceOption("PRINT", kStatePrint),
    withPreChoices(flagOption("CHECKBREAK", kSspStateCheckBreakFlag), kStateBreakChecks),
    flagOption("REGFORM", 48),
};

// ---- TREND ----------------------------------------------------------------------------------

constexpr ProcChoice kOrnsteinUhlenbeckDecay[] = {choice("OU", 6)};
constexpr ProcChoice kOrnsteinUhlenbeckGrowth[] = {choice("OU", 9)};
// AR, SAR, MA and SMA use the same slots, 14, 15, 18 and 19, as the options of those names in
// kTrendOptions, so the coefficients reach one place whether written in the ARMA brackets or as
// options. Change both tables together.
constexpr ProcOption kArmaOrders[] = {integerOption("P|ARORDER", 12),
                                      integerOption("SP$|SARORDER", 13),
                                      integerOption("Q|MAORDER", 16),
                                      integerOption("SQ|SMAORDER", 17),
                                      integerOption("S|SMULT|SLENGTH", 20, 1, kIntMax),
                                      integerOption("D|DIFF$", 21),
                                      integerOption("SD|SDIFF$", 22),
                                      listOption("AR|ARVAL$", 14),
                                      listOption("SAR|SARVAL$", 15),
                                      listOption("MA|MAVAL$", 18),
                                      listOption("SMA|SMAVAL$", 19)};
constexpr ProcOption kCrossForms[] = {flagOption("MATCH|MATCHPARM", 12)};
constexpr ProcOption kNoDiffuse[] = {itemsOption("COV1", 23)};
constexpr ProcChoice kTrendPrint[] = {
    choice("T", 13),      choice("COV", 14),         choice("COV1", 15), choice("SMOOTH", 16),
    choice("FILTER", 17), choice("BREAKDETAIL", 19), choice("CORR", 22), choice("CORR1", 23)};
// OVERALL has the lower flag here but the higher one in STATE (47 against 46), so the two
// statements' break checks cannot be mapped by a fixed offset.
constexpr ProcChoice kTrendBreakChecks[] = {choice("OVERALL", 20),
                                            choice("ELEMENTWISE|ELEMENT$", 21)};

// DIFFUSE (flag 7) and NODIFFUSE (flag 18) are separate flags, so a statement that gives neither
// can be told from one that gives either.
constexpr ProcOption kTrendOptions[] = {
    // The kind, written in brackets after the name.
    flagOption("RW", 1),
    flagOption("LL|LLR", 2),
    flagOption("DLL|DLLR", 3),
    flagWithNumber("PS|SPLINE|POLYSPLINE", 4, 11, 1, 20),
    withPreChoices(flagOption("DECAY", 5), kOrnsteinUhlenbeckDecay),
    withPreChoices(flagOption("GROWTH", 8), kOrnsteinUhlenbeckGrowth),
    withPreOptions(flagOption("ARMA|ARIMA", 10), kArmaOrders),
    // Options.
    itemsOption("VARIANCE|VARIANCE1|LEVELVAR", 2),
    itemsOption("VARIANCE2|SLOPEVAR", 3),
    itemsOption("PHI|DAMP", 5),
    itemsOption("PERIOD", 6),
    withPreOptions(itemsOption("CROSS|MULT$", 4), kCrossForms),
    flagOption("DIFFUSE", 7),
    listOption("AR|ARVAL$", 14),
    listOption("SAR|SARVAL$", 15),
    listOption("MA|MAVAL$", 18),
    listOption("SMA|SMAVAL$", 19),
    withPreOptions(flagOption("NODIFFUSE", 18), kNoDiffuse),
    choiceOption("PRINT", kTrendPrint),
    withPreChoices(flagOption("CHECKBREAK", kSspTrendCheckBreakFlag), kTrendBreakChecks),
};

// ---- COMP, IRREGULAR, DEPLAG ------------------------------------------------------------------

constexpr ProcChoice kCompPrint[] = {choice("SMOOTH", 1), choice("FILTER", 2)};
// Flag numbers start again for each statement: 1 is SMOOTH here and in IRREGULAR, but RW in TREND.
// A flag has meaning only together with its statement.
constexpr ProcOption kCompOptions[] = {choiceOption("PRINT", kCompPrint)};

constexpr ProcChoice kIrregPrint[] = {choice("SMOOTH", 1)};
constexpr ProcOption kIrregOptions[] = {itemsOption("VARIANCE|VAR$", 2),
                                        choiceOption("PRINT", kIrregPrint)};

// DEPLAG has no option table, and a C++ array cannot be empty, so its record is written out with a
// null pointer and a zero count.
constexpr ProcStatementGrammar kStatements[] = {
    statement("STATE", kStateOptions, kProcLeadName, 1, 2),
    statement("TREND", kTrendOptions, kProcLeadName, 1, -1),
    // COMP name(n) = (coefficients) * state[i] / options: the body as items.
    statement("COMP|COMPONENT|RTERM$", kCompOptions, kProcLeadItems, 1, -1, 1),
    statement("IRREGULAR|IRREG$", kIrregOptions, kProcLeadName, 1, -1),
    // DEPLAG name(response) variable(LAGS=... VAL=(...)) ...: the whole statement as items.
    ProcStatementGrammar{"DEPLAG", kProcLeadItems, 0, 1, -1, nullptr, 0, nullptr},
};

}  // namespace

// The table is static, so the caller must not free it and may keep the pointer. A null count is
// accepted; otherwise it receives the number of statements, currently 5.
const ProcStatementGrammar* sspComponentStatementGrammars(int32_t* count) {
  if (count != nullptr) *count = static_cast<int32_t>(std::size(kStatements));
  return kStatements;
}

}  // namespace ssm
