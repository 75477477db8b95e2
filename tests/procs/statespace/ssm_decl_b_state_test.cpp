// The STATE statement from the written statement to its declaration record: matrix forms and
// element counts, the initial covariance and diffuse loadings, the predefined kinds and the
// messages of contradictory options. Expected records are worked out by hand from the block's
// width n and rank k (a full covariance factor has k(n-k) + k(k+1)/2 free elements).
#include <gtest/gtest.h>

#include <vector>

#include "fake_compiler_decl_b.h"
#include "procs/statespace/handlers/state_statement.h"

namespace {

using namespace ssm;
using decl_b::kEndedWith3000;
using decl_b::Step;

std::vector<double> valuesOf(const double* values, int64_t count) {
  return values == nullptr ? std::vector<double>{} : std::vector<double>(values, values + count);
}

TEST(SspDeclBStateTest, MatrixFormsAndElementCounts) {
  struct Case {
    const char* statement;
    int32_t tForm, tElements, tFree;
    int32_t covForm, covElements, covFree, covFixed;
  };
  const Case cases[] = {
      // No options: nothing to estimate.
      {"STATE s(3);", 0, 0, 0, 0, 0, 0, 0},
      {"STATE s(3) T(D) COV(D);", 3, 3, 3, 3, 3, 3, 0},
      // Rank 2 of width 3: 2*1 + 3 = 5 factor elements.
      {"STATE s(3) COV(RANK=2);", 0, 0, 0, 1, 5, 5, 0},
      {"STATE s(3) COV(G);", 0, 0, 0, 1, 6, 6, 0},
      {"STATE s(1) COV(G);", 0, 0, 0, 3, 1, 1, 0},
      {"STATE s(3) T(I) COV(I);", 2, 1, 0, 2, 1, 0, 1},
      {"STATE s(2) T(G);", 1, 4, 4, 0, 0, 0, 0},
      // The form follows the number of values: 1, n, n*n.
      {"STATE s(2) T=(0.5) COV=(1 2);", 2, 1, 0, 3, 2, 0, 1},
      {"STATE s(2) T=(0.5 0 0.1 0.4) COV=(1 0.5 0.5 2);", 1, 4, 0, 1, 3, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    Step step;
    step.read(c.statement);
    ASSERT_EQ(step.run(sspHandleState), 0) << step.logText();
    const SspStateDecl& d = step.decls.decls.stateDecls[0];
    EXPECT_EQ(d.tForm, c.tForm);
    EXPECT_EQ(d.tElementCount, c.tElements);
    EXPECT_EQ(d.tFreeElements, c.tFree);
    EXPECT_EQ(d.cov.form, c.covForm);
    EXPECT_EQ(d.cov.elementCount, c.covElements);
    EXPECT_EQ(d.cov.freeElements, c.covFree);
    EXPECT_EQ(d.cov.valuesFixed, c.covFixed);
  }
  Step step;
  step.read("STATE s(3) COV(RANK=2);");
  ASSERT_EQ(step.run(sspHandleState), 0);
  EXPECT_EQ(step.decls.decls.stateDecls[0].cov.asFactor, 1);
  EXPECT_NE(step.decls.decls.stateDecls[0].cov.factor, nullptr);
  EXPECT_EQ(step.decls.decls.stateDecls[0].cov.rank, 2);
}

TEST(SspDeclBStateTest, ValuesAndSymbolsAreKeptInTheOrderGiven) {
  Step step;
  step.fake.array("tm", 2, 2);
  step.read(
      "STATE s(2) T=tm COV=(1 -0.5 -0.5 2) A0=(a b) SINPUT=(0.1 -0.2);"
      "STATE r(2) T=(0.9 0.1) A0=(1 2 3);");
  // The second statement's A0= has 3 values for a width of 2: message 207 ends the step.
  EXPECT_EQ(step.run(sspHandleState), kEndedWith3000);
  EXPECT_TRUE(step.logged(207, {"A0=", "2", "3", "r"})) << step.logText();
  const SspStateDecl& d = step.decls.decls.stateDecls[0];
  // An array stands for its elements, and is marked as expanded.
  EXPECT_EQ(decl_b::FakeCompiler::names(d.tSymbols),
            (std::vector<std::string>{"tm1", "tm2", "tm3", "tm4"}));
  EXPECT_EQ(d.tForm, 1);
  EXPECT_NE(step.fake.symbol("tm")->attribute25 & kSspMarkExpanded, 0);
  EXPECT_EQ(valuesOf(d.cov.values, 4), (std::vector<double>{1, -0.5, -0.5, 2}));
  EXPECT_EQ(decl_b::FakeCompiler::names(d.a0Symbols), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(d.a0Count, 2);
  EXPECT_EQ(valuesOf(d.sinputValues, 2), (std::vector<double>{0.1, -0.2}));
  EXPECT_EQ(d.sinputFixed, 1);
  EXPECT_EQ(d.sinputCount, 2);
  EXPECT_EQ(decl_b::FakeCompiler::names(step.decls.decls.stateNames),
            (std::vector<std::string>{"s", "r"}));
  EXPECT_NE(step.fake.symbol("s")->attribute28 & kSspMarkDeclared, 0);
  EXPECT_EQ(step.fake.symbol("s")->attribute28 & kSspMarkTermCapable, 0);
}

TEST(SspDeclBStateTest, SparseMarksOfAFullTransitionGivenByNames) {
  Step step;
  step.read("STATE s(2) T(G)=(a b c d) T_SPARSE(p q r u); STATE r(2) T(G)=(a b c d);");
  ASSERT_EQ(step.run(sspHandleState), 0) << step.logText();
  EXPECT_EQ(decl_b::FakeCompiler::names(step.decls.decls.stateDecls[0].tSparseSymbols),
            (std::vector<std::string>{"p", "q", "r", "u"}));
  // Without T_SPARSE the transition is accepted as it is.
  EXPECT_EQ(step.decls.decls.stateDecls[1].tSparseSymbols.count, 0);
  EXPECT_EQ(step.decls.decls.stateDecls[1].tSymbols.count, 4);
}

TEST(SspDeclBStateTest, ContradictoryOptionsEndTheStepWithTheirMessage) {
  struct Case {
    const char* statement;
    int32_t message;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"STATE s(3) COV(RANK=4);", 208, {"COV=", "3", "4"}},
      {"STATE s(3) COV(D)=(1 2);", 207, {"COV=", "3", "2", "s"}},
      {"STATE s(3) COV(RANK=2)=(1 2 3);", 226, {"COV=", "0"}},
      {"STATE s(3) COV(RANK=2 D);", 226, {"COV="}},
      {"STATE s(3) COV=(1 2);", 206, {"STATE", "0"}},
      {"STATE s(2) COV=(1 a);", 206, {"STATE", "1"}},
      {"STATE s(2) T(D)=(1 2 3);", 207, {"T=", "2", "3", "s"}},
      {"STATE s(2) A1(3);", 208, {"A1=", "2", "3"}},
      {"STATE s(2) A1(1)=(1 0 0);", 207, {"A1=", "2", "3", "s"}},
      {"STATE s(2) T(G)=(a b c d) T_SPARSE(a b c);", 207, {"T_SPARSE", "4", "3", "s"}},
      {"STATE s(3) COV1(RANK=4);", 208, {"COV0=", "3", "4"}},
      {"STATE s(3) A1(1) COV1(RANK=2);", 226, {"COV0="}},
      {"STATE s(3) COV1(D)=(1 2);", 207, {"COV0=", "3", "2", "s"}},
      {"STATE s(2) SINPUT=(a b c);", 206, {"STATE", "3"}},
      {"STATE s(2) TYPE=CYCLE(CT);", 225, {"s"}},
      {"STATE s(3) W(I)=(1 2);", 241, {"s"}},
      {"STATE s(3) W=(1 2 3 4);", 219, {"W=", "3", "4", "s"}},
      {"STATE s(3) W(D)=(1 2);", 219, {"W=", "3", "2", "s"}},
      {"STATE s(2) TYPE=LL(SLOPECOV(RANK=3));", 208, {"SLOPECOV=", "2", "3"}},
      {"STATE x;", 203, {"STATE"}},
      {"STATE s; STATE s;", 205, {"STATE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    Step step;
    step.fake.dataVariable("x");
    step.read(c.statement);
    EXPECT_EQ(step.run(sspHandleState), kEndedWith3000);
    EXPECT_TRUE(step.logged(c.message, c.arguments)) << step.logText();
  }
}

TEST(SspDeclBStateTest, InitialCovarianceAndDiffuseLoading) {
  Step step;
  step.read(
      "STATE a(4) A1(2) COV1(D);"  // order 2, diagonal
      "STATE b(3) COV1(G);"        // order 3 factor: 3*4/2 = 6 elements
      "STATE c(3) COV1(RANK=2);"   // order 2 factor: 3 + (3-2)*2 = 5 elements
      "STATE d(2) A1(NCOL=2);"     // everything diffuse: no initial covariance
      "STATE e(2) A1(1)=(0.5 1) COV1(I);"
      "STATE f(3) A1(1) COV1(G);");  // order 2, with diffuse elements: 3 elements, 2x2 factor
  ASSERT_EQ(step.run(sspHandleState), 0) << step.logText();
  const SspStateDecl* d = step.decls.decls.stateDecls;
  ASSERT_EQ(step.decls.decls.stateDeclCount, 6);
  // A1(2) of width 4 with an initial covariance: the identity in rows 3 and 4.
  EXPECT_EQ(d[0].diffuseCount, 2);
  EXPECT_EQ(d[0].cov1.order, 2);
  EXPECT_EQ(d[0].cov1.form, 3);
  EXPECT_EQ(d[0].cov1.freeElements, 2);
  EXPECT_EQ(d[0].a1LoadingCount, 8);
  EXPECT_EQ(valuesOf(d[0].a1Loading, 8), (std::vector<double>{0, 0, 0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(d[1].cov1.form, 1);
  EXPECT_EQ(d[1].cov1.elementCount, 6);
  EXPECT_EQ(d[1].cov1.asFactor, 1);
  EXPECT_EQ(d[2].cov1.form, 1);
  EXPECT_EQ(d[2].cov1.elementCount, 5);
  EXPECT_EQ(d[2].cov1.order, 2);
  EXPECT_EQ(d[3].diffuseCount, 2);
  EXPECT_EQ(d[3].cov1.form, 0);
  EXPECT_EQ(d[3].a1LoadingCount, 0);
  EXPECT_EQ(valuesOf(d[4].a1Loading, 2), (std::vector<double>{0.5, 1}));
  EXPECT_EQ(d[4].cov1.form, 2);
  EXPECT_EQ(d[4].cov1.valuesFixed, 1);
  EXPECT_EQ(d[5].cov1.order, 2);
  EXPECT_EQ(d[5].cov1.elementCount, 3);
  EXPECT_EQ(d[5].a1Count, 1);

  // An A1= symbol list of the wrong length is told (2 x 1 loadings expected, 3 given) and ends
  // the step, as a list of numbers of the wrong length does.
  Step wrong;
  wrong.read("STATE s(2) A1(1)=(p q r);");
  EXPECT_EQ(wrong.run(sspHandleState), kEndedWith3000);
  EXPECT_TRUE(wrong.logged(207, {"A1=", "2", "3", "s"})) << wrong.logText();
}

TEST(SspDeclBStateTest, PredefinedKinds) {
  Step step;
  step.read(
      "STATE w(2) TYPE=WN;"
      "STATE r(2) TYPE=RW;"
      "STATE l(1) TYPE=LL;"
      "STATE m(2) TYPE=LL(SLOPECOV(D));"
      "STATE c TYPE=CYCLE(RHO=0.9 PERIOD=p CT);"
      "STATE s TYPE=SEASON(LENGTH=12 DROPH=6);"
      "STATE k TYPE=SEASON(LENGTH=7 KEEPH=(3.5 1));"
      "STATE v(2) TYPE=VECAR(D);");
  ASSERT_EQ(step.run(sspHandleState), 0) << step.logText();
  const SspStateDecl* d = step.decls.decls.stateDecls;
  EXPECT_EQ(d[0].kind, 1);
  EXPECT_EQ(d[0].diffuseCount, 0);
  EXPECT_EQ(d[0].tValuesFixed, 1);
  EXPECT_EQ(d[0].transitionNonZeros, 0);
  EXPECT_EQ(d[1].kind, 2);
  EXPECT_EQ(d[1].diffuseCount, 2);
  EXPECT_EQ(d[1].tForm, 2);
  EXPECT_EQ(valuesOf(d[1].tValues, 1), (std::vector<double>{1.0}));
  EXPECT_EQ(d[1].transitionNonZeros, 2);
  EXPECT_EQ(d[1].transitionConstant, 1);
  // A local linear block without SLOPECOV has a slope without disturbance.
  EXPECT_EQ(d[2].kind, 3);
  EXPECT_EQ(d[2].slopeCov.form, 0);
  EXPECT_EQ(d[2].slopeCov.valuesFixed, 1);
  EXPECT_EQ(d[3].slopeCov.form, 3);
  EXPECT_EQ(d[3].slopeCov.freeElements, 2);
  EXPECT_EQ(d[4].kind, 4);
  EXPECT_EQ(d[4].continuousTime, 1);
  ASSERT_NE(d[4].rhoValue, nullptr);
  EXPECT_EQ(*d[4].rhoValue, 0.9);
  EXPECT_EQ(d[4].rhoFixed, 1);
  EXPECT_EQ(ssm::sspSymbolName(d[4].periodSymbol), "p");
  EXPECT_EQ(d[4].periodFixed, 0);
  // LENGTH=12 has harmonics 1..6; dropping 6 keeps 1..5.
  EXPECT_EQ(d[5].highestHarmonic, 6);
  EXPECT_EQ(std::vector<int32_t>(d[5].harmonics, d[5].harmonics + d[5].harmonicCount),
            (std::vector<int32_t>{1, 2, 3, 4, 5}));
  // LENGTH=7 has harmonics 1..3; KEEPH=(3.5 1) keeps 1 and 3 (3.5 taken as 3).
  EXPECT_EQ(d[6].highestHarmonic, 3);
  std::vector<int32_t> kept(d[6].harmonics, d[6].harmonics + d[6].harmonicCount);
  EXPECT_EQ(kept, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(d[7].kind, 0);  // VECAR is a general block

  for (const char* bad : {"STATE s TYPE=SEASON(LENGTH=12 DROPH=7);",
                          "STATE s TYPE=SEASON(LENGTH=12 KEEPH=(3 1 3));"}) {
    SCOPED_TRACE(bad);
    Step season;
    season.read(bad);
    EXPECT_EQ(season.run(sspHandleState), kEndedWith3000);
    EXPECT_TRUE(season.logged(227));
  }
}

TEST(SspDeclBStateTest, VarmaBlocks) {
  Step step;
  step.read(
      "STATE v(2) TYPE=VARMA(P=1 Q=1 AR=(0.5 0.1 0.2 0.3));"
      "STATE d(2) TYPE=VARMA(P(D)=1 AR=(0.4 0.6));"
      "STATE i(2) TYPE=VARMA(P(I)=1 Q(D)=1);");
  ASSERT_EQ(step.run(sspHandleState), 0) << step.logText();
  const SspStateDecl* d = step.decls.decls.stateDecls;
  const SspVarmaSpec& v = *d[0].varma;
  EXPECT_EQ(d[0].kind, 6);
  EXPECT_EQ(d[0].width, 4);
  EXPECT_EQ(v.subKind, 5);
  EXPECT_EQ(v.arValuesGiven, 1);
  EXPECT_EQ(v.maValuesGiven, 0);
  // The MA matrix is estimated: the stationary covariance is needed (n^2(n^2+1)/2 = 10 doubles).
  EXPECT_NE(v.stationaryCovariance, nullptr);
  EXPECT_NE(v.kroneckerWorkIntegers, nullptr);
  ASSERT_NE(v.arPattern, nullptr);
  EXPECT_EQ(v.arPattern->lowerCount, 1);
  // [0 0 1 0; 0 0 0 1; 0 0 0.5 0.1; 0 0 0.2 0.3]: the identity top right, AR bottom right.
  EXPECT_EQ(valuesOf(v.transition, 16),
            (std::vector<double>{0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.5, 0.1, 0, 0, 0.2, 0.3}));
  const SspVarmaSpec& pure = *d[1].varma;
  EXPECT_EQ(pure.pureDiagonalAr, 1);
  EXPECT_EQ(pure.subKind, 2);
  EXPECT_EQ(pure.kroneckerWorkIntegers, nullptr);
  EXPECT_EQ(pure.transition, pure.arValues);
  EXPECT_EQ(valuesOf(pure.arValues, 2), (std::vector<double>{0.4, 0.6}));
  EXPECT_EQ(d[1].width, 2);
  // An identity AR matrix makes the block diffuse.
  const SspVarmaSpec& identity = *d[2].varma;
  EXPECT_EQ(identity.diffuse, 1);
  EXPECT_EQ(d[2].diffuseCount, 4);
  EXPECT_EQ(identity.subKind, 8);
  EXPECT_EQ(identity.stationaryCovariance, nullptr);

  // An identity as both the AR and the MA matrix is refused with its message.
  Step both;
  both.read("STATE v(2) TYPE=VARMA(P(I)=1 Q(I)=1);");
  EXPECT_EQ(both.run(sspHandleState), kEndedWith3000);
  EXPECT_TRUE(both.logged(3010, {"v"})) << both.logText();
}

TEST(SspDeclBStateTest, DiffuseLoadingW) {
  Step step;
  step.read(
      "STATE a(3) W(I)=(2);"
      "STATE b(3) W=(1 2 3 4 5 6);"
      "STATE c(3) W(D)=(1 2 3);"
      "STATE l TYPE=LL W(I);"
      "STATE s TYPE=SEASON(LENGTH=4) W=(w1 w2 w3);");
  ASSERT_EQ(step.run(sspHandleState), 0) << step.logText();
  const SspStateDecl* d = step.decls.decls.stateDecls;
  EXPECT_EQ(d[0].wColumns, 3);
  EXPECT_EQ(valuesOf(d[0].wValues, 9), (std::vector<double>{2, 0, 0, 0, 2, 0, 0, 0, 2}));
  EXPECT_EQ(d[1].wColumns, 2);
  EXPECT_EQ(d[1].wCount, 6);
  EXPECT_EQ(d[2].wColumns, 3);
  EXPECT_EQ(valuesOf(d[2].wValues, 9), (std::vector<double>{1, 0, 0, 0, 2, 0, 0, 0, 3}));
  // A local linear block has 2 rows per series.
  EXPECT_EQ(d[3].wColumns, 2);
  // LENGTH=4: harmonic 1 (2 rows) and harmonic 2 = s/2 (1 row): 3 rows, one column.
  EXPECT_EQ(d[4].wColumns, 1);
  EXPECT_EQ(d[4].wSymbols.count, 3);
}

TEST(SspDeclBStateTest, BreakChecksAndPrintFlags) {
  Step step;
  step.read(
      "STATE a CHECKBREAK PRINT=(T BREAKDETAIL AR);"
      "STATE b CHECKBREAK(OVERALL);"
      "STATE c PRINT=BREAKDETAIL;"
      "STATE d REGFORM;");
  ASSERT_EQ(step.run(sspHandleState), 0) << step.logText();
  const SspStateDecl* d = step.decls.decls.stateDecls;
  EXPECT_EQ(d[0].checkElementwise, 1);
  EXPECT_EQ(d[0].checkOverall, 0);
  EXPECT_EQ(d[0].printT, 1);
  EXPECT_EQ(d[0].printBreakDetail, 1);
  EXPECT_EQ(d[0].printAr, 0);  // AR and MA only for VARMA
  EXPECT_EQ(d[1].checkOverall, 1);
  EXPECT_EQ(d[1].checkElementwise, 0);
  EXPECT_EQ(d[2].printBreakDetail, 0);  // without CHECKBREAK
  EXPECT_EQ(d[3].regressionForm, 1);
  EXPECT_EQ(step.decls.decls.checkBreakAny, 1);

  Step all;
  all.printAll = 1;
  all.read("STATE a CHECKBREAK; STATE b;");
  ASSERT_EQ(all.run(sspHandleState), 0);
  EXPECT_EQ(all.decls.decls.stateDecls[0].printBreakDetail, 1);
  EXPECT_EQ(all.decls.decls.stateDecls[1].printBreakDetail, 0);
  EXPECT_EQ(all.decls.decls.stateDecls[1].printCov1, 1);
}

}  // namespace
