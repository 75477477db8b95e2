// The TREND statement: kind codes and diffuse starts, values given as names or numbers, ARMA
// terms with their orders, coefficient lists, lag spans and the stationarity check of the AR
// side (against the root moduli of R's polyroot).
#include <gtest/gtest.h>

#include <vector>

#include "fake_compiler_decl_b.h"
#include "procs/statespace/handlers/trend_statement.h"

namespace {

using namespace ssm;
using decl_b::Step;

TEST(SspDeclBTrendTest, KindsAndDiffuseStarts) {
  struct Case {
    const char* statement;
    int32_t kind, order, diffuse, noDiffuse;
  };
  const Case cases[] = {
      {"TREND t;", 104, 1, 1, 0},  // no kind: a polynomial spline of order 1
      {"TREND t(PS(3));", 104, 3, 1, 0},
      {"TREND t(SPLINE);", 104, 1, 1, 0},
      {"TREND t(RW);", 101, 0, 1, 0},
      {"TREND t(RW) NODIFFUSE;", 101, 0, 0, 1},
      {"TREND t(LLR);", 102, 0, 1, 0},
      {"TREND t(LL) DIFFUSE NODIFFUSE;", 102, 0, 0, 1},
      {"TREND t(DLL);", 103, 0, 0, 0},
      {"TREND t(DLLR) DIFFUSE;", 103, 0, 1, 0},
      {"TREND t(DECAY);", 105, 0, 0, 0},
      {"TREND t(DECAY(OU)) DIFFUSE;", 106, 0, 1, 0},
      {"TREND t(GROWTH);", 107, 0, 1, 0},
      {"TREND t(GROWTH(OU));", 108, 0, 1, 0},
      {"TREND t(ARMA);", 109, 0, 0, 0},
      // For ARMA the DIFFUSE flag decides; NODIFFUSE is not read.
      {"TREND t(ARIMA(P=1)) DIFFUSE NODIFFUSE;", 109, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    Step step;
    step.read(c.statement);
    ASSERT_EQ(step.run(sspHandleTrend), 0) << step.logText();
    const SspTrendDecl& d = step.decls.decls.trendDecls[0];
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.order, c.order);
    EXPECT_EQ(d.diffuse, c.diffuse);
    EXPECT_EQ(d.noDiffuse, c.noDiffuse);
    EXPECT_EQ(d.seriesCount, 1);
  }
}

TEST(SspDeclBTrendTest, ValuesGivenAsNamesOrNumbers) {
  Step step;
  step.read(
      "TREND a(DLL) VARIANCE=v SLOPEVAR=0.25 PHI=0.9 PERIOD=per PRINT=(SMOOTH COV);"
      "TREND b(LL) LEVELVAR=. VARIANCE2=w DAMP=rho CHECKBREAK(OVERALL ELEMENT);");
  ASSERT_EQ(step.run(sspHandleTrend), 0) << step.logText();
  const SspTrendDecl* d = step.decls.decls.trendDecls;
  EXPECT_EQ(sspSymbolName(d[0].varianceSymbol), "v");
  EXPECT_EQ(d[0].varianceValue, nullptr);
  EXPECT_EQ(d[0].varianceFixed, 0);
  ASSERT_NE(d[0].slopeVarianceValue, nullptr);
  EXPECT_EQ(*d[0].slopeVarianceValue, 0.25);
  EXPECT_EQ(d[0].slopeVarianceFixed, 1);
  ASSERT_NE(d[0].dampingValue, nullptr);
  EXPECT_EQ(*d[0].dampingValue, 0.9);
  EXPECT_EQ(sspSymbolName(d[0].periodSymbol), "per");
  EXPECT_EQ(d[0].printSmooth, 1);
  EXPECT_EQ(d[0].printCov, 1);
  EXPECT_EQ(d[0].printFilter, 0);
  // A missing variance leaves it free.
  EXPECT_EQ(d[1].varianceSymbol, nullptr);
  EXPECT_EQ(d[1].varianceValue, nullptr);
  EXPECT_EQ(d[1].varianceFixed, 0);
  EXPECT_EQ(sspSymbolName(d[1].slopeVarianceSymbol), "w");
  EXPECT_EQ(sspSymbolName(d[1].dampingSymbol), "rho");
  EXPECT_EQ(d[1].checkOverall, 1);
  EXPECT_EQ(d[1].checkElementwise, 1);
  EXPECT_EQ(step.decls.decls.checkBreakAny, 1);
  // Both names are term-capable declared names.
  EXPECT_EQ(step.fake.symbol("a")->attribute28 & (kSspMarkDeclared | kSspMarkTermCapable),
            kSspMarkDeclared | kSspMarkTermCapable);
  EXPECT_EQ(decl_b::FakeCompiler::names(step.decls.decls.trendNames),
            (std::vector<std::string>{"a", "b"}));

  Step twice;
  twice.read("TREND t; TREND t(RW);");
  EXPECT_EQ(twice.run(sspHandleTrend), decl_b::kEndedWith3000);
  EXPECT_TRUE(twice.logged(205, {"TREND"}));
}

TEST(SspDeclBTrendTest, ArmaTermsOrdersAndCoefficientLists) {
  Step step;
  step.read(
      "TREND a(ARMA(P=2 AR=(0.5 0.2 0.1) Q=1 MA=(0.4) S=12 SP=1 SAR=(0.3) SQ=1)) "
      "CROSS(MATCH)=(x y z);"
      "TREND b(ARIMA(D=1 SD=1 S=4 Q=1 SQ=1));");
  ASSERT_EQ(step.run(sspHandleTrend), 0) << step.logText();
  const SspTrendDecl& a = step.decls.decls.trendDecls[0];
  EXPECT_EQ(a.seriesCount, 3);
  EXPECT_EQ(a.match, 1);
  EXPECT_EQ(decl_b::FakeCompiler::names(a.crossSymbols), (std::vector<std::string>{"x", "y", "z"}));
  for (int32_t series = 0; series < 3; ++series) {
    const SspTrendArmaTerm& term = a.armaTerms[series];
    // Three values for P=2: the AR list is not used, the coefficients are estimated.
    EXPECT_EQ(term.arEstimated, 1);
    EXPECT_EQ(term.sarEstimated, 0);
    EXPECT_EQ(term.maEstimated, 0);
    EXPECT_EQ(term.smaEstimated, 1);
    EXPECT_EQ(sspCountActiveTerms(term), 2 + 1);
    ASSERT_EQ(term.arPolynomialCount, 2);
    EXPECT_EQ(term.arPolynomials[0].coefficients[0], 0.0);
    EXPECT_EQ(term.arPolynomials[1].lagCount, 1);
    EXPECT_EQ(term.arPolynomials[1].lags[0], 12);
    EXPECT_EQ(term.arPolynomials[1].coefficients[0], 0.3);
    ASSERT_EQ(term.maPolynomialCount, 2);
    EXPECT_EQ(term.maPolynomials[0].coefficients[0], 0.4);
    EXPECT_EQ(term.maPolynomials[1].lags[0], 12);
    // b = P + S*SP = 14, c = Q + S*SQ = 13: span max(14, 14).
    EXPECT_EQ(term.stateSpan, 14);
    EXPECT_EQ(term.differencedNotDiffuse, 0);
    EXPECT_GE(term.work->size, 2 * 12);
  }
  const SspTrendArmaTerm& b = step.decls.decls.trendDecls[1].armaTerms[0];
  EXPECT_EQ(b.arPolynomialCount, 0);
  EXPECT_EQ(b.differencedNotDiffuse, 1);
  // b = 0, c = 1 + 4 = 5: span 6, and the differencing D + S*SD = 5 adds to it.
  EXPECT_EQ(b.stateSpan, 11);
  EXPECT_EQ(step.decls.decls.trendDecls[1].diffuse, 0);
}

TEST(SspDeclBTrendTest, LagSpanFromOrders) {
  struct Case {
    int32_t s, p, q, sp, sq, d, sd, differencedNotDiffuse, span;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 0, 0, 0, 0, 1},    // white noise: one state
      {1, 2, 0, 0, 0, 0, 0, 0, 2},    // AR(2)
      {1, 0, 1, 0, 0, 0, 0, 0, 2},    // MA(1): c + 1
      {1, 1, 1, 0, 0, 1, 0, 0, 2},    // ARIMA(1,1,1) diffuse: b = 1 + 1, c + 1 = 2
      {1, 1, 1, 0, 0, 1, 0, 1, 3},    // not diffuse: max(1, 2) + 1
      {12, 0, 1, 0, 1, 0, 1, 1, 26},  // airline: c = 13, span 14 + 12
  };
  for (const Case& c : cases) {
    SspTrendArmaTerm term{};
    term.seasonLength = c.s;
    term.p = c.p;
    term.q = c.q;
    term.sp = c.sp;
    term.sq = c.sq;
    term.d = c.d;
    term.sd = c.sd;
    term.differencedNotDiffuse = c.differencedNotDiffuse;
    sspBlockLagSpan(term);
    EXPECT_EQ(term.stateSpan, c.span) << c.s << " " << c.p << " " << c.q;
  }
}

TEST(SspDeclBTrendTest, StationarityOfTheArSide) {
  // Smallest root modulus of the AR polynomial from R:
  //   min(Mod(polyroot(c(1, -phi1, -phi2, ...))))
  struct Case {
    const char* statement;
    bool stationary;
  };
  const Case cases[] = {
      {"TREND t(ARMA(P=1 AR=1.5));", false},         // 0.667
      {"TREND t(ARMA(P=2 AR=(0.5 0.3)));", true},    // 1.174
      {"TREND t(ARMA(P=2 AR=(0.5 0.6)));", false},   // 0.940
      {"TREND t(ARMA(P=2 AR=(1.2 -0.5)));", true},   // 1.414, complex roots
      {"TREND t(ARMA(P=2 AR=(1.2 -1.1)));", false},  // 0.953
      {"TREND t(ARMA(S=4 SP=1 SAR=0.9));", true},    // 1.027
      {"TREND t(ARMA(S=4 SP=1 SAR=1.1));", false},   // 0.976
      {"TREND t(ARMA(P=1 AR=0.5 S=4 SP=1 SAR=1.1));", false},
      {"TREND t(ARMA(Q=1 MA=2));", true},  // the MA side is not tested
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    Step step;
    step.read(c.statement);
    ASSERT_EQ(step.run(sspHandleTrend), 0) << step.logText();
    const SspTrendDecl& d = step.decls.decls.trendDecls[0];
    EXPECT_EQ(step.logged(238, {"t"}), !c.stationary) << step.logText();
    EXPECT_EQ(d.diffuse, c.stationary ? 0 : 1);
  }
  // The coefficient keeps its value after the test.
  Step step;
  step.read("TREND t(ARMA(P=1 AR=1.5));");
  ASSERT_EQ(step.run(sspHandleTrend), 0);
  EXPECT_EQ(step.decls.decls.trendDecls[0].armaTerms[0].arPolynomials[0].coefficients[0], 1.5);
}

}  // namespace
