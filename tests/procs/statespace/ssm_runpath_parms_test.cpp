// The PARMS statements through the whole front end: which declared names become parameters,
// their bounds, the starting values from the bounds, and the refusal of a lower bound above its
// upper bound whichever lists the statement shares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procs/statespace/estimation/parameter_vector.h"
#include "procs/statespace/estimation/parameter_start_values.h"
#include "ssm_front_step.h"

namespace {

using front_step::FrontStep;
using front_step::recordingSteps;
using front_step::stepOf;

// Three one-element blocks and an irregular, each taking its variance from a parameter.
std::string stepText(const std::string& parms) {
  return "proc ssm data=a; " + parms +
         " state s1(1) t(g)=(t1) cov(d)=(a); state s2(1) t(g)=(t2) cov(d)=(b);"
         " state s3(1) t(g)=(t3) cov(d)=(c); comp c1 = s1[1]; comp c2 = s2[1]; comp c3 = s3[1];"
         " irreg e variance=v; model y = c1 c2 c3 e; run;";
}

std::string fmt(double v) {
  if (v >= ssm::kSspNoBound) return "+inf";
  if (v <= -ssm::kSspNoBound) return "-inf";
  return std::to_string(v);
}

// What the run path sees when it loads the first BY group: every parameter's name, bounds and
// starting value.
ssm::SspAssemblySteps recordingParameters() {
  ssm::SspAssemblySteps steps = recordingSteps();
  steps.loadInputData = [](ssm::SspContext& c) {
    for (int32_t j = 0; j < c.estimation.parmsParmCount; ++j)
      stepOf(c)->calls.push_back(
          ssm::sspSymbolName(c.decls.parmSymbols.items[j]) + " [" + fmt(c.estimation.parmLower[j]) +
          ", " + fmt(c.estimation.parmUpper[j]) + "] " + fmt(c.estimation.parmInitial[j]));
    stepOf(c)->calls.push_back("count " + std::to_string(c.estimation.parmCount));
    return 1;  // nothing further is needed of the group
  };
  return steps;
}

// The host compiler's symbols start missing (the stand-in's start at 0).
void unset(FrontStep& step, const std::vector<std::string>& names) {
  for (const std::string& name : names) *step.fake.symbol(name)->value = kRtMissing;
}

std::vector<std::string> recordedTail(const FrontStep& step, size_t n) {
  return std::vector<std::string>(step.calls.end() - static_cast<std::ptrdiff_t>(n),
                                  step.calls.end());
}

// Bounds one for all or one per name; starts from them by the rule (midpoint of at most 1000,
// a step of |L| + 1 up to 1000 above a lone lower bound, 1 + |U| below a lone upper bound, else
// 0); a name no component uses is no parameter (message 62); a value the program holds stays.
TEST(SspRunpathParms, BoundsStartsAndIdleNamesThroughTheFrontEnd) {
  FrontStep step(
      stepText("parms a b / lower=0 upper=10 5000; parms c / lower=-2000; parms v q;"
               " parms g / upper=4;"));
  step.fake.dataVariable("y", 1);
  unset(step, {"a", "b", "c", "v", "q", "g"});
  step.rows = 3;
  ASSERT_EQ(step.run(recordingParameters()), 0)
      << (step.host.log.empty() ? "" : step.host.log.back().text);
  EXPECT_TRUE(step.host.said(62, {"q"}));
  // g is not used either: only the first idle name is named.
  EXPECT_FALSE(step.host.said(62, {"g"}));
  const std::vector<std::string> expected = {
      "a [0.000000, 10.000000] 5.000000", "b [0.000000, 5000.000000] 500.000000",
      "c [-2000.000000, +inf] -1000.000000", "v [-inf, +inf] 0.000000", "count 4"};
  EXPECT_EQ(recordedTail(step, 5), expected);
}

TEST(SspRunpathParms, AValueTheProgramGivesIsTheStartWhateverTheBounds) {
  FrontStep step(stepText("parms a b c v / lower=1 upper=2;"));
  step.fake.dataVariable("y", 1);
  unset(step, {"a", "c", "v"});
  *step.fake.symbol("b")->value = 7.5;
  step.rows = 3;
  ASSERT_EQ(step.run(recordingParameters()), 0);
  EXPECT_EQ(recordedTail(step, 5)[1], "b [1.000000, 2.000000] 7.500000");
  EXPECT_EQ(recordedTail(step, 5)[0], "a [1.000000, 2.000000] 1.500000");
}

// Every shape of the bound lists is checked, not only the first name's pair: the second name's
// lower bound lies above its upper bound in each case.
TEST(SspRunpathParms, ALowerBoundAboveTheUpperIsRefusedForEveryShape) {
  const char* shapes[] = {
      "parms a / lower=5 upper=1; parms b c v;",      // one bound each, shared
      "parms a b / lower=0 upper=1 -1; parms c v;",   // shared lower, upper per name
      "parms a b / lower=0 2 upper=1; parms c v;",    // lower per name, shared upper
      "parms a b / lower=0 2 upper=1 1; parms c v;",  // both per name
  };
  const char* refused[] = {"a", "b", "b", "b"};
  for (size_t k = 0; k < std::size(shapes); ++k) {
    SCOPED_TRACE(shapes[k]);
    FrontStep step(stepText(shapes[k]));
    step.fake.dataVariable("y", 1);
    step.rows = 3;
    EXPECT_EQ(step.run(recordingParameters()), ssm::kSspEndStatement);
    EXPECT_TRUE(step.host.said(222, {refused[k]}));
    EXPECT_EQ(step.frees, 1);
  }
}

// A bound list holds one value for all the names or one per name: three names with one lower
// bound and three upper bounds are accepted, each name taking its own upper bound. A list of two
// or more values whose length is not the number of names is refused when the statement is read,
// naming the statement's first name: message 223 for LOWER=, 224 for UPPER=.
TEST(SspRunpathParms, BoundListsOfOneOrOnePerName) {
  {
    FrontStep step(stepText("parms a b c / lower=0 upper=10 20 30; parms v;"));
    step.fake.dataVariable("y", 1);
    unset(step, {"a", "b", "c", "v"});
    step.rows = 3;
    ASSERT_EQ(step.run(recordingParameters()), 0)
        << (step.host.log.empty() ? "" : step.host.log.back().text);
    const std::vector<std::string> expected = {
        "a [0.000000, 10.000000] 5.000000", "b [0.000000, 20.000000] 10.000000",
        "c [0.000000, 30.000000] 15.000000", "v [-inf, +inf] 0.000000", "count 4"};
    EXPECT_EQ(recordedTail(step, 5), expected);
  }
  const struct {
    const char* parms;
    int32_t message;
  } refused[] = {
      {"parms a b c / lower=0 1; parms v;", 223},              // two lower bounds, three names
      {"parms a b c / upper=1 2; parms v;", 224},              // two upper bounds
      {"parms a b c / lower=0 upper=1 2; parms v;", 224},      // shared lower, upper too short
      {"parms a b c / lower=0 1 2 3 upper=9; parms v;", 223},  // lower list too long
  };
  for (const auto& k : refused) {
    SCOPED_TRACE(k.parms);
    FrontStep step(stepText(k.parms));
    step.fake.dataVariable("y", 1);
    step.rows = 3;
    EXPECT_EQ(step.run(recordingParameters()), ssm::kSspEndStatement);
    EXPECT_TRUE(step.host.said(k.message, {"a"}));
    EXPECT_EQ(step.frees, 1);
  }
}

// The run set-up loads the optimizer's printing bridge: when the host cannot load it, or has no
// entry for it, the log says so in its two lines and the step ends with 1012 before any group
// is read.
TEST(SspRunSetup, APrintingBridgeThatCannotBeLoadedEndsTheStep) {
  using LoadBridge = int32_t (*)(ProcHost*, const char*, int32_t, int32_t, void**, int32_t);
  using FindEntry = int32_t (*)(ProcHost*, void*, void**);
  const struct {
    const char* what;
    LoadBridge load;
    FindEntry find;
  } cases[] = {
      {"load refused",
       [](ProcHost*, const char*, int32_t, int32_t, void** handle, int32_t) -> int32_t {
         *handle = nullptr;
         return 1;
       },
       nullptr},
      {"no entry", nullptr,
       [](ProcHost*, void*, void** entry) -> int32_t {
         *entry = nullptr;
         return 1;
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    FrontStep step(stepText("parms a b c v;"));
    step.fake.dataVariable("y", 1);
    step.rows = 3;
    if (k.load != nullptr) step.host.table.loadInterfaceBridge = k.load;
    if (k.find != nullptr) step.host.table.findBridgeEntry = k.find;
    EXPECT_EQ(step.run(recordingParameters()), ssm::kSspEndNoCompiler);
    EXPECT_TRUE(step.noted(
        "could not load qorbirch bridge: Your installation of QOR is likely not correct."));
    EXPECT_TRUE(step.noted("Could not load pirtPrintingService"));
    // No group was loaded.
    for (const std::string& call : step.calls) EXPECT_EQ(call.find("count "), std::string::npos);
  }
}

// The starts of the rule, worked by hand: [0, 10] 0 + 5; [0, 5000] 0 + 500; L = 3: 3 + 4;
// L = 2: 2 + 3; L = -2000: -2000 + 1000; U = -4: -4 - 1 - 4; U = -3: -3 - 1 - 3; U = 4:
// 4 - 1 - 4; unbounded 0.
TEST(SspRunpathParms, StartFromBounds) {
  const double none = ssm::kSspNoBound;
  const struct {
    double lower, upper, start;
  } cases[] = {{0, 10, 5},      {0, 5000, 500},  {3, none, 7},    {2, none, 5},
               {-2000, none, -1000}, {-none, -4, -9}, {-none, -3, -7}, {-none, 4, -1},
               {-none, none, 0}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(ssm::sspParmStartFromBounds(c.lower, c.upper), c.start)
        << c.lower << " " << c.upper;
}

}  // namespace
