// The model set-up over the reference data sets' variables: response kinds and limits from the
// response options, and the numbered messages of combinations the estimators cannot handle.
#include "procs/limdep/model/model_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../kept_catalogue.h"
#include "model_test_support.h"
#include "procs/limdep/frame/procedure_messages.h"

namespace {

using ldvtest::ModelRun;

class LdvModelSetUpTest : public ::testing::Test {
  testing_output::KeptCatalogue catalogue_;
};

TEST_F(LdvModelSetUpTest, ResponseKindsAndLimits) {
  ModelRun run("affairs",
               "proc drav data=affairs; class rating;"
               " model affairs = age / censored(lb=5 ub=2);"
               " model yearsmarried = age / truncated(ub=40);"
               " model rating = age;"
               " model gender = age;");
  ASSERT_EQ(run.status, 0);
  const auto& r = run.setup.responses;
  ASSERT_EQ(r.size(), 4u);
  // Limits given the wrong way round are exchanged after a warning.
  EXPECT_TRUE(run.step.log.logged(limdep::kLdvMessageSet, 2022));
  EXPECT_EQ(r[0]->kind, limdep::kResponseCensored);
  EXPECT_EQ(r[0]->limits.lower, 2.0);
  EXPECT_EQ(r[0]->limits.upper, 5.0);
  // A truncated response with fixed limits records which sides it has.
  EXPECT_EQ(r[1]->kind, limdep::kResponseTruncated);
  EXPECT_TRUE(r[1]->fixedLimits);
  EXPECT_EQ(r[1]->limits.side, -2);
  // A CLASS response and a character response are discrete without the option.
  EXPECT_EQ(r[2]->kind, limdep::kResponseDiscrete);
  EXPECT_EQ(r[3]->kind, limdep::kResponseDiscrete);
  EXPECT_TRUE(r[3]->character);
  EXPECT_EQ(run.setup.models[0].regressors.size(), 1u);
}

// A signed number reaches the scanner as a sign word and the number; both sides take it.
TEST_F(LdvModelSetUpTest, SignedLimitsKeepTheirSign) {
  ModelRun run("affairs",
               "proc drav data=affairs;"
               " model affairs = age / censored(lb=-1.5 ub=+20);"
               " model yearsmarried = age / truncated(lb=-3);");
  ASSERT_EQ(run.status, 0);
  const auto& r = run.setup.responses;
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]->limits.lower, -1.5);
  EXPECT_EQ(r[0]->limits.upper, 20.0);
  EXPECT_EQ(r[1]->limits.lower, -3.0);
}

TEST_F(LdvModelSetUpTest, TwoStepRestrictionsOfTheOutcomeAreTheMainOnes) {
  ModelRun run("psid1976",
               "proc drav data=p heckit; model participation = age / discrete; restrict age = 0;"
               " model wage = education / select(participation = 'yes'); restrict education = 1;");
  ASSERT_EQ(run.status, 0);
  const limdep::ProcedureContext& c = run.context();
  ASSERT_EQ(c.restrictions->restricts.size(), 1u);
  EXPECT_EQ(c.restrictions->restricts[0].left[0].first->text, "EDUCATION");
  ASSERT_EQ(c.secondRestrictions->restricts.size(), 1u);
  EXPECT_EQ(c.secondRestrictions->restricts[0].left[0].first->text, "AGE");
}

// WEIGHT ... / NONORMALIZE is kept with the weight variable; NORMALIZE and no option normalise.
TEST_F(LdvModelSetUpTest, WeightNormalisation) {
  struct Case {
    const char* option;
    bool noNormalize;
  } const cases[] = {{"", false}, {" / normalize", false}, {" / nonormalize", true}};
  for (const Case& c : cases) {
    ModelRun run("affairs", std::string("proc drav data=a; weight education") + c.option +
                                "; model affairs = age;");
    ASSERT_EQ(run.status, 0) << c.option;
    EXPECT_NE(run.setup.weightVariable, nullptr);
    EXPECT_EQ(run.setup.weightNoNormalize, c.noNormalize) << c.option;
  }
}

TEST_F(LdvModelSetUpTest, DesignVariableOrder) {
  // Truncated, plain, censored responses, limit variables, discrete responses, then WEIGHT.
  ModelRun run("affairs",
               "proc drav data=a; weight education;"
               " model rating = age / discrete;"
               " model affairs = age / censored(lb=0 ub=occupation);"
               " model yearsmarried = age / truncated(lb=0);"
               " model religiousness = age;");
  ASSERT_EQ(run.status, 0);
  const limdep::ModelSetup& s = run.setup;
  std::vector<std::string> names;
  for (const limdep::NameEntry* entry : s.designVariables) names.emplace_back(entry->name);
  EXPECT_EQ(names, (std::vector<std::string>{"yearsmarried", "religiousness", "affairs",
                                             "occupation", "rating", "education"}));
  EXPECT_EQ(s.responses[1]->designPosition, 2);
  EXPECT_EQ(s.responses[1]->upperLimitPosition, 3);
  EXPECT_EQ(s.responses[1]->lowerLimitPosition, -1);
  EXPECT_EQ(s.weightPosition, 5);
  EXPECT_EQ(s.freqPosition, -1);
}

TEST_F(LdvModelSetUpTest, VariableSelectionSettingsAndRetainList) {
  ModelRun run("affairs",
               "proc drav data=affairs;"
               " model affairs = age rating / selectvar=(direction=forward retain(age age));"
               " model yearsmarried = age education;"
               " model religiousness = age / selectvar=(direction=backward maxsteps=3);"
               " model occupation = age / selectvar=(direction=forward);");
  ASSERT_EQ(run.status, 0);
  const limdep::ModelSetup& s = run.setup;
  EXPECT_EQ(s.selectionMethod, 1);
  EXPECT_EQ(s.selectDirection, 0);  // the last statement's FORWARD
  EXPECT_EQ(s.selectMaxSteps, 3);
  // The given list keeps age once (2099); the statement without SELECTVAR keeps each of its
  // regressors, qualified by its dependent variable as there are several MODEL statements.
  EXPECT_EQ(s.retain,
            (std::vector<std::string>{"age", "yearsmarried.age", "yearsmarried.education"}));
  EXPECT_TRUE(run.step.log.logged(limdep::kLdvMessageSet, 2099));
  // The differing DIRECTION= warns once per step.
  const std::string head = limdep::ldvMessageText(limdep::kLdvMessageSet, 2088, {});
  EXPECT_EQ(std::count(run.step.log.lines.begin(), run.step.log.lines.end(), head), 1);
}

TEST_F(LdvModelSetUpTest, RefusedCombinations) {
  struct Case {
    const char* dataSet;
    const char* program;
    int32_t message;
  };
  const Case cases[] = {
      // Two-step estimation needs exactly two MODEL statements.
      {"psid1976", "proc drav data=p heckit; model wage = education;", 2200},
      {"psid1976",
       "proc drav data=p heckit; model participation = age / discrete;"
       " model wage = education / select(participation='yes'); model hours = age;",
       2201},
      // ... and one of them with SELECT.
      {"psid1976",
       "proc drav data=p heckit; model participation = age / discrete; model wage = education;",
       2202},
      {"psid1976",
       "proc drav data=p heckit(secondstage=mle); model participation = age / discrete;"
       " model city = education / discrete select(participation='yes');",
       2211},
      {"psid1976",
       "proc drav data=p heckit(secondstage=ols); model participation = age / discrete;"
       " model hours = education / censored(lb=0) select(participation='yes');",
       2204},
      {"psid1976",
       "proc drav data=p; model participation = age / discrete;"
       " model wage = education / select(nosuch = 1);",
       2049},
      {"psid1976",
       "proc drav data=p; model participation = age / discrete;"
       " model wage = education / select(age = 1);",
       2048},
      {"psid1976", "proc drav data=p; model wage = education / select(wage > 0);", 2075},
      {"affairs", "proc drav data=a; model affairs = age; model affairs = rating;", 2008},
      {"affairs", "proc drav data=a; model nosuch = age;", 2009},
      {"affairs", "proc drav data=a; model affairs = age / censored(lb=3 ub=3);", 2023},
      {"affairs", "proc drav data=a; model gender = age / censored(lb=0);", 2016},
      {"affairs", "proc drav data=a; class rating; model rating = age / censored(lb=0);", 2015},
      {"affairs", "proc drav data=a; model affairs = age; endogenous rating ~ discrete;", 2013},
      {"affairs", "proc drav data=a; model affairs = age; hetero rating ~ age;", 2028},
      {"affairs", "proc drav data=a; model affairs = age / selectvar; restrict age = 0;", 2101},
      // One ENDOTEST and one OVERID list per response: a second one, in the same statement or
      // in an ENDOGENOUS statement beside the MODEL statement, would replace the first.
      {"psid1976",
       "proc drav data=p; model education = age feducation;"
       " model wage = education age / endotest(education) endotest(age);",
       2255},
      {"psid1976",
       "proc drav data=p; model education = age feducation;"
       " model wage = education age / overid(education.feducation) overid(education.age);",
       2265},
      {"psid1976",
       "proc drav data=p; model education = age feducation;"
       " model wage = education age / endotest(education); endogenous wage ~ endotest(education);",
       2255},
      {"psid1976",
       "proc drav data=p; model education = age feducation;"
       " model wage = education age / overid(education.feducation);"
       " endogenous wage ~ overid(education.feducation);",
       2265},
  };
  for (const Case& c : cases) {
    ModelRun run(c.dataSet, c.program);
    EXPECT_NE(run.status, 0) << c.program;
    EXPECT_TRUE(run.step.log.logged(limdep::kLdvMessageSet, c.message))
        << c.program << " wanted " << c.message
        << (run.step.log.lines.empty() ? "" : " got: " + run.step.log.lines.back());
  }
}

// A single request of each kind keeps its list, whichever statement gives it.
TEST_F(LdvModelSetUpTest, OneTestRequestOfEachKindKeepsItsList) {
  const char* const programs[] = {
      "proc drav data=p; model education = age feducation;"
      " model wage = education age / endotest(education) overid(education.feducation);",
      "proc drav data=p; model education = age feducation; model wage = education age;"
      " endogenous wage ~ endotest(education) overid(education.feducation);",
  };
  for (const char* program : programs) {
    ModelRun run("psid1976", program);
    ASSERT_EQ(run.status, 0) << program;
    EXPECT_FALSE(run.step.log.logged(limdep::kLdvMessageSet, 2255)) << program;
    EXPECT_FALSE(run.step.log.logged(limdep::kLdvMessageSet, 2265)) << program;
    const limdep::ResponseRecord& wage = *run.setup.responses[1];
    ASSERT_TRUE(wage.endoTest) << program;
    ASSERT_EQ(wage.endoTestItems.count, 1) << program;
    EXPECT_STREQ(wage.endoTestItems.items[0].text, "education") << program;
    ASSERT_TRUE(wage.overId) << program;
    ASSERT_GE(wage.overIdItems.count, 1) << program;
    EXPECT_STREQ(wage.overIdItems.items[0].text, "education") << program;
  }
}

}  // namespace

namespace {

// An effect of more than one variable (crossed, nested or bar) warns once with its text; single
// variables, variable ranges and the variables of an effect written twice do not. The HETERO
// statement's effects are read the same way.
TEST_F(LdvModelSetUpTest, EffectsOfSeveralVariablesWarn) {
  ModelRun run("affairs",
               "proc drav data=affairs; class gender children;"
               " model affairs = age gender*children rating(gender religiousness) age|education@2"
               " education*education yearsmarried / censored(lb=0);"
               " hetero affairs ~ age*occupation;");
  ASSERT_EQ(run.status, 0);
  std::vector<std::string> warned;
  for (const std::string& line : run.step.log.lines)
    if (line.rfind("The effect ", 0) == 0)
      warned.push_back(line.substr(11, line.find(" has") - 11));
  // The HETERO statements are read before the MODEL statements' regressors.
  const std::vector<std::string> want = {"age*occupation", "gender*children",
                                         "rating(gender religiousness)", "age|education@2"};
  EXPECT_EQ(warned, want);
  EXPECT_TRUE(run.step.log.logged(limdep::kLdvMessageSet, 2272));
  // The step's regressor list holds each variable of the MODEL statement once: age, gender,
  // children, rating, religiousness, education, yearsmarried.
  EXPECT_EQ(run.setup.regressors.size(), 7u);

  // A range of names is a list of single variables.
  const ProcWord items[] = {{"x1", 0, 0, 0, kProcItemName},  {"-", 0, 0, 0, kProcItemSymbol},
                            {"x3", 0, 0, 0, kProcItemName},  {"a", 0, 0, 0, kProcItemName},
                            {"*", 0, 0, 0, kProcItemSymbol}, {"B", 0, 0, 0, kProcItemName},
                            {"z", 0, 0, 0, kProcItemName}};
  limdep::LdvItemList list{items, 7};
  EXPECT_EQ(limdep::ldvEffectsOfSeveralVariables(list), std::vector<std::string>{"a*B"});
}

}  // namespace
