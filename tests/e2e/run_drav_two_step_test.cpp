// PROC DRAV with the HECKIT option through `tidemark run`: the participation probit is fitted,
// then the wage equation with the inverse Mills ratio by least squares (ordinary or Heckman's
// corrected covariance) or by maximum likelihood; against the numpy/statsmodels computation of
// tests/procs/limdep/ldv_two_step_reference.py. And the groups a second stage cannot be formed
// for, the collinear regressors and the restrictions a least-squares stage ignores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fit_fixture.h"
#include "listing_cells.h"
#include "support/run_command.h"

namespace {

class RunDravTwoStepTest : public FitCommandTest {
 protected:
  std::string program(const std::string& body) {
    return write("p.tm", "libname ex '" + kExamples + "/data';\n" + body);
  }
  // An example program with its library pointed at the examples' data.
  RunResult runExample(const std::string& file) {
    std::ifstream in(kExamples + "/programs/" + file);
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    const std::string relative = "'examples/data'";
    body.replace(body.find(relative), relative.size(), "'" + kExamples + "/data'");
    return runTidemark("run " + write(file, body));
  }
};

// Estimate and standard error of a ParameterEstimates row (the first table that lists it).
std::pair<double, double> estimate(const std::string& output, const std::string& name) {
  const std::vector<std::string> row = listedRow(output, "Parameter Estimates", name);
  return {cellValue(row, 1), cellValue(row, 3)};
}

// A value of the second step's fit summary ("SSE", "DFE", ...): the cell after its one-word
// label, which stands first or third in its row (the summary has two columns).
double secondStepValue(const std::string& output, const std::string& label) {
  const size_t at = output.find("Second Step Model Fit Summary");
  if (at == std::string::npos) return NAN;
  std::istringstream lines(output.substr(at));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream cells(line);
    std::vector<std::string> row;
    for (std::string cell; cells >> cell;) row.push_back(cell);
    const auto found = std::find(row.begin(), row.end(), label);
    if (found != row.end()) return cellValue(row, static_cast<size_t>(found - row.begin()) + 1);
  }
  return NAN;
}

constexpr const char* kModels =
    "  model participation = nwifeinc education experience expersq age youngkids oldkids / "
    "discrete;\n"
    "  model lwage = education experience expersq / select(participation='yes');\n";

struct Expected {
  const char* name;
  double estimate, stdErr;
};

// The probit of the first step (statsmodels: params and the roots of cov_params' diagonal).
constexpr Expected kFirstStep[] = {
    {"participation.Intercept", 0.270076772524852, 0.5085930355670426},
    {"participation.nwifeinc", -0.012023739140535, 0.004839838296898758},
    {"participation.education", 0.130904732948315, 0.02525419570916939},
    {"participation.experience", 0.123347593786908, 0.01871640151838789},
    {"participation.expersq", -0.00188708019669, 0.0005999863687190358},
    {"participation.age", -0.052852671834057, 0.008477239652146272},
    {"participation.youngkids", -0.868328510001357, 0.11852231099536463},
    {"participation.oldkids", 0.036004956958557, 0.04347678757181401},
};

void expectFirstStep(const std::string& output, double tolerance) {
  for (const Expected& p : kFirstStep) {
    const auto [value, stdErr] = estimate(output, p.name);
    EXPECT_NEAR(value, p.estimate, tolerance * std::fabs(p.estimate)) << p.name << "\n" << output;
    EXPECT_NEAR(stdErr, p.stdErr, tolerance * p.stdErr) << p.name;
  }
}

// Wooldridge's example 17.5: the example program (Heckman's corrected covariance, CovB) and the
// same model with HECKIT(UNCORRECTED), each against the reference script. The two share the
// coefficients, the sums of squares and the fit values; SST = 223.327440456156, n = 428, p = 5.
TEST_F(RunDravTwoStepTest, WageOffersMatchTheNumpyFit) {
  const double coefficients[5] = {-0.578103190017624, 0.109065520258141, 0.043887339583416,
                                  -0.000859114224482, 0.032261865357392};
  const char* const names[5] = {"lwage.Intercept", "lwage.education", "lwage.experience",
                                "lwage.expersq", "_lwage.lambda"};
  struct Case {
    const char* label;
    RunResult result;
    double stdErr[5];
    double tolerance;  // the example keeps the default convergence criteria
  } const cases[] = {
      {"corrected",
       runExample("psid1976_lwage_heckit.tm"),
       {0.305006199928255, 0.015522954574097, 0.016261056930987, 0.000438916125501,
        0.133624641391496},
       1e-4},
      {"uncorrected",
       runTidemark("run " + program(std::string("proc drav data=ex.psid1976_lwage "
                                                "heckit(uncorrected) method=nra;\n") +
                                    kModels + "  nloptions gconv=1e-14 absgconv=1e-9;\nrun;\n")),
       {0.306723040279904, 0.015609601272354, 0.016353366151523, 0.000441396236853,
        0.134387659613359},
       1e-6},
  };
  for (const Case& c : cases) {
    const std::string& output = c.result.output;
    ASSERT_EQ(c.result.exitCode, 0) << c.label << "\n" << output;
    EXPECT_NE(output.find("First Step Model Fit Summary"), std::string::npos) << output;
    expectFirstStep(output, c.tolerance);
    for (int k = 0; k < 5; ++k) {
      const auto [value, stdErr] = estimate(output, names[k]);
      EXPECT_NEAR(value, coefficients[k], c.tolerance * std::fabs(coefficients[k]))
          << c.label << " " << names[k];
      EXPECT_NEAR(stdErr, c.stdErr[k], c.tolerance * c.stdErr[k]) << c.label << " " << names[k];
    }
    // SSE, DFE = 428 - 5, MSE = SSE / 423, R-square 1 - SSE / SST, SBC n ln(SSE/n) + p ln n.
    EXPECT_NEAR(secondStepValue(output, "SSE"), 188.27949188991445, 1e-6 * 188.28) << c.label;
    EXPECT_EQ(secondStepValue(output, "DFE"), 423) << c.label;
    EXPECT_NEAR(secondStepValue(output, "MSE"), 188.27949188991445 / 423, 1e-6) << c.label;
    EXPECT_NEAR(secondStepValue(output, "R-Square"), 1 - 188.27949188991445 / 223.327440456156,
                1e-6)
        << c.label;
    EXPECT_NEAR(secondStepValue(output, "SBC"),
                428 * std::log(188.27949188991445 / 428) + 5 * std::log(428.0), 1e-4)
        << c.label;
    // The summary's two columns: each measure beside its companion.
    const std::vector<std::string> first =
        listedRow(output.substr(output.find("Second Step Model Fit Summary")), "", "SSE");
    ASSERT_EQ(first.size(), 4u) << output;
    EXPECT_EQ(first[2], "DFE");
  }
  // The corrected covariance of lambda with the intercept and with itself (packed (4,0), (4,4)).
  const std::string& corrected = cases[0].result.output;
  const std::vector<std::string> row =
      listedRow(corrected.substr(corrected.find("Second Step Model Fit Summary")), "Covariance",
                "_lwage.lambda");
  ASSERT_EQ(row.size(), 6u) << cases[0].result.output;
  EXPECT_NEAR(cellValue(row, 1), -3.103081303719391e-02, 1e-4 * 3.1e-2);
  EXPECT_NEAR(cellValue(row, 5), 1.785554478700581e-02, 2e-4 * 1.79e-2);
}

// SECONDSTAGE=MLE: the normal linear model of the selected wages on the regressors and the ratio
// has its maximum at the least-squares coefficients with sigma^2 = SSE / n, and the inverse
// information gives sigma^2 (X'X)^-1 and sigma^2 / (2 n) (the reference script's "ML" lines).
// The full-information fit of psid1976_selection.tm (education 0.10835, se 0.01486) estimates the
// same wage equation jointly: the two stay within a standard error of each other.
TEST_F(RunDravTwoStepTest, SecondStageByMaximumLikelihood) {
  const RunResult result = runTidemark(
      "run " + program(std::string("proc drav data=ex.psid1976_lwage heckit(secondstage=mle) "
                                   "method=nra;\n") +
                       kModels + "  nloptions gconv=1e-14 absgconv=1e-9;\nrun;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string& output = result.output;
  expectFirstStep(output, 1e-6);
  const Expected second[] = {
      {"lwage.Intercept", -0.578103190017624, 0.304926170451824},
      {"lwage.education", 0.109065520258141, 0.015518155838293},
      {"lwage.experience", 0.043887339583416, 0.016257563533635},
      {"lwage.expersq", -0.000859114224482, 0.000438810413566},
      {"_lwage.lambda", 0.032261865357392, 0.133600378910204},
      {"_Sigma.lwage", 0.6632536127930082, 0.022669541787678278},
  };
  // The second table's rows: its fit summary comes after the first step's estimates.
  const std::string secondStep = output.substr(output.find("Second Step Model Fit Summary"));
  for (const Expected& p : second) {
    const auto [value, stdErr] = estimate(secondStep, p.name);
    EXPECT_NEAR(value, p.estimate, 1e-6 * std::fabs(p.estimate)) << p.name << "\n" << output;
    EXPECT_NEAR(stdErr, p.stdErr, 1e-5 * p.stdErr) << p.name;
  }
  // -n/2 (ln(2 pi sigma^2) + 1) over the 428 selected observations.
  EXPECT_NEAR(cellValue(listedRow(secondStep, "Second Step", "Log"), 2), -431.5698171738732, 1e-5);
  EXPECT_NEAR(estimate(secondStep, "lwage.education").first, 0.1083501907317388,
              0.01486070579299638);
}

// The HECKIT example with CLASS effects against the reference script: the second step lists each
// reference level as held out, with its level beside its name, and the ratio's coefficient
// closes its estimates.
TEST_F(RunDravTwoStepTest, TheHeckitExampleListsItsSecondStep) {
  const RunResult result = runExample("psid1976_heckit.tm");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string& output = result.output;
  ASSERT_NE(output.find("Second Step Model Fit Summary"), std::string::npos) << output;
  // 428 working women, 8 columns: Intercept, education, experience, its square, cityno,
  // citynoeducation, collegenoheducation and the ratio.
  EXPECT_EQ(secondStepValue(output, "DFE"), 420) << output;
  const std::vector<std::string> reference = listedRow(output, "Second Step", "wage.cityyes");
  // Parameter, Level1, Estimate, DF, ...
  ASSERT_GE(reference.size(), 4u) << output;
  EXPECT_EQ(reference[1], "yes");
  EXPECT_EQ(reference[2], "0");
  EXPECT_EQ(reference[3], "0");
  // The estimates against the reference script's "example" lines (the first step maximised with
  // the default technique: its estimates within 0.2 percent).
  const std::string secondStep = output.substr(output.find("Second Step Model Fit Summary"));
  const Expected expected[] = {
      {"wage.Intercept", -2.988747973886136, 1.939440636492056},
      {"wage.education", 0.5419032336911903, 0.1167921121829072},
      {"wage.experience", 0.0383344249969603, 0.06186011244214004},
      // The polynomial term experience^2 is named experience_2, a valid name under V7.
      {"wage.experience_2", -4.714596556908922e-04, 1.861646251412565e-03},
      {"_wage.lambda", 6.512360860516697e-02, 7.150831332154733e-01},
  };
  for (const Expected& p : expected) {
    const auto [value, stdErr] = estimate(secondStep, p.name);
    EXPECT_NEAR(value, p.estimate, 2e-3 * std::fabs(p.estimate)) << p.name << "\n" << output;
    EXPECT_NEAR(stdErr, p.stdErr, 1e-3 * p.stdErr) << p.name;
  }
  // The CLASS rows carry their level: Parameter, Level1, Estimate, DF, StdErr.
  const Expected levelRows[] = {
      {"wage.cityno", 1.367799375839565, 1.775192832960487},
      {"wage.collegenoheducation", 2.929379560618922e-03, 3.497347913438362e-02},
  };
  for (const Expected& p : levelRows) {
    const std::vector<std::string> row = listedRow(secondStep, "Parameter Estimates", p.name);
    ASSERT_GE(row.size(), 5u) << output;
    EXPECT_EQ(row[1], "no");
    EXPECT_NEAR(cellValue(row, 2), p.estimate, 2e-3 * std::fabs(p.estimate)) << p.name;
    EXPECT_NEAR(cellValue(row, 4), p.stdErr, 1e-3 * p.stdErr) << p.name;
  }
  EXPECT_NEAR(secondStepValue(output, "SSE"), 4084.813586565835, 1e-6 * 4084.8);
}

// Small data sets of 40 rows: x and z spread by sines, s = "yes" where x + sin(3i)/2 > -0.2
// (or only on four rows), y = 1 + x/2 + 0.3 z + sin(5i)/5 where s is "yes".
std::string smallData(bool fourSelected) {
  std::ostringstream csv;
  csv << "s,x,z,z2,u,y\n";
  for (int i = 1; i <= 40; ++i) {
    const double x = std::sin(1.3 * i), z = std::cos(1.7 * i), u = std::sin(0.7 * i + 1);
    const bool yes = fourSelected ? i % 10 == 3 : x + 0.5 * std::sin(3.0 * i) > -0.2;
    csv << (yes ? "yes" : "no") << ',' << x << ',' << z << ',' << 2 * z << ',' << u << ',';
    if (yes) csv << 1 + 0.5 * x + 0.3 * z + 0.2 * std::sin(5.0 * i);
    csv << '\n';
  }
  return csv.str();
}

TEST_F(RunDravTwoStepTest, SecondStagesThatCannotBeFormedEndTheGroup) {
  write("small.csv", smallData(false));
  write("four.csv", smallData(true));
  const std::string library = "libname d '" + folder_.string() + "';\n";
  struct Case {
    const char* label;
    const char* step;
    const char* message;
    int exitCode;
  } const cases[] = {
      // Four selected observations for five second-stage regressors (x, z, u, intercept, ratio).
      {"too few selected",
       "proc drav data=d.four heckit; model s = x / discrete;\n"
       "  model y = x z u / select(s='yes'); run;\n",
       "fewer than the model's parameters: 4 usable", 1},
      // A selection equation of its intercept alone gives every row the same ratio, collinear
      // with the outcome's intercept: no selection term is left to estimate.
      {"ratio collinear",
       "proc drav data=d.small heckit; model s = / discrete;\n"
       "  model y = x z / select(s='yes'); run;\n",
       "The inverse Mills ratio of y is collinear with the outcome's regressors", 1},
      // z2 = 2 z: left out of the least-squares stage with the dependency listed.
      {"collinear regressor",
       "proc drav data=d.small heckit; model s = x / discrete;\n"
       "  model y = x z z2 / select(s='yes'); run;\n",
       "The regressors are linearly dependent", 0},
      {"collinear regressor, maximum likelihood",
       "proc drav data=d.small heckit(secondstage=mle); model s = x / discrete;\n"
       "  model y = x z z2 / select(s='yes'); run;\n",
       "1 regression parameters are collinear with others in the group", 0},
      // A HETERO statement is set aside; the two steps run without it.
      {"variance model",
       "proc drav data=d.small heckit; model s = x / discrete;\n"
       "  model y = x z / select(s='yes'); hetero y ~ z; run;\n",
       "HETERO statements are ignored with the HECKIT option", 0},
      {"restriction of a least-squares stage",
       "proc drav data=d.small heckit; model s = x / discrete;\n"
       "  model y = x z / select(s='yes'); restrict y.x = 0.5; run;\n",
       "RESTRICT, BOUNDS and TEST statements of the outcome y do not apply", 0},
  };
  for (const Case& c : cases) {
    const RunResult result = runTidemark("run " + write("t.tm", library + c.step));
    EXPECT_EQ(result.exitCode, c.exitCode) << c.label << "\n" << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << c.label << "\n" << result.output;
    if (c.exitCode != 0) {
      EXPECT_EQ(result.output.find("Second Step Model Fit Summary"), std::string::npos)
          << c.label << "\n"
          << result.output;
    }
  }
  // The collinear column is held out (estimate 0, DF 0); the others are estimated.
  const RunResult collinear = runTidemark(
      "run " + write("c.tm", library + "proc drav data=d.small heckit; model s = x / discrete;\n"
                                       "  model y = x z z2 / select(s='yes'); run;\n"));
  const std::string secondStep =
      collinear.output.substr(collinear.output.find("Second Step Model Fit Summary"));
  EXPECT_EQ(listedRow(secondStep, "Parameter Estimates", "y.z2")[2], "0") << collinear.output;
  EXPECT_EQ(listedRow(secondStep, "Parameter Estimates", "y.z")[2], "1") << collinear.output;
}

// With the outcome's MODEL statement first, the items after the second MODEL statement are the
// selection equation's: the first step keeps its restriction, and a maximum-likelihood second
// stage the outcome's.
TEST_F(RunDravTwoStepTest, EachStageKeepsItsOwnRestrictions) {
  write("small.csv", smallData(false));
  const std::string library = "libname d '" + folder_.string() + "';\n";
  for (const bool outcomeFirst : {false, true}) {
    const std::string selection = "  model s = x / discrete; restrict s.x = 0.7;\n";
    const std::string outcome = "  model y = x z / select(s='yes'); restrict y.x = 0.5;\n";
    const RunResult result = runTidemark(
        "run " +
        write("r.tm", library +
                          "proc drav data=d.small heckit(secondstage=mle) "
                          "method=nra;\n" +
                          (outcomeFirst ? outcome + selection : selection + outcome) + "run;\n"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NEAR(estimate(result.output, "s.x").first, 0.7, 1e-9) << result.output;
    const std::string secondStep =
        result.output.substr(result.output.find("Second Step Model Fit Summary"));
    EXPECT_NEAR(estimate(secondStep, "y.x").first, 0.5, 1e-9) << result.output;
  }
}

// BY groups: two groups holding the same rows give the same two fits as the rows alone (the
// ratio joins the outcome's regressors for one group's second stage only).
TEST_F(RunDravTwoStepTest, EachByGroupFitsItsOwnTwoSteps) {
  const std::string rows = smallData(false);
  std::string grouped = "g," + rows.substr(0, rows.find('\n') + 1);
  for (const char* g : {"1,", "2,"}) {
    std::istringstream lines(rows);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) grouped += g + line + "\n";
  }
  write("small.csv", rows);
  write("grouped.csv", grouped);
  const std::string library = "libname d '" + folder_.string() + "';\n";
  const std::string models =
      " heckit(secondstage=mle) method=nra;\n  model s = x / discrete;\n"
      "  model y = x z / select(s='yes');\n";
  const RunResult alone =
      runTidemark("run " + write("a.tm", library + "proc drav data=d.small" + models + "run;\n"));
  const RunResult byGroup = runTidemark(
      "run " + write("b.tm", library + "proc drav data=d.grouped" + models + "  by g;\nrun;\n"));
  ASSERT_EQ(alone.exitCode, 0) << alone.output;
  ASSERT_EQ(byGroup.exitCode, 0) << byGroup.output;
  const std::string marker = "Second Step Model Fit Summary";
  const size_t first = byGroup.output.find(marker);
  const size_t second = byGroup.output.find(marker, first + 1);
  ASSERT_NE(second, std::string::npos) << byGroup.output;
  const std::string expected = alone.output.substr(alone.output.find(marker));
  for (const char* name : {"y.Intercept", "y.x", "y.z", "_y.lambda", "_Sigma.y"}) {
    const auto [value, stdErr] = estimate(expected, name);
    ASSERT_TRUE(std::isfinite(value)) << name << "\n" << alone.output;
    for (const size_t at : {first, second}) {
      const auto [groupValue, groupStdErr] = estimate(byGroup.output.substr(at), name);
      EXPECT_NEAR(groupValue, value, 1e-8 * (1 + std::fabs(value))) << name;
      EXPECT_NEAR(groupStdErr, stdErr, 1e-8 * (1 + stdErr)) << name;
    }
  }
}

}  // namespace
