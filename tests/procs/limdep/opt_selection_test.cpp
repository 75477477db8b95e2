// The variable selection's hand-off rules that stand alone: the candidate state of each kind of
// parameter, the optimizer tables a candidate fit names at each print level, and the iteration
// hook that keeps the first failure of a fit.
#include "procs/limdep/opt_selection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "procs/limdep/model_records.h"
#include "procs/limdep/opt_selection_print.h"

namespace limdep {
namespace {

TEST(OptSelectionTest, CandidateStates) {
  // Regression coefficients are selectable; the intercept and the scale, correlation, limit,
  // heteroscedasticity, Box-Cox and frontier parameters are always in; a parameter that does
  // not take part (collinear, or its level absent) is kept out whatever its kind.
  EXPECT_EQ(ldvCandidateState(kParamRegression, false, 0), kVarselSelectable);
  EXPECT_EQ(ldvCandidateState(kParamRegression, true, 0), kVarselAlwaysIn);
  for (int32_t kind :
       {kParamScale, kParamCorrelation, kParamLimit, kParamHetero, kParamBoxCox, kParamFrontier})
    EXPECT_EQ(ldvCandidateState(kind, false, 0), kVarselAlwaysIn) << kind;
  EXPECT_EQ(ldvCandidateState(kParamRegression, false, 1), kVarselKeptOut);
  EXPECT_EQ(ldvCandidateState(kParamScale, false, 2), kVarselKeptOut);
}

std::vector<std::string> named(uint32_t level) {
  std::vector<std::string> out;
  for (const char* name : ldvCandidateTableNames(level))
    if (name != nullptr) out.emplace_back(name);
  return out;
}

TEST(OptSelectionTest, TablesByPrintLevel) {
  EXPECT_TRUE(named(0).empty());
  EXPECT_EQ(named(1),
            (std::vector<std::string>{"IterStop", "ConvergenceStatus", "ParameterEstimatesStart",
                                      "ProblemDescription", "IterStart"}));
  EXPECT_EQ(named(2).size(), 6u);
  EXPECT_EQ(named(2)[0], "IterHist");
  EXPECT_EQ(named(3).size(), 12u);
  EXPECT_EQ(named(4), named(3));
  EXPECT_EQ(named(7).size(), 13u);
  EXPECT_EQ(named(7).back(), "LinConDel");
}

// The hook receives the run's context, whose first word is the printing hand-off.
TEST(OptSelectionTest, IterationHookKeepsTheFirstNegativeStatus) {
  SelectionPrinting printing;
  SelectionPrinting* context = &printing;
  unsigned char record[120] = {};
  const auto hook = [&](int32_t status) {
    std::memcpy(record + 112, &status, sizeof status);
    return ldvVarselIterationHook(record, &context, nullptr);
  };
  EXPECT_EQ(hook(0), 0);
  EXPECT_EQ(printing.firstNegativeStatus, 0);
  hook(-5);
  hook(-8);
  EXPECT_EQ(printing.firstNegativeStatus, -5);
}

}  // namespace
}  // namespace limdep
