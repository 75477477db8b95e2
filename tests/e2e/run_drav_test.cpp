// PROC DRAV through `tidemark run`: the example programs' statements are read, their effects
// parsed and built, the design levelized, the parameters named and each BY group's observations
// read, and every group ends with its note (one-equation models are estimated and their fit
// summary, convergence status and estimates listed, the others not yet); bad statements, effects
// and options end the step with their message, the run with exit status 1, and the next step
// still runs.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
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
// The starting values' least squares then leave out the collinear columns: a B-spline basis sums
// to one (one column collinear with the intercept), and gender*children beside the intercept,
// gender and children spans the four cells with one more column (two of its three collinear).
// So 16 - 3 = 13 free for affairs and 15 - 1 = 14 for swisslabor; the two-step selection model
// starts its participation equation only, with no collinear column.
TEST_F(RunDravTest, TheExampleProgramsRunToTheirNote) {
  struct Case {
    const char* file;
    const char* counts;
    const char* note;
    const char* starts;  // the starting values' note, or null
  } const cases[] = {
      {"affairs_tobit.tm", "hold 8 effects; the EFFECT statements give 1 constructed",
       "601 observations of ex.affairs were read for a model of 20 parameters, 13 of them free",
       "Starting values were computed from the total analysis weight 601; 3 regression"},
      {"psid1976_selection.tm", "hold 11 effects; the EFFECT statements give 2 constructed",
       "753 observations of ex.psid1976 were read for a model of 19 parameters, 15 of them free",
       "Starting values were computed from the total analysis weight 753; 0 regression"},
      {"swisslabor_probit.tm", "hold 8 effects; the EFFECT statements give 1 constructed",
       "872 observations of ex.swisslabor were read for a model of 18 parameters, 14 of them "
       "free",
       "Starting values were computed from the total analysis weight 872; 1 regression"},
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
    if (c.starts != nullptr) {
      EXPECT_NE(result.output.find(c.starts), std::string::npos) << c.file << "\n" << result.output;
    }
    // The one-equation models are estimated; the selection model is not yet.
    const bool selection = std::string(c.file) == "psid1976_selection.tm";
    EXPECT_EQ(result.output.find("estimation is not available yet") != std::string::npos, selection)
        << result.output;
    EXPECT_EQ(result.output.find("Convergence Status") != std::string::npos, !selection)
        << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  }
}

// Each group's data is described before estimation, in the listing and the HTML report. The
// values were computed from the data sets by R:
//   a <- read.csv("affairs.csv"); mean(a$affairs) 1.455907, sd(a$affairs) 3.298758,
//     sum(a$affairs <= 0) 451; table(a$gender) female 315 male 286; children no 171 yes 430
//   s <- read.csv("swisslabor.csv"); table(s$participation) no 471 yes 401; foreign no/yes
//   p <- read.csv("psid1976.csv"); mean(p$wage) 2.374565, sd(p$wage) 3.241829,
//     sum(p$participation == "yes") 428; table(p$participation) no 325 yes 428; city, college
// A discrete response is described by its profile, not among the CLASS levels.
TEST_F(RunDravTest, TheExampleProgramsDescribeTheirData) {
  struct Case {
    const char* file;
    std::vector<std::string> lines;  // each a line of the listing, blanks squeezed
    const char* absent;
  } const cases[] = {
      {"affairs_tobit.tm",
       {"Summary Statistics of Continuous Responses",
        "affairs 1.455906822 3.2987577285 Censored 0 _ 451 _", "Class Level Information",
        "gender 2 female male", "children 2 no yes"},
       "Response Profile"},
      {"swisslabor_probit.tm",
       {"Discrete Response Profile of participation", "1 no 471", "2 yes 401", "foreign 2 no yes"},
       "Continuous Responses"},
      {"psid1976_selection.tm",
       {"wage 428 2.3745653386 3.2418290802 Regular _ _ _ _",
        "Discrete Response Profile of participation", "1 no 325", "2 yes 428", "city 2 no yes",
        "college 2 no yes"},
       "participation 2"},
  };
  auto squeeze = [](const std::string& text) {
    std::string out;
    for (char c : text)
      if (c != ' ' || (!out.empty() && out.back() != ' ' && out.back() != '\n')) out += c;
    std::string trimmed;
    for (size_t i = 0; i < out.size(); ++i)
      if (!(out[i] == ' ' && (i + 1 == out.size() || out[i + 1] == '\n'))) trimmed += out[i];
    return "\n" + trimmed + "\n";
  };
  for (const Case& c : cases) {
    std::ifstream in(kExamples + "/programs/" + c.file);
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    const std::string relative = "'examples/data'";
    body.replace(body.find(relative), relative.size(), "'" + kExamples + "/data'");
    const RunResult result =
        runTidemark("run " + write(c.file, body) + " --html " + path("report.html"));
    EXPECT_EQ(result.exitCode, 0) << c.file << "\n" << result.output;
    const std::string listing = squeeze(result.output);
    for (const std::string& line : c.lines)
      EXPECT_NE(listing.find("\n" + line + "\n"), std::string::npos)
          << c.file << ": " << line << "\n"
          << result.output;
    EXPECT_EQ(listing.find(c.absent), std::string::npos) << c.file << "\n" << result.output;
    std::ifstream report(path("report.html"));
    std::stringstream html;
    html << report.rdbuf();
    EXPECT_NE(html.str().find("Class Level Information"), std::string::npos) << c.file;
  }
}

TEST_F(RunDravTest, NoPrintWritesNoDataDescription) {
  const RunResult result =
      runTidemark("run " + program("proc drav data=ex.swisslabor noprint;\n"
                                   "  class foreign;\n"
                                   "  model participation = income foreign / discrete;\n"
                                   "run;\n"));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("Class Level Information"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("Response Profile"), std::string::npos) << result.output;
  // The group is still estimated, but nothing of the fit is listed.
  EXPECT_NE(result.output.find("872 observations of ex.swisslabor were read"), std::string::npos)
      << result.output;
  for (const char* table :
       {"Model Fit Summary", "Goodness-of-Fit", "Convergence Status", "Parameter Estimates"})
    EXPECT_EQ(result.output.find(table), std::string::npos) << table << "\n" << result.output;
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
    EXPECT_NE(result.output.find("Convergence Status"), std::string::npos) << c.statements;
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
                                   "  bounds _Sigma > 1; restrict age = rating; run;\n"));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // Intercept, age, rating, gender (2 levels), _Sigma.
  EXPECT_NE(result.output.find("601 observations of ex.affairs were read for a model of 6 "
                               "parameters"),
            std::string::npos)
      << result.output;
}

// A multi-member and a standardized polynomial effect. The multi-member effect of a (levels r,
// s) and b (levels s, t) has a column per level of the union r, s, t (no reference: a row can
// hold two levels); the polynomial of degree 2 in x and z has the terms x, z, x^2, x*z, z^2.
// Parameters by hand: Intercept, 3, 5 and _Sigma = 10. Every row holds two of the levels, so the
// multi-member columns add up to twice the intercept: the starting values leave one of them out
// as collinear, and 9 are free.
TEST_F(RunDravTest, MultiMemberAndPolynomialEffectsCountTheirColumns) {
  write("mm.csv",
        "a,b,x,z,y\nr,s,0,0,0\ns,t,0.7,1.3,2.1\nr,t,1.4,2.6,1.2\ns,s,2.1,3.9,0.3\n"
        "r,t,2.8,1.2,2.4\nr,s,3.5,2.5,1.5\ns,t,4.2,3.8,0.6\ns,s,4.9,1.1,2.7\n"
        "r,s,0.6,2.4,1.8\ns,t,1.3,3.7,0.9\nr,t,2,1,0\ns,s,2.7,2.3,2.1\n");
  const RunResult result = runTidemark(
      "run " + write("mm.tm", "libname d '" + folder_.string() +
                                  "';\nproc drav data=d.mm; class a b;\n"
                                  "  effect m = multimember(a b);\n"
                                  "  effect p = polynomial(x z / degree=2 standardize);\n"
                                  "  model y = m p;\nrun;\n"));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("12 observations of d.mm were read for a model of 10 parameters, "
                               "9 of them free"),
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
    bool estimated;  // AqBu, the last column, is the reference: named but not estimated
  } const cases[] = {
      {"ApBu", true, true}, {"ApBv", true, true}, {"AqBu", true, false}, {"AqBv", false, false}};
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
    EXPECT_EQ(result.exitCode, c.estimated ? 0 : 1) << c.name << "\n" << result.output;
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

// The starting values' total analysis weight: a WEIGHT variable is rescaled to the 601
// observations, or with NONORMALIZE used as given (the ratings of affairs.csv sum to 2363:
// awk -F, 'NR>1{s+=$9} END{print s}').
TEST_F(RunDravTest, StartingValuesWeighTheObservations) {
  const struct {
    const char* option;
    const char* total;
  } cases[] = {{"", "total analysis weight 601"},
               {" / nonormalize", "total analysis weight 2363;"}};
  for (const auto& c : cases) {
    const RunResult result =
        runTidemark("run " + program(std::string("proc drav data=ex.affairs;\n"
                                                 "  model affairs = age rating / censored(lb=0);\n"
                                                 "  weight rating") +
                                     c.option + ";\nrun;\n"));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(c.total), std::string::npos) << c.option << "\n" << result.output;
  }
}

// The cells of the listing's first row that starts with `name` after the title `table`, or
// an empty list.
std::vector<std::string> listedRow(const std::string& output, const std::string& table,
                                   const std::string& name) {
  const size_t at = output.find(table);
  if (at == std::string::npos) return {};
  std::istringstream lines(output.substr(at));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::vector<std::string> row;
    for (std::string cell; cells >> cell;) row.push_back(cell);
    if (!row.empty() && row.front() == name) return row;
  }
  return {};
}

double cellValue(const std::vector<std::string>& row, size_t column) {
  return column < row.size() ? std::stod(row[column]) : NAN;
}

// The ParameterEstimates row of `name` (Parameter Estimate DF StdErr ...): its estimate and
// standard error, or NaN when absent.
std::pair<double, double> listedEstimate(const std::string& output, const std::string& name) {
  const std::vector<std::string> row = listedRow(output, "Parameter Estimates", name);
  return {cellValue(row, 1), cellValue(row, 3)};
}

double listedLogLikelihood(const std::string& output) {
  const size_t at = output.find("Log Likelihood ");
  return at == std::string::npos ? NAN : std::stod(output.substr(at + 15));
}

// The Status cell of the ConvergenceStatus table (its one row follows the dashes).
int listedConvergenceStatus(const std::string& output) {
  const size_t at = output.find("Convergence Status");
  if (at == std::string::npos) return -1;
  const size_t dashes = output.find("\n-", at);
  if (dashes == std::string::npos) return -1;
  const size_t start = output.find('\n', dashes + 1) + 1;
  const std::string row = output.substr(start, output.find('\n', start) - start);
  return std::stoi(row.substr(row.find_last_of(' ') + 1));
}

// A probit of participation and a Tobit of affairs (censored at 0) with plain regressors, the
// Tobit also with a linear restriction, and a logit with the outer-product covariance,
// fitted by Newton-Raphson to tight tolerances. References from R 4.x:
//   d <- read.csv("examples/data/swisslabor.csv")
//   m <- glm(I(participation == "yes") ~ income + age + education + youngkids + oldkids,
//            family = binomial(link = "probit"), data = d,
//            control = glm.control(epsilon = 1e-14, maxit = 100))
//   coef(m); logLik(m)
//   Z <- model.matrix(m); yy <- d$participation == "yes"
//   pl <- function(b) { xb <- Z %*% b
//     -sum(ifelse(yy, pnorm(xb, log.p = TRUE), pnorm(-xb, log.p = TRUE))) }
//   sqrt(diag(solve(optimHess(coef(m), pl))))  # observed information
//   a <- read.csv("examples/data/affairs.csv"); y <- a$affairs
//   X <- cbind(1, a$age, a$yearsmarried, a$religiousness, a$occupation, a$rating)
//   nll <- function(p) { b <- p[1:6]; s <- exp(p[7]); xb <- X %*% b
//     -sum(ifelse(y <= 0, pnorm(-xb / s, log.p = TRUE), dnorm((y - xb) / s, log = TRUE) - log(s)))
//     }
//   grad <- function(p) { b <- p[1:6]; s <- exp(p[7]); xb <- drop(X %*% b); z <- xb / s
//     e <- (y - xb) / s; cen <- y <= 0; m <- exp(dnorm(-z, log = TRUE) - pnorm(-z, log.p = TRUE))
//     -c(colSums(X * ifelse(cen, -m / s, e / s)), sum(ifelse(cen, m * z, e^2 - 1))) }
//   p <- c(coef(lm(y ~ X - 1)), log(sd(y)))
//   for (i in 1:5) p <- optim(p, nll, grad, method = "BFGS",
//                             control = list(maxit = 10000, reltol = 1e-16))$par
//   c(p[1:6], exp(p[7])); -nll(p)
//   sqrt(diag(solve(optimHess(c(p[1:6], exp(p[7])), function(q) nll(c(q[1:6], log(q[7])))))))
// The standard errors (inverse of a differenced Hessian on both sides) are compared to 1e-4.
TEST_F(RunDravTest, ProbitAndTobitEstimatesMatchIndependentFits) {
  struct Parameter {
    const char* name;
    double estimate, stdErr;
  };
  struct Case {
    const char* statements;
    std::vector<Parameter> parameters;
    double logLikelihood;
  } const cases[] = {
      {"proc drav data=ex.swisslabor method=nra;\n"
       "  model participation = income age education youngkids oldkids / discrete;\n"
       "  nloptions gconv=1e-14 absgconv=1e-9;\nrun;\n",
       {{"Intercept", 7.65619173406825837, 1.2882571729344},
        {"income", -0.55551087590703796, 0.1232975056241},
        {"age", -0.34042359806127698, 0.0533832897941},
        {"education", -0.02664570403682313, 0.0158237061383},
        {"youngkids", -0.70830404093936639, 0.0973523934998},
        {"oldkids", -0.00710797716362543, 0.0444199958273}},
       -550.080396828528},
      {"proc drav data=ex.affairs method=nra;\n"
       "  model affairs = age yearsmarried religiousness occupation rating / censored(lb=0);\n"
       "  nloptions gconv=1e-14 absgconv=1e-9;\nrun;\n",
       {{"Intercept", 8.174197433052473, 2.7414434006786},
        {"age", -0.179332585050402, 0.0790930579408},
        {"yearsmarried", 0.554141816350101, 0.1345174845550},
        {"religiousness", -1.686220490228771, 0.4037515129992},
        {"occupation", 0.326053246301255, 0.2544246824424},
        {"rating", -2.284972723054385, 0.4078277762976},
        {"_Sigma", 8.247080263459528, 0.5533626011201}},
       -705.576222622733},
      // With age = rating imposed: the same likelihood over X <- cbind(1, a$age + a$rating,
      // a$yearsmarried, a$religiousness, a$occupation) (standard errors not compared).
      {"proc drav data=ex.affairs method=nra;\n"
       "  model affairs = age yearsmarried religiousness occupation rating / censored(lb=0);\n"
       "  restrict age = rating;\n  nloptions gconv=1e-14 absgconv=1e-9;\nrun;\n",
       {{"Intercept", 1.716046017867950, 0},
        {"age", -0.269387609507309, 0},
        {"yearsmarried", 0.781056996223206, 0},
        {"religiousness", -1.858369272610591, 0},
        {"occupation", 0.331744629569605, 0},
        {"rating", -0.269387609507309, 0},
        {"_Sigma", 8.627631918117281, 0}},
       -719.063454069132},
      // A logit with the outer product of the observations' gradients as covariance:
      //   m <- glm(I(participation == "yes") ~ income + age + education + youngkids + oldkids,
      //            family = binomial, data = d, control = glm.control(epsilon = 1e-14))
      //   Z <- model.matrix(m); r <- (d$participation == "yes") - fitted(m)
      //   sqrt(diag(solve(crossprod(Z * r))))
      {"proc drav data=ex.swisslabor method=nra covest=op;\n"
       "  model participation = income age education youngkids oldkids / discrete(d=logistic);\n"
       "  nloptions gconv=1e-14 absgconv=1e-9;\nrun;\n",
       {{"Intercept", 12.4332219780197342, 2.24832675792655},
        {"income", -0.8941443721784351, 0.21374502513326},
        {"age", -0.5639513787016996, 0.09003012983403},
        {"education", -0.0458492207538588, 0.02617082548689},
        {"youngkids", -1.2210056850086752, 0.15281196050638},
        {"oldkids", -0.0163471347831823, 0.07365263328653}},
       -549.456989571871},
  };
  for (const Case& c : cases) {
    const RunResult result = runTidemark("run " + program(c.statements));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(listedConvergenceStatus(result.output), 0) << result.output;
    for (const Parameter& p : c.parameters) {
      const auto [estimate, stdErr] = listedEstimate(result.output, p.name);
      EXPECT_NEAR(estimate, p.estimate, 1e-5 * std::fabs(p.estimate)) << p.name;
      if (p.stdErr > 0) {
        EXPECT_NEAR(stdErr, p.stdErr, 1e-4 * p.stdErr) << p.name;
      }
    }
    EXPECT_NEAR(listedLogLikelihood(result.output), c.logLikelihood,
                1e-6 * std::fabs(c.logLikelihood))
        << result.output;
  }
}

// The example programs with their spline bases, fitted by the default technique and criteria,
// reach the maximum of the likelihood (the affairs program's restricted fit of its TEST
// statement too). The same likelihoods in R 4.x (a cubic and a quadratic B-spline basis with
// equally spaced interior knots span the same columns as the programs' bases):
//   library(splines); d <- read.csv("examples/data/swisslabor.csv")
//   K <- min(d$age) + diff(range(d$age)) * (1:3) / 4
//   logLik(glm(I(participation == "yes") ~ income + bs(age, knots = K) + education + youngkids +
//              oldkids + foreign + income:foreign + youngkids:foreign,
//              family = binomial(link = "probit"), data = d,
//              control = glm.control(epsilon = 1e-15, maxit = 100)))  # -506.305143601157
//   a <- read.csv("examples/data/affairs.csv")
//   K <- min(a$yearsmarried) + diff(range(a$yearsmarried)) * (1:2) / 3
//   X <- model.matrix(~ age + bs(yearsmarried, knots = K, degree = 2) + religiousness + rating +
//                     gender * children + rating:gender, data = a)  # rank 12
//   nll <- function(p) { b <- p[1:12]; s <- exp(p[13]); xb <- drop(X %*% b)
//     -sum(ifelse(a$affairs <= 0, pnorm(-xb / s, log.p = TRUE),
//                 dnorm((a$affairs - xb) / s, log = TRUE) - log(s))) }
//   p <- c(coef(lm(a$affairs ~ X - 1)), log(sd(a$affairs)))
//   for (i in 1:8) p <- optim(p, nll, method = "BFGS",
//                             control = list(maxit = 10000, reltol = 1e-16))$par
//   -nll(p)  # -703.687076734913
TEST_F(RunDravTest, TheDefaultTechniqueReachesTheMaximumOfTheSplineExamples) {
  const struct {
    const char* file;
    double logLikelihood;
  } cases[] = {{"swisslabor_probit.tm", -506.305143601157},
               {"affairs_tobit.tm", -703.687076734913}};
  for (const auto& c : cases) {
    std::ifstream in(kExamples + "/programs/" + c.file);
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    const std::string relative = "'examples/data'";
    ASSERT_NE(body.find(relative), std::string::npos) << c.file;
    body.replace(body.find(relative), relative.size(), "'" + kExamples + "/data'");
    const RunResult result = runTidemark("run " + write(c.file, body));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Quasi-Newton"), std::string::npos) << result.output;
    EXPECT_EQ(listedConvergenceStatus(result.output), 0) << result.output;
    EXPECT_EQ(result.output.find("did not converge"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("no step that improves"), std::string::npos) << result.output;
    EXPECT_NEAR(listedLogLikelihood(result.output), c.logLikelihood, 1e-6) << result.output;
  }
}

// The probit of the first case above with COVB and CORRB, its goodness of fit and information
// criteria. References from R 4.x, continuing the script above:
//   V <- solve(optimHess(coef(m), pl)); V[1, 2]; cov2cor(V)[1, 2]; cov2cor(V)[3, 5]
//   N <- nrow(d); L <- as.numeric(logLik(m)); n1 <- sum(yy)
//   L0 <- n1 * log(n1 / N) + (N - n1) * log((N - n1) / N); R <- 2 * (L - L0); U <- -2 * L0
//   c(R, U, R / (R + N), 1 - exp(-R / N), R / U); AIC(m); BIC(m)
//   xb <- predict(m); S <- sum((xb - mean(xb))^2); S / (N + S)
TEST_F(RunDravTest, ProbitListsItsFitMeasuresAndCovarianceMatrices) {
  const RunResult result = runTidemark(
      "run " + program("proc drav data=ex.swisslabor method=nra covb corrb;\n"
                       "  model participation = income age education youngkids oldkids / "
                       "discrete;\n  nloptions gconv=1e-14 absgconv=1e-9;\nrun;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  struct Cell {
    const char* table;
    const char* row;
    size_t column;  // among the row's blank-separated cells
    double value, tolerance;
  } const cells[] = {
      {"Model Fit Summary", "AIC", 1, 1112.16079366, 1e-6},
      {"Model Fit Summary", "Schwarz", 2, 1140.78553020, 1e-6},
      {"Goodness-of-Fit", "Likelihood", 3, 103.062572376870, 1e-6},
      {"Goodness-of-Fit", "Upper", 5, 1203.223366033926, 1e-6},
      {"Goodness-of-Fit", "Aldrich-Nelson", 1, 0.105698419052, 1e-6},
      {"Goodness-of-Fit", "Cragg-Uhler", 2, 0.111473692885, 1e-6},
      {"Goodness-of-Fit", "McFadden's", 2, 0.085655394739, 1e-6},
      {"Goodness-of-Fit", "McKelvey-Zavoina", 1, 0.180718506679, 1e-6},
      {"Covariance of Parameter Estimates", "Intercept", 2, -0.154320429315, 1e-4},
      {"Correlation of Parameter Estimates", "Intercept", 2, -0.971553147097, 1e-5},
      {"Correlation of Parameter Estimates", "age", 5, 0.580855561267, 1e-5},
  };
  for (const Cell& c : cells) {
    const double listed = cellValue(listedRow(result.output, c.table, c.row), c.column);
    EXPECT_NEAR(listed, c.value, c.tolerance * std::fabs(c.value))
        << c.table << " " << c.row << "\n"
        << result.output;
  }
}

// A stochastic frontier's fit summary shows sigma = sqrt(sigma_u^2 + sigma_v^2) and
// lambda = sigma_u / sigma_v of its estimates.
TEST_F(RunDravTest, FrontierFitSummaryShowsSigmaAndLambda) {
  const RunResult result =
      runTidemark("run " + program("proc drav data=ex.affairs;\n"
                                   "  model age = yearsmarried rating / frontier;\nrun;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const double sigmaU = listedEstimate(result.output, "_Sigma_u").first;
  const double sigmaV = listedEstimate(result.output, "_Sigma_v").first;
  const double sigma = cellValue(listedRow(result.output, "Model Fit Summary", "Sigma"), 1);
  const double lambda = cellValue(listedRow(result.output, "Model Fit Summary", "Lambda"), 1);
  EXPECT_NEAR(sigma, std::hypot(sigmaU, sigmaV), 1e-6 * sigma) << result.output;
  EXPECT_NEAR(lambda, sigmaU / sigmaV, 1e-6 * lambda) << result.output;
}

// A CLASS effect's reference level is listed as held out of the estimation: estimate 0, DF 0,
// no standard error. The other estimates from R 4.x:
//   d$foreign <- relevel(factor(d$foreign), ref = "yes")
//   coef(glm(I(participation == "yes") ~ income + foreign, family = binomial(link = "probit"),
//            data = d, control = glm.control(epsilon = 1e-14)))
TEST_F(RunDravTest, ReferenceLevelsAreListedAsHeldOut) {
  const RunResult result =
      runTidemark("run " + program("proc drav data=ex.swisslabor method=nra;\n  class foreign;\n"
                                   "  model participation = income foreign / discrete;\n"
                                   "  nloptions gconv=1e-14 absgconv=1e-9;\nrun;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::pair<const char*, double> estimates[] = {
      {"Intercept", 4.862007764578}, {"income", -0.416678999097}, {"foreignno", -0.680117682886}};
  for (const auto& [name, value] : estimates)
    EXPECT_NEAR(listedEstimate(result.output, name).first, value, 1e-5 * std::fabs(value))
        << name << "\n"
        << result.output;
  const std::vector<std::string> reference =
      listedRow(result.output, "Parameter Estimates", "foreignyes");
  ASSERT_GE(reference.size(), 4u) << result.output;
  EXPECT_EQ(reference[1], "0");
  EXPECT_EQ(reference[2], "0");
  EXPECT_EQ(reference[3], ".");
}

}  // namespace
