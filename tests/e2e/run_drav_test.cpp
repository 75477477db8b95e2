// PROC DRAV through `tidemark run`: the example programs' statements are read, their effects
// parsed and built, the design levelized, the parameters named and each BY group's observations
// read, and every group ends with its note (one- and two-equation, sample-selection and
// two-step models are estimated and their fit summary, convergence status and estimates listed,
// the others not yet); bad statements, effects and options end the step with their message, the
// run with exit status 1, and the next step still runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fit_fixture.h"
#include "listing_cells.h"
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
      // The bivariate probit: participation (Intercept, age, education, youngkids, oldkids,
      // city (2)) = 7, college (Intercept, age, meducation, feducation) = 4 and _Rho: 12, the
      // reference level of city not free.
      {"psid1976_bivariate.tm", "hold 8 effects; the EFFECT statements give 0 constructed",
       "753 observations of ex.psid1976 were read for a model of 12 parameters, 11 of them free",
       "Starting values were computed from the total analysis weight 753; 0 regression"},
      {"psid1976_heckit.tm", "hold 11 effects; the EFFECT statements give 2 constructed",
       "753 observations of ex.psid1976 were read for a model of 19 parameters, 15 of them free",
       "Starting values were computed from the total analysis weight 753; 0 regression"},
      // participation: Intercept and 7 regressors; lwage: Intercept and 3, _Sigma; _Rho.
      {"psid1976_selection.tm", "hold 10 effects; the EFFECT statements give 0 constructed",
       "753 observations of ex.psid1976_lwage were read for a model of 14 parameters, 14 of them "
       "free",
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
    // The one- and two-equation, sample-selection and two-step models are all estimated.
    EXPECT_EQ(result.output.find("estimation is not available yet"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Convergence Status"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  }
}

// "_testthread" makes the procedure levelize on worker threads (two per CPUCOUNT): its listing
// is the one-thread listing, line for line, but for the step's line and the options' notes.
TEST_F(RunDravTest, TheThreadedLevelizationListsWhatOneThreadLists) {
  const auto listing = [](const std::string& output) {
    std::istringstream lines(output);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("NOTE: PROC DRAV step at line", 0) != 0 &&
          line.rfind("NOTE: the option", 0) != 0)
        kept += line + "\n";
    return kept;
  };
  for (const char* file : {"affairs_tobit.tm", "swisslabor_probit.tm", "psid1976_heckit.tm"}) {
    std::ifstream in(kExamples + "/programs/" + file);
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    const std::string relative = "'examples/data'";
    ASSERT_NE(body.find(relative), std::string::npos) << file;
    body.replace(body.find(relative), relative.size(), "'" + kExamples + "/data'");
    const RunResult one = runTidemark("run " + write(std::string("one_") + file, body));
    const RunResult threaded =
        runTidemark("run " + write(std::string("threaded_") + file,
                                   "%let _testthread = 1;\noptions threads cpucount=2;\n" + body));
    ASSERT_EQ(one.exitCode, 0) << one.output;
    ASSERT_EQ(threaded.exitCode, 0) << threaded.output;
    EXPECT_NE(one.output.find("Convergence Status"), std::string::npos) << file;
    EXPECT_EQ(listing(threaded.output), listing(one.output)) << file;
  }
}

// Each group's data is described before estimation, in the listing and the HTML report. The
// values were computed from the data sets by R:
//   a <- read.csv("affairs.csv"); mean(a$affairs) 1.455907, sd(a$affairs) 3.298758,
//     sum(a$affairs <= 0) 451; table(a$gender) female 315 male 286; children no 171 yes 430
//   s <- read.csv("swisslabor.csv"); table(s$participation) no 471 yes 401; foreign no/yes
//   p <- read.csv("psid1976.csv"); mean(p$wage) 2.374565, sd(p$wage) 3.241829,
//     sum(p$participation == "yes") 428; table(p$participation) no 325 yes 428; city, college
//   q <- read.csv("psid1976_lwage.csv"); w <- q$lwage[q$participation == "yes"]
//     length(w) 428, mean(w) 1.19017329884, sd(w) 0.72319781736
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
       {"lwage 428 1.1901732988 0.7231978174 Regular _ _ _ _",
        "Discrete Response Profile of participation", "1 no 325", "2 yes 428"},
       "participation 2"},
      {"psid1976_heckit.tm",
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
  EXPECT_EQ(result.output.find("The DRAV Procedure"), std::string::npos) << result.output;
  // The group is still estimated, but nothing of the fit is listed.
  EXPECT_NE(result.output.find("872 observations of ex.swisslabor were read"), std::string::npos)
      << result.output;
  for (const char* table :
       {"Model Fit Summary", "Goodness-of-Fit", "Convergence Status", "Parameter Estimates"})
    EXPECT_EQ(result.output.find(table), std::string::npos) << table << "\n" << result.output;
}

// ITPRINT puts the optimizer's settings and iteration history of each fit into a group of
// their own, before the fit's results: one history row per iteration that the fit summary
// counts, the last at the objective the summary's log likelihood gives. Without ITPRINT, or
// with NOPRINT, there is no such group.
TEST_F(RunDravTest, ItprintListsEachFitsIterationsInTheirGroup) {
  const auto run = [&](const char* options) {
    return runTidemark("run " + program(std::string("proc drav data=ex.swisslabor") + options +
                                        ";\n  by foreign notsorted;\n"
                                        "  model participation = income age / discrete;\nrun;\n"));
  };
  const RunResult result = run(" itprint");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string& out = result.output;
  size_t from = 0;
  for (int group = 0; group < 2; ++group) {
    SCOPED_TRACE(group);
    const size_t heading = out.find("Optimization Details\n====", from);
    ASSERT_NE(heading, std::string::npos) << out;
    const size_t settings = out.find("Optimization Settings", heading);
    const size_t history = out.find("Iteration History", heading);
    const size_t summary = out.find("Model Fit Summary", heading);
    ASSERT_NE(summary, std::string::npos);
    EXPECT_LT(settings, history);
    EXPECT_LT(history, summary);
    const std::string part = out.substr(history, summary - history);
    std::istringstream lines(part);
    std::string line;
    std::vector<std::vector<std::string>> rows;
    while (std::getline(lines, line)) {
      std::istringstream cells(line);
      std::vector<std::string> row;
      for (std::string cell; cells >> cell;) row.push_back(cell);
      if (row.size() == 6 && std::isdigit(static_cast<unsigned char>(row[0][0])))
        rows.push_back(row);
    }
    const std::string rest = out.substr(summary);
    const size_t count = rest.find("Number of Iterations");
    ASSERT_NE(count, std::string::npos);
    EXPECT_EQ(rows.size(), std::stoul(rest.substr(count + 20))) << part;
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(std::stod(rows.back()[2]), -listedLogLikelihood(rest), 1e-6);
    from = summary;
  }
  EXPECT_EQ(out.find("Optimization Details", from), std::string::npos);
  for (const char* options : {"", " itprint noprint"})
    EXPECT_EQ(run(options).output.find("Optimization Details"), std::string::npos) << options;

  // Hours worked in their own units (up to 4950): the server fits in units of the data's size,
  // and its history still ends at the objective of the listed log likelihood.
  const RunResult tobit =
      runTidemark("run " + program("proc drav data=ex.psid1976 itprint;\n"
                                   "  model hours = age education youngkids / censored(lb=0);\n"
                                   "run;\n"));
  ASSERT_EQ(tobit.exitCode, 0) << tobit.output;
  const size_t history = tobit.output.find("Iteration History");
  const size_t summary = tobit.output.find("Model Fit Summary");
  ASSERT_LT(history, summary) << tobit.output;
  std::istringstream lines(tobit.output.substr(history, summary - history));
  std::string line, last;
  while (std::getline(lines, line))
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line.back()))) last = line;
  std::istringstream cells(last);
  std::vector<std::string> row;
  for (std::string cell; cells >> cell;) row.push_back(cell);
  ASSERT_EQ(row.size(), 6u) << last;
  const double logLik = listedLogLikelihood(tobit.output.substr(summary));
  EXPECT_NEAR(std::stod(row[2]), -logLik, 1e-7 * std::fabs(logLik)) << last;
}

// The printed output is headed once per step by the procedure's title, before the first BY
// group's first table, however many groups follow.
TEST_F(RunDravTest, TheTitleHeadsThePrintedOutputOnce) {
  const RunResult result =
      runTidemark("run " + program("proc drav data=ex.swisslabor;\n"
                                   "  by foreign notsorted;\n"
                                   "  model participation = income age / discrete;\n"
                                   "run;\n"));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const size_t title = result.output.find("The DRAV Procedure");
  ASSERT_NE(title, std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("The DRAV Procedure", title + 1), std::string::npos)
      << result.output;
  const size_t firstTable = result.output.find("Discrete Response Profile");
  ASSERT_NE(firstTable, std::string::npos) << result.output;
  EXPECT_LT(title, firstTable);
  EXPECT_NE(result.output.find("foreign=yes"), std::string::npos) << result.output;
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

// A step over a data set without rows produces nothing: an error, and the run fails (it was a
// warning with exit code 0). The statements are still checked, and no estimation is tried.
TEST_F(RunDravTest, ADataSetWithoutRowsEndsTheStepWithAnError) {
  write("empty.csv", "affairs,age\n");
  const RunResult result =
      runTidemark("run " + write("e.tm", "libname d '" + folder_.string() +
                                             "';\nproc drav data=d.empty; model affairs = age;"
                                             " run;\n"));
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("ERROR: No observations were read"), std::string::npos)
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

// An unsorted BY variable: refused with a hint to NOTSORTED, with which every run of equal values
// is a group of its own (here 1, 2, 1: three groups of 4, 4 and 3 observations).
TEST_F(RunDravTest, NotSortedMakesEachRunOfByValuesAGroup) {
  write("u.csv",
        "g,x,y\n1,1,2\n1,2,3\n1,3,5\n1,4,4\n2,1,2\n2,2,3\n2,3,1\n2,4,5\n1,5,1\n1,6,4\n1,7,6\n");
  const RunResult refused =
      runTidemark("run " + write("u1.tm", "libname d '" + folder_.string() +
                                              "';\nproc drav data=d.u; by g; model y = x; run;\n"));
  EXPECT_NE(refused.output.find("add NOTSORTED to the BY statement"), std::string::npos)
      << refused.output;
  const RunResult runs = runTidemark(
      "run " + write("u2.tm", "libname d '" + folder_.string() +
                                  "';\nproc drav data=d.u; by g notsorted; model y = x; run;\n"));
  for (const char* note : {"4 observations of d.u were read", "3 observations of d.u were read"})
    EXPECT_NE(runs.output.find(note), std::string::npos) << note << "\n" << runs.output;
  EXPECT_EQ(runs.output.find("is not sorted"), std::string::npos) << runs.output;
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
// Intercept and x, y's three and _Rho, 6 free (its selected y are not a line in z, which would
// leave the joint likelihood without a maximum).
TEST_F(RunDravTest, AnOutcomeDroppedInOneGroupIsBackInTheNext) {
  write("bysel.csv",
        "g,s,x,y,z\n1,1,1,,1\n1,2,2,,3\n1,1,3,,5\n1,2,4,,2\n1,1,5,,4\n1,2,6,,1\n1,1,7,,3\n1,2,8,,"
        "5\n1,1,9,,2\n1,2,10,,4\n2,6,1,2.0,1\n2,7,2,,4\n2,6,3,2.6,2\n2,7,4,,5\n2,6,5,3.3,3\n2,7,6,,"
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
  } cases[] = {{"", "total analysis weight 601;"},  // the normalised sum, not 601.000000000001
               {" / nonormalize", "total analysis weight 2363;"}};
  for (const auto& c : cases) {
    const RunResult result =
        runTidemark("run " + program(std::string("proc drav data=ex.affairs;\n"
                                                 "  model affairs = age rating / censored(lb=0);\n"
                                                 "  weight rating") +
                                     c.option + ";\n  test age = 0 / lr;\nrun;\n"));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(c.total), std::string::npos) << c.option << "\n" << result.output;
    // An unlabelled test is named by its place among the TEST statements in its messages.
    EXPECT_EQ(result.output.find("the test  "), std::string::npos) << result.output;
  }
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

// Two-equation models estimated by the bivariate kernels on psid1976: the bivariate probit of
// participation and college, and the Tobit of hours (censored at 0) beside the probit of college.
// References: tests/e2e/run_drav_bivariate_reference.py, scipy maximisations of the same
// likelihoods (bivariate normal probabilities checked against
// scipy.stats.multivariate_normal.cdf), standard errors from the inverse of the differenced
// Hessian and of the outer product of the observations' gradients (probit only).
TEST_F(RunDravTest, BivariateModelsMatchScipyMaximisations) {
  struct Parameter {
    const char* name;
    double estimate, stdErr;
  };
  struct Case {
    const char* statements;
    std::vector<Parameter> parameters;
    double logLikelihood;
    double tolerance;  // relative, of the estimates
  } const cases[] = {
      {"proc drav data=ex.psid1976 method=nra;\n"
       "  model participation = age education youngkids oldkids / discrete;\n"
       "  model college = age meducation feducation / discrete;\n"
       "  nloptions gconv=1e-14 absgconv=1e-9;\nrun;\n",
       {{"participation.Intercept", 0.860887275327005, 0.522662241995552},
        {"participation.age", -0.038925563260147, 0.007470309627789},
        {"participation.education", 0.103243222370233, 0.027924885474686},
        {"participation.youngkids", -0.887774943933416, 0.11196579012558},
        {"participation.oldkids", -0.056921932976155, 0.04000346913142},
        {"college.Intercept", -2.740844348389295, 0.374990942746647},
        {"college.age", 0.005271644979383, 0.006664034305315},
        {"college.meducation", 0.104006380031424, 0.019420839683097},
        {"college.feducation", 0.100369873345512, 0.017628483503173},
        {"_Rho", 0.087306853559145, 0.087816356786583}},
       -844.793036665763,
       1e-6},
      // The same with the outer product of the observations' gradients as covariance.
      {"proc drav data=ex.psid1976 method=nra covest=op;\n"
       "  model participation = age education youngkids oldkids / discrete;\n"
       "  model college = age meducation feducation / discrete;\n"
       "  nloptions gconv=1e-14 absgconv=1e-9;\nrun;\n",
       {{"participation.Intercept", 0.860887275327005, 0.529720099401652},
        {"participation.age", -0.038925563260147, 0.007526755561578},
        {"participation.education", 0.103243222370233, 0.028286775885188},
        {"participation.youngkids", -0.887774943933416, 0.109018173559584},
        {"participation.oldkids", -0.056921932976155, 0.03923932080346},
        {"college.Intercept", -2.740844348389295, 0.368346157143708},
        {"college.age", 0.005271644979383, 0.00672349127735},
        {"college.meducation", 0.104006380031424, 0.018705007302791},
        {"college.feducation", 0.100369873345512, 0.016661456055079},
        {"_Rho", 0.087306853559145, 0.088342005274869}},
       -844.793036665763,
       1e-6},
      {"proc drav data=ex.psid1976 method=nra;\n"
       "  model hours = age education youngkids oldkids / censored(lb=0);\n"
       "  model college = age meducation feducation / discrete;\n"
       "  nloptions gconv=1e-14 absgconv=1e-9;\nrun;\n",
       {{"hours.Intercept", 1620.002751053475, 0},
        {"hours.age", -42.38811756403850, 0},
        {"hours.education", 74.47174065901112, 0},
        {"hours.youngkids", -1079.651009123971, 0},
        {"hours.oldkids", -129.7085221689444, 0},
        {"_Sigma.hours", 1281.833192497323, 0},
        {"college.Intercept", -2.732700666961677, 0},
        {"college.age", 0.005136754132714458, 0},
        {"college.meducation", 0.1033822054011953, 0},
        {"college.feducation", 0.1007495810959176, 0},
        {"_Rho", 0.08212293987953209, 0}},
       -4283.736223111881,
       1e-5},
  };
  for (const Case& c : cases) {
    const RunResult result = runTidemark("run " + program(c.statements));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(listedConvergenceStatus(result.output), 0) << result.output;
    EXPECT_EQ(result.output.find("estimation is not available"), std::string::npos);
    EXPECT_NE(result.output.find("Endogenous Variable"), std::string::npos) << result.output;
    for (const Parameter& p : c.parameters) {
      const auto [estimate, stdErr] = listedEstimate(result.output, p.name);
      EXPECT_NEAR(estimate, p.estimate, c.tolerance * std::fabs(p.estimate)) << p.name;
      if (p.stdErr > 0) {
        EXPECT_NEAR(stdErr, p.stdErr, 1e-4 * p.stdErr) << p.name;
      }
    }
    EXPECT_NEAR(listedLogLikelihood(result.output), c.logLikelihood,
                1e-8 * std::fabs(c.logLikelihood))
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

// From a start far from the maximum (_Sigma = 1e-8, at the scale's floor, where the log
// likelihood is about -2.7e19) the default technique still climbs to the maximum. R 4.x:
//   a <- read.csv("examples/data/affairs.csv"); X <- cbind(1, a$age, a$rating); y <- a$affairs
//   nll <- function(p) { b <- p[1:3]; s <- exp(p[4]); xb <- drop(X %*% b)
//     -sum(ifelse(y <= 0, pnorm(-xb / s, log.p = TRUE), dnorm((y - xb) / s, log = TRUE) - log(s)))
//     }
//   p <- c(coef(lm(y ~ X - 1)), log(sd(y)))
//   for (i in 1:8) p <- optim(p, nll, method = "BFGS",
//                             control = list(maxit = 10000, reltol = 1e-16))$par
//   -nll(p); c(p[1:3], exp(p[4]))  # -721.793704205181; 2.98208 0.0434598 -2.67149 8.73404
TEST_F(RunDravTest, TheDefaultTechniqueClimbsFromAScaleAtItsFloor) {
  const RunResult result = runTidemark(
      "run " +
      program("proc drav data=ex.affairs;\n  model affairs = age rating / censored(lb=0);\n"
              "  init _Sigma = 1e-8;\nrun;\n"));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(listedConvergenceStatus(result.output), 0) << result.output;
  EXPECT_NEAR(listedLogLikelihood(result.output), -721.793704205181, 1e-6) << result.output;
  EXPECT_NEAR(listedEstimate(result.output, "_Sigma").first, 8.73403851826, 1e-5);
  EXPECT_NEAR(listedEstimate(result.output, "rating").first, -2.67149396082, 1e-5);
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
  const auto cell = [&](const char* name, const char* column) {
    return listedCell(result.output, "Parameter Estimates", name, column);
  };
  EXPECT_EQ(cell("foreignyes", "Estimate"), "0") << result.output;
  EXPECT_EQ(cell("foreignyes", "DF"), "0");
  EXPECT_EQ(cell("foreignyes", "StdErr"), ".");
  // A CLASS effect's coefficients show their level in a Level column; the others leave it blank.
  EXPECT_EQ(cell("foreignyes", "Level1"), "yes");
  EXPECT_EQ(cell("foreignno", "Level1"), "no");
  EXPECT_EQ(cell("income", "Level1"), "");
  EXPECT_EQ(cell("income", "DF"), "1");
}

// Crossed and nested CLASS effects show one Level column per CLASS variable of the effect, in
// the effect's order; the Asterisk column of the table is not listed.
TEST_F(RunDravTest, EstimatesShowTheLevelsOfCrossedAndNestedEffects) {
  const RunResult result = runTidemark(
      "run " + program("proc drav data=ex.affairs method=nra;\n  class gender children;\n"
                       "  model affairs = age gender*children rating(gender) / censored(lb=0);\n"
                       "run;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const auto cell = [&](const char* name, const char* column) {
    return listedCell(result.output, "Parameter Estimates", name, column);
  };
  EXPECT_EQ(cell("gendermalechildrenno", "Level1"), "male") << result.output;
  EXPECT_EQ(cell("gendermalechildrenno", "Level2"), "no");
  EXPECT_EQ(cell("genderfemalerating", "Level1"), "female");
  EXPECT_EQ(cell("genderfemalerating", "Level2"), "");
  EXPECT_EQ(cell("age", "Level1"), "");
  EXPECT_EQ(result.output.find("Asterisk"), std::string::npos);
}

// Fits that go wrong still list what they have. A fit stopped by its iteration limit lists its
// summary, status 2 and its estimates. A Tobit evaluated without a search (METHOD=NONE) at
// _Sigma = 1e16, where the likelihood is flat to rounding in the coefficients, is where the
// server gives no covariance: the step says so and lists the estimates without standard errors
// (a start at _Sigma = 1e-8 once served here, but the quasi-Newton search now climbs from it to
// the maximum, log L -721.7937). A
// probit of y on x where y = (x > 0) (tests/data/limdep/separated.csv) is separated: its log
// likelihood tends to 0 while the slope grows without bound, and the step warns.
TEST_F(RunDravTest, FitsThatGoWrongSaySoAndListWhatTheyHave) {
  const RunResult limited = runTidemark(
      "run " + program("proc drav data=ex.swisslabor;\n"
                       "  model participation = income age education youngkids oldkids / "
                       "discrete;\n  nloptions maxiter=1;\nrun;\n"));
  EXPECT_EQ(limited.exitCode, 0) << limited.output;
  EXPECT_EQ(listedConvergenceStatus(limited.output), 2) << limited.output;
  EXPECT_FALSE(std::isnan(listedEstimate(limited.output, "income").first)) << limited.output;

  const RunResult noCovariance = runTidemark(
      "run " +
      program("proc drav data=ex.affairs method=none;\n"
              "  model affairs = age rating / censored(lb=0);\n  init _Sigma = 1e16;\nrun;\n"));
  EXPECT_EQ(noCovariance.exitCode, 0) << noCovariance.output;
  EXPECT_NE(noCovariance.output.find("WARNING: The covariance matrix of the estimates could not"),
            std::string::npos)
      << noCovariance.output;
  EXPECT_EQ(listedCell(noCovariance.output, "Parameter Estimates", "age", "StdErr"), ".")
      << noCovariance.output;
  EXPECT_FALSE(std::isnan(listedEstimate(noCovariance.output, "age").first));
  // The same with a TEST statement, whose fits read the covariance themselves.
  const RunResult withTest = runTidemark(
      "run " + program("proc drav data=ex.affairs method=none;\n"
                       "  model affairs = age rating / censored(lb=0);\n  init _Sigma = 1e16;\n"
                       "  test age = 0 / wald lr;\nrun;\n"));
  EXPECT_EQ(withTest.exitCode, 0) << withTest.output;
  EXPECT_NE(withTest.output.find("WARNING: The covariance matrix of the estimates could not"),
            std::string::npos)
      << withTest.output;
  EXPECT_FALSE(std::isnan(listedEstimate(withTest.output, "age").first)) << withTest.output;

  const RunResult separated =
      runTidemark("run " + write("s.tm", "libname t '" + std::string(TM_TEST_DATA_DIR) +
                                             "/limdep';\nproc drav data=t.separated;\n"
                                             "  model y = x z / discrete;\nrun;\n"));
  EXPECT_EQ(separated.exitCode, 0) << separated.output;
  EXPECT_NE(separated.output.find("WARNING: The fitted probabilities of y are 0 or 1"),
            std::string::npos)
      << separated.output;
  EXPECT_NE(separated.output.find("Parameter Estimates"), std::string::npos);
}

// A truncated regression, a half-normal production frontier and a heteroscedastic probit of
// tests/data/limdep/ldv_models.csv against an independent maximisation of each likelihood with
// scipy (tests/data/limdep/ldv_models_reference.py, which prints these values; its docstring
// writes out the three likelihoods). Estimates to 1e-5, standard errors (inverse of a
// central-difference Hessian on both sides) to 1e-4 and log likelihoods to 1e-6, relative.
TEST_F(RunDravTest, TruncatedFrontierAndHeteroscedasticFitsMatchIndependentFits) {
  struct Parameter {
    const char* name;
    double estimate, stdErr;
  };
  struct Case {
    const char* statements;
    std::vector<Parameter> parameters;
    double logLikelihood;
  } const cases[] = {
      {"  model yt = x1 x2 / truncated(lb=0);\n",
       {{"Intercept", 0.595093346159, 0.2276896849},
        {"x1", 0.891250910505, 0.1202179973},
        {"x2", -0.454932474222, 0.1523927580},
        {"_Sigma", 1.113430896460, 0.0896436794}},
       -351.929721671033},
      {"  model yf = x1 x2 / frontier(type=half production);\n",
       {{"Intercept", 0.981405757452, 0.0562532624},
        {"x1", 0.581348233415, 0.0245796205},
        {"x2", 0.499855715727, 0.0397168653},
        {"_Sigma_u", 0.873424485352, 0.0491785417},
        {"_Sigma_v", 0.219045472619, 0.0313241668}},
       -318.825250419260},
      {"  model yp = x1 x2 / discrete;\n  hetero yp ~ z;\n",
       {{"Intercept", 0.607035627934, 0.1934845844},
        {"x1", 0.562603350274, 0.0992546555},
        {"x2", -0.611144945892, 0.1603724232},
        {"_H.z", 0.394652326189, 0.5722063709}},
       -253.078378284062},
  };
  for (const Case& c : cases) {
    const RunResult result = runTidemark(
        "run " +
        write("m.tm", "libname t '" + std::string(TM_TEST_DATA_DIR) +
                          "/limdep';\nproc drav data=t.ldv_models method=nra;\n" + c.statements +
                          "  nloptions gconv=1e-14 absgconv=1e-9;\nrun;\n"));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(listedConvergenceStatus(result.output), 0) << result.output;
    for (const Parameter& p : c.parameters) {
      const auto [estimate, stdErr] = listedEstimate(result.output, p.name);
      EXPECT_NEAR(estimate, p.estimate, 1e-5 * std::fabs(p.estimate)) << p.name;
      EXPECT_NEAR(stdErr, p.stdErr, 1e-4 * p.stdErr) << p.name;
    }
    EXPECT_NEAR(listedLogLikelihood(result.output), c.logLikelihood,
                1e-6 * std::fabs(c.logLikelihood))
        << result.output;
  }
}

// The regressors the starting values' least squares leave out are written as combinations of
// the others after the fit summary. By hand: with gender and children beside gender*children,
// the indicator of a level of gender is the sum of the indicators of its cells
// (genderfemale = genderfemale*childrenno + genderfemale*childrenyes), and likewise for
// children; with an intercept, one column of each is the reference and held out (no relation).
TEST_F(RunDravTest, LinearDependenciesAreListedAsRelations) {
  const RunResult result = runTidemark(
      "run " + program("proc drav data=ex.affairs method=nra;\n  class gender children;\n"
                       "  model affairs = age gender children gender*children / censored(lb=0);\n"
                       "run;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const size_t note = result.output.find("NOTE: The regressors are linearly dependent");
  ASSERT_NE(note, std::string::npos) << result.output;
  EXPECT_LT(note, result.output.find("Convergence Status"));
  EXPECT_NE(
      result.output.find("genderfemale = 1 * genderfemalechildrenno + 1 * genderfemalechildrenyes"),
      std::string::npos)
      << result.output;
  EXPECT_NE(
      result.output.find("childrenno = 1 * genderfemalechildrenno + 1 * gendermalechildrenno"),
      std::string::npos)
      << result.output;

  // Without a dependency there is no note.
  const RunResult plain =
      runTidemark("run " + program("proc drav data=ex.affairs method=nra;\n"
                                   "  model affairs = age rating / censored(lb=0);\nrun;\n"));
  EXPECT_EQ(plain.output.find("linearly dependent"), std::string::npos) << plain.output;
}

// A probit with the restriction age = youngkids and the bound education >= 0, both active: the
// rows Restrict1 (the bound) and Restrict2 (the restriction) carry the Lagrange multipliers with
// their standard errors by COVEST=, and the p-values of t with R + N - P = 2 + 872 - 6 = 868
// degrees of freedom. References: tests/e2e/ldv_multiplier_reference.py (scipy), and
// 2 * scipy.stats.t.sf(|t|, 868) for the p-values.
TEST_F(RunDravTest, ActiveRestrictionsListTheirMultipliersWithStandardErrors) {
  struct Case {
    const char* covest;
    double stdErr[2];
  } const cases[] = {{"", {64.1489510085, 13.4537663207}},
                     {" covest=op", {63.9867315486, 13.2904333934}},
                     {" covest=qml", {64.0749451208, 13.3419436621}}};
  const double multipliers[2] = {135.5753276157, -64.8607475782};
  for (const Case& c : cases) {
    const RunResult result = runTidemark(
        "run " + program(std::string("proc drav data=ex.swisslabor method=nra") + c.covest +
                         ";\n  model participation = income age education youngkids oldkids / "
                         "discrete;\n  restrict age = youngkids;\n  bounds education >= 0;\n"
                         "  nloptions gconv=1e-14 absgconv=1e-9;\nrun;\n"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const char* rows[2] = {"Restrict1", "Restrict2"};
    for (int i = 0; i < 2; ++i) {
      const auto [estimate, stdErr] = listedEstimate(result.output, rows[i]);
      EXPECT_NEAR(estimate, multipliers[i], 1e-5 * std::fabs(multipliers[i])) << c.covest;
      EXPECT_NEAR(stdErr, c.stdErr[i], 1e-4 * c.stdErr[i]) << c.covest << "\n" << result.output;
    }
    if (c.covest[0] == '\0') {
      EXPECT_NEAR(std::stod(listedCell(result.output, "Parameter Estimates", "Restrict1", "Probt")),
                  0.03484743427716298, 1e-4 * 0.0348)
          << result.output;
      EXPECT_NEAR(std::stod(listedCell(result.output, "Parameter Estimates", "Restrict2", "Probt")),
                  1.6860154784851827e-06, 1e-3 * 1.686e-06);
      EXPECT_EQ(listedCell(result.output, "Parameter Estimates", "Restrict1", "Label"),
                "0.000000 <= education");
    }
  }
}

// A frontier started at _Sigma_u = 1e-9 (below 3.161013638317053e-8 the composed-error density
// is not computed: LDV_HUGE) cannot be fitted: the step says so with message 2078 and ends with
// status 4 and no tables; the next step still runs.
TEST_F(RunDravTest, ALikelihoodThatCannotBeComputedAtTheStartEndsTheStep) {
  const RunResult result =
      runTidemark("run " + write("h.tm", "libname t '" + std::string(TM_TEST_DATA_DIR) +
                                             "/limdep';\nproc drav data=t.ldv_models method=nra;\n"
                                             "  model yf = x1 x2 / frontier(type=half);\n"
                                             "  init _Sigma_u = 1e-9;\nrun;\n"
                                             "proc drav data=t.ldv_models method=nra;\n"
                                             "  model yt = x1 x2 / truncated(lb=0);\nrun;\n"));
  EXPECT_EQ(result.exitCode, 1) << result.output;
  const size_t error = result.output.find(
      "ERROR: The likelihood cannot be computed at the starting values; the estimation ends.");
  ASSERT_NE(error, std::string::npos) << result.output;
  const size_t second = result.output.find("PROC DRAV step at line 6");
  ASSERT_NE(second, std::string::npos) << result.output;
  // No estimates of the failed step; the second step lists its own.
  EXPECT_GT(result.output.find("Parameter Estimates"), second);
  EXPECT_NE(result.output.find("1 of 2 steps failed"), std::string::npos);
}

// The data description lists each Box-Cox group of the model with its power and the variables
// it transforms, before the fit: a named power, then an unnamed one numbered by its group.
TEST_F(RunDravTest, BoxCoxGroupsAreListedWithTheirPowers) {
  const RunResult result = runTidemark(
      "run " + write("b.tm", "libname t '" + std::string(TM_TEST_DATA_DIR) +
                                 "/limdep';\nproc drav data=t.ldv_models method=nra;\n"
                                 "  model yt = x1 x2 / boxcox(yt x1 = power, x2);\nrun;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(listedRow(result.output, "Box-Cox Transformations", "power"),
            (std::vector<std::string>{"power", "yt", "yt", "x1"}))
      << result.output;
  EXPECT_EQ(listedRow(result.output, "Box-Cox Transformations", "_Lambda2"),
            (std::vector<std::string>{"_Lambda2", "yt", "x2"}));
  EXPECT_LT(result.output.find("Box-Cox Transformations"), result.output.find("Model Fit Summary"));
}

// A Box-Cox regression with one power for the response and its regressor, and with one each,
// against the scipy maximisation of its likelihood with the Jacobian of the response's transform
// (tests/e2e/run_drav_boxcox_reference.py, whose rows these are): log L to 1e-9, the estimates
// within 1e-4 of a standard error. The same data with y or x in units a thousand times larger
// or smaller have their own maxima (the script's, the closed-form images of the first), which the
// fit reaches as well: log L to 1e-6, the estimates within 1e-4 of a standard error, and the
// largest gradient entry below 2e-3 (fits that stopped short of these maxima, some of them
// reported as converged, ended at 6e-3 and far above); the standard errors to 1e-3 of the delta
// method's through the image (the script's numerical Hessian agrees to about 2e-4).
TEST_F(RunDravTest, BoxCoxFitsReachTheScipyMaximum) {
  struct Estimate {
    const char* name;
    double value;
    double stdErr = 0;  // 0: not checked
  };
  struct Case {
    const char* powers;
    double yUnit, xUnit;
    double logLikelihood;
    std::vector<Estimate> estimates;
    double gradientBound = 2e-3;
  } const cases[] = {
      {"y x",
       1,
       1,
       -134.7648465971,
       {{"Intercept", 1.0261135869},
        {"x", 0.4864736195},
        {"_Lambda1", 0.0272643419},
        {"_Sigma", 0.1461650372}}},
      {"y x",
       1e3,
       1,
       -1516.3159023936,
       {{"Intercept", 8.8398405017, 12.71070796},
        {"x", 0.5872896133, 1.583075942},
        {"_Lambda1", 0.0272643419, 0.3501930791},
        {"_Sigma", 0.1764560395, 0.5017603884}}},
      {"y x",
       1e-3,
       1,
       1246.7862091993,
       {{"Intercept", -5.4462842352, 5.479635493},
        {"x", 0.4029640182, 0.8647099652},
        {"_Lambda1", 0.0272643419, 0.3501930791},
        {"_Sigma", 0.1210738843, 0.2416173416}}},
      {"y x",
       1,
       1e3,
       -134.7648465971,
       {{"Intercept", -2.0368468718, 2.952710857},
        {"x", 0.4029640182, 0.8647099652},
        {"_Lambda1", 0.0272643419, 0.3501930791},
        {"_Sigma", 0.1461650372, 0.06241146711}}},
      {"y x",
       1,
       1e-3,
       -134.7648465971,
       {{"Intercept", 4.7238369396, 5.830288543},
        {"x", 0.5872896133, 1.583075942},
        {"_Lambda1", 0.0272643419, 0.3501930791},
        {"_Sigma", 0.1461650372, 0.06241146711}}},
      {"y, x",
       1,
       1,
       -134.7636534628,
       {{"Intercept", 1.0260015525},
        {"x", 0.4989525993},
        {"_Lambda1", 0.0301759138},
        {"_Lambda2", -0.0234200779},
        {"_Sigma", 0.1466804057}}},
      {"y, x",
       1e3,
       1,
       -1516.3147092592,
       {{"Intercept", 8.9442446912, 13.08365617},
        {"x", 0.6145921809, 1.7526117},
        {"_Lambda1", 0.0301759138, 0.3552141764},
        {"_Lambda2", -0.0234200779, 1.095341846},
        {"_Sigma", 0.1806757406, 0.5211233546}}},
      {"y, x",
       1e-3,
       1,
       1246.7874023336,
       {{"Intercept", -5.4023717956, 5.49385277},
        {"x", 0.4050713694, 0.8700152204},
        {"_Lambda1", 0.0301759138, 0.3552141764},
        {"_Lambda2", -0.0234200779, 1.095341846},
        {"_Sigma", 0.1190815177, 0.2410465333}}},
      {"y, x",
       1,
       1e3,
       -134.7636534628,
       {{"Intercept", -2.7151031191, 16.16873985},
        {"x", 0.5865695620, 4.681045583},
        {"_Lambda1", 0.0301759138, 0.3552141764},
        {"_Lambda2", -0.0234200779, 1.095341846},
        {"_Sigma", 0.1466804057, 0.06351731544}}},
      {"y, x",
       1,
       1e-3,
       -134.7636534628,
       {{"Intercept", 4.2082906126, 10.61436136},
        {"x", 0.4244231417, 3.046296241},
        {"_Lambda1", 0.0301759138, 0.3552141764},
        {"_Lambda2", -0.0234200779, 1.095341846},
        {"_Sigma", 0.1466804057, 0.06351731544}}},
      // The regressor alone transformed: no Jacobian, and the response keeps its units.
      {"x",
       1,
       1,
       -138.5406860806,
       {{"Intercept", 2.7739355558},
        {"x", 1.3398691809},
        {"_Lambda1", 0.4459063292},
        {"_Sigma", 0.4837267517}}},
      // The gradient is taken in the user's units, where the power's entry holds coefficients
      // some 20 times larger fixed: a looser bound (the fit that stopped short ended at 8.9).
      {"x",
       1,
       1e-3,
       -138.5406860806,
       {{"Intercept", 65.1630902510},
        {"x", 29.1595881357},
        {"_Lambda1", 0.4459063292},
        {"_Sigma", 0.4837267517}},
       1e-2},
  };
  for (const Case& c : cases) {
    std::string csv = "y,x\n";
    char line[96];
    for (int i = 0; i < 200; ++i) {
      const double x = std::exp(0.5 * std::sin(1.1 * i)) + 0.5;
      std::snprintf(line, sizeof line, "%.17g,%.17g\n",
                    c.yUnit * std::exp(1 + 0.5 * std::log(x) + 0.2 * std::cos(1.3 * i)),
                    c.xUnit * x);
      csv += line;
    }
    write("bc.csv", csv);
    const std::string label =
        std::string(c.powers) + " y x " + std::to_string(c.yUnit) + " x x " + std::to_string(c.xUnit);
    const RunResult result = runTidemark(
        "run " + write("bc.tm", "libname d '" + folder_.string() +
                                    "';\nproc drav data=d.bc;\n  model y = x / boxcox(" + c.powers +
                                    ");\nrun;\n"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(listedConvergenceStatus(result.output), 0) << label << result.output;
    const bool dataUnits = c.yUnit == 1 && c.xUnit == 1;
    EXPECT_NEAR(listedLogLikelihood(result.output), c.logLikelihood, dataUnits ? 1e-7 : 1e-6)
        << label;
    EXPECT_LT(listedMaxAbsGradient(result.output), c.gradientBound) << label;
    for (const Estimate& e : c.estimates) {
      const auto [estimate, stdErr] = listedEstimate(result.output, e.name);
      EXPECT_NEAR(estimate, e.value, 1e-4 * stdErr) << label << " " << e.name;
      if (e.stdErr > 0) {
        EXPECT_NEAR(stdErr, e.stdErr, 1e-3 * e.stdErr) << label << " " << e.name;
      }
    }
  }
}

// The wage-offer model of married women (log wage where she works, with the participation
// probit) estimated jointly, against the scipy maximisation of the same likelihood in
// tests/procs/limdep/ldv_kernel_sel_reference.py (estimates to 1e-5, standard errors from the
// inverse of the Hessian to 1e-4, log likelihood to 1e-6, all relative); the measures of fit of
// a one-equation discrete model are not listed. The example program converges to the same
// maximum with its own (default) tolerances.
TEST_F(RunDravTest, SampleSelectionModelMatchesTheScipyFit) {
  const char* model =
      "  model participation = nwifeinc education experience expersq age youngkids oldkids / "
      "discrete;\n"
      "  model lwage = education experience expersq / select(participation='yes');\n";
  const RunResult result =
      runTidemark("run " + program(std::string("proc drav data=ex.psid1976_lwage method=nra "
                                               "covb;\n") +
                                   model + "  nloptions gconv=1e-14 absgconv=1e-9;\nrun;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(listedConvergenceStatus(result.output), 0) << result.output;
  struct Parameter {
    const char* name;
    double estimate, stdErr;
  } const parameters[] = {
      {"lwage.Intercept", -0.5526962917636784, 0.26037851970638043},
      {"lwage.education", 0.1083501907317388, 0.01486070579299638},
      {"lwage.experience", 0.04283682066546877, 0.014878541243830852},
      {"lwage.expersq", -0.0008374258642318013, 0.0004174677491688604},
      {"_Sigma.lwage", 0.6633975717260796, 0.022707498331044157},
      {"participation.Intercept", 0.26644907265870654, 0.5089578534191359},
      {"participation.nwifeinc", -0.012132144671277203, 0.004876704667525149},
      {"participation.education", 0.13134144958700147, 0.02538230545937412},
      {"participation.experience", 0.12328183765970592, 0.018724236623476224},
      {"participation.expersq", -0.0018862525741091616, 0.000600389968349288},
      {"participation.age", -0.05282868567026531, 0.008479178386008937},
      {"participation.youngkids", -0.8673987389374469, 0.11865094679192822},
      {"participation.oldkids", 0.035872350811888776, 0.04347529931115622},
      {"_Rho", 0.026606969343913024, 0.1470779426895397},
  };
  for (const Parameter& p : parameters) {
    const auto [estimate, stdErr] = listedEstimate(result.output, p.name);
    EXPECT_NEAR(estimate, p.estimate, 1e-5 * std::fabs(p.estimate)) << p.name;
    EXPECT_NEAR(stdErr, p.stdErr, 1e-4 * p.stdErr) << p.name;
  }
  EXPECT_NEAR(listedLogLikelihood(result.output), -832.8850807255255, 1e-6 * 832.89)
      << result.output;
  EXPECT_EQ(result.output.find("Goodness"), std::string::npos) << result.output;
  EXPECT_EQ(listedRow(result.output, "Covariance", "_Rho").size(), 15u) << result.output;

  std::ifstream in(kExamples + "/programs/psid1976_selection.tm");
  std::stringstream text;
  text << in.rdbuf();
  std::string body = text.str();
  const std::string relative = "'examples/data'";
  body.replace(body.find(relative), relative.size(), "'" + kExamples + "/data'");
  const RunResult example = runTidemark("run " + write("psid1976_selection.tm", body));
  ASSERT_EQ(example.exitCode, 0) << example.output;
  EXPECT_EQ(listedConvergenceStatus(example.output), 0) << example.output;
  EXPECT_NEAR(listedLogLikelihood(example.output), -832.8850807255255, 1e-6 * 832.89)
      << example.output;
}

// A binary outcome with selection: whether a working woman lives in a city, a probit observed
// where she works, jointly with the participation probit; against binary_outcome_fit() of
// tests/procs/limdep/ldv_kernel_sel_reference.py (the bivariate normal probabilities by
// quadrature, maximised by scipy).
TEST_F(RunDravTest, SelectedBinaryOutcomeMatchesTheScipyFit) {
  const RunResult result = runTidemark(
      "run " + program("proc drav data=ex.psid1976 method=nra;\n"
                       "  model participation = age education youngkids oldkids fincome / "
                       "discrete;\n"
                       "  model city = education age / discrete select(participation='yes');\n"
                       "  nloptions gconv=1e-14 absgconv=1e-9;\nrun;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(listedConvergenceStatus(result.output), 0) << result.output;
  const std::pair<const char*, double> estimates[] = {
      {"participation.Intercept", 0.6577939268363784},
      {"participation.age", -0.038876134602262885},
      {"participation.education", 0.1119633699773726},
      {"participation.youngkids", -0.8801655253671578},
      {"participation.oldkids", -0.05825038026392862},
      {"participation.fincome", 4.051463023782545e-06},
      {"city.Intercept", -1.6014554430304693},
      {"city.education", 0.09398456774771494},
      {"city.age", 0.019163691495893937},
      {"_Rho", -0.035140529302799824},
  };
  for (const auto& [name, value] : estimates)
    EXPECT_NEAR(listedEstimate(result.output, name).first, value, 1e-5 * std::fabs(value))
        << name << "\n"
        << result.output;
  EXPECT_NEAR(listedLogLikelihood(result.output), -736.235171922878, 1e-6 * 736.24)
      << result.output;
}

// A discrete outcome whose selected observations show two of its three levels is fitted as a
// binary outcome over those two: the same fit as on data where the unselected observations carry
// one of the two levels instead of the third (so that the outcome has only two levels at all).
TEST_F(RunDravTest, SelectedDiscreteOutcomeIsFittedOverItsSelectedLevels) {
  const std::string rows[12] = {"yes,1,a,1", "yes,2,b,2",  "no,3,{},1",  "yes,4,a,3",
                                "no,5,{},2", "no,6,b,4",   "yes,7,b,1",  "no,8,a,3",
                                "yes,9,a,2", "no,10,{},5", "yes,11,b,2", "no,12,a,1"};
  std::vector<std::string> listings;
  for (const char* unselected : {"c", "a"}) {
    std::string text = "s,x,d,z\n";
    for (std::string row : rows) {
      const size_t at = row.find("{}");
      if (at != std::string::npos) row.replace(at, 2, unselected);
      text += row + "\n";
    }
    write("levels.csv", text);
    const RunResult result = runTidemark(
        "run " + write("levels.tm", "libname d '" + folder_.string() +
                                        "';\nproc drav data=d.levels method=nra; class d;\n"
                                        "  model s = x / discrete;\n"
                                        "  model d = z / discrete select(s='yes');\n"
                                        "  nloptions gconv=1e-14 absgconv=1e-9;\nrun;\n"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    listings.push_back(result.output);
  }
  EXPECT_NEAR(listedLogLikelihood(listings[0]), listedLogLikelihood(listings[1]), 1e-9)
      << listings[0] << listings[1];
  for (const char* name : {"s.Intercept", "s.x", "d.Intercept", "d.z", "_Rho"})
    EXPECT_NEAR(listedEstimate(listings[0], name).first, listedEstimate(listings[1], name).first,
                1e-7)
        << name << "\n"
        << listings[0] << listings[1];
}

// Selection data leave a selected outcome without a value where it is not selected. A discrete
// outcome blank (character) or missing (numeric) on those observations is fitted as the same
// data with any level written there, which the fit never reads: before, the level pass left the
// unselected observations out, so that the selection variable showed one level and the step
// ended with "fewer than two levels".
TEST_F(RunDravTest, SelectedDiscreteOutcomeMayBeMissingWhereItIsNotSelected) {
  const char* const rows[12] = {"yes,1,{a},1", "yes,2,{b},2",  "no,3,{},1",  "yes,4,{a},3",
                                "no,5,{},2",   "no,6,{},4",    "yes,7,{b},1", "no,8,{},3",
                                "yes,9,{a},2", "no,10,{},5",   "yes,11,{b},2", "no,12,{},1"};
  // Each case: the outcome's texts for the levels a and b, and what an unselected row carries.
  struct Case {
    const char* label;
    const char* a;
    const char* b;
    const char* unselected;
  } const cases[] = {
      {"character, a level where unselected", "a", "b", "a"},
      {"character, blank where unselected", "a", "b", ""},
      {"numeric, missing where unselected", "1", "2", ""},
      {"numeric, a period where unselected", "1", "2", "."},
  };
  std::vector<std::string> listings;
  for (const Case& c : cases) {
    std::string text = "s,x,d,z\n";
    for (std::string row : rows) {
      for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{a}", c.a},
                                        {"{b}", c.b},
                                        {"{}", c.unselected}}) {
        const size_t at = row.find(mark);
        if (at != std::string::npos) row.replace(at, mark.size(), value);
      }
      text += row + "\n";
    }
    write("blank.csv", text);
    const RunResult result = runTidemark(
        "run " + write("blank.tm", "libname d '" + folder_.string() +
                                       "';\nproc drav data=d.blank method=nra;\n"
                                       "  model s = x / discrete;\n"
                                       "  model d = z / discrete select(s='yes');\n"
                                       "  nloptions gconv=1e-14 absgconv=1e-9;\nrun;\n"));
    ASSERT_EQ(result.exitCode, 0) << c.label << "\n" << result.output;
    EXPECT_NE(result.output.find("12 observations of d.blank were read"), std::string::npos)
        << c.label << "\n" << result.output;
    listings.push_back(result.output);
  }
  for (size_t k = 1; k < listings.size(); ++k) {
    EXPECT_NEAR(listedLogLikelihood(listings[k]), listedLogLikelihood(listings[0]), 1e-9)
        << cases[k].label << "\n" << listings[k];
    for (const char* name : {"s.Intercept", "s.x", "d.Intercept", "d.z", "_Rho"})
      EXPECT_NEAR(listedEstimate(listings[k], name).first,
                  listedEstimate(listings[0], name).first, 1e-7)
          << cases[k].label << " " << name << "\n"
          << listings[k];
  }
}

}  // namespace
