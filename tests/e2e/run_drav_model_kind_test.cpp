// Which model a DRAV step estimates, as a user reads it: a continuous response's kind is the
// Type cell of the continuous responses' summary, in the listing and in the HTML report; a
// discrete response's model (binary or ordered, probit or logit) has no table row, so a NOTE
// at the start of the step names it, with the number of levels of an ordered response.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "fit_fixture.h"
#include "listing_cells.h"
#include "support/run_command.h"

namespace {

class RunDravModelKindTest : public FitCommandTest {
 protected:
  struct Run {
    RunResult result;
    std::string html;
  };
  Run runModel(const std::string& data, const std::string& statements) {
    const std::string program =
        write("p.tm", "libname ex '" + kExamples + "/data';\nproc drav data=ex." + data + ";\n" +
                          statements + "run;\n");
    Run run;
    run.result = runTidemark("run " + program + " --html " + path("r.html"));
    std::ifstream in(path("r.html"));
    run.html.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
  }
};

// The kind of a continuous response is a row's Type cell; no model NOTE is written for it.
TEST_F(RunDravModelKindTest, ContinuousResponseKindIsTheSummaryTypeCell) {
  struct Case {
    const char* name;
    const char* data;
    const char* statements;
    const char* response;
    const char* type;
  } const cases[] = {
      {"Tobit", "affairs", "  model affairs = age rating / censored(lb=0);\n", "affairs",
       "Censored"},
      {"truncated", "affairs", "  model affairs = age rating / truncated(lb=0);\n", "affairs",
       "Truncated"},
      {"frontier", "farm_frontier",
       "  model logoutput = logland loglabour / frontier(type=half production);\n", "logoutput",
       "Frontier (Prod)"},
      {"regular", "farm_frontier", "  model logoutput = logland loglabour;\n", "logoutput",
       "Regular"},
  };
  for (const Case& c : cases) {
    const Run run = runModel(c.data, c.statements);
    ASSERT_EQ(run.result.exitCode, 0) << c.name << "\n" << run.result.output;
    EXPECT_EQ(listedCell(run.result.output, "Summary Statistics of Continuous Responses",
                         c.response, "Type"),
              c.type)
        << c.name << "\n"
        << run.result.output;
    EXPECT_NE(run.html.find("<td>" + std::string(c.type) + "</td>"), std::string::npos) << c.name;
    EXPECT_EQ(run.result.output.find("model is estimated for it"), std::string::npos) << c.name;
  }
}

// A discrete response: the NOTE names the model before the first group's tables, and the
// response profile lists each level (the count the NOTE gives) in the listing and the report.
TEST_F(RunDravModelKindTest, DiscreteResponseModelIsNamedInTheOpeningNote) {
  struct Case {
    const char* name;
    const char* statements;
    const char* note;
    int levels;
  } const cases[] = {
      {"ordered probit", "  freq count;\n  model rating = religiousness male / discrete;\n",
       "NOTE: The response rating has 5 levels, more than two: an ordered probit model is "
       "estimated for it, with a threshold between each two neighbouring levels.",
       5},
      {"ordered logit", "  freq count;\n  model rating = religiousness male / discrete(d=logit);\n",
       "NOTE: The response rating has 5 levels, more than two: an ordered logit model is "
       "estimated for it, with a threshold between each two neighbouring levels.",
       5},
      {"binary probit", "  freq count;\n  model happy = religiousness male / discrete;\n",
       "NOTE: The response happy has two levels: a binary probit model is estimated for it.", 2},
      {"binary logit", "  freq count;\n  model happy = religiousness male / discrete(d=logit);\n",
       "NOTE: The response happy has two levels: a binary logit model is estimated for it.", 2},
  };
  for (const Case& c : cases) {
    const Run run = runModel("affairs_rating_counts", c.statements);
    ASSERT_EQ(run.result.exitCode, 0) << c.name << "\n" << run.result.output;
    const std::string& out = run.result.output;
    const size_t note = out.find(c.note);
    ASSERT_NE(note, std::string::npos) << c.name << "\n" << out;
    // At the start of the step: before the group is read and fitted.
    EXPECT_LT(note, out.find("NOTE: Starting values were computed")) << c.name;
    EXPECT_LT(note, out.find("Model Fit Summary")) << c.name;
    // The profile's last row is the last level; one more index is absent.
    const std::string profile = "Discrete Response Profile";
    EXPECT_FALSE(listedRow(out, profile, std::to_string(c.levels)).empty()) << c.name << "\n"
                                                                            << out;
    EXPECT_TRUE(listedRow(out, profile, std::to_string(c.levels + 1)).empty()) << c.name;
    EXPECT_NE(run.html.find(profile), std::string::npos) << c.name;
  }
}

// A selection model's discrete selection equation and its continuous outcome: one NOTE for the
// discrete response, the outcome's kind in the summary.
TEST_F(RunDravModelKindTest, EachEquationOfAJointModelSaysItsModel) {
  const Run run =
      runModel("psid1976_lwage",
               "  model participation = education experience age youngkids / discrete;\n"
               "  model lwage = education experience / select(participation='yes');\n");
  ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
  const std::string& out = run.result.output;
  EXPECT_NE(out.find("NOTE: The response participation has two levels: a binary probit model is "
                     "estimated for it."),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("The response lwage has"), std::string::npos);
  EXPECT_EQ(listedCell(out, "Summary Statistics of Continuous Responses", "lwage", "Type"),
            "Regular")
      << out;
}

}  // namespace
