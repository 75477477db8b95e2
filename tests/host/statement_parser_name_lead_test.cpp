// The statement parser's name lead (a declared name, then an optional bracket holding a bare
// integer or some of the statement's own options), bare integers in brackets after a keyword,
// and a signed number given after '=' as an item value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/compiler/program_text.h"
#include "host/procedure/statement_parser.h"
#include "procs/common/grammar_builders.h"

namespace {

using namespace procs;

constexpr ProcOption withCount(ProcOption option, int16_t slot, double low, double high) {
  option.altSlot = slot;
  option.low = low;
  option.high = high;
  return option;
}

constexpr ProcOption kOptions[] = {
    flagOption("FAST", 1), withCount(flagOption("SPLINE", 2), 5, 1, 20),
    withCount(itemsOption("LOAD", 6), 7, 0, 9), itemsOption("VALUE", 8)};
constexpr ProcStatementGrammar kStatements[] = {
    statement("BLOCK", kOptions, kProcLeadName, 1, 2),
    statement("KIND", kOptions, kProcLeadName, 1, -1),
};
constexpr ProcGrammar kGrammar = {"NAMES$", kOptions, 1, kStatements, 2};

struct Parsed {
  host::StatementArena arena;
  host::StatementParse parse;
};

void parse(const std::string& body, Parsed& out) {
  std::vector<host::Token> tokens;
  std::vector<host::ProgramMessage> errors;
  ASSERT_TRUE(host::tokenizeProgram("proc names; " + body, tokens, errors));
  out.parse = host::parseStep(kGrammar, host::splitProgram(tokens)[0].tokens, out.arena);
}

const ProcStatement* first(const Parsed& p) {
  return p.parse.first != nullptr ? p.parse.first->next : nullptr;
}

TEST(StatementParserNameLeadTest, NameWithCountOrBracketedOptions) {
  Parsed p;
  parse("BLOCK b(3) FAST; KIND k(SPLINE(4) FAST) LOAD(2)=(x 1) VALUE=-2.5;", p);
  ASSERT_TRUE(p.parse.errors.empty()) << p.parse.errors[0].text;
  const ProcStatement* block = first(p);
  ASSERT_NE(block, nullptr);
  const ProcValue& name = block->values[1];
  ASSERT_EQ(name.kind, kProcVariableList);
  ASSERT_EQ(name.count, 1);
  EXPECT_STREQ(static_cast<const ProcWord*>(name.pointer)[0].text, "b");
  EXPECT_EQ(block->values[2].number, 3);
  EXPECT_TRUE(procFlag(block, 1));

  const ProcStatement* kind = block->next;
  ASSERT_NE(kind, nullptr);
  EXPECT_TRUE(procFlag(kind, 1));
  EXPECT_TRUE(procFlag(kind, 2));
  EXPECT_EQ(kind->values[5].number, 4);
  EXPECT_EQ(kind->values[7].number, 2);
  EXPECT_EQ(kind->values[6].count, 2);
  // A signed number after '=' keeps its sign as an item before the number.
  ASSERT_EQ(kind->values[8].count, 2);
  const auto* value = static_cast<const ProcWord*>(kind->values[8].pointer);
  EXPECT_STREQ(value[0].text, "-");
  EXPECT_STREQ(value[1].text, "2.5");
}

TEST(StatementParserNameLeadTest, RefusedLeadsAndCounts) {
  for (const char* bad : {"BLOCK (3);", "BLOCK b(0);", "BLOCK b(2.5);", "KIND k(3);",
                          "KIND k SPLINE(21);", "KIND k LOAD(10);", "KIND k(FAST;"}) {
    Parsed p;
    parse(bad, p);
    EXPECT_FALSE(p.parse.errors.empty()) << bad;
  }
}

}  // namespace
