// PROC DRAV's variable selection (SELECTVAR) through `tidemark run`: a probit of participation on
// swisslabor selected forward and backward by AIC and SBC, against the paths of R's step() on
// the same glm (run_drav_selection_reference.R): the same variables in the same order, with the
// criteria of every step; RETAIN, MAXSTEPS and LSTOP; and the final model estimated as usual.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunDravSelectionTest : public FitCommandTest {
 protected:
  RunResult select(const std::string& options,
                   const std::string& regressors = "income age education youngkids oldkids") {
    const std::string path =
        write("p.tm", "libname ex '" + kExamples + "/data';\nproc drav data=ex.swisslabor;\n" +
                          "  model participation = " + regressors + " / discrete selectvar=(" +
                          options + ");\nrun;\n");
    return runTidemark("run " + path);
  }
};

struct Step {
  std::string name;  // the entered or removed candidate ("Base Model" at step 0)
  double aic, sbc;
};

// The rows of the selection table titled `title`: the step's name cell and its two criteria.
std::vector<Step> listedSteps(const std::string& output, const std::string& title) {
  std::vector<Step> steps;
  const size_t at = output.find(title);
  if (at == std::string::npos) return steps;
  std::istringstream lines(output.substr(at));
  std::string line;
  while (std::getline(lines, line) && line.rfind("--", 0) != 0) continue;
  while (std::getline(lines, line) && !line.empty()) {
    std::istringstream cells(line);
    std::vector<std::string> row;
    for (std::string cell; cells >> cell;) row.push_back(cell);
    if (row.size() < 4) break;
    Step s;
    for (size_t k = 1; k + 2 < row.size(); ++k) s.name += (k > 1 ? " " : "") + row[k];
    s.aic = std::stod(row[row.size() - 2]);
    s.sbc = std::stod(row[row.size() - 1]);
    steps.push_back(s);
  }
  return steps;
}

void expectPath(const RunResult& result, const std::string& title,
                const std::vector<Step>& expected) {
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::vector<Step> steps = listedSteps(result.output, title);
  ASSERT_EQ(steps.size(), expected.size()) << result.output;
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].name, expected[i].name) << i;
    EXPECT_NEAR(steps[i].aic, expected[i].aic, 2e-6) << expected[i].name;
    EXPECT_NEAR(steps[i].sbc, expected[i].sbc, 2e-6) << expected[i].name;
  }
}

// The criteria of R's models (AIC = deviance + 2p, SBC = deviance + p log 872).
const Step kIntercept{"Base Model", 1205.22336603393, 1209.99415545784};
const Step kIncome{"income", 1179.82803376152, 1189.36961260934};
const Step kYoungkids{"youngkids", 1152.76200552961, 1167.07437380134};
const Step kAge{"age", 1110.99996619980, 1130.08312389544};
const Step kEducation{"education", 1110.18640081850, 1134.04034793805};
const Step kFull{"Base Model", 1112.16079368879, 1140.78553023224};

TEST_F(RunDravSelectionTest, ForwardSelectionFollowsRStep) {
  // AIC: every candidate but oldkids enters; SBC's heavier penalty stops before education.
  expectPath(select("direction=forward criter=aic"), "Forward Selection",
             {kIntercept, kIncome, kYoungkids, kAge, kEducation});
  const RunResult sbc = select("direction=forward criter=sbc");
  expectPath(sbc, "Forward Selection", {kIntercept, kIncome, kYoungkids, kAge});
  // The final model is estimated over the chosen parameters: its criteria are the last step's.
  EXPECT_NE(sbc.output.find("Schwarz Criterion               1130.0831239"), std::string::npos)
      << sbc.output;
  EXPECT_EQ(sbc.output.find("education  "), std::string::npos) << sbc.output;
}

// With ITPRINT each candidate fit's iterations are listed, numbered by candidate, before the
// selection table; the model of every step is among the candidates, so R's log likelihood of
// each step's model, -(AIC - 2p)/2 with p = step + 1 parameters, ends one candidate's history.
// Without ITPRINT no candidate history is listed.
TEST_F(RunDravSelectionTest, ItprintListsEachCandidateFitsIterations) {
  const auto run = [&](const char* options) {
    const std::string path = write(
        "p.tm", "libname ex '" + kExamples + "/data';\nproc drav data=ex.swisslabor" + options +
                    ";\n  model participation = income age education youngkids oldkids"
                    " / discrete selectvar=(direction=forward criter=aic);\nrun;\n");
    return runTidemark("run " + path);
  };
  const RunResult result = run(" itprint");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string& out = result.output;
  std::vector<double> lastObjectives;
  for (int k = 1;; ++k) {
    const std::string title = "Iteration History of Candidate Model " + std::to_string(k) + "\n";
    const size_t at = out.find(title);
    if (at == std::string::npos) break;
    EXPECT_LT(at, out.find("Forward Selection"));
    std::istringstream lines(out.substr(at + title.size()));
    std::string line;
    double last = NAN;
    int rows = 0;
    while (std::getline(lines, line) && line.rfind("--", 0) != 0) continue;
    while (std::getline(lines, line) && !line.empty()) {
      std::istringstream cells(line);
      std::vector<std::string> row;
      for (std::string cell; cells >> cell;) row.push_back(cell);
      ASSERT_EQ(row.size(), 3u) << line;
      EXPECT_EQ(row[0], std::to_string(++rows));
      last = std::stod(row[2]);
    }
    EXPECT_GT(rows, 0) << k;
    lastObjectives.push_back(last);
  }
  // 1 base model, then 5, 4, 3, 2 and 1 candidates for the five steps.
  EXPECT_EQ(lastObjectives.size(), 16u) << out;
  int parameters = 1;
  for (const Step& step : {kIntercept, kIncome, kYoungkids, kAge, kEducation}) {
    const double negLogLik = (step.aic - 2.0 * parameters++) / 2.0;
    const bool found = std::any_of(lastObjectives.begin(), lastObjectives.end(),
                                   [&](double f) { return std::fabs(f - negLogLik) < 1e-5; });
    EXPECT_TRUE(found) << step.name << " " << negLogLik;
  }
  EXPECT_EQ(run("").output.find("Iteration History of Candidate"), std::string::npos);
}

TEST_F(RunDravSelectionTest, BackwardEliminationFollowsRStep) {
  const Step oldkids{"oldkids", kEducation.aic, kEducation.sbc};
  const Step education{"education", kAge.aic, kAge.sbc};
  expectPath(select("direction=backward criter=aic"), "Backward Elimination", {kFull, oldkids});
  expectPath(select("direction=backward criter=sbc"), "Backward Elimination",
             {kFull, oldkids, education});
}

// RETAIN keeps oldkids in every model (R: step() with scope lower = ~oldkids); MAXSTEPS stops
// after two steps; LSTOP = 5 refuses the step that lowers the AIC by only 0.81.
TEST_F(RunDravSelectionTest, RetainMaxStepsAndLstop) {
  const RunResult retained = select("direction=forward criter=aic retain(oldkids)");
  expectPath(retained, "Forward Selection",
             {{"Base Model", 1201.59897444951, 1211.14055329733},
              {"income", 1171.72076681662, 1186.03313508835},
              {"youngkids", 1150.80919754218, 1169.89235523781},
              {"age", 1112.99987021784, 1136.85381733738},
              {"education", 1112.16079368879, 1140.78553023224}});
  EXPECT_NE(retained.output.find("RETAIN( ) keeps oldkids"), std::string::npos);
  expectPath(select("direction=forward maxsteps=2"), "Forward Selection",
             {kIntercept, kIncome, kYoungkids});
  expectPath(select("direction=forward lstop=5"), "Forward Selection",
             {kIntercept, kIncome, kYoungkids, kAge});
  const RunResult unknown = select("retain(nosuch)");
  ASSERT_EQ(unknown.exitCode, 0) << unknown.output;
  EXPECT_NE(unknown.output.find("RETAIN( ) names nosuch, which is no parameter"), std::string::npos)
      << unknown.output;
}

// The sample-selection path: the regressors of the outcome equation (whose MODEL statement has no
// SELECTVAR) are retained; backward elimination starts from the joint model, whose AIC is
// -2 (-832.8850807255255) + 2 * 14 by the scipy fit of ldv_kernel_sel_reference.py (see
// SampleSelectionModelMatchesTheScipyFit), and the model it ends with is the one estimated.
TEST_F(RunDravSelectionTest, SampleSelectionModelsSelectTheSelectionEquation) {
  const std::string path = write(
      "p.tm", "libname ex '" + kExamples +
                  "/data';\nproc drav data=ex.psid1976_lwage method=nra;\n"
                  "  model participation = nwifeinc education experience expersq age youngkids "
                  "oldkids / discrete selectvar=(direction=backward);\n"
                  "  model lwage = education experience expersq / select(participation='yes');\n"
                  "  nloptions gconv=1e-14 absgconv=1e-9;\nrun;\n");
  const RunResult result = runTidemark("run " + path);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("RETAIN( ) keeps lwage.education"), std::string::npos);
  const std::vector<Step> steps = listedSteps(result.output, "Backward Elimination");
  ASSERT_GE(steps.size(), 2u) << result.output;
  EXPECT_EQ(steps[0].name, "Base Model");
  EXPECT_NEAR(steps[0].aic, 2 * 832.8850807255255 + 28, 2e-6);
  EXPECT_NEAR(steps[0].sbc, 2 * 832.8850807255255 + 14 * std::log(753.0), 2e-6);
  EXPECT_EQ(steps[1].name, "participation.oldkids");
  // The estimated model's AIC is the last step's.
  const size_t at = result.output.find("\nAIC ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::stod(result.output.substr(at + 5)), steps.back().aic, 2e-6) << result.output;
}

// A bivariate probit: the candidates are fitted by the bivariate kernels. The base model's AIC is
// -2 (-844.793036665763) + 2 * 10 by the scipy fit of run_drav_bivariate_reference.py (see
// BivariateModelsMatchScipyMaximisations); one-equation kernels gave the AIC of the first
// equation alone (950.2).
TEST_F(RunDravSelectionTest, BivariateModelsSelectWithTheJointLikelihood) {
  const std::string path =
      write("p.tm", "libname ex '" + kExamples +
                        "/data';\nproc drav data=ex.psid1976 method=nra;\n"
                        "  model participation = age education youngkids oldkids / discrete "
                        "selectvar=(direction=backward);\n"
                        "  model college = age meducation feducation / discrete;\n"
                        "  nloptions gconv=1e-14 absgconv=1e-9;\nrun;\n");
  const RunResult result = runTidemark("run " + path);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::vector<Step> steps = listedSteps(result.output, "Backward Elimination");
  ASSERT_FALSE(steps.empty()) << result.output;
  EXPECT_EQ(steps[0].name, "Base Model");
  EXPECT_NEAR(steps[0].aic, 2 * 844.793036665763 + 20, 2e-6);
  EXPECT_NEAR(steps[0].sbc, 2 * 844.793036665763 + 10 * std::log(753.0), 2e-6);
}

// Variable selection and Box-Cox transformations do not go together: the step ends with its
// message before anything is fitted.
TEST_F(RunDravSelectionTest, BoxCoxModelsCannotSelect) {
  const std::string path = write("p.tm", "libname ex '" + kExamples +
                                             "/data';\nproc drav data=ex.swisslabor;\n"
                                             "  model income = age education / boxcox(age) "
                                             "selectvar;\nrun;\n");
  const RunResult result = runTidemark("run " + path);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("not available for models with Box-Cox"), std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("Model Fit Summary"), std::string::npos);
}

}  // namespace
