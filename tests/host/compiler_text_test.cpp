// Character variables in compiled programs: compared with quoted texts (blank-padded, either
// way round, every comparison operator) through the byte block that listToText hands the
// compiler, and refused anywhere else.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler_fixture.h"

namespace {

using compiler_test::CompiledStep;

constexpr char kRegions[] = "region,y\nEAST,1\nWEST,2\n";

// The region's value lives in `bytes` (width 6) from listToText on.
struct TextBlock {
  explicit TextBlock(CompiledStep& step) : step_(step) {
    HostProgramSymbol* region = step.symbol("region");
    EXPECT_NE(region, nullptr);
    EXPECT_EQ(region->type, 'c');
    EXPECT_EQ(step.ops->listAddSymbol(&list_, region, &step.compiler), 0);
    const int32_t widths[] = {6};
    EXPECT_EQ(step.ops->listToText(&list_, bytes_, widths, &step.compiler), 0);
  }
  ~TextBlock() { step_.ops->freeList(&list_); }
  void set(const char* text) {
    std::memset(bytes_, ' ', sizeof bytes_);
    std::memcpy(bytes_, text, std::strlen(text));
  }

 private:
  CompiledStep& step_;
  HostSymbolList list_{};
  char bytes_[6] = {};
};

TEST(CompilerTextTest, CharacterVariablesCompareWithQuotedTexts) {
  CompiledStep step(
      "w = 1; if region = 'EAST' then w = 2;\n"
      "padded = region eq 'EAST   '; lower = region = 'east'; ne = region ^= 'EAST';\n"
      "before = 'FAST' > region; after = region >= 'WEST'; both = region = 'EAST' & y > 0;",
      kRegions);
  ASSERT_TRUE(step.compiled()) << step.log();
  TextBlock block(step);
  struct Case {
    const char* region;
    double w, padded, lower, ne, before, after;
  };
  // Blanks pad the shorter text; bytes compare by their codes ('E' < 'F' < 'W', 'E' < 'e').
  const Case cases[] = {
      {"EAST", 2, 1, 0, 0, 1, 0},
      {"WEST", 1, 0, 0, 1, 0, 1},
      {"", 1, 0, 0, 1, 1, 0},  // a blank value sorts before every letter
  };
  for (const Case& c : cases) {
    block.set(c.region);
    step.value("y") = 1;
    const HostRunResult r = step.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(step.value("w"), c.w) << c.region;
    EXPECT_EQ(step.value("padded"), c.padded) << c.region;
    EXPECT_EQ(step.value("lower"), c.lower) << c.region;
    EXPECT_EQ(step.value("ne"), c.ne) << c.region;
    EXPECT_EQ(step.value("before"), c.before) << c.region;
    EXPECT_EQ(step.value("after"), c.after) << c.region;
    EXPECT_EQ(step.value("both"), c.padded) << c.region;
  }
  // What the program computes from a character variable varies with the observation, and the
  // variable is among the symbols it uses.
  HostProgramSymbol* w = step.symbol("w");
  EXPECT_NE(w->attribute25 & 0x10, 0);
  bool usesRegion = false;
  for (HostProgramSymbol* s = step.ops->nextRef(step.compiler.symbolTable, w, nullptr);
       s != nullptr; s = step.ops->nextRef(step.compiler.symbolTable, w, s))
    usesRegion = usesRegion || s == step.symbol("region");
  EXPECT_TRUE(usesRegion);
}

// A numeric symbol compared with a text is an error; a character variable used as a number
// is a warning (as a number it is missing), which a procedure that counts warnings refuses.
TEST(CompilerTextTest, CharacterVariablesOutsideTextComparisonsAreReported) {
  struct Case {
    const char* program;
    int32_t errors;
    const char* logPiece;
  };
  const Case cases[] = {
      {"if y = 'EAST' then w = 1;", 1, "y is compared with a quoted text but is not a character"},
      {"w = region + 1;", 0, "region is a character variable: as a number its value is missing"},
      {"region = 3;", 0, "region is a character variable: as a number its value is missing"},
      {"w = region = y;", 0, "region is a character variable: as a number its value is missing"},
  };
  for (const Case& c : cases) {
    CompiledStep step(c.program, kRegions);
    EXPECT_EQ(step.compiled(), c.errors == 0) << c.program;
    EXPECT_EQ(step.counts.semanticErrors, c.errors) << c.program;
    EXPECT_EQ(step.counts.warnings, 1 - c.errors) << c.program;
    EXPECT_NE(step.log().find(c.logPiece), std::string::npos) << c.program << "\n" << step.log();
  }
  // Without the byte block a character variable's value is blank; date literals are numbers.
  CompiledStep step("blank = region = ' '; d = '02JAN1960'd;", kRegions);
  ASSERT_TRUE(step.compiled()) << step.log();
  step.run();
  EXPECT_EQ(step.value("blank"), 1);
  EXPECT_EQ(step.value("d"), 1);
}

}  // namespace
