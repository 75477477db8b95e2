// RESTRICT, TEST, BOUNDS and INIT items in the restriction store: default right sides, chained
// relations, name ranges (with their refusals), test kinds, name literals and INTERCEP.
#include "procs/limdep/statements/restrict_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../kept_catalogue.h"
#include "ldv_test_support.h"
#include "runtime/missing.h"

namespace {

using ldvtest::Parsed;
using ldvtest::parseProgram;
using ldvtest::Step;

// Runs the given statements behind a fixed PROC and MODEL statement. The program has to parse
// without errors, so a nonzero status comes from processing the items, not from the parser. Check
// status before calling store(), which dereferences the step's restrictions pointer.
struct ItemRun {
  Parsed parsed;
  Step step;
  int32_t status = 0;
  explicit ItemRun(const std::string& statements) {
    parseProgram("proc drav data=a; model y = x; " + statements, parsed);
    EXPECT_TRUE(parsed.parse.errors.empty()) << statements;
    status = step.process(parsed);
  }
  limdep::RestrictionStore& store() { return *step.context.restrictions; }
};

// Writes one side as signed terms, for example "+2*A-B". A number is a term like a name, with its
// text in first; second is set only for a product. The sign comes from the term's flag, so -3 is
// the text "3" with negative set.
std::string sideText(const std::vector<limdep::RestrictTerm>& terms) {
  std::string out;
  for (const limdep::RestrictTerm& t : terms) {
    out += t.negative ? "-" : "+";
    out += t.first->text;
    if (t.second != nullptr) out += "*" + t.second->text;
  }
  return out;
}
// Joins the names with single blanks. An empty side gives an empty string, which is why the
// expected text of a bound without names starts with a blank.
std::string namesText(const std::vector<limdep::RestrictName*>& names) {
  std::string out;
  for (const limdep::RestrictName* n : names) out += (out.empty() ? "" : " ") + n->text;
  return out;
}

TEST(LdvRestrictItemsTest, RestrictionsAndTheirSides) {
  struct Case {
    const char* statement;
    std::vector<std::string> restrictions;  // left relation right
  } const cases[] = {
      {"restrict a + b;", {"+A+B =0 +0"}},
      {"restrict 2*a - b >= 1, c < d;", {"+2*A-B >=2 +1", "+C <3 +D"}},
      {"restrict a = b = c;", {"+A =0 +B", "+B =0 +C"}},
      // a "+" after "-" keeps the term negative, a second "-" makes it positive again
      {"restrict a - + b - - c eq 0;", {"+A-B+C =0 +0"}},
      {"restrict 'lab' x1 gt -3;", {"+X1 >4 -3"}},
  };
  for (const Case& c : cases) {
    ItemRun run(c.statement);
    ASSERT_EQ(run.status, 0) << c.statement;
    std::vector<std::string> got;
    for (const limdep::RestrictionRecord& r : run.store().restricts) {
      // The relation code is the index into this table and is printed right after its symbol. ">=2
      // +1" therefore reads as relation ">=", code 2, right side +1. A restriction without a
      // relation comes out as "=0 +0", equal to the number 0.
      static const char* kRelations[] = {"=", "<=", ">=", "<", ">"};
      got.push_back(sideText(r.left) + " " + kRelations[r.relation] + std::to_string(r.relation) +
                    " " + sideText(r.right));
    }
    EXPECT_EQ(got, c.restrictions) << c.statement;
  }
  // The quoted text ahead of the terms becomes the label; as the case above shows, it leaves no
  // trace in the left side.
  ItemRun labelled("restrict 'lab' x1 gt -3;");
  EXPECT_EQ(labelled.store().restricts[0].label, "lab");
}

TEST(LdvRestrictItemsTest, BoundsItemsAndNameRanges) {
  struct Case {
    const char* statement;
    std::vector<std::string> items;  // left relation right
  } const cases[] = {
      // 0 <= x1 - x3 <= 1 is two items: 0 <= X1 X2 X3 and X1 X2 X3 <= 1
      {"bounds 0 <= x1 - x3 <= 1;", {"0 1 X1 X2 X3", "X1 X2 X3 1 1"}},
      {"bounds x5 - x2 >= 0;", {" 2 0"}},  // first number above the last: no names
      {"bounds a b > -1.5, c < 2;", {"A B 4 -1.5", "C 3 2"}},
      {"bounds y.x1 ge 0;", {"Y.X1 2 0"}},
      {"bounds x1 x1-x2 lt 9;", {"X1 X2 3 9"}},  // a name once per side
  };
  // A range includes both ends, and one that runs backwards is accepted with an empty side instead
  // of being refused. A bound's number carries its minus sign in the text, "-1.5", whereas a
  // restriction term keeps it in a flag.
  for (const Case& c : cases) {
    ItemRun run(c.statement);
    ASSERT_EQ(run.status, 0) << c.statement;
    std::vector<std::string> got;
    for (const limdep::BoundItem& b : run.store().bounds)
      got.push_back(namesText(b.left) + " " + std::to_string(b.relation) + " " +
                    namesText(b.right));
    EXPECT_EQ(got, c.items) << c.statement;
  }
}

TEST(LdvRestrictItemsTest, ItemsThatDoNotParseEndTheStepWithAStatementError) {
  testing_output::KeptCatalogue catalogue;
  struct Case {
    const char* statement;
    int32_t message;  // of set 720
  } const cases[] = {
      {"bounds x1 x2;", 155},
      {"bounds 0 <= x1 - y3;", 116},
      {"bounds 0 <= xa - xb;", 116},
      {"bounds 0 <= x1 - x100000000;", 117},
      {"restrict a + ;", 202},
      {"restrict a = = b;", 201},
      {"restrict a b = 0;", 201},
      {"restrict a = 1,;", 202},
      {"test a = ;", 202},
      {"bounds 0 <= ;", 202},
      {"bounds 0 <= a b, ;", 202},
      {"init a = b;", 201},
      {"init 3;", 201},
      {"restrict a * * b = 0;", 201},
  };
  // Every refused item ends the step with one log line, so the first error stops the processing.
  // Message 116 covers ranges with differing stems (x1 - y3) or without numbers (xa - xb), and 117
  // a range number that is too large.
  for (const Case& c : cases) {
    ItemRun run(c.statement);
    EXPECT_EQ(run.status, kProcStatusStatementError) << c.statement;
    ASSERT_EQ(run.step.log.lines.size(), 1u) << c.statement;
    const char* format = limdep::ldvCatalogueText(720, c.message);
    ASSERT_NE(format, nullptr);
    // The log line has its arguments filled in, so only fixed text of the catalogue entry can be
    // compared. Without a "{" the whole entry is the head.
    const std::string head = std::string(format).substr(0, std::string(format).find('{'));
    const std::string& line = run.step.log.lines[0];
    // The text before the first argument, or (an argument first) the text after it.
    if (!head.empty()) {
      EXPECT_EQ(line.compare(0, head.size(), head), 0) << c.statement << ": " << line;
    } else {
      // Skips a placeholder of three characters and takes the ten characters after it, which may
      // stand anywhere in the line because the length of the filled-in argument varies.
      const std::string tail = std::string(format).substr(3, 10);
      EXPECT_NE(line.find(tail), std::string::npos) << c.statement << ": " << line;
    }
  }
}

TEST(LdvRestrictItemsTest, TestsChainTheirEquationsAndKeepTheirKinds) {
  // Both the comma and the chained "=" add an equation to the same test record, while RESTRICT
  // makes a record of each. The chain c = d = 0 becomes C = D and D = 0.
  ItemRun run("test a = 0, b = 0 / lr; test 'both' c = d = 0 / all;");
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(run.store().tests.size(), 2u);
  const limdep::TestRecord& first = run.store().tests[0];
  EXPECT_EQ(first.kindBits, 0x40);
  ASSERT_EQ(first.equations.size(), 2u);
  EXPECT_EQ(sideText(first.equations[1].left), "+B");
  const limdep::TestRecord& second = run.store().tests[1];
  EXPECT_EQ(second.label, "both");
  // The bits of "all" include the 0x40 that "lr" sets alone.
  EXPECT_EQ(second.kindBits, 0xF8);
  ASSERT_EQ(second.equations.size(), 2u);
  EXPECT_EQ(sideText(second.equations[1].left), "+D");
  EXPECT_EQ(sideText(second.equations[1].right), "+0");
}

TEST(LdvRestrictItemsTest, NameLiteralsInterceptAndValues) {
  testing_output::KeptCatalogue catalogue;
  // One name literal is used in three kinds of statement to show that they share a single entry.
  // In INIT the "=" is given for the first name and left out for the second, and "." stands for a
  // missing value.
  ItemRun run("bounds 'my var'n >= 0; restrict 'my var'n + intercep = 1; init 'my var'n = -2 x .;");
  ASSERT_EQ(run.status, 0) << (run.step.log.lines.empty() ? "" : run.step.log.lines[0]);
  limdep::RestrictionStore& store = run.store();
  limdep::RestrictName* myVar = store.bounds[0].left[0];
  EXPECT_EQ(myVar->text, "MY VAR");
  EXPECT_EQ(store.restricts[0].left[0].first, myVar);  // one entry per upper-cased name
  // INTERCEP is stored under its full spelling, and message 74 of set 720 tells the user about it.
  EXPECT_EQ(store.restricts[0].left[1].first->text, "INTERCEPT");
  EXPECT_TRUE(run.step.log.logged(720, 74));
  ASSERT_EQ(store.inits.size(), 2u);
  EXPECT_EQ(myVar->value, -2);
  EXPECT_TRUE(rtIsMissing(store.inits[1]->value));
  // The INIT values -2 and "." are kept in the entries' value fields and add no names of their
  // own.
  EXPECT_EQ(store.nameCount, 5);  // MY VAR, INTERCEPT, X and the numbers 0 and 1
}

}  // namespace

namespace {

// A record's name is its statement's label, else its quoted label; a restriction chained by
// '=' keeps the name of its statement.
TEST(LdvRestrictItemsTest, StatementLabelsNameTheRecords) {
  ItemRun run(
      "r1: restrict a = b = c; restrict 'quoted' d = 0; restrict e = 1;"
      " t1: test 'both' a = 0, b = 0; test 'only' c = 0; tt: test d = 0;");
  // Three RESTRICT statements give four records because the chain a = b = c is split in two. The
  // three TEST statements give three, as the comma in the first one stays within its record.
  ASSERT_EQ(run.status, 0);
  const auto& r = run.store().restricts;
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].name, "r1");
  EXPECT_EQ(r[1].name, "r1");
  // Without a statement label the quoted text serves as both name and label; with neither, as in
  // the last restriction, the name is empty.
  EXPECT_EQ(r[2].name, "quoted");
  EXPECT_EQ(r[2].label, "quoted");
  EXPECT_EQ(r[3].name, "");
  const auto& t = run.store().tests;
  ASSERT_EQ(t.size(), 3u);
  // When both are given, the statement label wins the name and the quoted text is still kept as
  // the label.
  EXPECT_EQ(t[0].name, "t1");
  EXPECT_EQ(t[0].label, "both");
  EXPECT_EQ(t[1].name, "only");
  EXPECT_EQ(t[2].name, "tt");
  EXPECT_EQ(t[2].label, "");
}

}  // namespace
