// The host's statement parser over the unobserved components procedure's grammar: every
// statement with a synonym or abbreviation lands at its record position; misspelled options
// and values out of range are reported at their line and column.
#include "procs/ucm/ucm_grammar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/compiler/program_text.h"
#include "host/procedure/statement_parser.h"
#include "procs/ucm/ucm_records.h"

namespace {

// Holds the arena that parseStep works with next to its result, so both stay alive while a test
// reads the records. Each case declares its own, so nothing carries over from one program to the
// next.
struct Parsed {
  host::StatementArena arena;
  host::StatementParse parse;
};

// Returns void because the ASSERT macros leave a function with a plain return. A failure here ends
// only this helper: the caller goes on with a default parse.
void parseProgram(const std::string& text, Parsed& out) {
  std::vector<host::Token> tokens;
  std::vector<host::ProgramMessage> errors;
  ASSERT_TRUE(host::tokenizeProgram(text, tokens, errors));
  const auto parts = host::splitProgram(tokens);
  // Only parts[0] is parsed below, so a test program must form exactly one step.
  ASSERT_EQ(parts.size(), 1u);
  out.parse = host::parseStep(ucm::ucpGrammar(), parts[0].tokens, out.arena);
}

// Gives the record that follows the PROC statement in the linked list, or null when there is no
// PROC record or nothing after it. A rejected statement leaves no record, so this is the first one
// kept, not always the second one written.
const ProcStatement* second(const Parsed& parsed) {
  return parsed.parse.first != nullptr ? parsed.parse.first->next : nullptr;
}

// One row checks one flag, and other flags set by the same statement go unnoticed. A statement
// that sets two flags therefore takes two rows, as irregular noest=(var ar) does for 15 and 11.
struct FlagCase {
  const char* statement;  // written after "proc ucm data=a;"
  const char* name;       // the record's main name
  int flag;
};

TEST(UcmGrammarTest, StatementsAndSynonymsSetTheirFlags) {
  const FlagCase cases[] = {
      {"irreg noest;", "IRREGULAR", 1},
      {"irregular noest=(var ar);", "IRREGULAR", 15},
      {"irregular noest=(var ar);", "IRREGULAR", 11},
      {"lev checkbreak;", "LEVEL", 21},
      {"level break;", "LEVEL", 21},
      {"slope print=(smooth filter);", "SLOPE", 6},
      {"seasonal type=trig;", "SEASON", 3},
      {"season print=harms;", "SEASON", 25},
      {"bseason type=dummy;", "BLOCKSEASON", 2},
      {"cycle noest=(rho period);", "CYCLE", 2},
      {"ar noest=var;", "AUTOREG", 2},
      {"deplag noest;", "DEPLAG", 1},
      {"est print=none;", "ESTIMATE", 1},
      {"estimate plot=(hist ao);", "ESTIMATE", 28},
      {"estimate like=marg;", "ESTIMATE", 33},
      {"for print=forspan;", "FORECAST", 5},
      {"forecast plots=(all);", "FORECAST", 9},
      {"outl print=detail;", "OUTLIER", 2},
      {"nloptions psh;", "NLOPTIONS", 3},
      {"performance details;", "PERFORMANCE", 6},
      {"randomreg x / noest;", "RANDOMREG", 1},
      {"tfinput x noest;", "TF", 1},
  };
  for (const FlagCase& c : cases) {
    Parsed parsed;
    parseProgram(std::string("proc ucm data=a;\n") + c.statement, parsed);
    // The streamed text is evaluated only when the assertion fails, so errors[0] is read only when
    // an error exists.
    ASSERT_TRUE(parsed.parse.errors.empty()) << c.statement << ": " << parsed.parse.errors[0].text;
    const ProcStatement* s = second(parsed);
    ASSERT_NE(s, nullptr) << c.statement;
    // The record carries the main name whatever spelling was used: "ar noest=var;" must give
    // AUTOREG.
    EXPECT_STREQ(s->name, c.name) << c.statement;
    EXPECT_TRUE(procFlag(s, c.flag)) << c.statement << " flag " << c.flag;
  }
}

struct ValueCase {
  const char* statement;
  int slot;
  double value;
};

TEST(UcmGrammarTest, ValuesLandInTheirSlots) {
  // Synonyms share a slot: var=2.5 and cov=3 both land in slot 2. Options nested in boot(...) go
  // to slots of the FORECAST record itself, nrep to 11 and seed to 13. After knots=3 6 9 the
  // number list must end at the word degree, whose 2 goes to slot 12.
  const ValueCase cases[] = {
      {"irregular var=2.5;", 2, 2.5},
      {"irregular cov=3;", 2, 3},
      {"irregular arorder=2;", 3, 2},
      {"irregular smult=12;", 11, 12},
      {"season length=12;", 3, 12},
      {"bseason nblock=7 size=24 offset=3;", 4, 24},
      {"splineseason length=12 knots=3 6 9 degree=2;", 12, 2},
      {"cycle rho=0.9 period=12.5;", 4, 12.5},
      {"cycle order=3;", 5, 3},
      {"deplag lags=2;", 1, 2},
      {"tf x num=2 den=1;", 2, 2},
      {"tf x delay=3;", 8, 3},
      {"estimate skipfirst=3 skiplast=2;", 2, 2},
      {"forecast lead=24 alpha=0.1;", 2, 24},
      {"forecast boot(nrep=100 seed=7);", 11, 100},
      {"forecast bootstrap(nreplications=50 seed=7);", 13, 7},
      {"outlier maxnum=3 maxpct=5;", 2, 5},
      {"performance nthreads=4;", 4, 4},
  };
  for (const ValueCase& c : cases) {
    Parsed parsed;
    parseProgram(std::string("proc ucm data=a;\n") + c.statement, parsed);
    ASSERT_TRUE(parsed.parse.errors.empty()) << c.statement << ": " << parsed.parse.errors[0].text;
    const ProcValue& value = second(parsed)->values[c.slot];
    // Checked apart from the number, so that a slot nobody filled cannot pass on its content
    // alone.
    EXPECT_EQ(value.present, 1) << c.statement;
    EXPECT_EQ(value.number, c.value) << c.statement;
  }
}

// The records are walked through next in source order, so a statement dropped or added in the text
// shifts every check after it.
TEST(UcmGrammarTest, ProcOptionsListsGroupsAndVariables) {
  Parsed parsed;
  parseProgram(
      "proc ucm data=lib.series noprint plot(noclm)=(residual(acf hist) smooth) alg=aug;\n"
      "by descending region store;\n"
      "id date interval=month.2 align=end;\n"
      "model y = x1 x2;\n"
      "irregular p=2 ar=0.5 -0.25;\n"
      "season length=12 keeph=(1 3);\n"
      "splineseason length=12 knots=3 rknots=(2 4)(6);\n",
      parsed);
  ASSERT_TRUE(parsed.parse.errors.empty()) << parsed.parse.errors[0].text;
  const ProcStatement* proc = parsed.parse.first;
  // The pointer carries no type, so each read must cast to what its slot holds: ProcWord for
  // names, double for number lists, ProcGroup for bracketed groups.
  EXPECT_STREQ(static_cast<const ProcWord*>(proc->values[1].pointer)->text, "lib.series");
  for (int flag : {2, 7, 21, 22, 23}) EXPECT_TRUE(procFlag(proc, flag)) << flag;
  EXPECT_FALSE(procFlag(proc, 40)) << "SMOOTH alone names no series";
  const ProcStatement* by = proc->next;
  ASSERT_EQ(by->values[0].count, 2);
  const auto* byWords = static_cast<const ProcWord*>(by->values[0].pointer);
  EXPECT_STREQ(byWords[0].text, "region");
  // DESCENDING is not counted as a variable. It marks only the word right after it, so region has
  // 1 and store 0.
  EXPECT_EQ(byWords[0].marked, 1);
  EXPECT_EQ(byWords[1].marked, 0);
  const ProcStatement* id = by->next;
  // The interval is stored in upper case, while the data set and BY names above keep the case they
  // were written in.
  EXPECT_STREQ(static_cast<const ProcWord*>(id->values[9].pointer)->text, "MONTH.2");
  // A keyword choice is kept as a character code in the numeric field: align=end becomes 'E'.
  EXPECT_EQ(id->values[10].number, 'E');
  const ProcStatement* model = id->next;
  EXPECT_EQ(model->values[1].count, 1);
  EXPECT_EQ(model->values[2].count, 2);
  const ProcStatement* irregular = model->next;
  ASSERT_EQ(irregular->values[5].count, 2);
  const auto* ar = static_cast<const double*>(irregular->values[5].pointer);
  EXPECT_EQ(ar[0], 0.5);
  EXPECT_EQ(ar[1], -0.25);
  const ProcStatement* season = irregular->next;
  EXPECT_EQ(season->values[12].count, 2);
  const ProcStatement* spline = season->next;
  // The count is of groups, not numbers: (2 4)(6) holds three knots but gives 2. Each group then
  // has its own count and values.
  ASSERT_EQ(spline->values[7].count, 2);
  const auto* groups = static_cast<const ProcGroup*>(spline->values[7].pointer);
  EXPECT_EQ(groups[0].count, 2);
  EXPECT_EQ(groups[1].values[0], 6);
}

// Flag positions and value slots are types of their own: a flag read as a slot, a slot read or
// declared as a flag, or a bare number, does not compile. PRINTREG (flag 14) and DTOL (value 14)
// share their number and still cannot stand for each other.
template <class Position>
concept ReadAsSlot = requires(const ProcStatement& s, Position p) {
  // An ill-formed call makes the concept false instead of stopping the build, which lets the
  // assertions below test that a misuse is refused.
  ucm::recordNumber(s, p, 0.0);
};
template <class Position>
concept ReadAsFlag = requires(const ProcStatement* s, Position p) {
  procs::flagSet(s, p);
};
template <class Position>
concept DeclaredAsFlag = requires(Position p) {
  procs::flagOption("X", p);
};
// The positive half matters too: it proves the call compiles with the right type, so the negated
// half is false because of the position's type and not because the expression is broken.
static_assert(ReadAsSlot<ucm::pos::ProcSlot> && !ReadAsSlot<ucm::pos::ProcFlag>);
static_assert(ReadAsFlag<ucm::pos::ProcFlag> && !ReadAsFlag<ucm::pos::ProcSlot>);
static_assert(!ReadAsSlot<int> && !ReadAsFlag<int>);
static_assert(!DeclaredAsFlag<ucm::pos::ProcSlot> && DeclaredAsFlag<ucm::pos::ProcFlag>);
static_assert(ReadAsSlot<ucm::pos::ForecastSlot> && !ReadAsSlot<ucm::pos::ForecastFlag>);

TEST(UcmGrammarTest, PrintRegAndDtolKeepTheirOwnArraysAtTheSamePosition) {
  // The two position-14 options read back through their names: each lands only in its array.
  for (const char* options : {"printreg", "dtol=0.25", "printreg dtol=0.25"}) {
    SCOPED_TRACE(options);
    Parsed parsed;
    parseProgram(std::string("proc ucm data=a ") + options + ";\n", parsed);
    ASSERT_TRUE(parsed.parse.errors.empty()) << parsed.parse.errors[0].text;
    const ProcStatement* proc = parsed.parse.first;
    const bool printReg = std::string(options).find("printreg") != std::string::npos;
    const bool dtol = std::string(options).find("dtol") != std::string::npos;
    EXPECT_EQ(procs::flagSet(proc, ucm::pos::kProcPrintReg), printReg);
    // The fallback -1.0 differs from the 0.25 written, so "printreg" alone must return -1.0,
    // showing that the flag did not fill the slot.
    EXPECT_EQ(ucm::recordNumber(*proc, ucm::pos::kProcDtol, -1.0), dtol ? 0.25 : -1.0);
  }
}

// Lines and columns count from 1, and the column is that of the offending word or value. In "
// season length=1;" the value 1 stands at column 17; for "forecast lead=;" the position is the
// semicolon at 15, where a value was expected.
struct ErrorCase {
  const char* program;
  int line, column;
  const char* words;  // a piece the message must hold
};

TEST(UcmGrammarTest, ErrorsNameTheWordAtItsLineAndColumn) {
  const ErrorCase cases[] = {
      {"proc ucm data=a;\nlevel varaince=1;", 2, 7, "unknown option varaince"},
      {"proc ucm data=a;\n  season length=1;", 2, 17, "out of range"},
      {"proc ucm data=a;\nbseason blocksize=1;", 2, 19, "out of range"},
      {"proc ucm data=a;\ncycle order=2.5;", 2, 13, "must be an integer"},
      {"proc ucm data=a;\nlevl;", 2, 1, "unknown statement levl"},
      {"proc ucm data=a;\nestimate plot=(acf bogus);", 2, 20, "unknown value bogus"},
      {"proc ucm dat=a;", 1, 10, "unknown option dat"},
      {"proc ucm data=a;\nforecast lead=;", 2, 15, "value of lead"},
      {"proc ucm data=a;\nrandomreg x / bogus;", 2, 15, "unknown option bogus"},
      {"proc ucm data=a;\nid date interval=month align=middle noest;", 2, 37, "unknown option"},
  };
  for (const ErrorCase& c : cases) {
    Parsed parsed;
    parseProgram(c.program, parsed);
    ASSERT_FALSE(parsed.parse.errors.empty()) << c.program;
    // Only the first error is compared, so a case may raise more. In the ID case align=middle must
    // be accepted, or the error would come before column 37.
    const host::ProgramMessage& error = parsed.parse.errors[0];
    EXPECT_EQ(error.line, c.line) << c.program << ": " << error.text;
    EXPECT_EQ(error.column, c.column) << c.program << ": " << error.text;
    EXPECT_NE(error.text.find(c.words), std::string::npos) << error.text;
  }
}

// Two of the four statements after PROC are bad, LEVEL for its missing number and CYCLE for rho=2.
// The list must then link PROC, SLOPE and MODEL directly, with no gap or empty record for the
// rejected ones.
TEST(UcmGrammarTest, EveryErrorOfAStepIsReportedAndGoodStatementsKept) {
  Parsed parsed;
  parseProgram("proc ucm data=a;\nlevel var=-;\nslope;\ncycle rho=2;\nmodel y;", parsed);
  EXPECT_EQ(parsed.parse.errors.size(), 2u);
  ASSERT_NE(second(parsed), nullptr);
  EXPECT_STREQ(second(parsed)->name, "SLOPE");
  EXPECT_STREQ(second(parsed)->next->name, "MODEL");
}

}  // namespace
