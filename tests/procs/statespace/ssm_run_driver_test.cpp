// The run drivers of the stored-model and scoring paths on a host of the test's own: the BY-group
// loop (the first failing group's status is the step's, a host error ends its group only, the
// BY pool is emptied after every group), the parameter input data set, the BY values that key
// the scoring store, the ResponseInfo statistics, the layout inputs of the assembled model, and
// the scoring store opened through the host's store service.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fake_compiler_decl_a.h"
#include "host/data/item_store_folders.h"
#include "host/data/library_folders.h"
#include "host/platform/host.h"
#include "host/platform/host_impl.h"
#include "procs/statespace/estimation/parameter_input.h"
#include "procs/statespace/model/by_group_pass.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/step/step_main.h"
#include "procs/statespace/stored/run_driver.h"
#include "procs/statespace/stored/run_driver_group.h"
#include "procs/statespace/stored/run_driver_setup.h"
#include "procs/statespace/model/run_observations.h"
#include "procs/statespace/stored/store_opener.h"
#include "runtime/host_binding.h"
#include "runtime/missing.h"
#include "runtime/trap.h"

namespace {

using namespace ssm;

// A host of two BY groups (rows 0-1 and 2-4) over one numeric and one text BY variable, and a
// parameter data set of "Parameter" and "Type".
struct Host {
  ssm_test::TestHost host;
  SspContext c{};
  std::vector<int64_t> starts{0, 2, 5};
  std::vector<double> region{7, 7, 9, 9, 9};
  std::vector<std::string> city{"Oslo  ", "Oslo  ", "Bergen", "Bergen", "Bergen"};
  std::vector<double> parameter, type;
  int32_t byVariables[2] = {1, 2};

  Host() {
    host.table.rowCount = [](ProcDataSet* data) -> int64_t {
      Host* h = fromData(data);
      return data == h->inputHandle() ? h->starts.back()
                                      : static_cast<int64_t>(h->parameter.size());
    };
    host.table.byGroups = [](ProcHost* p, ProcDataSet*, const int32_t*, const uint8_t*, int32_t,
                             int32_t, ProcByGroups* out) {
      Host* h = self(p);
      out->count = static_cast<int32_t>(h->starts.size()) - 1;
      out->starts = h->starts.data();
      return 0;
    };
    host.table.findVariable = [](ProcDataSet*, const char* name) {
      return std::string(name) == "Parameter" ? 0 : std::string(name) == "Type" ? 1 : -1;
    };
    host.table.numericColumn = [](ProcDataSet* data, int32_t column) -> const double* {
      Host* h = fromData(data);
      if (data != h->inputHandle()) return column == 0 ? h->parameter.data() : h->type.data();
      return column == 0 ? h->region.data() : nullptr;
    };
    host.table.textValue = [](ProcDataSet* data, int32_t column, int64_t row) -> const char* {
      return column == 1 ? fromData(data)->city[static_cast<size_t>(row)].c_str() : nullptr;
    };
    host.table.formattedValue = [](ProcDataSet* data, int32_t column, int64_t row, int32_t,
                                   char* buffer, int64_t capacity) -> int64_t {
      Host* h = fromData(data);
      const std::string text = column == 0
                                   ? "  R" + std::to_string(static_cast<int>(h->region[row]))
                                   : h->city[static_cast<size_t>(row)];
      if (static_cast<int64_t>(text.size()) > capacity) return -1;
      text.copy(buffer, text.size());
      return static_cast<int64_t>(text.size());
    };
    c.host = &host.table;
    c.data.inputData.handle = inputHandle();
    c.decls.copyVarCount = 2;
    c.decls.copyVarNumbers = byVariables;
  }
  Host(const Host&) = delete;

  static Host* self(ProcHost* p) { return reinterpret_cast<Host*>(p); }
  ProcDataSet* inputHandle() { return reinterpret_cast<ProcDataSet*>(&host.table); }
  ProcDataSet* parmHandle() {
    return reinterpret_cast<ProcDataSet*>(reinterpret_cast<char*>(&host.table) + 1);
  }
  static Host* fromData(ProcDataSet* data) {
    return reinterpret_cast<Host*>(reinterpret_cast<uintptr_t>(data) & ~uintptr_t{7});
  }
  bool said(int32_t number) const {
    const std::string text = sspMessageText(number, {});
    const std::string head = text.substr(0, std::min<size_t>(text.size(), 20));
    for (const ssm_test::LogLine& line : host.log)
      if (line.text.find(head) != std::string::npos) return true;
    return false;
  }
};

// A driver with a BY pool of its own (the loop empties it after every group).
struct Driver {
  SspRunDriver d;
  HostPool* byPool = host::createPool("driver-by");
  HostPool* parsePool = host::createPool("driver-parse");
  Driver() {
    d.run.byPool = byPool;
    d.run.parsePool = parsePool;
  }
  ~Driver() {
    byPool->release(byPool);
    parsePool->release(parsePool);
  }
};

// The statuses the test's groups end with, in group order, and what each saw.
std::vector<int32_t> groupStatuses;
std::vector<int64_t> groupRows;
int32_t groupNumber = 0;

void testGroup(SspContext& c, SspRunDriver& d, const SspRunDriverStages&,
               const SspByGroupRows& rows) {
  groupRows.push_back(rows.firstRow);
  groupRows.push_back(rows.rowCount);
  // Something in the BY pool that the end step must not leave behind for the next group.
  d.run.observations = static_cast<SspRunObservations*>(
      d.run.byPool->allocate(d.run.byPool, sizeof(SspRunObservations), 1));
  const int32_t status = groupStatuses[static_cast<size_t>(groupNumber++)];
  if (status == -77) {
    c.estimation.stageStatus = 0;
    throw SspGroupAbandoned{};  // what the host-error callback does
  }
  if (status == -78) {
    c.estimation.stageStatus = 0;
    rtRaiseTrap(kTrapFloatOverflow);  // a trap for the step's host-error handler
  }
  c.estimation.stageStatus = status;
}

int32_t runGroups(Host& h, Driver& driver, std::vector<int32_t> statuses) {
  groupStatuses = std::move(statuses);
  groupRows.clear();
  groupNumber = 0;
  return sspRunByGroups(h.c, driver.d, SspRunDriverStages{}, testGroup);
}

TEST(SspRunDriver, TheStepStatusIsTheFirstFailingGroupsAndEveryGroupRuns) {
  const struct {
    std::vector<int32_t> statuses;
    int32_t result;
  } cases[] = {
      {{0, 0}, 0},
      {{0, 5}, 5},
      // A failure followed by a group that succeeds is still the step's status.
      {{4, 0}, 4},
      {{4, 6}, 4},
      // A host error ends its own group with 1; the next group runs.
      {{-77, 0}, 1},
  };
  for (const auto& k : cases) {
    Host h;
    Driver driver;
    EXPECT_EQ(runGroups(h, driver, k.statuses), k.result);
    EXPECT_EQ(groupNumber, 2);
    EXPECT_EQ(groupRows, (std::vector<int64_t>{0, 2, 2, 3}));
    EXPECT_EQ(driver.d.run.observations, nullptr);  // it was in the BY pool
    EXPECT_EQ(driver.d.groupCount, 2);
  }
}

// A trap in a group's set-up, with the step's host-error handler installed, reaches that
// group's recovery point: message 230, the group ends with 1 and the next one runs.
TEST(SspRunDriver, AHostTrapEndsItsGroupThroughTheRecoveryPoint) {
  host::HostOptions options;
  options.readEnvironment = false;
  const std::unique_ptr<host::Host> trapHost = host::Host::create(options);
  rtBindHost(trapHost->services());
  Host h;
  Driver driver;
  int32_t result = -1;
  {
    const SspHostErrorHandler handler(h.c);
    result = runGroups(h, driver, {-78, 0});
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(groupNumber, 2);
  EXPECT_TRUE(h.host.said(230));
  EXPECT_EQ(driver.d.analysedCount, 1);
  EXPECT_EQ(h.c.recoveryPoint, nullptr);
  rtBindHost(nullptr);
}

// The BY-group pass itself: every group begins with a cleared status in its own rows, the host
// hears how many were read and analysed, and an end step that cannot empty the pool stops the
// pass after its group without a report.
TEST(SspRunDriver, TheByGroupPassCountsItsGroupsAndStopsWhereAPoolCannotBeEmptied) {
  struct Steps final : SspByGroupSteps {
    std::vector<int32_t> statuses;
    int32_t endsAllowed = 99;
    std::vector<int64_t> rows;
    void runGroup(SspContext& c) override {
      EXPECT_EQ(c.estimation.stageStatus, 0);
      EXPECT_EQ(c.estimation.runStage, SspRunStage::kSetUp);
      // A note told in the group before does not silence this group's failure message.
      EXPECT_EQ(c.estimation.missingNoteCount, 0);
      c.estimation.missingNoteCount = 1;
      rows.push_back(c.data.byFirstRow);
      rows.push_back(c.data.byRowCount);
      c.estimation.stageStatus = statuses[rows.size() / 2 - 1];
      c.estimation.runStage = SspRunStage::kResults;
    }
    bool endGroup(SspContext&) override { return endsAllowed-- > 0; }
  };
  static int64_t reported[2];
  const struct {
    std::vector<int32_t> statuses;
    int32_t endsAllowed;
    SspByGroupTally tally;
    std::vector<int64_t> rows;
  } cases[] = {
      {{0, 0}, 99, {2, 2, 0, 0, false}, {0, 2, 2, 3}},
      {{6, 0}, 99, {2, 1, 6, 0, false}, {0, 2, 2, 3}},
      {{0, 4}, 99, {2, 1, 4, 4, false}, {0, 2, 2, 3}},
      {{3, 0}, 0, {1, 0, 3, 3, true}, {0, 2}},
  };
  for (const auto& k : cases) {
    Host h;
    reported[0] = reported[1] = -1;
    h.host.table.reportGroups = [](ProcHost*, int64_t groups, int64_t analysed) {
      reported[0] = groups;
      reported[1] = analysed;
    };
    Steps steps;
    steps.statuses = k.statuses;
    steps.endsAllowed = k.endsAllowed;
    h.c.estimation.stageStatus = 77;  // left by the step before
    h.c.estimation.missingNoteCount = 1;
    SspByGroupTally tally;
    EXPECT_EQ(sspRunByGroupPass(h.c, steps, tally), 0);
    EXPECT_EQ(steps.rows, k.rows);
    EXPECT_EQ(tally.begun, k.tally.begun);
    EXPECT_EQ(tally.analysed, k.tally.analysed);
    EXPECT_EQ(tally.firstFailure, k.tally.firstFailure);
    EXPECT_EQ(tally.lastStatus, k.tally.lastStatus);
    EXPECT_EQ(tally.stopped, k.tally.stopped);
    EXPECT_EQ(reported[0], k.tally.stopped ? -1 : k.tally.begun);
    EXPECT_EQ(reported[1], k.tally.stopped ? -1 : k.tally.analysed);
  }
}

// The extra model storage is made only on request, each array of its stated size: the sizes
// are written end to end (the sanitizer build sees a short array).
TEST(SspRunDriver, ExtraStorageOnlyWhenAskedAndOfItsSizes) {
  for (const int32_t asked : {0, 1}) {
    Driver driver;
    SspContext c{};
    c.estimation.extraStorage = asked;
    SspModelPart& m = driver.d.run.model;
    m.stateDim = 3;
    m.irregCount = 2;
    ASSERT_TRUE(sspAllocExtraStorage(c, driver.d.run));
    EXPECT_EQ(m.extraStorage, asked);
    const SspExtraStorage& e = m.extra;
    if (asked == 0) {
      EXPECT_EQ(e.square, nullptr);
      EXPECT_EQ(e.packed[0], nullptr);
      continue;
    }
    for (double* p : e.packed) std::fill(p, p + 6, 1.0);  // a(a + 1)/2
    std::fill(e.perIrregular, e.perIrregular + 2, 1.0);
    std::fill(e.square, e.square + 9, 1.0);
    std::fill(e.vector, e.vector + 3, 1.0);
    EXPECT_EQ(e.vector[2] + e.square[8] + e.packed[3][5], 3.0);
  }
}

TEST(SspRunDriver, WithoutBySortOrderNoGroupRuns) {
  Host h;
  h.host.table.byGroups = [](ProcHost*, ProcDataSet*, const int32_t*, const uint8_t*, int32_t,
                             int32_t, ProcByGroups*) { return 1; };
  Driver driver;
  EXPECT_EQ(runGroups(h, driver, {0, 0}), kSspEndStatement);
  EXPECT_EQ(groupNumber, 0);
}

TEST(SspRunDriver, AStageThatIsNotBoundFailsItsGroupWithAMessage) {
  Host h;
  bool called = false;
  EXPECT_FALSE(sspCallStage(h.c, "the optimizer", false, [&] { return called = true, 0; }));
  EXPECT_FALSE(called);
  EXPECT_EQ(h.c.estimation.stageStatus, kSspStageNotBound);
  EXPECT_TRUE(h.said(5034));
  EXPECT_TRUE(sspCallStage(h.c, "the optimizer", true, [] { return 0; }));
  EXPECT_EQ(h.c.estimation.stageStatus, 0);
  EXPECT_FALSE(sspCallStage(h.c, "the optimizer", true, [] { return 3; }));
  EXPECT_EQ(h.c.estimation.stageStatus, 3);
}

// The parameter input data set into the context's parameters: the first n observations with
// Type 0, finite values within the bounds; a shorter set, a missing or infinite value, another
// Type or a value out of bounds gives 1.
TEST(SspParameterInput, FirstObservationsWithinTheBounds) {
  const double m = kRtMissing;
  const double inf = INFINITY;
  const struct {
    std::vector<double> parameter, type;
    int32_t result;
    std::vector<double> stored;
  } cases[] = {
      {{1, 2, 3, 99}, {0, 0, 0, 1}, 0, {1, 2, 3}}, {{1, 2}, {0, 0}, 1, {-9, -9, -9}},
      {{1, m, 3}, {0, 0, 0}, 1, {1, -9, -9}},      {{1, inf, 3}, {0, 0, 0}, 1, {1, -9, -9}},
      {{1, 2, 3}, {0, 1, 0}, 1, {1, -9, -9}},      {{1, 2, 3}, {0, m, 0}, 1, {1, -9, -9}},
      {{1, 2, 11}, {0, 0, 0}, 1, {1, 2, -9}},      {{-11, 2, 3}, {0, 0, 0}, 1, {-9, -9, -9}},
  };
  for (const auto& k : cases) {
    Host h;
    h.c.options.parmInData.handle = h.parmHandle();
    h.parameter = k.parameter;
    h.type = k.type;
    std::vector<double> values(3, -9), lower(3, -10), upper(3, 10);
    h.c.estimation.parmCount = 3;
    h.c.estimation.parmValue = values.data();
    h.c.estimation.parmLower = lower.data();
    h.c.estimation.parmUpper = upper.data();
    EXPECT_EQ(sspReadParmDataSet(h.c), k.result);
    EXPECT_EQ(values, k.stored);
  }
  // A model without parameters reads nothing.
  Host h;
  h.c.estimation.parmCount = 0;
  EXPECT_EQ(sspReadParmDataSet(h.c), 0);
}

TEST(SspRunDriver, ByValuesOfAGroupKeyTheStoreByValue) {
  Host h;
  Driver driver;
  SspByValue first[2], second[2], again[2];
  ASSERT_EQ(sspCurrentByValues(h.c, 0, driver.byPool, first), 0);
  ASSERT_EQ(sspCurrentByValues(h.c, 2, driver.byPool, second), 0);
  ASSERT_EQ(sspCurrentByValues(h.c, 3, driver.byPool, again), 0);
  EXPECT_EQ(first[0].number, 7);
  EXPECT_EQ(first[0].text, nullptr);
  EXPECT_EQ(std::string(first[0].formatted, first[0].formattedLength), "R7");
  // A text value without its trailing blanks.
  EXPECT_EQ(std::string(first[1].text, first[1].textLength), "Oslo");
  EXPECT_EQ(std::string(second[1].text, second[1].textLength), "Bergen");
  // Rows of one group give one key; the groups' keys differ.
  EXPECT_EQ(sspByKey(second, 2), sspByKey(again, 2));
  EXPECT_NE(sspByKey(first, 2), sspByKey(second, 2));
}

// ResponseInfo of two responses over four time points, one response value made missing by
// the program: the value counts as induced, not as missing in the data. Reference (numpy):
// y0 = [1, 4, nan, 7]: min 1, max 7, mean 4, std (ddof=1) 3; y1 = [2, 2, 5, 3]: min 2, max 5,
// mean 3, std sqrt(2) = 1.4142135623730951.
TEST(SspRunDriver, ResponseStatisticsAgainstNumpy) {
  std::vector<double> responses{1, 2, 4, 2, kRtMissing, 5, 7, 3};
  SspRunObservations obs;
  obs.responseCount = 2;
  obs.timeCount = 4;
  obs.responses = responses.data();
  int32_t inData[2] = {0, 0};
  SspRunModel run{};
  run.model.responseCount = 2;
  run.observations = &obs;
  run.data.missingCounts = inData;
  SspRunResponseStats stats[2];
  sspFillResponseStats(run, stats);
  EXPECT_EQ(stats[0].missCount, 0);
  EXPECT_EQ(stats[0].inducedMissCount, 1);
  EXPECT_DOUBLE_EQ(stats[0].minimum, 1);
  EXPECT_DOUBLE_EQ(stats[0].maximum, 7);
  EXPECT_DOUBLE_EQ(stats[0].mean, 4);
  EXPECT_DOUBLE_EQ(stats[0].stdDev, 3);
  EXPECT_EQ(stats[1].missCount, 0);
  EXPECT_DOUBLE_EQ(stats[1].mean, 3);
  EXPECT_DOUBLE_EQ(stats[1].stdDev, 1.4142135623730951);
  // A value missing in the data is not one the program made missing.
  inData[0] = 1;
  sspFillResponseStats(run, stats);
  EXPECT_EQ(stats[0].missCount, 1);
  EXPECT_EQ(stats[0].inducedMissCount, 0);
}

TEST(SspRunDriver, LayoutInputsOfDistributedAndAccumulatedResponses) {
  SspContext c{};
  SspModelDecl models[2] = {};
  models[0].distribute = 1;
  models[1].regressionVariables.count = 3;
  SspIrregDecl irregs[1] = {};
  irregs[0].carriedInState = 1;
  c.decls.modelCount = 2;
  c.decls.modelDecls = models;
  c.decls.irregDeclCount = 1;
  c.decls.irregDecls = irregs;
  c.model.stateDim = 4;
  c.model.augDim = 5;
  c.model.transNonzeroCount = 9;
  c.decls.stateFormResponseCount = 1;
  Driver driver;
  ASSERT_EQ(sspLayoutInputsFromContext(c, driver.parsePool, driver.d), 0);
  const SspLayoutInputs& in = driver.d.layoutInputs;
  EXPECT_EQ(in.stateDim, 4);
  EXPECT_EQ(in.diffuseDim, 5);
  EXPECT_EQ(in.transitionCapacity, 9);
  EXPECT_EQ(in.responseStateMode, 1);
  EXPECT_EQ(in.responses[0].modeState, 1);
  EXPECT_EQ(in.responses[1].modeState, 0);
  EXPECT_EQ(in.responses[1].regressionColumns, 3);
  EXPECT_EQ(in.irregulars[0].inState, 1);
  EXPECT_EQ(in.irregulars[0].stateIndex, -1);
}

// The stores OUTSTORE$= and INSTORE$= name, in a WORK library of the host's store service.
class SspStoreOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    groups_.assign(kSvcGroupStore + 1, nullptr);
    used_.assign(kSvcGroupStore + 1, 0);
    groups_[kSvcGroupStore] = host::hostStoreGroupTable();
    vector_.groups = groups_.data();
    vector_.groupCount = static_cast<int32_t>(groups_.size());
    vector_.used = used_.data();
  }
  // The folder of the one store in WORK.
  std::filesystem::path storeFolder() const {
    for (const auto& entry : std::filesystem::directory_iterator(libraries_.workFolder()))
      if (entry.path().extension() == ".ssmstore") return entry.path();
    return {};
  }
  int32_t open(const char* name, int32_t forOutput, void** handle, int32_t* tagLength) {
    const SspStoreOpener opener = sspHostStoreOpener(&vector_);
    uint8_t tag[64] = {};
    *tagLength = 0;
    return opener.open(opener.context, name, static_cast<int32_t>(std::strlen(name)), forOutput,
                       handle, tag, tagLength);
  }
  host::Libraries libraries_;
  host::HostStoreScope scope_{&libraries_};
  std::vector<void* const*> groups_;
  std::vector<uint8_t> used_;
  HostVector vector_{};
};

TEST_F(SspStoreOpenerTest, OutputStoresOpenInputStoresMustHoldAModel) {
  void* handle = nullptr;
  int32_t tagLength = 0;
  // A store that does not exist cannot be read.
  EXPECT_EQ(open("WORK.NONE", 0, &handle, &tagLength), kSspStoreNotFound);
  EXPECT_EQ(handle, nullptr);
  // An output store is made; read back without a model record it has no scoring tag.
  ASSERT_EQ(open("WORK.FIT", 1, &handle, &tagLength), 0);
  ASSERT_NE(handle, nullptr);
  sspCloseOpenedStore(&vector_, handle);
  EXPECT_EQ(handle, nullptr);
  ASSERT_EQ(open("WORK.FIT", 0, &handle, &tagLength), 0);
  EXPECT_EQ(tagLength, 0);
  sspCloseOpenedStore(&vector_, handle);
  // With the model directory it is a scoring store.
  ASSERT_FALSE(storeFolder().empty());
  std::filesystem::create_directory(storeFolder() / "SSMScModInfo");
  ASSERT_EQ(open("WORK.FIT", 0, &handle, &tagLength), 0);
  EXPECT_EQ(tagLength, 6);
  sspCloseOpenedStore(&vector_, handle);
  // Without the host's store service there is no opener.
  EXPECT_EQ(sspHostStoreOpener(nullptr).open, nullptr);
}

}  // namespace
