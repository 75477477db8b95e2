// The EVAL statement: its items as written become signed coefficients and classified terms;
// every refusal has its message number.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_compiler_decl_a.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/handlers/eval_statement.h"
#include "procs/statespace/handlers/model_statement.h"

namespace {

using ssm_test::endCode;
using ssm_test::names;
using ssm_test::Step;

// TREND level and slope, COMP cyc of STATE s, IRREG noise, DEPLAG lagy, data variables y, x0,
// x1 and w; "model y = level cyc noise x0 x1" precedes the EVAL statements of each test.
void prepare(Step& step, const std::string& evalStatements) {
  ssm::SspContext& c = step.context;
  step.declare("level", &c.decls.trendNames, true);
  step.declare("slope", &c.decls.trendNames, true);
  step.declare("s", &c.decls.stateNames, false);
  step.declare("cyc", &c.decls.compNames, true);
  step.declare("noise", &c.decls.irregNames, true);
  step.declare("lagy", &c.decls.deplagNames, true);
  step.fake.dataVariable("y", 1);
  step.fake.dataVariable("x0", 2);
  step.fake.dataVariable("x1", 3);
  step.fake.dataVariable("w", 4);
  step.parse("proc ssm data=a;\nmodel y = level cyc noise x0 x1;\n" + evalStatements + "\nrun;");
  ASSERT_EQ(ssm::sspHandleModel(step.context), 0);
}

TEST(SspEvalTest, CoefficientsCarryTheirSignsAndNumbersOnEitherSide) {
  Step step;
  prepare(step, "eval e = 2 * level - slope;\nevaluate f = -level*0.5 + 3*x1 - cyc + x0;");
  ASSERT_EQ(ssm::sspHandleEval(step.context), 0);
  const ssm::SspContext& c = step.context;
  ASSERT_EQ(c.decls.evalDeclCount, 2);
  const ssm::SspEvalDecl& e = c.decls.evalDecls[0];
  EXPECT_EQ(ssm::sspSymbolName(e.name), "e");
  ASSERT_EQ(e.termCount, 2);
  EXPECT_EQ(e.coefficients[0], 2.0);
  EXPECT_EQ(e.coefficients[1], -1.0);
  EXPECT_EQ(names(e.trendTerms), (std::vector<std::string>{"level", "slope"}));
  EXPECT_EQ(e.trendCoefficients[0], 2.0);
  EXPECT_EQ(e.trendCoefficients[1], -1.0);
  EXPECT_EQ(e.regressionOnly, 0);

  const ssm::SspEvalDecl& f = c.decls.evalDecls[1];
  ASSERT_EQ(f.termCount, 4);
  const double expected[] = {-0.5, 3.0, -1.0, 1.0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(f.coefficients[k], expected[k]) << k;
  EXPECT_EQ(names(f.trendTerms), (std::vector<std::string>{"level"}));
  EXPECT_EQ(names(f.compTerms), (std::vector<std::string>{"cyc"}));
  EXPECT_EQ(f.compCoefficients[0], -1.0);
  // Regression terms keep their MODEL and their position among its regressors (x0 0, x1 1).
  EXPECT_EQ(names(f.regressionTerms), (std::vector<std::string>{"x1", "x0"}));
  EXPECT_EQ(f.regressionCoefficients[0], 3.0);
  EXPECT_EQ(f.modelIndex[0], 0);
  EXPECT_EQ(f.position[0], 1);
  EXPECT_EQ(f.position[1], 0);
  // The EVAL name is declared but joins no name list.
  EXPECT_NE(f.name->attribute28 & 0x80, 0);
  EXPECT_EQ(c.decls.trendNames.count, 2);
}

TEST(SspEvalTest, RepeatedTermsAreKeptUntilResolutionAndRegressionOnlyIsNoted) {
  Step step;
  prepare(step, "eval e = cyc + cyc;\neval r = x1 - x0;");
  ASSERT_EQ(ssm::sspHandleEval(step.context), 0);
  const ssm::SspEvalDecl& e = step.context.decls.evalDecls[0];
  EXPECT_EQ(names(e.compTerms), (std::vector<std::string>{"cyc", "cyc"}));
  EXPECT_EQ(step.context.decls.evalDecls[1].regressionOnly, 1);
}

TEST(SspEvalTest, PrintFlagsIgnoreNoPrintAndFollowPrintAll) {
  const struct {
    const char* statement;
    int32_t noPrint, printAll;
    int32_t smooth, filter;
  } cases[] = {
      {"eval e = level / print=smooth;", 1, 0, 1, 0},
      {"eval e = level;", 0, 1, 1, 1},
  };
  for (const auto& k : cases) {
    Step step;
    prepare(step, k.statement);
    step.context.options.noPrint = k.noPrint;
    step.context.options.printAll = k.printAll;
    ssm::sspHandleEval(step.context);
    EXPECT_EQ(step.context.decls.evalDecls[0].printSmooth, k.smooth) << k.statement;
    EXPECT_EQ(step.context.decls.evalDecls[0].printFilter, k.filter) << k.statement;
  }
}

TEST(SspEvalTest, NoEvalStatementLeavesTheContextAsItWas) {
  Step step;
  prepare(step, "");
  EXPECT_EQ(ssm::sspHandleEval(step.context), 0);
  EXPECT_EQ(step.context.decls.evalDeclCount, 0);
  EXPECT_EQ(step.context.decls.evalDecls, nullptr);
}

struct Refusal {
  const char* statement;
  int32_t code;
  int32_t message;  // 0: a syntax error without a numbered message
  std::vector<std::string> arguments;
};

TEST(SspEvalTest, RefusalsGiveTheirMessageAndEndTheStep) {
  const Refusal cases[] = {
      {"eval e = s;", 3000, 242, {"e", "s"}},
      {"eval e = level + noise;", 3000, 228, {"e"}},
      {"eval e = lagy;", 3000, 247, {"e", "lagy"}},
      {"eval e = w;", 3000, 212, {"e"}},  // a data variable that is no regressor
      {"eval e = zz;", 3000, 212, {"e"}},
      {"eval x1 = level;", 3000, 203, {"EVAL"}},
      {"eval cyc = level;", 3000, 205, {"EVAL"}},
      {"eval e level;", 2000, 0, {}},
      {"eval e = 2 level;", 2000, 0, {}},
      {"eval e = level slope;", 2000, 0, {}},
      {"eval e = level * cyc;", 2000, 0, {}},
      {"eval e = ;", 2000, 0, {}},
  };
  for (const Refusal& r : cases) {
    Step step;
    prepare(step, r.statement);
    EXPECT_EQ(endCode([&] { ssm::sspHandleEval(step.context); }), r.code) << r.statement;
    if (r.message != 0) {
      EXPECT_TRUE(step.host.said(r.message, r.arguments))
          << r.statement << ": " << (step.host.log.empty() ? "" : step.host.log.back().text);
    } else {
      EXPECT_FALSE(step.host.log.empty()) << r.statement;
    }
  }
}

// Without regressors in any MODEL every term that is not a component is unknown.
TEST(SspEvalTest, AVariableIsNoTermWhenNoModelHasRegressors) {
  Step step;
  step.declare("level", &step.context.decls.trendNames, true);
  step.fake.dataVariable("y", 1);
  step.fake.dataVariable("x1", 2);
  step.parse("proc ssm; model y = level; eval e = level + x1; run;");
  ASSERT_EQ(ssm::sspHandleModel(step.context), 0);
  EXPECT_EQ(endCode([&] { ssm::sspHandleEval(step.context); }), ssm::kSspEndStatement);
  EXPECT_TRUE(step.host.said(212, {"e"}));
}

// A layout written out by hand in the records the layout fills: TREND level at states 0-1 with
// augmentation column 0 (width 2, diffuse 2), TREND slope unused; COMP cyc loads STATE s (block
// 0) at states 2-3, augmentation columns 2-3 (width 2, diffuse 2); COMP cyc2 loads block 1, an
// unused STATE. MODEL y's regressors follow at augmentation column 4 (x0 at 4, x1 at 5).
void layOut(Step& step) {
  ssm::SspContext& c = step.context;
  c.decls.trendDeclCount = c.decls.trendNames.count;
  c.decls.trendDecls = ssm::sspStepArray<ssm::SspTrendDecl>(c, c.decls.trendDeclCount);
  for (int32_t k = 0; k < c.decls.trendDeclCount; ++k) {
    ssm::SspTrendDecl& t = c.decls.trendDecls[k];
    if (ssm::sspSymbolName(c.decls.trendNames.items[k]) != "level") continue;
    t.used = 1;
    t.width = t.diffuseCount = 2;
  }
  c.decls.stateDeclCount = 2;
  c.decls.stateDecls = ssm::sspStepArray<ssm::SspStateDecl>(c, 2);
  c.decls.stateDecls[0].used = 1;
  c.decls.stateDecls[0].firstStateIndex = c.decls.stateDecls[0].firstAugmentationColumn = 2;
  c.decls.compDeclCount = c.decls.compNames.count;
  c.decls.compDecls = ssm::sspStepArray<ssm::SspCompDecl>(c, c.decls.compDeclCount);
  for (int32_t k = 0; k < c.decls.compDeclCount; ++k) {
    ssm::SspCompDecl& comp = c.decls.compDecls[k];
    if (ssm::sspSymbolName(c.decls.compNames.items[k]) == "cyc2") {
      comp.blockIndex = 1;
      comp.blockWidth = 1;
      continue;
    }
    comp.used = 1;
    comp.blockWidth = comp.blockDiffuseCount = 2;
  }
}

TEST(SspEvalResolveTest, TermsFindTheirPlacesAndRepeatedTermsAreMerged) {
  Step step;
  prepare(step, "eval e = 2*level + cyc - 0.5*x1 + cyc*3 + x1;");
  ASSERT_EQ(ssm::sspHandleEval(step.context), 0);
  layOut(step);
  step.context.decls.modelDecls[0].firstAugColumn = 4;
  step.context.decls.modelDecls[0].columnAfterLagStates = 7;
  ssm::SspEvalDecl& e = step.context.decls.evalDecls[0];
  ASSERT_EQ(ssm::sspResolveEval(e, step.context), 0);
  ASSERT_EQ(e.compTermCount, 2);
  EXPECT_EQ(e.compCoefficients[0], 4.0);  // 1 + 3
  EXPECT_EQ(e.compCoefficients[1], 0.0);
  EXPECT_EQ(e.compWidth[0], 2);
  EXPECT_EQ(e.compFirstState[0], 2);
  EXPECT_EQ(e.compFirstColumn[0], 2);
  EXPECT_EQ(e.compIndex[0], 0);
  ASSERT_EQ(e.regressionTermCount, 2);
  EXPECT_EQ(e.column[0], 5);                    // x1: second regressor after column 4
  EXPECT_EQ(e.regressionCoefficients[0], 0.5);  // -0.5 + 1
  EXPECT_EQ(e.regressionCoefficients[1], 0.0);
  EXPECT_EQ(e.trendIndex[0], 0);
  EXPECT_EQ(e.trendWidth[0], 2);
  EXPECT_EQ(e.trendCoefficients[0], 2.0);

  // With indexed DEPLAGs the regressors follow the lag states.
  step.context.decls.deplagIndexedCount = 1;
  ASSERT_EQ(ssm::sspResolveEval(e, step.context), 0);
  EXPECT_EQ(e.column[0], 8);
}

TEST(SspEvalResolveTest, UnusedComponentsAndRepeatedTrendsAreRefused) {
  struct Case {
    const char* statement;
    int32_t result;
    bool said243;
  };
  const Case cases[] = {
      {"eval e = level + level;", 3000, true},
      {"eval e = slope;", 3000, false},  // no MODEL uses slope
      {"eval e = cyc2;", 1, false},      // its STATE is used by no MODEL
  };
  for (const Case& c : cases) {
    Step step;
    step.declare("cyc2", &step.context.decls.compNames, true);
    prepare(step, c.statement);
    ASSERT_EQ(ssm::sspHandleEval(step.context), 0) << c.statement;
    layOut(step);
    EXPECT_EQ(ssm::sspResolveEval(step.context.decls.evalDecls[0], step.context), c.result)
        << c.statement;
    EXPECT_EQ(step.host.said(243, {"e", "level"}), c.said243) << c.statement;
  }
}

}  // namespace
