// Parameter names and order for models of the reference data sets: a probit of participation, a
// Tobit of affairs with CLASS variables, sample-selection models by maximum likelihood and in two
// steps (with the selection checks of a group), and several equations of mixed kinds with their
// correlations. The expected names are derived by hand from the naming rules: one equation uses
// the bare design column names and "_Sigma"; several equations prefix coefficients with the
// equation name and suffix "_Sigma" and the limits with it; correlations follow the equations'
// pairs in row order.
#include "procs/limdep/model/parameter_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../kept_catalogue.h"
#include "host/platform/host.h"
#include "model_test_support.h"
#include "procs/limdep/groups/read_boxcox.h"
#include "procs/limdep/groups/read_selection.h"
#include "procs/limdep/model/parameter_work.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "runtime/host_binding.h"

namespace {

using ldvtest::HandDesign;
using ldvtest::ModelRun;

struct Named {
  std::vector<std::string> names, texts;
  std::vector<int32_t> kinds;
};

// Sets up the program, matches its effects with the design and names the parameters.
int32_t nameParameters(ModelRun& run, HandDesign& hand, Named* out) {
  EXPECT_EQ(run.status, 0);
  if (run.status != 0) return run.status;
  limdep::ParameterDesign design;
  design.design = &hand.design;
  EXPECT_EQ(limdep::ldvMatchEffectsByLabel(run.setup, design), 0);
  int32_t status = 0;
  try {
    status = limdep::ldvBuildParameters(run.context(), run.setup, design);
  } catch (const procs::ProcStepEnd& end) {
    status = end.status;
  }
  for (int32_t k = 0; k < run.setup.parameters.count; ++k) {
    const limdep::ParameterRecord* p = run.setup.parameterAt(k);
    out->names.push_back(p->name());
    out->texts.push_back(p->text);
    out->kinds.push_back(p->kind);
  }
  return status;
}

using Names = std::vector<std::string>;

class LdvParameterListTest : public ::testing::Test {
  testing_output::KeptCatalogue catalogue_;
};

TEST_F(LdvParameterListTest, ProbitOfParticipation) {
  // participation and foreign are character (yes/no); CLASS foreign gets one column per level.
  const std::string statements =
      "model participation = income age education youngkids oldkids foreign / discrete";
  HandDesign hand;
  hand.effect("Intercept", {"Intercept"});
  for (const char* x : {"income", "age", "education", "youngkids", "oldkids"}) hand.effect(x, {x});
  hand.effect("foreign", {"foreign no", "foreign yes"});
  hand.classVariable("foreign", 2);
  hand.classVariable("participation", 2);
  {
    ModelRun run("swisslabor", "proc drav data=swisslabor; class foreign; " + statements + ";");
    Named named;
    ASSERT_EQ(nameParameters(run, hand, &named), 0);
    // A binary probit without LIMIT1=VARYING has no limit and no scale.
    EXPECT_EQ(named.names, (Names{"Intercept", "income", "age", "education", "youngkids", "oldkids",
                                  "foreign no", "foreign yes"}));
    EXPECT_EQ(named.texts[6], "foreign");  // the effect's label is the display text
    ASSERT_EQ(run.setup.equations.size(), 1u);
    EXPECT_TRUE(run.setup.equations[0].isDiscrete);
    EXPECT_EQ(run.setup.responses[0]->levelCount, 2);
    EXPECT_TRUE(run.setup.parameterAt(0)->isIntercept);
    EXPECT_FALSE(run.setup.parameterAt(1)->isIntercept);
    EXPECT_EQ(run.setup.parameterAt(7)->designColumn, 7);
    EXPECT_EQ(run.setup.parameterAt(7)->effectColumn, 1);
  }
  {
    // An estimated first limit takes the intercept's place among the limits.
    ModelRun run("swisslabor",
                 "proc drav data=swisslabor; class foreign; " + statements + " limit1=varying;");
    Named named;
    ASSERT_EQ(nameParameters(run, hand, &named), 0);
    EXPECT_EQ(named.names, (Names{"income", "age", "education", "youngkids", "oldkids",
                                  "foreign no", "foreign yes", "_Limit1"}));
    EXPECT_EQ(named.kinds.back(), limdep::kParamLimit);
    EXPECT_TRUE(run.setup.equations[0].firstLimitEstimated);
    EXPECT_EQ(run.setup.equations[0].regressionParameters.count, 7);
  }
}

TEST_F(LdvParameterListTest, TobitOfAffairsWithClassVariables) {
  ModelRun run("affairs",
               "proc drav data=affairs; class gender children;"
               " model affairs = age yearsmarried religiousness rating gender children"
               " / censored(lb=0);");
  HandDesign hand;
  hand.effect("Intercept", {"Intercept"});
  for (const char* x : {"age", "yearsmarried", "religiousness", "rating"}) hand.effect(x, {x});
  hand.effect("gender", {"gender female", "gender male"});
  hand.effect("children", {"children no", "children yes"});
  Named named;
  ASSERT_EQ(nameParameters(run, hand, &named), 0);
  EXPECT_EQ(named.names,
            (Names{"Intercept", "age", "yearsmarried", "religiousness", "rating", "gender female",
                   "gender male", "children no", "children yes", "_Sigma"}));
  EXPECT_EQ(named.kinds.back(), limdep::kParamScale);
  const limdep::ResponseRecord& affairs = *run.setup.responses[0];
  EXPECT_EQ(affairs.kind, limdep::kResponseCensored);
  EXPECT_EQ(affairs.limits.lower, 0.0);
  EXPECT_TRUE(std::isnan(affairs.limits.upper));
  EXPECT_EQ(run.setup.classVariables.size(), 2u);
}

// The psid1976 selection model: participation (yes/no) selects the wage equation.
const char* const kSelection =
    " class city;"
    " model participation = age education youngkids oldkids fincome / discrete;"
    " model wage = education experience city / select(participation = 'yes');";

HandDesign selectionDesign() {
  HandDesign hand;
  hand.effect("Intercept", {"Intercept"});
  for (const char* x : {"age", "education", "youngkids", "oldkids", "fincome", "experience"})
    hand.effect(x, {x});
  hand.effect("city", {"city no", "city yes"});
  hand.classVariable("city", 2);
  hand.classVariable("participation", 2);
  return hand;
}

TEST_F(LdvParameterListTest, SampleSelectionByMaximumLikelihood) {
  ModelRun run("psid1976", std::string("proc drav data=psid1976;") + kSelection);
  HandDesign hand = selectionDesign();
  Named named;
  ASSERT_EQ(nameParameters(run, hand, &named), 0);
  // The continuous outcome's equation comes before the discrete selection equation.
  EXPECT_EQ(named.names,
            (Names{"wage.Intercept", "wage.education", "wage.experience", "wage.city no",
                   "wage.city yes", "_Sigma.wage", "participation.Intercept", "participation.age",
                   "participation.education", "participation.youngkids", "participation.oldkids",
                   "participation.fincome", "_Rho"}));
  EXPECT_EQ(named.texts[3], "wage.city");
  ASSERT_EQ(run.setup.selectRecords.size(), 1u);
  const limdep::SelectionRecord& select = *run.setup.selectRecords[0];
  EXPECT_EQ(select.conditions[0].valueText, "yes");
  EXPECT_EQ(run.setup.selectionResponse, run.setup.responses[0]);
  EXPECT_TRUE(run.setup.twoStepNames.empty() && run.setup.twoStepOtherNames.empty());
  ASSERT_NE(select.correlation, nullptr);
  EXPECT_EQ(select.correlation->designColumn, 1);   // the selection equation
  EXPECT_EQ(select.correlation->equationIndex, 0);  // the outcome equation
}

TEST_F(LdvParameterListTest, SampleSelectionInTwoSteps) {
  for (const char* stage : {"mle", "ols"}) {
    ModelRun run("psid1976", std::string("proc drav data=psid1976 heckit(secondstage=") + stage +
                                 ");" + kSelection);
    HandDesign hand = selectionDesign();
    Named named;
    ASSERT_EQ(nameParameters(run, hand, &named), 0) << stage;
    // The inverse Mills ratio follows the outcome's coefficients; no correlation; with a
    // least-squares second stage the scale is not a parameter of the vector.
    Names expected{"wage.Intercept", "wage.education", "wage.experience",
                   "wage.city no",   "wage.city yes",  "_wage.lambda"};
    if (std::string(stage) == "mle") expected.push_back("_Sigma.wage");
    for (const char* x : {"Intercept", "age", "education", "youngkids", "oldkids", "fincome"})
      expected.push_back(std::string("participation.") + x);
    EXPECT_EQ(named.names, expected) << stage;
    EXPECT_EQ(run.setup.twoStepRegressors.count, 6) << stage;
    EXPECT_EQ(run.setup.twoStepNames, "wage ") << stage;
    EXPECT_EQ(run.setup.twoStepOtherNames, "participation ") << stage;
  }
}

// After the checking pass: an outcome that no used observation selects loses its equation
// (its coefficients, scale and correlation) with 2056, or ends a two-step group with 2200; a
// selection level without observations ends the group with 2082.
TEST_F(LdvParameterListTest, SampleSelectionChecksOfTheGroup) {
  const auto logged = [](const ModelRun& run, int32_t number) {
    const std::string text = limdep::ldvCatalogueText(limdep::kLdvMessageSet, number);
    const std::string head = text.substr(0, std::min(text.find('{'), text.size()));
    for (const std::string& line : run.step.log.lines)
      if (line.find(head) != std::string::npos) return true;
    return false;
  };
  limdep::SelectionTallies tallies;
  tallies.reset(2, 1);
  tallies.levelTotals = {3, 2};
  {
    ModelRun run("psid1976", std::string("proc drav data=psid1976;") + kSelection);
    HandDesign hand = selectionDesign();
    Named named;
    ASSERT_EQ(nameParameters(run, hand, &named), 0);
    EXPECT_EQ(limdep::ldvCheckSelectionLevels(run.context(), run.setup, tallies, {"no", "yes"}), 0);
    EXPECT_EQ(limdep::ldvCheckSelectedOutcomes(run.context(), run.setup, tallies, false), 0);
    EXPECT_TRUE(logged(run, 2056));
    // wage.* (5), _Sigma.wage and _Rho go; the six participation coefficients stay.
    std::vector<int32_t> states;
    for (int32_t k = 0; k < run.setup.parameters.count; ++k)
      states.push_back(run.setup.parameterAt(k)->state);
    EXPECT_EQ(states, (std::vector<int32_t>{2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 2}));
    // The next group starts with them back.
    limdep::ldvRestoreDroppedParameters(run.setup);
    for (int32_t k = 0; k < run.setup.parameters.count; ++k)
      EXPECT_EQ(run.setup.parameterAt(k)->state, 0) << k;
    // A level with nothing: 2082 names the variable and the level.
    tallies.levelTotals = {3, 0};
    EXPECT_EQ(limdep::ldvCheckSelectionLevels(run.context(), run.setup, tallies, {"no ", "yes "}),
              1);
    EXPECT_TRUE(logged(run, 2082));
    bool named2082 = false;
    for (const std::string& line : run.step.log.lines)
      named2082 |=
          line.find("level yes of the selection variable participation") != std::string::npos;
    EXPECT_TRUE(named2082);
  }
  {
    ModelRun run("psid1976", std::string("proc drav data=psid1976 heckit;") + kSelection);
    HandDesign hand = selectionDesign();
    Named named;
    ASSERT_EQ(nameParameters(run, hand, &named), 0);
    EXPECT_EQ(limdep::ldvCheckSelectedOutcomes(run.context(), run.setup, tallies, true), 1);
    EXPECT_TRUE(logged(run, 2056));
    EXPECT_TRUE(logged(run, 2200));
  }
}

// While a group is read, a transformed value that is not positive drops that transformation:
// the response affairs (its data value) and the variable age (its design value, column 1) both
// belong to lam, which then transforms nothing and leaves the model; _Lambda1 (yearsmarried)
// restarts at 1. The 19th such case is reported in detail, the 20th closes the series.
TEST_F(LdvParameterListTest, BoxCoxValuesNotPositiveDropTheirTransformation) {
  HandDesign hand;
  hand.effect("Intercept", {"Intercept"});
  for (const char* x : {"age", "yearsmarried", "rating"}) hand.effect(x, {x});
  ModelRun run("affairs",
               "proc drav data=a; model affairs = age yearsmarried rating"
               " / boxcox(yearsmarried, affairs age = lam);");
  Named named;
  ASSERT_EQ(nameParameters(run, hand, &named), 0);
  limdep::ModelSetup& s = run.setup;
  limdep::ParameterRecord& age = *s.parameterAt(1);
  limdep::ParameterRecord& lam = *s.parameterAt(4);
  limdep::ParameterRecord& lambda1 = *s.parameterAt(5);
  ASSERT_EQ(lam.name(), "lam");
  ASSERT_EQ(age.designColumn, 1);
  const limdep::ObservationRowLayout layout = limdep::ldvLayOutObservationRow(s, 4);
  limdep::ObservationMessageLimit messages;
  messages.count = 17;
  const double positive[] = {1, 30, 5, 3};
  const double one[] = {1};
  limdep::ldvCheckBoxCoxValues(run.context(), s, layout, positive, one, messages);
  EXPECT_EQ(messages.count, 17);
  EXPECT_TRUE(s.responses[0]->responseTransformed);
  const double zero[] = {0};
  limdep::ldvCheckBoxCoxValues(run.context(), s, layout, positive, zero, messages);
  EXPECT_FALSE(s.responses[0]->responseTransformed);
  const double negativeAge[] = {1, -2, 5, 3};
  limdep::ldvCheckBoxCoxValues(run.context(), s, layout, negativeAge, one, messages);
  EXPECT_FALSE(age.boxCoxTransformed);
  EXPECT_EQ(age.boxCoxParameter, nullptr);
  EXPECT_EQ(messages.count, 19);
  // A value already without its transformation counts no more; the 20th case closes.
  limdep::ldvCheckBoxCoxValues(run.context(), s, layout, negativeAge, zero, messages);
  EXPECT_EQ(messages.count, 19);
  const double smallYears[] = {1, 30, 1e-17, 3};
  limdep::ldvCheckBoxCoxValues(run.context(), s, layout, smallYears, one, messages);
  EXPECT_EQ(messages.count, 20);
  int detailed = 0, closing = 0;
  const std::string head2038 =
      std::string(limdep::ldvCatalogueText(limdep::kLdvMessageSet, 2038)).substr(0, 30);
  const std::string text2039 = limdep::ldvCatalogueText(limdep::kLdvMessageSet, 2039);
  for (const std::string& line : run.step.log.lines) {
    detailed += line.find(head2038) != std::string::npos;
    closing += line.find(text2039) != std::string::npos;
  }
  EXPECT_EQ(detailed, 2);
  EXPECT_EQ(closing, 1);
  bool ageNamed = false;
  for (const std::string& line : run.step.log.lines)
    ageNamed |= line.find("variable age has the value -2") != std::string::npos;
  EXPECT_TRUE(ageNamed);
  lambda1.value = 0;
  limdep::ldvRestartBoxCoxPowers(s);
  EXPECT_EQ(lam.state, 2);
  // yearsmarried lost its transformation too (the 20th case): _Lambda1 goes as well.
  EXPECT_EQ(lambda1.state, 2);
}

// A power that still transforms something restarts at 1.
TEST_F(LdvParameterListTest, BoxCoxPowersRestartAtOne) {
  HandDesign hand;
  hand.effect("Intercept", {"Intercept"});
  for (const char* x : {"age", "yearsmarried", "rating"}) hand.effect(x, {x});
  ModelRun run("affairs",
               "proc drav data=a; model affairs = age yearsmarried rating"
               " / boxcox(yearsmarried, affairs age = lam);");
  Named named;
  ASSERT_EQ(nameParameters(run, hand, &named), 0);
  for (int32_t k : {4, 5}) {
    run.setup.parameterAt(k)->value = 0;
    run.setup.parameterAt(k)->valuePointer = nullptr;
  }
  limdep::ldvRestartBoxCoxPowers(run.setup);
  for (int32_t k : {4, 5}) {
    const limdep::ParameterRecord& power = *run.setup.parameterAt(k);
    EXPECT_EQ(power.state, 0);
    EXPECT_EQ(power.value, 1.0);
    EXPECT_EQ(power.valuePointer, &power.value);
  }
}

TEST_F(LdvParameterListTest, EquationsOfMixedKindsAndTheirCorrelations) {
  // Equations by kind: plain (yearsmarried), censored (affairs), discrete (rating, 5 levels).
  ModelRun run("affairs",
               "proc drav data=affairs;"
               " model affairs = age / censored(lb=0);"
               " model rating = age / discrete;"
               " model yearsmarried = age;");
  HandDesign hand;
  hand.effect("Intercept", {"Intercept"});
  hand.effect("age", {"age"});
  hand.classVariable("rating", 5);
  Named named;
  ASSERT_EQ(nameParameters(run, hand, &named), 0);
  EXPECT_EQ(named.names, (Names{"yearsmarried.Intercept", "yearsmarried.age", "_Sigma.yearsmarried",
                                "affairs.Intercept", "affairs.age", "_Sigma.affairs",
                                "rating.Intercept", "rating.age", "_Limit2.rating",
                                "_Limit3.rating", "_Limit4.rating", "_Rho.yearsmarried.affairs",
                                "_Rho.yearsmarried.rating", "_Rho.affairs.rating"}));
  const limdep::ModelSetup& s = run.setup;
  EXPECT_EQ(s.plainCount, 1);
  EXPECT_EQ(s.censoredCount, 1);
  EXPECT_EQ(s.normalDiscreteCount, 1);
  // Correlations keep their name and carry the pair reversed as label.
  const limdep::ParameterRecord* rho = s.parameterAt(12);
  EXPECT_EQ(rho->labelText, "_Rho.rating.yearsmarried");
  EXPECT_EQ(rho->designColumn, 0);
  EXPECT_EQ(rho->equationIndex, 2);
  EXPECT_EQ(s.correlationParameters.count, 3);
}

TEST_F(LdvParameterListTest, NamingFailures) {
  struct Case {
    const char* dataSet;
    const char* statements;
    int32_t message;
  };
  const Case cases[] = {
      {"affairs", "model affairs = age age;", 2057},        // one name twice
      {"affairs", "model rating = age / discrete;", 2018},  // one level only (below)
      {"affairs", "model affairs = age affairs;", 2069},    // its own effect
  };
  for (const Case& c : cases) {
    ModelRun run(c.dataSet, std::string("proc drav data=x; ") + c.statements);
    HandDesign hand;
    hand.effect("Intercept", {"Intercept"});
    hand.effect("age", {"age"});
    hand.effect("affairs", {"affairs"});
    hand.classVariable("rating", 1);
    Named named;
    EXPECT_EQ(nameParameters(run, hand, &named), 1) << c.statements;
    EXPECT_TRUE(run.step.log.logged(limdep::kLdvMessageSet, c.message)) << c.statements;
  }
}

TEST_F(LdvParameterListTest, HeteroscedasticityAndFrontierTerms) {
  HandDesign hand;
  hand.effect("Intercept", {"Intercept"});
  hand.effect("age", {"age"});
  hand.effect("rating", {"rating"});
  hand.effect("gender", {"gender female", "gender male"});
  {
    // One term per column; a CLASS effect's terms are labelled by the effect.
    ModelRun run("affairs",
                 "proc drav data=a; class gender; model affairs = age / censored(lb=0);"
                 " hetero affairs ~ rating gender / link=linear square;");
    Named named;
    ASSERT_EQ(nameParameters(run, hand, &named), 0);
    EXPECT_EQ(named.names, (Names{"Intercept", "age", "_Sigma", "_H.rating", "_H.gender female",
                                  "_H.gender male"}));
    EXPECT_EQ(named.texts,
              (Names{"Intercept", "age", "_Sigma", "_H.rating", "_H.gender", "_H.gender"}));
    const limdep::EquationRecord& equation = run.setup.equations[0];
    EXPECT_TRUE(equation.hasHetero);
    EXPECT_TRUE(equation.heteroConstant);
    EXPECT_EQ(equation.heteroLink, 2);
    EXPECT_EQ(equation.scaleParameters.count, 4);  // the scale first, then the three terms
    EXPECT_EQ(run.setup.parameterAt(5)->designColumn, 4);
  }
  {
    // A truncated-normal frontier has the noise scale, the inefficiency scale and its mean.
    ModelRun run("affairs",
                 "proc drav data=a; model affairs = age / frontier(type=truncated cost);");
    Named named;
    ASSERT_EQ(nameParameters(run, hand, &named), 0);
    EXPECT_EQ(named.names, (Names{"Intercept", "age", "_Sigma_v", "_Sigma_u", "_Mu"}));
    EXPECT_EQ(run.setup.responses[0]->frontierSide, 2);
  }
}

TEST_F(LdvParameterListTest, BoxCoxPowers) {
  HandDesign hand;
  hand.effect("Intercept", {"Intercept"});
  for (const char* x : {"age", "yearsmarried", "rating"}) hand.effect(x, {x});
  hand.effect("gender", {"gender female", "gender male"});
  {
    // The response's power comes first, then the powers of the coefficients in their order;
    // the powers follow the coefficients and come before the scale.
    ModelRun run("affairs",
                 "proc drav data=a; model affairs = age yearsmarried rating"
                 " / boxcox(yearsmarried, affairs age = lam);");
    Named named;
    ASSERT_EQ(nameParameters(run, hand, &named), 0);
    EXPECT_EQ(named.names,
              (Names{"Intercept", "age", "yearsmarried", "rating", "lam", "_Lambda1", "_Sigma"}));
    const limdep::ModelSetup& s = run.setup;
    EXPECT_TRUE(s.boxCoxPresent);
    EXPECT_EQ(s.boxCoxGroupCount, 2);
    EXPECT_TRUE(s.responses[0]->responseTransformed);
    EXPECT_EQ(s.responses[0]->boxCoxPower, s.parameterAt(4));
    EXPECT_EQ(s.parameterAt(1)->boxCoxParameter, s.parameterAt(4));  // age
    EXPECT_EQ(s.parameterAt(2)->boxCoxParameter, s.parameterAt(5));  // yearsmarried
    EXPECT_EQ(s.parameterAt(3)->boxCoxParameter, nullptr);           // rating
  }
  struct Case {
    const char* statements;
    int32_t result;
    int32_t message;
    size_t parameters;  // with the result 0
  };
  const Case cases[] = {
      {"model affairs = age / boxcox(nosuch);", 0, 2034, 3},  // no power for an empty group
      {"class gender; model affairs = age gender / boxcox(gender);", 0, 2037, 5},
      {"model affairs = age / boxcox(rating); model rating = age;", 0, 2035, 7},
      {"model affairs = age / censored(lb=0) boxcox(affairs);", 0, 2036, 3},
      {"model affairs = age / boxcox(age, age);", 0, 2067, 4},  // the first group wins
      {"model affairs = age rating / boxcox(age = rating);", 1, 2033, 0},
  };
  for (const Case& c : cases) {
    ModelRun run("affairs", std::string("proc drav data=a; ") + c.statements);
    Named named;
    EXPECT_EQ(nameParameters(run, hand, &named), c.result) << c.statements;
    EXPECT_TRUE(run.step.log.logged(limdep::kLdvMessageSet, c.message)) << c.statements;
    if (c.result == 0) {
      EXPECT_EQ(named.names.size(), c.parameters) << c.statements;
    }
  }
}

// Work-area sizes, worked out by hand from the models above (P design columns, E equations,
// v parameters, K correlatable equations, c regression coefficients of an equation):
//   A = P(P+1)/2 + E + PE + (P+1)(P+2)/2, B = v + v(v+1)/2 (+ 9K + 3K(K+1)/2 + C(C+3) with
//   C = K(K-1)/2 when K > 2), selection models S = sum of the blocks + their largest order m.
TEST_F(LdvParameterListTest, WorkAreaSizes) {
  {
    // ML selection: P 9, v 13; blocks (6+1)(6+2)/2 = 28 and (5+1)(5+2)/2 = 21, m 6: S 55;
    // B = 13 + 91 = 104.
    ModelRun run("psid1976", std::string("proc drav data=psid1976;") + kSelection);
    HandDesign hand = selectionDesign();
    Named named;
    ASSERT_EQ(nameParameters(run, hand, &named), 0);
    const limdep::WorkAreaSizes s = limdep::ldvWorkAreaSizes(run.context(), run.setup, 9);
    EXPECT_EQ(s.selectionBlocks, 55);
    EXPECT_EQ(s.likelihood, 104);
    EXPECT_EQ(s.workBytes, 8 * 104);
    EXPECT_EQ(s.sweepOrder, 14);
  }
  {
    // Two steps: the outcome block grows to (5+2)(5+3)/2 = 28 with order 6; A = 45 + 2 + 18 +
    // 55 = 120 is added: S = 28 + 28 + 6 + 120 = 182; the sweep order is m + 1 = 7.
    ModelRun run("psid1976", std::string("proc drav data=psid1976 heckit;") + kSelection);
    HandDesign hand = selectionDesign();
    Named named;
    ASSERT_EQ(nameParameters(run, hand, &named), 0);
    const limdep::WorkAreaSizes s = limdep::ldvWorkAreaSizes(run.context(), run.setup, 9);
    EXPECT_EQ(s.crossProducts, 120);
    EXPECT_EQ(s.selectionBlocks, 182);
    EXPECT_EQ(s.workBytes, 8 * 182);
    EXPECT_EQ(s.sweepOrder, 7);
  }
  {
    // Three correlated equations: P 2, v 14, K 3, C 3: B = 14 + 105 + 27 + 18 + 18 = 182;
    // index slots E + 2K + C = 12. With 40000 columns A = 1600200004 and the work area
    // 12801600032 bytes, past what 32-bit products hold.
    ModelRun run("affairs",
                 "proc drav data=affairs; model affairs = age / censored(lb=0);"
                 " model rating = age / discrete; model yearsmarried = age;");
    HandDesign hand;
    hand.effect("Intercept", {"Intercept"});
    hand.effect("age", {"age"});
    hand.classVariable("rating", 5);
    Named named;
    ASSERT_EQ(nameParameters(run, hand, &named), 0);
    limdep::WorkAreaSizes s = limdep::ldvWorkAreaSizes(run.context(), run.setup, 2);
    EXPECT_EQ(s.crossProducts, 18);
    EXPECT_EQ(s.likelihood, 182);
    EXPECT_EQ(s.workBytes, 8 * 182);
    EXPECT_EQ(s.multivariateIndex, 12);
    s = limdep::ldvWorkAreaSizes(run.context(), run.setup, 40000);
    EXPECT_EQ(s.crossProducts, 1600200004);
    EXPECT_EQ(s.workBytes, 12801600032);
    // The arrays come from the step's pool; one too large for it ends the step with 1016.
    ldvtest::Step small(1 << 20);
    small.context.twoStep = false;
    try {
      limdep::ldvAllocateParameterArrays(small.context, run.setup, 40000);
      ADD_FAILURE() << "the pool gave 12.8 GB";
    } catch (const procs::ProcStepEnd& end) {
      EXPECT_EQ(end.status, 1016);
    }
    EXPECT_TRUE(small.log.logged(limdep::kLdvMessageSet, 2006));
    const limdep::ParameterArrays arrays =
        limdep::ldvAllocateParameterArrays(run.context(), run.setup, 2);
    EXPECT_NE(arrays.work, nullptr);
    EXPECT_NE(arrays.multivariateIndex, nullptr);
    EXPECT_EQ(arrays.covariance, nullptr);  // no COVOUT, CORROUT, COVB, CORRB or two steps
  }
}

// The arrays come with a sweep workspace of the sweep order (it inverts: [4 2; 2 3] swept on both
// pivots holds [3 -2; -2 4] / 8) and, with three correlated equations, the random stream from
// SEED=, whose seed goes to SYSRANDOM.
TEST_F(LdvParameterListTest, SweepWorkspaceAndRandomStream) {
  // The stream formats its macro values through the runtime's host.
  const auto session = host::Host::create({.moduleDir = {}, .readEnvironment = false});
  rtBindHost(session->services());
  for (const bool three : {true, false}) {
    ModelRun run("affairs", std::string("proc drav data=affairs seed=4711;"
                                        " model affairs = age / censored(lb=0);"
                                        " model rating = age / discrete;") +
                                (three ? " model yearsmarried = age;" : ""));
    run.step.log.host.setMacroVariable = [](ProcHost* h, const char* name, const char* value) {
      reinterpret_cast<ldvtest::LogHost*>(h)->lines.push_back(std::string(name) + "=" + value);
      return 0;
    };
    HandDesign hand;
    hand.effect("Intercept", {"Intercept"});
    hand.effect("age", {"age"});
    hand.classVariable("rating", 5);
    Named named;
    ASSERT_EQ(nameParameters(run, hand, &named), 0);
    const limdep::ParameterArrays arrays =
        limdep::ldvAllocateParameterArrays(run.context(), run.setup, 2);
    ASSERT_NE(arrays.sweep, nullptr);
    EXPECT_EQ(arrays.sweep->capacity, arrays.sizes.sweepOrder);
    EXPECT_EQ(arrays.sizes.sweepOrder, run.setup.parameters.count + 1);
    double m[] = {4, 2, 3};
    ASSERT_EQ(zswpn(m, 2, 2, arrays.sweep), 0);
    EXPECT_EQ(arrays.sweep->rank, 2);
    EXPECT_NEAR(m[0], 3 / 8., 1e-15);
    EXPECT_NEAR(m[1], -2 / 8., 1e-15);
    EXPECT_NEAR(m[2], 4 / 8., 1e-15);
    if (!three) {
      EXPECT_EQ(arrays.randomStream, nullptr);
      continue;
    }
    ASSERT_NE(arrays.randomStream, nullptr);
    EXPECT_EQ(arrays.seedUsed, 4711u);
    // The value is the seed right-aligned in 20 characters.
    const auto& lines = run.step.log.lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SYSRANDOM=" + std::string(16, ' ') + "4711"),
              lines.end());
  }
  rtBindHost(nullptr);
}

}  // namespace
