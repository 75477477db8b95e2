// The VariableSelection table from a hand-made selection history: one row per step (at least
// one), the entered or removed candidate's name by direction, "Base Model" or "No Base Model" at
// step 0, and nothing without a result.
#include "procs/limdep/output/selection_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/output/output_system.h"
#include "procs/common/output_protocol.h"
#include "procs/common/procedure_frame.h"

namespace limdep {
namespace {

using Row = std::vector<std::string>;

// An instance whose result query answers with `history` (or nothing when it is null).
struct FakeInstance {
  VarselInstance instance{};
  VarselInstanceOps ops{};
  VarselResult result{};
  VarselHistory history{};
  bool hasResult = true;
};

const VarselResult* fakeResult(VarselInstance* instance, void*, int32_t, int32_t) {
  auto* fake = static_cast<FakeInstance*>(instance->reserved3[0]);
  return fake->hasResult ? &fake->result : nullptr;
}

class OutSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::OutputSinks sinks;
    sinks.table = [this](host::ReportTable t) { tables.push_back(std::move(t)); };
    system = std::make_unique<host::OutputSystem>(std::move(sinks));
    scope = std::make_unique<host::OutputSystem::Scope>(system.get());
    procs::procKeepHostVector(system->hostVector());
    ASSERT_EQ(hostOutputInit(&root, system->stepContext()), 0);
    procs::OutputRecords r;
    r.counted(kKeyFamily, "pxo").counted(kKeyObjectKind, "manager");
    r.handle(kKeyNewObject, nullptr).integer(kKeyMessageGroup, 688);
    ASSERT_EQ(ucpDispatchObjectOp(root, nullptr, kOpCreate, r.size(), r.data()), 0);
    sink.manager = r.handleOf(kKeyNewObject);
    fake.ops.result = fakeResult;
    fake.instance.ops = &fake.ops;
    fake.instance.reserved3[0] = &fake;
    fake.result.history = &fake.history;
    names = {"Intercept", "income", "", "youngkids"};
    candidates.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      candidates[i].name = names[i].empty() ? nullptr : names[i].c_str();
      candidates[i].nameLength = static_cast<int32_t>(names[i].size());
    }
    fake.history.candidates = candidates.data();
    fake.history.candidateCount = static_cast<int32_t>(candidates.size());
  }
  void TearDown() override {
    ucpReleaseObject(sink.manager);
    procs::procKeepHostVector(nullptr);
  }
  void steps(std::vector<VarselStep> s) {
    history = std::move(s);
    fake.history.steps = history.data();
    fake.history.stepCount = static_cast<int32_t>(history.size());
  }

  std::vector<host::ReportTable> tables;
  std::unique_ptr<host::OutputSystem> system;
  std::unique_ptr<host::OutputSystem::Scope> scope;
  void* root = nullptr;
  LdvOutputSink sink;
  FakeInstance fake;
  std::vector<std::string> names;
  std::vector<VarselCandidate> candidates;
  std::vector<VarselStep> history;
};

TEST_F(OutSelectionTest, ForwardRowsNameTheEnteredCandidates) {
  steps({{-1, -1, 202, 204.5}, {1, -1, 184, 189.25}, {2, -1, 180, 187.5}});
  ldvWriteVariableSelectionTable(&fake.instance, sink, 9);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].title, "Forward Selection");
  EXPECT_EQ(tables[0].headers, (Row{"Step", "enter", "remove", "AIC", "SBC"}));
  ASSERT_EQ(tables[0].rows.size(), 3u);
  EXPECT_EQ(tables[0].rows[0], (Row{"0", "Base Model", "", "202", "204.5"}));
  EXPECT_EQ(tables[0].rows[1], (Row{"1", "income", "", "184", "189.25"}));
  EXPECT_EQ(tables[0].rows[2][1], "");  // a candidate without a name
}

TEST_F(OutSelectionTest, BackwardRowsNameTheRemovedCandidates) {
  fake.instance.direction = 1;
  steps({{-1, -1, 179, 189.5}, {-1, 3, 180, 187.5}});
  ldvWriteVariableSelectionTable(&fake.instance, sink, 8);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].title, "Backward Elimination");
  EXPECT_EQ(tables[0].rows[0], (Row{"0", "", "Base Model", "179", "189.5"}));
  EXPECT_EQ(tables[0].rows[1], (Row{"1", "", "youngkids", "180", "187.5"}));
}

// A history without steps still gives the row of step 0, with missing criteria: the step
// array's first entry is not read when the count says there are none (here it holds stale
// values). "No Base Model" fits the narrowest (13-character) column even with short names.
TEST_F(OutSelectionTest, EmptyHistoryAndNoBaseModel) {
  steps({{-100, -1, 179.0, 189.5}});
  fake.history.stepCount = 0;
  ldvWriteVariableSelectionTable(&fake.instance, sink, 4);
  ASSERT_EQ(tables.size(), 1u);
  ASSERT_EQ(tables[0].rows.size(), 1u);
  EXPECT_EQ(tables[0].rows[0], (Row{"0", "Base Model", "", ".", "."}));
  steps({{-100, -1, kRtMissing, kRtMissing}});
  ldvWriteVariableSelectionTable(&fake.instance, sink, 4);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[1].rows[0], (Row{"0", "No Base Model", "", ".", "."}));
  fake.hasResult = false;
  ldvWriteVariableSelectionTable(&fake.instance, sink, 4);
  ldvWriteVariableSelectionTable(nullptr, sink, 4);
  EXPECT_EQ(tables.size(), 2u);
}

}  // namespace
}  // namespace limdep
