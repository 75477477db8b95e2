// The statement parser's item-list statements (a statement whose text the procedure reads
// itself, as effect lists are), next to the one-variable FREQ and WEIGHT statements and a
// CLASS variable list of the same step.
#include "host/procedure/statement_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/compiler/program_text.h"

namespace {

// Runs the statement parser on one-step programs with small grammar tables defined here, and
// checks the records and errors it returns. A program text is tokenized and split into steps, and
// the first step goes to parseStep with a grammar and an arena. The result holds a linked list of
// statement records, beginning with the PROC statement itself, and a list of errors. The tables
// also fix the flag and slot numbers that the assertions look up, so a table and the assertions on
// it have to change together.
constexpr ProcOption kModelOptions[] = {
    {"NOINT", kProcFlag, 0, 3, -1, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0, -1, nullptr, 0},
};
// The fourth value is the flag number: procFlag(s, 32) is true once NORMALIZE was read, as
// procFlag(s, 3) is for NOINT.
constexpr ProcOption kWeightOptions[] = {
    {"NORMALIZE", kProcFlag, 0, 32, -1, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0, -1, nullptr, 0},
};
// The fourth value is the slot that receives what leads the statement: 0 for MODEL and EFFECT, 2
// for CLASS, 15 for FREQ, 26 for WEIGHT. A '|' in a name separates spellings of one statement. The
// number after an option array is its length, as the 5 in kGrammar is the length of this table, so
// a new row needs a new count.
constexpr ProcStatementGrammar kStatements[] = {
    {"MODEL", kProcLeadItems, 1, 0, -1, kModelOptions, 1, nullptr},
    {"EFFECT", kProcLeadItems, 1, 0, -1, nullptr, 0, nullptr},
    {"CLASS|CLASSES", kProcLeadVariables, 0, 2, -1, nullptr, 0, nullptr},
    {"FREQ", kProcLeadVariable, 0, 15, -1, nullptr, 0, nullptr},
    {"WEIGHT", kProcLeadVariable, 1, 26, -1, kWeightOptions, 1, nullptr},
};
constexpr ProcGrammar kGrammar{"DRAV", nullptr, 0, kStatements, 5};

// Keeps the arena alive beside the result, because the tests read the records after parse() has
// returned. The arena is declared first and is therefore destroyed last.
struct Parsed {
  host::StatementArena arena;
  host::StatementParse parse;
};

// The result comes back through `out` because a fatal gtest assertion needs a function that
// returns void. The token list is local and ends with the call, so a test can read only what is
// left in `out`.
void parse(const std::string& statements, Parsed& out) {
  std::vector<host::Token> tokens;
  std::vector<host::ProgramMessage> errors;
  ASSERT_TRUE(host::tokenizeProgram("proc drav; " + statements + " run;", tokens, errors));
  out.parse = host::parseStep(kGrammar, host::splitProgram(tokens).at(0).tokens, out.arena);
}

// The items of slot `slot` as "text:kind" joined by blanks.
std::string tokensOf(const ProcStatement* record, int slot) {
  // For an item list, `pointer` leads to an array of `count` words. An empty list gives an empty
  // string.
  const ProcValue& value = record->values[slot];
  EXPECT_EQ(value.kind, kProcItemList);
  std::string joined;
  const auto* words = static_cast<const ProcWord*>(value.pointer);
  for (int32_t i = 0; i < value.count; ++i)
    joined += (i ? " " : "") + std::string(words[i].text) + ":" + std::to_string(words[i].itemKind);
  return joined;
}

TEST(StatementParserTest, ItemStatementsKeepTheirTextUpToTheSlash) {
  Parsed p;
  parse(
      "class a b c; freq f; weight w / normalize;"
      " model y = x1 a*b a(b) a|b|c@2 spl / noint;"
      " effect spl = spline(x / degree=3 knots=list(1.5 'q'));",
      p);
  // The streamed text is evaluated only when the assertion fails, so errors[0] is not touched
  // while the list is empty.
  ASSERT_TRUE(p.parse.errors.empty()) << p.parse.errors[0].text;
  // The first record is the PROC statement; the statements under test follow it in program order.
  const ProcStatement* s = p.parse.first->next;
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, "CLASS");
  EXPECT_EQ(s->values[2].count, 3);
  s = s->next;
  EXPECT_STREQ(s->name, "FREQ");
  EXPECT_STREQ(static_cast<const ProcWord*>(s->values[15].pointer)->text, "f");
  s = s->next;
  EXPECT_STREQ(s->name, "WEIGHT");
  EXPECT_TRUE(procFlag(s, 32));
  s = s->next;
  EXPECT_STREQ(s->name, "MODEL");
  // Kinds: 0 name, 1 number, 2 quoted text, 3 symbol.
  EXPECT_EQ(tokensOf(s, 0),
            "y:0 =:3 x1:0 a:0 *:3 b:0 a:0 (:3 b:0 ):3 a:0 |:3 b:0 |:3 c:0 @:3 2:1 spl:0");
  // The '/' outside brackets ended the items, so NOINT became a flag and is missing from the item
  // list above.
  EXPECT_TRUE(procFlag(s, 3));
  s = s->next;
  EXPECT_STREQ(s->name, "EFFECT");
  // The '/' inside the brackets belongs to the statement's text.
  EXPECT_EQ(tokensOf(s, 0),
            "spl:0 =:3 spline:0 (:3 x:0 /:3 degree:0 =:3 3:1 knots:0 =:3 list:0 (:3 1.5:1 q:2 "
            "):3 ):3");
}

TEST(StatementParserTest, UnbalancedBracketsAreErrorsAtTheirPlace) {
  struct Case {
    const char* statement;
    const char* message;
    // Counted from 1 over the whole program text. In the first case 25 is the ';' reached with a
    // bracket still open; in the second it is the stray ')' itself, with the ';' at 26.
    int32_t column;
  };
  // "proc drav; " is 11 characters, so the statement starts at column 12.
  const Case cases[] = {
      {"model y = a(b;", "a closing ')' is expected before the end of the statement", 25},
      {"model y = a b);", "this ')' has no matching '('", 25},
  };
  for (const Case& c : cases) {
    Parsed p;
    parse(c.statement, p);
    // Exactly one error is expected, and the size has to be asserted before errors[0] is read.
    ASSERT_EQ(p.parse.errors.size(), 1u) << c.statement;
    EXPECT_EQ(p.parse.errors[0].text, c.message);
    EXPECT_EQ(p.parse.errors[0].column, c.column) << c.statement;
    EXPECT_EQ(p.parse.first->next, nullptr);  // the statement is left out
  }
}

}  // namespace

namespace {

// A name and ':' before a statement of the procedure is the statement's label (up to eight
// characters, kept as written); before anything else the words are read as they stand.
TEST(StatementParserTest, StatementLabels) {
  Parsed p;
  // The second label differs from the WEIGHT keyword by one letter, and the ':' after it is what
  // makes it a label. The last statement has none, which reads as an empty string and not as a
  // null pointer.
  parse("Lab_1: model y = x; weights: weight w; model y = z;", p);
  ASSERT_TRUE(p.parse.errors.empty()) << p.parse.errors[0].text;
  const ProcStatement* s = p.parse.first->next;
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, "MODEL");
  EXPECT_STREQ(s->label, "Lab_1");
  EXPECT_EQ(tokensOf(s, 0), "y:0 =:3 x:0");
  s = s->next;
  EXPECT_STREQ(s->name, "WEIGHT");
  EXPECT_STREQ(s->label, "weights");
  s = s->next;
  EXPECT_STREQ(s->name, "MODEL");
  EXPECT_STREQ(s->label, "");

  struct Case {
    const char* statement;
    const char* message;
  } const cases[] = {
      {"toolong99: model y = x;", "the statement label toolong99 is longer than 8 characters"},
      {"lab: y = x;", "unknown statement lab in the PROC DRAV step"},
  };
  for (const Case& c : cases) {
    Parsed bad;
    parse(c.statement, bad);
    ASSERT_EQ(bad.parse.errors.size(), 1u) << c.statement;
    EXPECT_EQ(bad.parse.errors[0].text, c.message);
    EXPECT_EQ(bad.parse.first->next, nullptr);
  }
}

}  // namespace

namespace {

// The second value is a flag number and the third a slot, with -1 for none; the fourth is the
// constant stored in the slot. All three choices write slot 8, so only one can hold: B stores 1
// and E stores 3. Messages use the first spelling, so `b` is reported as BEGINNING.
constexpr ProcChoice kAlignChoices[] = {
    {"BEGINNING|BEGIN|B", -1, 8, 1, nullptr, 0, nullptr, 0},
    {"MIDDLE|M", -1, 8, 2, nullptr, 0, nullptr, 0},
    {"ENDING|END|E", -1, 8, 3, nullptr, 0, nullptr, 0},
};
// These choices set flags 1 and 2 and share no slot, so SMOOTH and FILTER can both be given
// without a contradiction.
constexpr ProcChoice kPrintChoices[] = {
    {"SMOOTH", 1, -1, 0, nullptr, 0, nullptr, 0},
    {"FILTER", 2, -1, 0, nullptr, 0, nullptr, 0},
};
// Exclusive choices read as flags: each also gives slot 12 its own constant.
constexpr ProcChoice kTypeChoices[] = {
    {"DUMMY", 3, 12, 1, nullptr, 0, nullptr, 0},
    {"TRIGONOMETRIC|TRIG", 4, 12, 2, nullptr, 0, nullptr, 0},
};
// For options with a value of their own, the fifth value is the slot: 4 for LEAD, 9 for AR. ALIGN,
// PRINT and TYPE have -1 there because their choices name the flag or slot. The number after a
// choice array is its length.
constexpr ProcOption kForecastOptions[] = {
    {"LEAD|L", kProcInteger, 0, -1, 4, 0, 100, nullptr, 0, nullptr, 0, nullptr, 0, -1, nullptr, 0},
    {"ALPHA", kProcNumber, 0, -1, 5, 0, 1, nullptr, 0, nullptr, 0, nullptr, 0, -1, nullptr, 0},
    {"OUTFOR", kProcDataSet, 0, -1, 6, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0, -1, nullptr, 0},
    {"INTERVAL", kProcInterval, 0, -1, 7, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0, -1, nullptr,
     0},
    {"ALIGN", kProcChoices, 0, -1, -1, 0, 0, kAlignChoices, 3, nullptr, 0, nullptr, 0, -1, nullptr,
     0},
    {"AR", kProcNumberList, 0, -1, 9, -1, 1, nullptr, 0, nullptr, 0, nullptr, 0, -1, nullptr, 0},
    {"LAGS", kProcGroups, 0, -1, 10, 1, 100, nullptr, 0, nullptr, 0, nullptr, 0, 11, nullptr, 0},
    {"PRINT", kProcChoices, 0, -1, -1, 0, 0, kPrintChoices, 2, nullptr, 0, nullptr, 0, -1, nullptr,
     0},
    {"TYPE", kProcChoices, 0, -1, -1, 0, 0, kTypeChoices, 2, nullptr, 0, nullptr, 0, -1, nullptr,
     0},
};
constexpr ProcStatementGrammar kForecastStatement[] = {
    {"FORECAST", kProcLeadNone, 0, -1, -1, kForecastOptions, 9, nullptr},
};
constexpr ProcGrammar kForecastGrammar{"UCM", nullptr, 0, kForecastStatement, 1};

// An option given twice in a statement with two values is refused at the second value, naming
// both (the later one used to win); the same value twice, however written, is no contradiction.
// An alias is the same option. Each case is one statement after "proc ucm; " (10 characters).
TEST(StatementParserTest, AnOptionGivenTwiceWithTwoValuesIsRefused) {
  struct Case {
    const char* statement;
    const char* message;  // empty: accepted
    // The second value's place, counted from 1. In `forecast lead=5 lead=7;` the 7 is character
    // 22, and 10 characters stand before the statement, which gives 32. Inside a bracketed choice
    // list it is the word that counts: `align=b align=(m)` gives 35, the `m`, not the bracket.
    int32_t column;
  };
  const Case cases[] = {
      {"forecast lead=5 lead=7;",
       "LEAD= is given twice in the FORECAST statement, as 5 and as 7: give it once", 32},
      {"forecast lead=5 l=7;",
       "LEAD= is given twice in the FORECAST statement, as 5 and as 7: give it once", 29},
      {"forecast alpha=0.1 alpha=0.05;",
       "ALPHA= is given twice in the FORECAST statement, as 0.1 and as 0.05: give it once", 36},
      {"forecast outfor=a.f outfor=a.g;",
       "OUTFOR= is given twice in the FORECAST statement, as a.f and as a.g: give it once", 38},
      {"forecast interval=month interval=qtr;",
       "INTERVAL= is given twice in the FORECAST statement, as MONTH and as QTR: give it once",
       44},
      {"forecast align=b align=e;",
       "ALIGN= is given twice in the FORECAST statement, as BEGINNING and as ENDING: give it once",
       34},
      {"forecast align=(b e);",
       "ALIGN= is given twice in the FORECAST statement, as BEGINNING and as ENDING: give it once",
       29},
      {"forecast align=b align=(m);",
       "ALIGN= is given twice in the FORECAST statement, as BEGINNING and as MIDDLE: give it once",
       35},
      {"forecast type=trig type=dummy;",
       "TYPE= is given twice in the FORECAST statement, as TRIGONOMETRIC and as DUMMY: give it once",
       35},
      {"forecast ar=(0.5 0.2) ar=0.5;",
       "AR= is given twice in the FORECAST statement, as 0.5 0.2 and as 0.5: give it once",
       36},
      {"forecast lags=(1)(12) lags=(1 12);",
       "LAGS= is given twice in the FORECAST statement, as (1)(12) and as (1 12): give it once",
       38},
      {"forecast lags=2 lags=3;",
       "LAGS= is given twice in the FORECAST statement, as 2 and as 3: give it once",
       32},
      {"forecast lead=5 lead=5 l=5;", "", 0},
      {"forecast align=(b beginning) align=b;", "", 0},
      {"forecast type=trig type=(trigonometric);", "", 0},
      {"forecast print=smooth print=filter print=(smooth filter);", "", 0},
      {"forecast ar=(0.5, 0.2) ar=0.5 0.2 lags=(1)(12) lags=(1)(12) lags=2 lags=2;", "", 0},
      {"forecast align=b align=beginning ALIGN=Begin;", "", 0},
      {"forecast alpha=0.1 alpha=.1;", "", 0},
      {"forecast outfor=a.f outfor=A.F interval=month interval=MONTH;", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    std::vector<host::Token> tokens;
    std::vector<host::ProgramMessage> errors;
    // parse() is not used here because it is tied to kGrammar and to a longer PROC statement,
    // which would move the columns by one.
    ASSERT_TRUE(host::tokenizeProgram(std::string("proc ucm; ") + c.statement + " run;", tokens,
                                      errors));
    host::StatementArena arena;
    const host::StatementParse parse =
        host::parseStep(kForecastGrammar, host::splitProgram(tokens).at(0).tokens, arena);
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(parse.errors.empty()) << parse.errors[0].text;
      continue;
    }
    // Stops the whole test when the number of errors is wrong, since errors[0] is read next.
    ASSERT_EQ(parse.errors.size(), 1u);
    EXPECT_EQ(parse.errors[0].text, c.message);
    EXPECT_EQ(parse.errors[0].column, c.column);
  }
}

}  // namespace
