// The definition checks of programming statements: a symbol the program reads that nothing gives
// a value, or reads before its first assignment, is a warning that names it at its first read;
// data-set variables, names of keyword statements and initialised array elements have values.
#include <gtest/gtest.h>

#include <string>

#include "compiler_fixture.h"

namespace {

using compiler_test::CompiledStep;

constexpr const char* kData = "x\n1\n2\n";

TEST(CompilerDefinitionsTest, SymbolsReadWithoutAValueAreWarnedOnceAtTheirFirstRead) {
  struct Case {
    const char* program;  // starts on line 2 of the step
    const char* data;     // "" for no data set
    const char* symbol;   // "" when no warning is expected
    bool neverAssigned;
    int line;
    int column;
  } const cases[] = {
      // Undefined: read twice, warned once, at the first read.
      {"y = b + x;\nz = b;", kData, "b", true, 2, 5},
      // Read before the program's first assignment.
      {"y = c * 2;\nc = x;", kData, "c", false, 2, 5},
      // y = y + 1 reads y before the assignment is done.
      {"w = x;\ny = y + w;", kData, "y", false, 3, 5},
      // A parameter and a state name get their values from the procedure.
      {"parms a;\nstate s1;\ny = a * x + s1;", kData, "", false, 0, 0},
      // A data-set variable has its value from the data, but only once the data set is bound.
      {"y = x + 1;", kData, "", false, 0, 0},
      {"y = x + 1;", "", "x", true, 2, 5},
      // Array elements with initial values; the one left without is undefined.
      {"array w[3] (0.5 0.25);\ny = w[1] * x + w[2];", kData, "", false, 0, 0},
      {"array w[3] (0.5 0.25);\ny = w[3];", kData, "w3", true, 3, 5},
      // An array read by a computed subscript: defined when any element has a value.
      {"array v[2];\ndo i = 1 to 2;\n  y = v[i];\nend;", kData, "v", true, 4, 7},
      {"array v[2];\nv[1] = x;\ndo i = 1 to 2;\n  y = v[i];\nend;", kData, "", false, 0, 0},
      // A store by a computed subscript may assign any element; a read before it may not.
      {"array v[2];\ndo i = 1 to 2;\n  v[i] = i;\nend;\ny = v[2];", kData, "", false, 0, 0},
      {"array v[2];\ny = v[2];\ndo i = 1 to 2;\n  v[i] = i;\nend;", kData, "v2", false, 3, 5},
      // A loop counter is assigned by its DO statement.
      {"s = 0;\ndo i = 1 to 3;\n  s = s + i * x;\nend;", kData, "", false, 0, 0},
      // A read in a loop body before an assignment later in the same body: a later pass sees
      // the value, so it is not warned.
      {"do i = 1 to 3;\n  if i > 1 then z = p;\n  p = i * x;\nend;", kData, "", false, 0, 0},
      // UNTIL is tested after the body, WHILE before it.
      {"do until (done);\n  done = x > 0;\nend;", kData, "", false, 0, 0},
      {"do while (more);\n  more = 0;\nend;", kData, "more", false, 2, 11},
      // A read after the loop that assigns it is fine; one before the loop is not.
      {"t = q;\ndo i = 1 to 2;\n  q = i;\nend;\nu = q;", kData, "q", false, 2, 5},
      // An assignment under IF defines the symbol for the statements after it.
      {"if x > 1 then r = 1;\ny = r;", kData, "", false, 0, 0},
      // A symbol used only in a condition.
      {"if flag then y = 1;", kData, "flag", true, 2, 4},
      // In an OF list: a range's names are placed at its first name.
      {"m1 = 1;\ny = sum(of x m1-m2);", kData, "m2", true, 3, 14},
  };
  for (const auto& c : cases) {
    CompiledStep step(c.program, c.data);
    ASSERT_TRUE(step.compiled()) << c.program << "\n" << step.log();  // warnings are no errors
    const std::string log = step.log();
    if (*c.symbol == 0) {
      EXPECT_EQ(step.counts.warnings, 0) << c.program << "\n" << log;
      EXPECT_EQ(log.find("WARNING"), std::string::npos) << c.program << "\n" << log;
      continue;
    }
    EXPECT_EQ(step.counts.warnings, 1) << c.program << "\n" << log;
    const std::string place =
        "line " + std::to_string(c.line) + ", column " + std::to_string(c.column) + ": ";
    const std::string text = std::string("the symbol ") + c.symbol +
                             (c.neverAssigned ? " is used in the programming statements but"
                                              : " is used in the programming statements before");
    EXPECT_NE(log.find(place + text), std::string::npos) << c.program << "\n" << log;
  }
}

TEST(CompilerDefinitionsTest, CountsFollowTheSymbolsAndWarnOnce) {
  // Two undefined symbols and one data variable: counted at each call, logged once.
  CompiledStep step("y = x + b;\nz = b + d;", kData);
  EXPECT_EQ(step.counts.warnings, 2) << step.log();
  HostCompileCounts again{};
  EXPECT_EQ(step.ops->errorCounts(&again, &step.compiler), 0);
  EXPECT_EQ(again.warnings, 2);
  const std::string log = step.log();
  EXPECT_EQ(log.find("symbol b "), log.rfind("symbol b ")) << log;
  EXPECT_NE(log.find("symbol d "), std::string::npos) << log;
  EXPECT_EQ(log.find("symbol x "), std::string::npos) << log;
  // A symbol the procedure marks as observation data (attribute byte 28, 0x10) has its value
  // from the procedure, as the spacing of the ID does.
  step.symbol("d")->attribute28 |= 0x10;
  EXPECT_EQ(step.ops->errorCounts(&again, &step.compiler), 0);
  EXPECT_EQ(again.warnings, 1);
}

TEST(CompilerDefinitionsTest, ProgramsWithErrorsAreNotCheckedForDefinitions) {
  // The failed statement's assignment of c is lost: warning of c would mislead.
  CompiledStep step("c = exp(;\ny = c;");
  EXPECT_FALSE(step.compiled());
  EXPECT_EQ(step.counts.warnings, 0);
  EXPECT_EQ(step.log().find("symbol c "), std::string::npos) << step.log();
}

}  // namespace
