// The options a candidate's engine object receives before it prepares: when the object refuses
// some of them, the manager hands on the status of the first refusal, not a bit mixture of
// several statuses, and sets none of the options after it.
#include <gtest/gtest.h>

#include <vector>

#include "framework/model_object.h"
#include "framework/model_option_codes.h"
#include "manager/candidate_fit.h"
#include "manager/session_state.h"

namespace {

struct Refusals {
  std::vector<std::pair<int32_t, int32_t>> codes;  // option code, its status
  std::vector<int32_t> seen;
};
Refusals* gRefusals = nullptr;

int32_t refusingSet(ModelObject*, int32_t code, const void*) {
  gRefusals->seen.push_back(code);
  for (const auto& [refused, status] : gRefusals->codes)
    if (refused == code) return status;
  return 0;
}

TEST(EngineOptions, TheFirstRefusalIsTheStatus) {
  // -7 | -4 would be -3, a status neither refusal gave.
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> codes;
    int32_t expected;
    int32_t lastSeen;  // the option code set last
  };
  const std::vector<Case> cases = {
      {{}, 0, kMoOptionAlignment},
      {{{kMoOptionSignificance, -7}, {kMoOptionAlignment, -4}}, -7, kMoOptionSignificance},
      {{{kMoOptionLead64, -4}, {kMoOptionSignificance, -7}}, -4, kMoOptionLead64},
      {{{kMoOptionAlignment, -4}}, -4, kMoOptionAlignment},
  };
  for (const Case& c : cases) {
    Refusals refusals{c.codes, {}};
    gRefusals = &refusals;
    ModelOperationTable table{};
    table.setOption = refusingSet;
    ModelObject object{};
    object.operations = &table;
    MgrSessionState s;
    ModelNode node;
    node.type = kMgrNodeEsm;
    node.name = u"SIMPLE";
    EXPECT_EQ(mgrSetWindowOptions(s, node, &object, {24, 6, 0, 0}), c.expected);
    ASSERT_FALSE(refusals.seen.empty());
    EXPECT_EQ(refusals.seen.back(), c.lastSeen);
  }
  gRefusals = nullptr;
}

}  // namespace
