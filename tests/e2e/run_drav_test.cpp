// PROC DRAV through `tidemark run`: the example programs' statements are read, their effects
// parsed and built, the design levelized, the parameters named and each BY group's observations
// read, and every group ends with its note (estimation is not part of the procedure yet); bad
// statements, effects and options end the step with their message, the run with exit status 1,
// and the next step still runs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunDravTest : public FitCommandTest {
 protected:
  std::string program(const std::string& body) {
    return write("p.tm", "libname ex '" + kExamples + "/data';\n" + body);
  }
};

// Each example program reads its statements, builds its effects and ends with the note. The
// effect counts are the programs' items counted by hand (a|b is a, b and a*b); the constructed
// effects are one record per spline and one per polynomial term (a polynomial of degree 2 in one
// variable has the terms x and x^2).
//
// The observations are the data sets' rows (wc -l less the header line; none has a missing
// value). With an intercept the last column of every effect with CLASS variables is its
// reference, so the free parameters are 20 - 4 (gender, children, gender*children and
// rating(gender)), 19 - 4 (city twice, education*city, heducation(college)) and 18 - 3 (foreign,
// income*foreign, youngkids(foreign)). The parameters, counted by hand from the data sets' levels
// (every CLASS variable has two levels, and all four gender-by-children cells occur in
// affairs.csv); a CLASS effect has a column per level (combination), the last one being the
// reference, and a B-spline of degree d with k interior knots has k + d + 1 columns:
//   affairs (censored): Intercept, age, married (2 + 2 + 1 = 5), religiousness, rating,
//     gender (2), children (2), gender*children (4), rating(gender) (2), _Sigma: 20.
//   psid1976 (two-step, second stage by least squares: no _Sigma, no correlation):
//     participation (discrete, two levels: the intercept is the only threshold): Intercept, age,
//     education, youngkids, oldkids, fincome, city (2) = 8; wage: Intercept, education, exper
//     (x and x^2: 2), city (2), education*city (2), heducation(college) (2) = 10; and
//     _wage.lambda: 19.
//   swisslabor (discrete, two levels): Intercept, income, agespline (3 + 3 + 1 = 7), education,
//     youngkids, oldkids, foreign (2), income*foreign (2), youngkids(foreign) (2): 18.
TEST_F(RunDravTest, TheExampleProgramsRunToTheirNote) {
  struct Case {
    const char* file;
    const char* counts;
    const char* note;
  } const cases[] = {
      {"affairs_tobit.tm", "hold 8 effects; the EFFECT statements give 1 constructed",
       "601 observations of ex.affairs were read for a model of 20 parameters, 16 of them free"},
      {"psid1976_selection.tm", "hold 11 effects; the EFFECT statements give 2 constructed",
       "753 observations of ex.psid1976 were read for a model of 19 parameters, 15 of them free"},
      {"swisslabor_probit.tm", "hold 8 effects; the EFFECT statements give 1 constructed",
       "872 observations of ex.swisslabor were read for a model of 18 parameters, 15 of them "
       "free"},
  };
  for (const Case& c : cases) {
    std::ifstream in(kExamples + "/programs/" + c.file);
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    const std::string relative = "'examples/data'";
    ASSERT_NE(body.find(relative), std::string::npos) << c.file;
    body.replace(body.find(relative), relative.size(), "'" + kExamples + "/data'");
    const RunResult result = runTidemark("run " + write(c.file, body));
    EXPECT_EQ(result.exitCode, 0) << c.file << "\n" << result.output;
    EXPECT_NE(result.output.find(c.counts), std::string::npos) << c.file << "\n" << result.output;
    EXPECT_NE(result.output.find(c.note), std::string::npos) << c.file << "\n" << result.output;
    EXPECT_NE(result.output.find("estimation is not available yet"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  }
}

// Crossed, nested and bar effects beside spline and polynomial EFFECT statements. The bar item
// with order limit 2 gives the six terms of R's terms(y ~ (gender + children + religiousness)^2);
// sp, pl, rating(gender) and age*gender add four. The spline is one record; the polynomial of
// degree 2 in two variables has choose(2 + 2, 2) - 1 = 5 terms.
TEST_F(RunDravTest, CrossedNestedBarAndConstructedEffectsParse) {
  const RunResult result = runTidemark(
      "run " + program("proc drav data=ex.affairs;\n"
                       "  class gender children;\n"
                       "  effect sp = spline(age / nknots=3);\n"
                       "  effect pl = polynomial(education occupation / degree=2);\n"
                       "  model affairs = gender|children|religiousness@2 sp pl rating(gender)\n"
                       "                  age*gender;\n"
                       "run;\n"));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("hold 10 effects; the EFFECT statements give 6 constructed"),
            std::string::npos)
      << result.output;
}

TEST_F(RunDravTest, BadStatementsEndTheStepWithTheirMessage) {
  struct Case {
    const char* statements;  // after "proc drav data=ex.affairs"
    const char* message;
  } const cases[] = {
      {"; class gender;", "No MODEL statement"},
      {" heckit; model affairs = age;", "needs two MODEL statements; only one"},
      {"; model affairs = age; bounds 0 <= x1 - x100000000 <= 1;", "names more than 100000 names"},
      {"; model affairs = age; restrict age + ;", "ends too early"},
      {"; model affairs = age / discrete(order=bogus);", "unknown value bogus of ORDER="},
      {" seed=2147483648; model affairs = age;", "SEED= is too large"},
      {"; model affairs = age nosuch;", "Variable nosuch is not on the input data set"},
      {"; model affairs = age*gender;", "gender is a character variable and must be listed in"},
      {"; model affairs = age|rating@x;", "\"x\" is not expected here in the MODEL"},
      {"; effect s = spline(age / nknots=3 bogus); model affairs = s;", "has no option bogus"},
      {"; effect s = polynomial(age / basis=bspline); model affairs = s;",
       "option basis does not apply to a polynomial effect"},
      {"; effect s = spline(nosuch); model affairs = s;", "Variable nosuch is not on the input"},
      {"; class gender nosuch; model affairs = age gender;", "Variable nosuch is not on the input"},
      // gender has a column per level: no parameter carries the effect's own name.
      {"; class gender; model affairs = age gender; bounds 0 <= gender <= 1;",
       "names GENDER, which is not a parameter"},
  };
  for (const Case& c : cases) {
    const RunResult result = runTidemark(
        "run " + program(std::string("proc drav data=ex.affairs") + c.statements +
                         "\nrun;\nproc drav data=ex.affairs; model affairs = age; run;\n"));
    EXPECT_EQ(result.exitCode, 1) << c.statements << "\n" << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << c.statements << "\n"
                                                                << result.output;
    // the second step still runs
    EXPECT_NE(result.output.find("estimation is not available yet"), std::string::npos)
        << c.statements;
  }
}

TEST_F(RunDravTest, ADataSetWithoutRowsEndsTheStepWithAWarning) {
  write("empty.csv", "affairs,age\n");
  const RunResult result =
      runTidemark("run " + write("e.tm", "libname d '" + folder_.string() +
                                             "';\nproc drav data=d.empty; model affairs = age;"
                                             " run;\n"));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("WARNING: No observations were read"), std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("estimation is not available"), std::string::npos);
}

// The restrictions and bounds are checked against the parameters of the levelized design.
TEST_F(RunDravTest, RestrictionsNameTheParameters) {
  const RunResult result =
      runTidemark("run " + program("proc drav data=ex.affairs; class gender;\n"
                                   "  model affairs = age rating gender / censored(lb=0);\n"
                                   "  bounds _Sigma > 0; restrict age = rating; run;\n"));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // Intercept, age, rating, gender (2 levels), _Sigma.
  EXPECT_NE(result.output.find("601 observations of ex.affairs were read for a model of 6 "
                               "parameters"),
            std::string::npos)
      << result.output;
}

// A crossed CLASS effect has one column per level combination that occurs, named by its
// levels: A*B over the rows below has ApBu, ApBv and AqBu but no AqBv (Intercept, 3 columns and
// _Sigma: 5 parameters).
TEST_F(RunDravTest, CrossedColumnsAreTheObservedCombinations) {
  write("ab.csv", "A,B,y\np,u,1\np,v,2\nq,u,3\np,u,4\nq,u,2\np,v,1\n");
  struct Case {
    const char* name;
    bool parameter;
  } const cases[] = {{"ApBu", true}, {"ApBv", true}, {"AqBu", true}, {"AqBv", false}};
  for (const Case& c : cases) {
    const RunResult result = runTidemark(
        "run " + write("ab.tm", "libname d '" + folder_.string() +
                                    "';\nproc drav data=d.ab; class A B; model y = A*B;\n"
                                    "bounds 0 <= " +
                                    c.name + " <= 1; run;\n"));
    const bool noted =
        result.output.find("6 observations of d.ab were read for a model of 5 parameters") !=
        std::string::npos;
    EXPECT_EQ(noted, c.parameter) << c.name << "\n" << result.output;
    EXPECT_EQ(result.exitCode, c.parameter ? 0 : 1) << c.name << "\n" << result.output;
  }
}

// CLASS levels are the formatted values: with the format 3. the values 1.2, 1.4 and 1.3 all
// print as "1" and 2.2, 2.4, 2.1 as "2", so c has 2 levels (6 without the format); with $1. the
// texts ab, ac and b have the levels "a" and "b". Parameters: Intercept, c (2), g (2), _Sigma.
TEST_F(RunDravTest, ClassLevelsAreTheFormattedValues) {
  write("f.csv", "c,g,y\n1.2,ab,1\n1.4,ac,2\n2.2,b,3\n2.4,ab,1\n1.3,b,5\n2.1,ac,2\n");
  write("f.attrs.csv", "NAME,LABEL,FORMAT\nc,,3.\ng,,$1.\n");
  const RunResult result = runTidemark(
      "run " + write("f.tm", "libname d '" + folder_.string() +
                                 "';\nproc drav data=d.f; class c g; model y = c g; run;\n"));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("6 observations of d.f were read for a model of 6 parameters"),
            std::string::npos)
      << result.output;
}

// Each BY group is levelized and read on its own. The parameters come from the whole data set:
// Intercept, x, A (levels p, q and r: 3 columns) and _Sigma, 6. Group 1 has six rows, one with a
// missing x and one with a missing A, so 4 are usable: fewer than the parameters, the group is
// skipped. Group 2 has six usable rows with all three levels: Ar is the reference, 5 free.
// Group 3 has eight rows of levels p and q only, one with a missing y, so 7 are usable; Ar is
// absent there and Aq is the group's reference: Intercept, x, Ap and _Sigma are free, 4.
TEST_F(RunDravTest, EachByGroupReadsItsOwnObservations) {
  write("g.csv",
        "g,A,x,y\n"
        "1,p,1,2\n1,q,2,3\n1,p,,4\n1,,3,1\n1,r,4,2\n1,p,5,7\n"
        "2,p,1,2\n2,q,2,3\n2,r,3,4\n2,q,4,1\n2,r,5,2\n2,p,6,5\n"
        "3,p,1,2\n3,q,2,\n3,p,3,4\n3,q,4,1\n3,p,5,2\n3,q,6,3\n3,p,7,1\n3,q,8,2\n");
  const RunResult result = runTidemark(
      "run " + write("b.tm", "libname d '" + folder_.string() +
                                 "';\nproc drav data=d.g; by g; class A; model y = x A; run;\n"));
  EXPECT_NE(result.output.find("The BY group has 4 usable observations, fewer than the model's "
                               "parameters"),
            std::string::npos)
      << result.output;
  for (const char* note : {"6 observations of d.g were read for a model of 6 parameters, 5 of "
                           "them free",
                           "7 observations of d.g were read for a model of 6 parameters, 4 of "
                           "them free"})
    EXPECT_NE(result.output.find(note), std::string::npos) << note << "\n" << result.output;

  // A discrete response (levels a, b and c: Intercept, x and _Limit2, the intercept standing
  // for the first threshold) in three groups: group 1 has all three levels, 3 free; group 2 has
  // a and b, so _Limit2 has no place there, 2 free; group 3 has the single level a and is not
  // analysed.
  write("dg.csv",
        "g,x,d\n1,1,a\n1,2,b\n1,3,c\n1,4,b\n2,1,a\n2,2,b\n2,3,a\n2,4,b\n"
        "3,1,a\n3,2,a\n3,3,a\n3,5,a\n");
  const RunResult discrete = runTidemark(
      "run " + write("dg.tm", "libname d '" + folder_.string() +
                                  "';\nproc drav data=d.dg; by g; model d = x / discrete; run;\n"));
  for (const char* note : {"4 observations of d.dg were read for a model of 3 parameters, 3 of",
                           "4 observations of d.dg were read for a model of 3 parameters, 2 of",
                           "The discrete dependent variable d has fewer than two levels"})
    EXPECT_NE(discrete.output.find(note), std::string::npos) << note << "\n" << discrete.output;
}

// Sample selection: s selects y where it is 'yes'; the five 'no' rows have no y (and one a z far
// out of range) and are used all the same (10 rows). A condition no row meets drops y's equation:
// of Intercept, x, z, _Sigma and _Rho besides the selection equation's Intercept and x, 2 stay
// free; in two steps the group ends. With zero weights on every 'no' row the level no has no used
// observation.
TEST_F(RunDravTest, SampleSelectionChecksOnlyTheSelectedOutcome) {
  write("sel.csv",
        "s,x,y,z,w\nyes,1,2.5,1,1\nyes,2,3.1,2,1\nno,3,,1e153,0\nyes,4,5.2,3,1\nno,5,,2,0\n"
        "no,6,,4,0\nyes,7,8.9,1,1\nno,8,,3,0\nyes,9,9.5,2,1\nno,10,,5,0\n");
  struct Case {
    const char* options;
    const char* statements;
    std::vector<const char*> lines;
  } const cases[] = {
      {"",
       "select(s='yes')",
       {"10 observations of d.sel were read for a model of 6 parameters, 6 of them free"}},
      {"",
       "select(s='maybe')",
       {"WARNING: No used observation selects the outcome y in this group.",
        "10 observations of d.sel were read for a model of 6 parameters, 2 of them free"}},
      {" heckit",
       "select(s='maybe')",
       {"ERROR: No used observation selects the outcome y in this group.",
        "ERROR: The HECKIT option needs two MODEL statements"}},
      {"; weight w",
       "select(s='yes')",
       {"ERROR: The level no of the selection variable s has no used observation."}},
  };
  for (const Case& c : cases) {
    const RunResult result = runTidemark(
        "run " + write("sel.tm", "libname d '" + folder_.string() + "';\nproc drav data=d.sel" +
                                     c.options + "; model s = x / discrete; model y = z / " +
                                     c.statements + "; run;\n"));
    for (const char* line : c.lines)
      EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
  }
}

// Box-Cox: y (0 in row 3) and x (0 in row 7) lose their transformation with a warning each, the
// rows stay, and their power _Lambda1, transforming nothing, leaves the model: Intercept, x and
// _Sigma stay free.
// A discrete outcome d (levels a, b, c; Intercept, z and _Limit2 beside s's Intercept and x and
// _Rho) keeps the levels its selected rows show: the 'yes' rows show a and b only, so _Limit2
// leaves (5 free); the 'no' rows show all three (6 free). Where the selected rows show a single
// level the outcome is dropped after 2018: s's Intercept and x stay free.
// An outcome dropped in one BY group is back in the next: s (levels 1, 2, 6, 7: Intercept, x,
// _Limit2, _Limit3), y (Intercept, z, _Sigma) and _Rho make 8 parameters. Group 1 has s = 1 and 2
// only, none selected by s = 6: only s's Intercept and x are free. Group 2 has s = 6 and 7: s's
// Intercept and x, y's three and _Rho, 6 free.
TEST_F(RunDravTest, AnOutcomeDroppedInOneGroupIsBackInTheNext) {
  write("bysel.csv",
        "g,s,x,y,z\n1,1,1,,1\n1,2,2,,3\n1,1,3,,5\n1,2,4,,2\n1,1,5,,4\n1,2,6,,1\n1,1,7,,3\n1,2,8,,"
        "5\n1,1,9,,2\n1,2,10,,4\n2,6,1,2.0,1\n2,7,2,,4\n2,6,3,2.6,2\n2,7,4,,5\n2,6,5,3.2,3\n2,7,6,,"
        "1\n2,6,7,3.8,4\n2,7,8,,2\n2,6,9,4.4,5\n2,7,10,,3\n");
  const RunResult result = runTidemark(
      "run " + write("bysel.tm", "libname d '" + folder_.string() +
                                     "';\nproc drav data=d.bysel; by g; model s = x / discrete;"
                                     " model y = z / select(s=6); run;\n"));
  for (const char* line :
       {"WARNING: No used observation selects the outcome y in this group.",
        "10 observations of d.bysel were read for a model of 8 parameters, 2 of them free",
        "10 observations of d.bysel were read for a model of 8 parameters, 6 of them free"})
    EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
}

TEST_F(RunDravTest, SampleSelectionDiscreteOutcomeKeepsItsSelectedLevels) {
  write("seld.csv",
        "s,x,d,z\nyes,1,a,1\nyes,2,b,2\nno,3,c,1\nyes,4,a,3\nno,5,c,2\nno,6,b,4\n"
        "yes,7,b,1\nno,8,a,3\nyes,9,a,2\nno,10,c,5\nyes,11,b,2\nno,12,a,1\n");
  write("one.csv",
        "s,x,d,z\nyes,1,a,1\nyes,2,a,2\nno,3,c,1\nyes,4,a,3\nno,5,b,2\nno,6,b,4\n"
        "yes,7,a,1\nno,8,c,3\n");
  struct Case {
    const char* data;
    const char* condition;
    std::vector<const char*> lines;
  } const cases[] = {
      {"seld", "yes", {"12 observations of d.seld were read for a model of 6 parameters, 5 of"}},
      {"seld", "no", {"12 observations of d.seld were read for a model of 6 parameters, 6 of"}},
      {"one",
       "yes",
       {"WARNING: The discrete dependent variable d has fewer than two levels.",
        "8 observations of d.one were read for a model of 6 parameters, 2 of"}},
  };
  for (const Case& c : cases) {
    const RunResult result =
        runTidemark("run " + write("seld.tm", "libname d '" + folder_.string() +
                                                  "';\nproc drav data=d." + c.data +
                                                  "; class d; model s = x / discrete;"
                                                  " model d = z / discrete select(s='" +
                                                  c.condition + "'); run;\n"));
    for (const char* line : c.lines)
      EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
  }
}

TEST_F(RunDravTest, BoxCoxValuesNotPositiveDropTheTransformation) {
  write("bc.csv", "x,y\n1,2\n2,3\n3,0\n4,5\n5,1\n6,7\n0,2\n");
  const RunResult result = runTidemark(
      "run " + write("bc.tm", "libname d '" + folder_.string() +
                                  "';\nproc drav data=d.bc; model y = x / boxcox(y x); run;\n"));
  for (const char* line :
       {"WARNING: The Box-Cox transformed variable y has the value 0",
        "WARNING: The Box-Cox transformed variable x has the value 0",
        "7 observations of d.bc were read for a model of 4 parameters, 3 of them free"})
    EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
}

TEST_F(RunDravTest, OutOfRangeStepSizesWarnAndTheStepGoesOn) {
  const RunResult result =
      runTidemark("run " + program("proc drav data=ex.affairs limitlog=1.5e-5 derepsilon=0.0011;\n"
                                   "model affairs = age; run;\n"));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("WARNING: The LIMITLOG= value 1.5e-05"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("WARNING: The value 0.0011 is out of range"), std::string::npos)
      << result.output;
}

}  // namespace
