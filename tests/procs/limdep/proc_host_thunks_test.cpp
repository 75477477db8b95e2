// The host thunks: each marks its service group used before the call and passes the arguments
// and the result through unchanged; without a host vector or a service nothing breaks.
#include "procs/limdep/frame/host_thunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "procs/common/output_protocol.h"
#include "procs/limdep/levels/level_tree.h"
#include "procs/limdep/frame/host_clock.h"
#include "procs/limdep/frame/text_services.h"
#include "tidemark/host/output_abi.h"
#include "tidemark/host/procedure_abi.h"

namespace {

using namespace limdep;

struct KeptVector {
  std::vector<uint8_t> used = std::vector<uint8_t>(kSvcGroupCount, 0);
  std::vector<void* const*> groups = std::vector<void* const*>(kSvcGroupCount, nullptr);
  HostVector vector{};
  KeptVector() {
    vector.groups = groups.data();
    vector.used = used.data();
    vector.groupCount = kSvcGroupCount;
    procs::procKeepHostVector(&vector);
  }
  ~KeptVector() { procs::procKeepHostVector(nullptr); }
  int marked() const {
    int count = 0;
    for (uint8_t u : used) count += u;
    return count;
  }
};

double fixedClock(HostServices*) { return 1234.5678901234567; }
int32_t optionNumber(ProcHost*, const char* name, double* value) {
  if (std::strcmp(name, "CPUCOUNT") != 0) return 1;
  *value = 8.25;
  return 0;
}
int64_t optionText(ProcHost*, const char* name, char* buffer, int64_t size) {
  const std::string text = std::string(name) == "VALIDVARNAME" ? "ANY" : "";
  std::snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
  return static_cast<int64_t>(text.size());
}
std::string lastMacro;
int32_t setMacro(ProcHost*, const char* name, const char* value) {
  lastMacro = std::string(name) + "=" + value;
  return 0;
}

TEST(LdvHostThunksTest, EachThunkMarksItsGroupAndPassesResultsThrough) {
  KeptVector kept;
  HostServices services{};
  services.clock = fixedClock;
  // A double result comes back bit for bit, through both the thunk and the procedure's reader.
  EXPECT_EQ(hostClock(&services), 1234.5678901234567);
  EXPECT_EQ(ldvReadClock(&services), 1234.5678901234567);
  EXPECT_EQ(kept.used[kLdvGroupClock], 1);
  EXPECT_EQ(kept.marked(), 1);

  ProcHost host{};
  host.systemOptionNumber = optionNumber;
  host.systemOptionText = optionText;
  host.setMacroVariable = setMacro;
  double value = 0;
  EXPECT_EQ(hostGetSystemOptionValue(&host, "CPUCOUNT", &value), 0);
  EXPECT_EQ(value, 8.25);
  EXPECT_EQ(hostGetSystemOptionValue(&host, "THREADS", &value), 1);
  char buffer[16];
  EXPECT_EQ(hostGetSystemOptionText(&host, "VALIDVARNAME", buffer, sizeof buffer), 3);
  EXPECT_STREQ(buffer, "ANY");
  EXPECT_EQ(kept.used[kLdvGroupSteps], 1);
  EXPECT_EQ(hostSetMacroVariable(&host, "SYSRANDOM", "42"), 0);
  EXPECT_EQ(lastMacro, "SYSRANDOM=42");
  EXPECT_EQ(kept.used[kLdvGroupMacro], 1);
  EXPECT_EQ(kept.marked(), 3);
}

TEST(LdvHostThunksTest, MissingServicesGiveNeutralResultsAndStillMark) {
  KeptVector kept;
  HostServices services{};
  ProcHost host{};
  EXPECT_EQ(hostClock(&services), 0.0);
  EXPECT_EQ(hostCreateEvent(&services, nullptr), nullptr);
  EXPECT_EQ(hostStartThread(nullptr, nullptr), nullptr);
  hostYield(nullptr);
  EXPECT_EQ(hostWaitEvents(nullptr, 2, nullptr, -1), 2);
  double value = 0;
  EXPECT_LT(hostGetMacroVariable(&host, "_testthread", &value), 0);
  EXPECT_EQ(hostGetNumericValue(&host, nullptr, 0), nullptr);
  EXPECT_EQ(hostGetCharacterValue(&host, nullptr, 0, 0), nullptr);
  char field[4];
  EXPECT_EQ(hostGetFormattedText(&host, nullptr, 0, 0, 4, field, 4), -1);
  EXPECT_EQ(hostRunSortJob(&host, nullptr), -1);
  HostUtilityFile* file = nullptr;
  EXPECT_EQ(hostSpillOpen(&host, &file), kProcStatusUtilityFailed);
  EXPECT_EQ(hostParseStatements(&host, nullptr, nullptr), kProcStatusStatementError);
  for (int group : {kLdvGroupGeneral, kLdvGroupMacro, kLdvGroupData, kLdvGroupSort,
                    kLdvGroupSpill, kLdvGroupParser, kLdvGroupClock})
    EXPECT_EQ(kept.used[static_cast<size_t>(group)], 1) << group;

  // Without a kept vector, or for a group beyond it, nothing is written.
  procs::procKeepHostVector(nullptr);
  EXPECT_EQ(hostClock(&services), 0.0);
  procs::procKeepHostVector(&kept.vector);
  kept.vector.groupCount = kLdvGroupSort;  // the sort group is outside this vector
  kept.used[kLdvGroupSort] = 0;
  ldvMarkServiceGroup(kLdvGroupSort);
  ldvMarkServiceGroup(-1);
  EXPECT_EQ(kept.used[kLdvGroupSort], 0);
}

// One call of each group the procedure reaches, made by the routines the procedure calls, and
// the group each one must mark: the services this host performs in the module (names,
// collation, trees, sweep) and the output texts mark theirs as the host's own services do, also
// with a host vector that offers none of their tables.
TEST(LdvHostThunksTest, EveryGroupTheProcedureCallsIsMarked) {
  KeptVector kept;
  ProcHost host{};
  HostServices services{};
  struct Call {
    int group;
    std::function<void()> call;
  };
  LevelTreeNode* root = nullptr;
  LevelTreeNode node{};
  double packed[3] = {4.0, 2.0, 3.0};  // [[4 2] [2 3]] packed by rows
  char flags[2] = {'0', '0'};
  double work[2] = {};
  const std::vector<Call> calls = {
      {kLdvGroupGeneral, [&] { hostYield(&services); }},
      {kLdvGroupNames, [&] { EXPECT_EQ(hostNameEquals("Intercept", "INTERCEPT", 9), 0); }},
      {kLdvGroupCollate, [&] { EXPECT_EQ(ldvCompareNames("abc", 3, "ABC  ", 5), 0); }},
      {kLdvGroupTree, [&] { EXPECT_EQ(ztrebld(&root, &node, -1, 0, nullptr, nullptr), &node); }},
      {kLdvGroupTree, [&] { EXPECT_EQ(ZTREORD(nullptr, nullptr), nullptr); }},
      {kLdvGroupSweep, [&] { hostSweepPivot(packed, 0, 2, flags, work, 1e-12); }},
      {kLdvGroupSteps, [&] { hostNormalizeName(&host, nullptr, 0); }},
      {kLdvGroupParser, [&] { hostParseStatements(&host, nullptr, nullptr); }},
      {kLdvGroupSpill, [&] { hostSpillOpen(&host, nullptr); }},
      {kLdvGroupMacro, [&] { hostSetMacroVariable(&host, "X", "1"); }},
      {kLdvGroupClock, [&] { hostClock(&services); }},
      {kLdvGroupData, [&] { hostGetNumericValue(&host, nullptr, 0); }},
      {kLdvGroupOutputText, [&] { hostOutputName("Estimate", -1); }},
      {kLdvGroupOutputText, [&] { hostOutputCatalogLabel(688, 1, nullptr); }},
      {kLdvGroupSort, [&] { hostRunSortJob(&host, nullptr); }},
  };
  for (const Call& c : calls) {
    std::fill(kept.used.begin(), kept.used.end(), 0);
    c.call();
    EXPECT_EQ(kept.used[static_cast<size_t>(c.group)], 1) << "group " << c.group;
    EXPECT_EQ(kept.marked(), 1) << "group " << c.group;
  }
  // The work is done as well: names differing in case only are equal, others are not, and the
  // sweep of pivot 0 of [[4 2] [2 3]] gives 1/4 at (0,0) and the Schur complement 3 - 4/4 = 2.
  EXPECT_NE(hostNameEquals("INTERCEPS", "INTERCEPT", 9), 0);
  EXPECT_EQ(flags[0], '1');
  EXPECT_DOUBLE_EQ(packed[0], 0.25);
  EXPECT_DOUBLE_EQ(packed[2], 2.0);
}

TEST(LdvHostThunksTest, ConcurrentThunksMarkTheSameGroups) {
  KeptVector kept;
  HostServices services{};
  services.clock = fixedClock;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int k = 0; k < 1000; ++k) {
        EXPECT_EQ(hostClock(&services), 1234.5678901234567);
        hostYield(&services);
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(kept.used[kLdvGroupClock], 1);
  EXPECT_EQ(kept.used[kLdvGroupGeneral], 1);
  EXPECT_EQ(kept.marked(), 2);
}

}  // namespace
