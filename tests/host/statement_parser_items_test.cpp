// The statement parser's item lists and the option forms a procedure with expression
// statements needs: statement bodies as items (up to '/', or up to an end symbol), bracketed
// option values as items or as one item after '=', options after a choice, optional brackets of
// sub-options (with '=' before them) and comma-separated options in brackets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/compiler/program_text.h"
#include "host/procedure/statement_parser.h"
#include "procs/common/grammar_builders.h"

namespace {

using namespace procs;

constexpr ProcOption kInner[] = {integerOption("N", 5, 1, 10), flagOption("FAST", 3)};
constexpr ProcChoice kMethods[] = {choiceWithOptions("SIM", 1, kInner), choice("EXACT", 2)};
constexpr ProcOption withPreOptions(ProcOption option) {
  option.preOptions = kInner;
  option.preOptionCount = 2;
  return option;
}
constexpr ProcOption kOptions[] = {itemsOption("LIST", 1, 4),
                                   withPreOptions(choiceOption("METHOD", kMethods)),
                                   optionalSubOptions("DETAIL", kInner, 6)};
constexpr ProcStatementGrammar kStatements[] = {
    statement("EXPR", kOptions, kProcLeadItems, 0, -1, 1),
    [] {
      ProcStatementGrammar s = statement("TILDE", kOptions, kProcLeadItems, 0);
      s.markWord = "~";
      return s;
    }(),
};
constexpr ProcGrammar kGrammar = {"ITEMS$", kInner, 2, kStatements, 2};

struct Parsed {
  host::StatementArena arena;
  host::StatementParse parse;
};

void parse(const std::string& body, Parsed& out) {
  std::vector<host::Token> tokens;
  std::vector<host::ProgramMessage> errors;
  ASSERT_TRUE(host::tokenizeProgram("proc items; " + body, tokens, errors));
  out.parse = host::parseStep(kGrammar, host::splitProgram(tokens)[0].tokens, out.arena);
}

std::string items(const ProcValue& v) {
  std::string text;
  for (int32_t i = 0; i < v.count; ++i) {
    const ProcWord& w = static_cast<const ProcWord*>(v.pointer)[i];
    text += (i > 0 ? " " : "") + std::to_string(w.itemKind) + ":" + w.text;
  }
  return text;
}

TEST(StatementParserItemsTest, BodiesAndValuesAsItems) {
  struct Case {
    const char* body;
    int slot;
    const char* items;
  } const cases[] = {
      {"expr a*b(c) >= -1.5 <= x|y@2, 'q' 'n v'N / list=z;", 0,
       "0:a 3:* 0:b 3:( 0:c 3:) 3:>= 3:- 1:1.5 3:<= 0:x 3:| 0:y 3:@ 1:2 3:, 2:q 0:n v"},
      {"expr a / list=z;", 1, "0:z"},
      {"expr (a / b) / list(p = 1 (q));", 0, "3:( 0:a 3:/ 0:b 3:)"},
      {"expr (a / b) / list(p = 1 (q));", 1, "0:p 3:= 1:1 3:( 0:q 3:)"},
      {"tilde y z ~ detail;", 0, "0:y 0:z"},
      {"expr < = a;", 0, "3:< 3:= 0:a"},  // apart, they stay two symbols
      {"expr;", 0, ""},
  };
  for (const Case& c : cases) {
    Parsed parsed;
    parse(c.body, parsed);
    ASSERT_TRUE(parsed.parse.errors.empty()) << c.body << ": " << parsed.parse.errors[0].text;
    const ProcStatement* s = parsed.parse.first->next;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->values[c.slot].kind, kProcItemList) << c.body;
    EXPECT_EQ(items(s->values[c.slot]), c.items) << c.body;
  }
}

TEST(StatementParserItemsTest, OptionsAfterChoicesAndOptionalBrackets) {
  struct Case {
    const char* body;
    int flag;  // set
    int slot;  // present with value 7, or -1
  } const cases[] = {
      {"expr a / method=sim(n=7, fast);", 3, 5},
      {"expr a / method=exact;", 2, -1},
      {"expr a / detail;", 6, -1},
      {"expr a / detail(n=7);", 6, 5},
      {"expr a / detail=(fast n=7);", 3, 5},
      {"expr a / method(n=7)=exact;", 2, 5},
  };
  for (const Case& c : cases) {
    Parsed parsed;
    parse(c.body, parsed);
    ASSERT_TRUE(parsed.parse.errors.empty()) << c.body << ": " << parsed.parse.errors[0].text;
    const ProcStatement* s = parsed.parse.first->next;
    EXPECT_TRUE(procFlag(s, c.flag)) << c.body;
    if (c.slot >= 0) {
      EXPECT_EQ(s->values[c.slot].number, 7) << c.body;
    }
  }
  for (const char* bad : {"expr (a;", "expr a);", "expr a / list;", "expr a / method=sim(n=11);",
                          "expr a / detail=fast;"}) {
    Parsed parsed;
    parse(bad, parsed);
    EXPECT_FALSE(parsed.parse.errors.empty()) << bad;
  }
}

// An option given twice in one statement keeps its last value, and its slot counts the earlier
// writings so that a procedure can refuse the second; every statement starts again from none.
TEST(StatementParserItemsTest, ARepeatedOptionKeepsItsLastValueAndCountsTheEarlierOnes) {
  struct Case {
    const char* body;
    const char* items;
    int32_t repeats;
  } const cases[] = {
      {"expr a / list=z;", "0:z", 0},
      {"expr a / list=z list(y x);", "0:y 0:x", 1},
      {"expr a / list=z list=y list=x;", "0:x", 2},
  };
  for (const Case& c : cases) {
    Parsed parsed;
    parse(std::string(c.body) + " expr b / list=w;", parsed);
    ASSERT_TRUE(parsed.parse.errors.empty()) << c.body << ": " << parsed.parse.errors[0].text;
    const ProcStatement* s = parsed.parse.first->next;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(items(s->values[1]), c.items) << c.body;
    EXPECT_EQ(s->values[1].repeats, c.repeats) << c.body;
    ASSERT_NE(s->next, nullptr);
    EXPECT_EQ(s->next->values[1].repeats, 0) << c.body;
  }
}

}  // namespace
