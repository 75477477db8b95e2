// The variable selection's hand-off rules that stand alone: the candidate state of each kind of
// parameter, the optimizer tables a candidate fit names at each print level, and the iteration
// hook that keeps the first failure of a fit.
#include "procs/limdep/opt_selection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ldv_test_support.h"
#include "procs/limdep/model_records.h"
#include "procs/limdep/opt_selection_print.h"
#include "procs/limdep/proc_context.h"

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

// A stand-in selection extension that counts what is released; its instance is created on
// request. The host under it has no printing bridge unless one is given.
struct StandInSelection {
  bool creates = true;
  int released = 0, destroyed = 0;
  std::u16string loadedName;
  VarselInstanceOps ops{};
  VarselInstance instance{};
  VarselExtension extension{};
  HostServices services{};
  ldvtest::LogHost log;
  ProcedureContext context;
  static StandInSelection* current;
  StandInSelection() {
    current = this;
    ops.destroy = [](VarselInstance*) { ++current->destroyed; };
    instance.ops = &ops;
    extension.release = [](VarselExtension*) { ++current->released; };
    extension.createInstance = [](VarselExtension*) -> VarselInstance* {
      return current->creates ? &current->instance : nullptr;
    };
    services.loadExtension = [](HostServices*, const char16_t* name, int64_t length,
                                HostMessageSink*) -> void* {
      current->loadedName.assign(name, static_cast<size_t>(length));
      return &current->extension;
    };
    log.host.services = &services;
    context.host = &log.host;
  }
  ~StandInSelection() { current = nullptr; }
  bool logged(const std::string& head) const {
    for (const std::string& line : log.lines)
      if (line.rfind(head, 0) == 0) return true;
    return false;
  }
};
StandInSelection* StandInSelection::current = nullptr;

// A set-up that fails part way releases what it had loaded, once, and says why.
TEST(OptSelectionTest, FailedLoadReleasesWhatItLoaded) {
  {
    StandInSelection s;
    s.services.loadExtension = nullptr;
    LdvVariableSelection selection;
    EXPECT_EQ(selection.load(s.context), 1);
    EXPECT_TRUE(s.logged("ERROR: Unable to load vxyarrowExt"));
    EXPECT_EQ(selection.instance(), nullptr);
  }
  {
    StandInSelection s;
    s.creates = false;
    {
      LdvVariableSelection selection;
      EXPECT_EQ(selection.load(s.context), 1);
      EXPECT_EQ(s.loadedName, u"vxyarrow");
      EXPECT_TRUE(s.logged("ERROR: Unable to create vxyarrowInst"));
      EXPECT_EQ(selection.instance(), nullptr);
      EXPECT_EQ(s.released, 1);
    }
    EXPECT_EQ(s.released, 1);  // not again with the step
  }
  {
    // The extension and its instance are had, the printing bridge is not: both are let go.
    StandInSelection s;
    {
      LdvVariableSelection selection;
      EXPECT_EQ(selection.load(s.context), -1);
      EXPECT_TRUE(s.logged("could not load qorbirch bridge"));
      EXPECT_EQ(selection.instance(), nullptr);
      EXPECT_EQ(s.destroyed, 1);
      EXPECT_EQ(s.released, 1);
    }
    EXPECT_EQ(s.destroyed, 1);
    EXPECT_EQ(s.released, 1);
  }
}

}  // namespace
}  // namespace limdep
