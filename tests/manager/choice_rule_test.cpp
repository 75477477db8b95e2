// Tests of the choice rule of a selection list in the selecting run mode, on hand-built lists:
// the comparison of each usable child's value with the best so far under the list's criterion
// (ties, missing values, information criteria), the combination that must do better, the
// inactive model that is taken whenever the values compare, and the children whose failure
// (no memory, a bad argument) leaves the list without a choice.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "manager/manager_messages.h"
#include "manager/model_tree.h"
#include "manager/session_state.h"
#include "runtime/missing.h"

namespace {

constexpr double M = kRtMissing;
constexpr int32_t kRmse = 3, kAic = 20, kMape = 43;

struct Child {
  int32_t type = kMgrNodeEsm;
  double value = M;
  int32_t status = 0;
  int32_t outcome = 1;
};

struct Case {
  const char* what;
  int32_t criterion;
  std::vector<Child> children;
  int chosen;  // index of the chosen child, -1 for none
};

class ChoiceRuleTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    const uint8_t record[80] = {};
    journal_ = services_->createJournal(services_, record, nullptr, "test");
    session_.journal = journal_;
    session_.options.runMode = 1;
    session_.series.name = u"y";
  }
  void TearDown() override {
    journal_->release(journal_);
    HostTest::TearDown();
  }
  // The list of the case, chosen in run mode 1: the choice's status and the chosen index.
  int32_t choose(const Case& c, int& chosen) {
    list_ = std::make_unique<ModelNode>();
    ModelNode& list = *list_;
    list.type = kMgrNodeList;
    list.name = u"LIST";
    list.criterionCode = c.criterion;
    for (size_t i = 0; i < c.children.size(); ++i) {
      auto node = std::make_shared<ModelNode>();
      node->type = c.children[i].type;
      node->name = u"m" + std::u16string(1, static_cast<char16_t>(u'0' + i));
      node->criterion = c.children[i].value;
      node->fitStatus = c.children[i].status;
      node->fitOutcome = c.children[i].outcome;
      node->position = static_cast<int32_t>(i);
      list.children.push_back(node);
    }
    const int32_t status = mgrChooseModel(session_, list, 1);
    chosen = -1;
    for (size_t i = 0; i < list.children.size(); ++i)
      if (list.chosen == list.children[i].get()) chosen = static_cast<int>(i);
    return status;
  }
  std::vector<uint32_t> messageIds() const {
    std::vector<uint32_t> ids;
    for (const host::JournalMessage& m : *host::journalMessages(journal_))
      ids.push_back(static_cast<uint32_t>(m.status));
    return ids;
  }

  HostMessageSink* journal_ = nullptr;
  MgrSessionState session_;
  std::unique_ptr<ModelNode> list_;
};

// Each case states by hand which child the criterion makes best.
TEST_F(ChoiceRuleTest, TheBestValueUnderTheCriterionIsChosen) {
  constexpr int32_t esm = kMgrNodeEsm, comb = kMgrNodeCombination, inactive = kMgrNodeInactive;
  const std::vector<Case> cases = {
      {"smallest RMSE (2, 1, 3)", kRmse, {{esm, 2}, {esm, 1}, {esm, 3}}, 1},
      {"a tie goes to the later child", kRmse, {{esm, 1}, {esm, 1}}, 1},
      {"a combination must do better than a tie", kRmse, {{esm, 1}, {comb, 1}}, 0},
      {"a combination that does better is taken", kRmse, {{esm, 1}, {comb, 0.5}}, 1},
      {"MAPE: a missing best gives way", kMape, {{esm, M}, {esm, 4}}, 1},
      {"MAPE: a missing value does not replace a present one", kMape, {{esm, 4}, {esm, M}}, 0},
      {"AIC: a missing value does not replace a present one", kAic, {{esm, 10}, {esm, M}}, 0},
      {"AIC: a present value replaces a missing one", kAic, {{esm, M}, {esm, 10}}, 1},
      // Under AIC a missing value is worse than anything, a missing best included: no child
      // with a missing AIC is ever taken.
      {"AIC: nothing when every value is missing", kAic, {{esm, M}, {esm, M}}, -1},
      {"skipped and failed children are passed over",
       kRmse,
       {{esm, 1, 0, 2}, {esm, 0.5, kMgrEngineFailed, 2}, {esm, 2}},
       2},
      {"a base node is never taken", kRmse, {{kMgrNodeBase, 1}}, -1},
      // The inactive model is taken when its value compares with the best, even when worse
      // (the series left unmodelled is the caller's explicit alternative), and with a missing
      // value of its own against a present best; not when neither value is present, except
      // under AIC, where its missing value still compares.
      {"the inactive model is taken though worse", kRmse, {{esm, 1}, {inactive, 5}}, 1},
      {"the inactive model with a missing value", kRmse, {{esm, 1}, {inactive, M}}, 1},
      {"the inactive model alone without a value", kRmse, {{inactive, M}}, -1},
      {"the inactive model alone without an AIC", kAic, {{inactive, M}}, 0},
      {"a better model after the inactive one", kRmse, {{inactive, 5}, {esm, 1}}, 1},
  };
  for (const Case& c : cases) {
    int chosen = -2;
    const int32_t status = choose(c, chosen);
    EXPECT_EQ(chosen, c.chosen) << c.what;
    EXPECT_EQ(status, c.chosen >= 0 ? 0 : kMgrNoModel) << c.what;
    if (c.chosen >= 0) {
      EXPECT_EQ(list_->fitOutcome, 1) << c.what;
      const double v = c.children[static_cast<size_t>(c.chosen)].value;
      if (rtIsMissing(v))
        EXPECT_TRUE(rtIsMissing(list_->criterion)) << c.what;
      else
        EXPECT_EQ(list_->criterion, v) << c.what;
    }
  }
}

// A child that ran out of memory (reported with its name and the series) or was given a bad
// argument stops the choice: the list chooses nothing, not even a better child before or after.
TEST_F(ChoiceRuleTest, NoMemoryOrABadArgumentLeavesTheListWithoutAChoice) {
  const Case badArgument{
      "bad argument",
      kRmse,
      {{kMgrNodeEsm, 1}, {kMgrNodeEsm, M, kMgrBadArgument, 2}, {kMgrNodeEsm, 0.5}},
      -1};
  const Case noMemory{
      "no memory", kRmse, {{kMgrNodeEsm, 1}, {kMgrNodeCombination, M, kMgrLockFailed, 2}}, -1};
  for (const Case* c : {&badArgument, &noMemory}) {
    int chosen = -2;
    EXPECT_EQ(choose(*c, chosen), kMgrNoModel) << c->what;
    EXPECT_EQ(chosen, -1) << c->what;
    EXPECT_TRUE(rtIsMissing(list_->best)) << c->what;
    EXPECT_TRUE(rtIsMissing(list_->criterion)) << c->what;
  }
  EXPECT_EQ(messageIds(), (std::vector<uint32_t>{kMgrMsgCandidateNoMemory}));
}

}  // namespace
