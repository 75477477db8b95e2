// Running compiled programs: missing-value semantics, operators and functions against closed
// forms and scipy values, IF/DO/arrays, the observation reset, STOP, run-time errors, and the
// marker trial runs a state space procedure makes before it reads data.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "compiler_fixture.h"

namespace {

using compiler_test::CompiledStep;
using compiler_test::sameBits;

const double kA = rtMissingFromChar(u'A');
const double kB = rtMissingFromChar(u'B');
const double kZ = rtMissingFromChar(u'Z');
const double kUnderscore = rtMissingFromChar(u'_');

TEST(CompilerRunTest, MissingValuesPropagateAsTheOrdinaryMissingValue) {
  CompiledStep step(
      "a = x + 1; b = x * 0; c = x / 0; d = -x; e = (x < -1e300); f = (x = .);\n"
      "g = x; h = min(x, 3); i = sum(x, 2, 5); j = mean(x, 4, .); k = x ** 2; l = exp(x);\n"
      "m = x <> 7; n = x >< 7;");
  ASSERT_TRUE(step.compiled()) << step.log();

  step.value("x") = kB;
  HostRunResult r = step.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errorFlag, 0);
  for (const char* name : {"a", "b", "d", "k", "l"})
    EXPECT_TRUE(sameBits(step.value(name), kRtMissing)) << name;  // ".B" becomes "."
  EXPECT_TRUE(sameBits(step.value("c"), kRtMissing));
  EXPECT_EQ(step.value("e"), 1);               // a missing value is below every number
  EXPECT_EQ(step.value("f"), 0);               // .B is not .
  EXPECT_TRUE(sameBits(step.value("g"), kB));  // assignment keeps the special missing value
  EXPECT_EQ(step.value("h"), 3);               // MIN, SUM and MEAN leave missing values out
  EXPECT_EQ(step.value("i"), 7);
  EXPECT_EQ(step.value("j"), 4);
  EXPECT_EQ(step.value("m"), 7);  // the max and min operators order missing values lowest
  EXPECT_TRUE(sameBits(step.value("n"), kB));

  step.value("x") = 2;
  r = step.run();
  EXPECT_EQ(r.errorFlag, 0);  // division by zero: a missing value and a note, not an error
  EXPECT_TRUE(sameBits(step.value("c"), kRtMissing));
  EXPECT_EQ(step.value("a"), 3);
  EXPECT_EQ(step.value("k"), 4);
  EXPECT_EQ(step.value("j"), 3);

  // The notes count operations over all runs (not one line per observation): a, b, c, d, k
  // and l of the first run; c of the second.
  step.ops->free(&step.compiler);
  EXPECT_NE(step.log().find("operations on missing values 6 time(s)"), std::string::npos)
      << step.log();
  EXPECT_NE(step.log().find("division by zero gave missing values 1 time(s)"), std::string::npos);
}

TEST(CompilerRunTest, ComparisonsOrderMissingValuesBelowNumbers) {
  CompiledStep step(
      "p1 = (u < d); p2 = (d < a); p3 = (a < z); p4 = (z < -1e300); p5 = (a = .a);\n"
      "p6 = (1 ^= 2) + (1 ~= 1)*10 + (2 ne 2)*100; p7 = (1 eq 1) + (1 lt 2)*10 + (2 le 1)*100;\n"
      "p8 = (3 gt 2) + (2 ge 3)*10 + (2 >= 2)*100 + (1 <= 0)*1000;\n"
      "p9 = (1 and .) + (0 or 2)*10 + (not .)*100 + (1 & 0)*1000 + (0 | 0)*10000;");
  ASSERT_TRUE(step.compiled()) << step.log();
  step.value("u") = kUnderscore;
  step.value("d") = kRtMissing;
  step.value("a") = kA;
  step.value("z") = kZ;
  step.run();
  for (const char* name : {"p1", "p2", "p3", "p4", "p5"}) EXPECT_EQ(step.value(name), 1) << name;
  EXPECT_EQ(step.value("p6"), 1);
  EXPECT_EQ(step.value("p7"), 11);
  EXPECT_EQ(step.value("p8"), 101);
  EXPECT_EQ(step.value("p9"), 110);  // missing and 0 are false
}

// Every spelling of the six comparisons, with the right operand a variable, a constant or an
// expression (three instruction forms), on equal operands and on either side of them. The order
// is the language's: ._ below ., . below .A, .A below .B ... below .Z, every missing value below
// every number; equal special missing values are equal. The expected truth comes from that order
// written out here as a key (class, rank or value), not from the compiler's comparison.
TEST(CompilerRunTest, ComparisonsAtEqualityAndAcrossMissingValues) {
  enum Relation { kEq, kNe, kLt, kLe, kGt, kGe };
  const std::pair<const char*, Relation> spellings[] = {
      {"=", kEq},  {"eq", kEq}, {"EQ", kEq}, {"^=", kNe}, {"~=", kNe}, {"ne", kNe}, {"<", kLt},
      {"lt", kLt}, {"<=", kLe}, {"le", kLe}, {">", kGt},  {"gt", kGt}, {">=", kGe}, {"ge", kGe}};
  // The key of a value in the language's order.
  auto key = [](double v) -> std::pair<int, double> {
    if (!rtIsMissing(v)) return {1, v};
    const char16_t code = rtMissingCodeChar(v);
    if (code == u'_') return {0, 0.0};
    if (code >= u'A' && code <= u'Z') return {0, 2.0 + (code - u'A')};
    return {0, 1.0};
  };
  auto holds = [&](Relation r, double x, double y) {
    const auto a = key(x), b = key(y);
    switch (r) {
      case kEq:
        return a == b;
      case kNe:
        return a != b;
      case kLt:
        return a < b;
      case kLe:
        return a <= b;
      case kGt:
        return a > b;
      default:
        return a >= b;
    }
  };
  std::string program;
  for (size_t k = 0; k < std::size(spellings); ++k) {
    const std::string op = spellings[k].first, n = std::to_string(k);
    program += "v" + n + " = (x " + op + " y); c" + n + " = (x " + op + " 2); e" + n +
               " = (x * 1 " + op + " y * 1);\n";
  }
  CompiledStep step(program);
  ASSERT_TRUE(step.compiled()) << step.log();
  const double pairs[][2] = {{2, 2},           {1, 2},      {2, 1},
                             {-0.0, 0.0},      {-1e300, 2}, {kRtMissing, kRtMissing},
                             {kA, kA},         {kZ, kZ},    {kUnderscore, kRtMissing},
                             {kRtMissing, kA}, {kB, kA},    {kZ, -1e300},
                             {kRtMissing, 2},  {kA, 2}};
  for (const auto& pair : pairs) {
    const double x = pair[0], y = pair[1];
    step.value("x") = x;
    step.value("y") = y;
    ASSERT_EQ(step.run().status, 0);
    // x * 1 and y * 1 turn a special missing value into the ordinary one.
    const double xe = rtIsMissing(x) ? kRtMissing : x, ye = rtIsMissing(y) ? kRtMissing : y;
    for (size_t k = 0; k < std::size(spellings); ++k) {
      const auto [op, relation] = spellings[k];
      const std::string n = std::to_string(k);
      SCOPED_TRACE(std::string("x ") + op + " y, x = " + std::to_string(key(x).first) + ":" +
                   std::to_string(key(x).second) + ", y = " + std::to_string(key(y).first) + ":" +
                   std::to_string(key(y).second));
      EXPECT_EQ(step.value(("v" + n).c_str()), holds(relation, x, y) ? 1 : 0);
      EXPECT_EQ(step.value(("c" + n).c_str()), holds(relation, x, 2) ? 1 : 0);
      EXPECT_EQ(step.value(("e" + n).c_str()), holds(relation, xe, ye) ? 1 : 0);
    }
  }
}

TEST(CompilerRunTest, OperatorsAndFunctionsMatchClosedForms) {
  // References: the closed forms written beside them; the normal probabilities from
  // scipy.stats.norm (cdf(1.96), cdf(0.25), pdf(0.25)/2, pdf(-1.3)).
  struct Case {
    const char* expression;
    double expected;
  };
  const std::vector<Case> cases = {
      {"-2**2", -4},
      {"2**3**2", 512},
      {"2**-1", 0.5},
      {"(-8)**(1/3) = .", 1},  // a negative base with a fractional power is invalid
      {"7 - 2 - 1", 4},
      {"12 / 3 / 2", 2},
      {"1 + 2 * 3 ** 2", 19},
      {"not 0 + 1", 2},  // NOT binds tighter than +
      {"probnorm(1.96)", 0.9750021048517795},
      {"cdf('normal', 1.96)", 0.9750021048517795},
      {"cdf('NORMAL', 1, 0.5, 2)", 0.5987063256829237},
      {"pdf('normal', 1, 0.5, 2)", 0.19333405840142465},
      {"pdf('normal', -1.3)", 0.17136859204780736},
      {"logistic(2)", 0.8807970779778823},  // 1/(1+e^-2)
      {"logistic(-800)", 0},                // no overflow
      {"arcos(0.5)", 1.0471975511965979},   // pi/3
      {"arsin(1)", M_PI / 2},
      {"atan(2)", 1.1071487177940904},
      {"tanh(0.7)", 0.6043677771171636},
      {"log10(1000)", 3},
      {"log(exp(2.5))", 2.5},
      {"sqrt(2.25)", 1.5},
      {"abs(-3.5)", 3.5},
      {"int(-2.7)", -2},
      {"round(2.5)", 3},
      {"round(-2.5)", -3},
      {"round(1.234, 0.01)", 1.23},
      {"ceil(1.2) + floor(-1.2)*10", -18},
      {"mod(-7, 3)", -1},  // the sign of the dividend
      {"mod(7.5, 2)", 1.5},
      {"min(4, 2, 8) + max(4, 2, 8)*10", 82},
      {"sum(1, 2, 3) + mean(1, 2, 6)*10", 36},
      {"sin(0.3)**2 + cos(0.3)**2", 1},
      {"tan(0.4) - sin(0.4)/cos(0.4)", 0},
      {"5 <> 3 + 5 >< 3", 8},
      {"'01JAN1960'd", 0},     // date literals count days from 1 January 1960
      {"'31jan1983'D", 8431},  // Python: (date(1983, 1, 31) - date(1960, 1, 1)).days
      {"'1feb60'd", 31},
  };
  for (const Case& c : cases) {
    CompiledStep step(std::string("y = ") + c.expression + ";");
    ASSERT_TRUE(step.compiled()) << c.expression << "\n" << step.log();
    const HostRunResult r = step.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_NEAR(step.value("y"), c.expected, 1e-14 * std::max(1.0, std::fabs(c.expected)))
        << c.expression;
  }
}

TEST(CompilerRunTest, InvalidArgumentsGiveMissingValuesAndSetTheErrorFlag) {
  for (const char* expression : {"log(0)", "log10(-1)", "sqrt(-1)", "arcos(2)", "mod(5, 0)",
                                 "exp(1000)", "round(3, 0)", "cdf('normal', 0, 0, 0)"}) {
    CompiledStep step(std::string("y = ") + expression + "; z = 1;");
    ASSERT_TRUE(step.compiled()) << expression;
    const HostRunResult r = step.run();
    EXPECT_EQ(r.status, 0) << expression;
    EXPECT_EQ(r.errorFlag, 1) << expression;
    EXPECT_TRUE(sameBits(step.value("y"), kRtMissing)) << expression;
    EXPECT_EQ(step.value("z"), 1) << expression;  // the run goes on
  }
}

// After a run that raised the error flag, the report names the operation that raised it, at
// the place of its statement (the fixture's step starts on line 1, the statements on line 2):
// the last one of the run when there were several.
TEST(CompilerRunTest, TheRunErrorReportNamesTheOperationAndItsPlace) {
  const struct {
    const char* statements;
    const char* says;
  } cases[] = {
      {"y = log(0);",
       "line 2, column 1: the programming statement here takes the logarithm (LOG) "
       "of a number that is not positive"},
      {"z = 1;\ny = sqrt(-4);",
       "line 3, column 1: the programming statement here takes the "
       "square root (SQRT) of a negative number"},
      {"y = mod(5, 0);", "takes a number modulo 0"},
      {"y = exp(1000);", "overflows: its result is too large for a number"},
      {"y = 1e300 * 1e300;", "overflows"},
      {"y = (-8) ** 0.5;", "raises a negative number to a power that is not whole"},
      {"y = sqrt(-1); w = log(-1);", "takes the logarithm (LOG)"},
  };
  for (const auto& c : cases) {
    CompiledStep step(c.statements);
    ASSERT_TRUE(step.compiled()) << c.statements;
    EXPECT_EQ(step.run().errorFlag, 1) << c.statements;
    step.ops->reportRunError(&step.compiler, 0);
    EXPECT_NE(step.log().find(c.says), std::string::npos) << c.statements << "\n" << step.log();
  }
  // A run without an error reports nothing.
  CompiledStep fine("y = sqrt(4);");
  EXPECT_EQ(fine.run().errorFlag, 0);
  fine.ops->reportRunError(&fine.compiler, 0);
  EXPECT_EQ(fine.log().find("ERROR"), std::string::npos) << fine.log();
}

TEST(CompilerRunTest, IfAndDoStatements) {
  CompiledStep step(
      "s = 0; do i = 1 to 10 by 2; s = s + i; end;\n"
      "w = 1; do while (w < 100); w = w * 3; end;\n"
      "u = 0; do until (u >= 5); u = u + 2; end;\n"
      "n = 0; do k = 5 to 1 by -1; n = n + 1; end;\n"
      "do j = 1 to 3 while (j < 3); m = j; end;\n"
      "do j2 = 1 to 3 until (j2 >= 2); q = j2; end;\n"
      "t = 0; do a = 1 to 3; do b = 1 to a; t = t + b; end; end;\n"
      "if x > 0 then sign = 1; else if x < 0 then sign = -1; else sign = 0;\n"
      "if x > 0 then do; p1 = 1; p2 = 2; end; else do; p1 = -1; p2 = -2; end;\n"
      "do; grouped = 7; end;\n"
      "e = 0; do r = 1 to lim; e = e + 1; end;");
  ASSERT_TRUE(step.compiled()) << step.log();
  step.value("x") = -3;
  step.value("lim") = 4;
  HostRunResult r = step.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errorFlag, 0);
  EXPECT_EQ(step.value("s"), 25);  // 1+3+5+7+9
  EXPECT_EQ(step.value("i"), 11);  // the index after the loop
  EXPECT_EQ(step.value("w"), 243);
  EXPECT_EQ(step.value("u"), 6);
  EXPECT_EQ(step.value("n"), 5);
  EXPECT_EQ(step.value("m"), 2);
  EXPECT_EQ(step.value("q"), 2);
  EXPECT_EQ(step.value("t"), 10);  // 1 + (1+2) + (1+2+3)
  EXPECT_EQ(step.value("sign"), -1);
  EXPECT_EQ(step.value("p1"), -1);
  EXPECT_EQ(step.value("p2"), -2);
  EXPECT_EQ(step.value("grouped"), 7);
  EXPECT_EQ(step.value("e"), 4);

  step.value("x") = 0;
  step.value("lim") = kRtMissing;  // invalid loop bounds: the loop is skipped, an error
  r = step.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errorFlag, 1);
  EXPECT_EQ(step.value("sign"), 0);
  EXPECT_EQ(step.value("e"), 0);
  step.value("x") = kRtMissing;  // a missing condition is false
  step.run();
  EXPECT_EQ(step.value("sign"), -1);
}

TEST(CompilerRunTest, ArraysAndTheObservationReset) {
  CompiledStep step(
      "array c[3] c1-c3 (1 2 3);\n"
      "array m{2,2};\n"
      "array v[*] x y z;\n"
      "do i = 1 to 2; do j = 1 to 2; m[i,j] = 10*i + j; end; end;\n"
      "t = c[2] + m[2,1] + dim(m) + dim(m, 2) + dim(v);\n"
      "c[3] = c[3] + 1;\n"
      "v[k] = 5;\n"
      "total = sum(x, y, z);\n"
      "of = sum(of c[*]) + 10*max(of m1-m4) + 1000*mean(of c1 c2);");
  ASSERT_TRUE(step.compiled()) << step.log();
  HostProgramSymbol* m = step.symbol("m");
  ASSERT_EQ(m->kind, 'a');
  const auto* mv = reinterpret_cast<const HostArrayValue*>(m->value);
  EXPECT_EQ(mv->count, 4);
  EXPECT_EQ(mv->dimensionCount, 2);
  EXPECT_EQ(std::string(mv->elements[2]->name, mv->elements[2]->length), "m3");

  step.value("k") = 2;
  HostRunResult r = step.run();
  EXPECT_EQ(r.status, 0);
  for (int e = 1; e <= 4; ++e)
    EXPECT_EQ(step.element("m", e), std::vector<double>({11, 12, 21, 22})[e - 1]);
  EXPECT_EQ(step.value("t"), 2 + 21 + 2 + 2 + 3);
  EXPECT_EQ(step.value("c3"), 4);
  EXPECT_EQ(step.value("y"), 5);
  EXPECT_EQ(step.value("total"), 5);  // x and z are missing
  EXPECT_EQ(step.value("of"), 1 + 2 + 4 + 10 * 22 + 1000 * 1.5);

  // A new observation resets what the program assigns, but not array elements with initial
  // values (they are retained) nor what it only reads.
  step.ops->newObs(&step.compiler);
  EXPECT_TRUE(sameBits(step.value("m1"), kRtMissing));
  EXPECT_TRUE(sameBits(step.value("t"), kRtMissing));
  EXPECT_EQ(step.value("c3"), 4);
  EXPECT_EQ(step.value("k"), 2);
  r = step.run(false);
  EXPECT_EQ(step.value("c3"), 5);

  // A subscript out of range ends the run with a status that reportRunError explains.
  step.value("k") = 4;
  r = step.run();
  EXPECT_EQ(r.status, 1);
  step.ops->reportRunError(&step.compiler, r.status);
  EXPECT_NE(step.log().find("line 8, column 1: an array subscript is out of range"),
            std::string::npos)
      << step.log();
}

TEST(CompilerRunTest, SubscriptsThatIntroduceNewNames) {
  // The subscript makes nine new symbols while the array's subscript is being read.
  CompiledStep step("array a[3] (5 6 7); y = a[k1 + k2 + k3 + k4 + k5 + k6 + k7 + k8 + k9];");
  ASSERT_TRUE(step.compiled()) << step.log();
  for (const char* name : {"k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9"})
    step.value(name) = 0;
  step.value("k4") = 2;
  EXPECT_EQ(step.run().status, 0);
  EXPECT_EQ(step.value("y"), 6);
}

TEST(CompilerRunTest, StopEndsTheRun) {
  CompiledStep step("if x > 5 then stop; y = 1; if x < 0 then abort;");
  ASSERT_TRUE(step.compiled());
  step.value("x") = 6;
  HostRunResult r = step.run();
  EXPECT_EQ(r.stopped, 1);
  EXPECT_EQ(r.errorFlag, 0);
  EXPECT_TRUE(sameBits(step.value("y"), kRtMissing));
  step.value("x") = -1;
  r = step.run();
  EXPECT_EQ(r.stopped, 1);
  EXPECT_EQ(r.errorFlag, 1);
  EXPECT_EQ(step.value("y"), 1);
}

// The cycle block of a state space model: its transition is rho times a rotation by lambda.
// Before any data are read the procedure runs the program with the marker .A in the
// parameters and responses (what the program assigns must not hold the marker afterwards),
// then with .A in the transition symbols and the ordinary missing value in the parameters
// (transition elements the program computes turn ordinary missing; the others keep .A).
TEST(CompilerRunTest, CycleProgramAndMarkerTrialRuns) {
  CompiledStep step(
      "parms rho lambda;\n"
      "model y = x;\n"
      "state t11 t12 t21 t22;\n"
      "c = cos(lambda); s = sin(lambda);\n"
      "t11 = rho*c; t12 = rho*s; t21 = -rho*s;\n"
      "level = x * rho;");
  ASSERT_TRUE(step.compiled()) << step.log();
  step.value("rho") = 0.9;
  step.value("lambda") = 2 * M_PI / 12;
  step.value("x") = 2;
  step.run();
  EXPECT_DOUBLE_EQ(step.value("t11"), 0.9 * std::cos(M_PI / 6));
  EXPECT_DOUBLE_EQ(step.value("t12"), 0.9 * 0.5);
  EXPECT_DOUBLE_EQ(step.value("t21"), -0.9 * 0.5);
  EXPECT_DOUBLE_EQ(step.value("level"), 1.8);

  // First trial run: parameters and the response hold the marker, and keep it.
  for (const char* name : {"rho", "lambda", "y"}) step.value(name) = kA;
  step.run();
  for (const char* name : {"rho", "lambda", "y"}) EXPECT_TRUE(sameBits(step.value(name), kA));
  EXPECT_TRUE(sameBits(step.value("t11"), kRtMissing));

  // Second trial run: t22 is not computed by the program and keeps the marker.
  step.ops->newObs(&step.compiler);
  for (const char* name : {"t11", "t12", "t21", "t22"}) step.value(name) = kA;
  for (const char* name : {"rho", "lambda", "x"}) step.value(name) = kRtMissing;
  step.run(false);
  for (const char* name : {"t11", "t12", "t21", "level"})
    EXPECT_TRUE(sameBits(step.value(name), kRtMissing)) << name;
  EXPECT_TRUE(sameBits(step.value("t22"), kA));
}

TEST(CompilerRunTest, ProgramThatAssignsAParameterLosesTheMarker) {
  CompiledStep step("parms rho; rho = 0.5; model y = x;");
  ASSERT_TRUE(step.compiled());
  step.value("rho") = kA;
  step.run();
  EXPECT_EQ(step.value("rho"), 0.5);  // the procedure refuses this program
}

}  // namespace
