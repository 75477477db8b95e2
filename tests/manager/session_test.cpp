// Tests of the model manager's sessions in-process: the session operations and their statuses,
// the outcomes of series without a model (codes, kinds, default forecasts), the inactive model,
// a cancel from the caller's thread pool, an engine that does not load, and the recovery from
// an arithmetic trap inside a candidate by each trap policy. The smoothing engine is the real
// one (loaded by name from the build's modules); the ARIMA slot is replaced by a host sibling
// where a test needs an engine that traps or does not load.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/engine_extension.h"
#include "framework/model_object.h"
#include "host/host_fixture.h"
#include "manager/manager_extension.h"
#include "manager/output_rows.h"
#include "runtime/missing.h"
#include "runtime/trap.h"
#include "spec/spec_node.h"
#include "spec/spec_service.h"
#include "tidemark/host/task_abi.h"

namespace {

// ---- A fake ARIMA engine whose fit raises an arithmetic trap ----

int32_t fakeOk(ModelObject*) { return 0; }
int32_t fakeSet(ModelObject*, int32_t, const void*) { return 0; }
int32_t fakeGet(ModelObject*, int32_t, void*) { return -3; }
int32_t fakeAdd(ModelObject*, int32_t, const void*, int32_t, MoVariable** out) {
  *out = nullptr;
  return 0;
}
int32_t fakeData(ModelObject*, MoVariable*, MoDataWindow*, int32_t) { return 0; }
int32_t fakePrepare(ModelObject*, int32_t) { return 0; }
int32_t fakeTrap(ModelObject*) {
  rtRaiseTrap(7);  // an overflow inside the engine
  return 0;
}
int32_t fakeDestroy(void* object, int64_t, int64_t, int64_t) {
  delete static_cast<ModelObject*>(object);
  return 0;
}
ModelOperationTable fakeTable() {
  ModelOperationTable t{};
  t.reset = fakeOk;
  t.setOption = fakeSet;
  t.getOption = fakeGet;
  t.addVariable = fakeAdd;
  t.setVariableData = fakeData;
  t.prepare = fakePrepare;
  t.fit = fakeTrap;
  t.forecast = fakeOk;
  return t;
}
ModelOperationTable gFakeTable = fakeTable();
ModelObject* fakeCreate(ExtensionHeader*, const void*, const CreateSettings*) {
  auto* object = new ModelObject{};
  object->magic = kExtensionMagic;
  object->destroy = fakeDestroy;
  object->operations = &gFakeTable;
  return object;
}
ModelObject* fakeCreateText(ExtensionHeader* e, int32_t, const void*, int64_t,
                            const CreateSettings* s) {
  return fakeCreate(e, nullptr, s);
}
struct FakeEngine {
  ExtensionHeader header{};
  EngineInterfaceBlock block{};
};
int32_t fakeEngineDestroy(ExtensionHeader* header) {
  delete reinterpret_cast<FakeEngine*>(header);
  return 0;
}
void* trappingEngine(HostServices*, HostMessageSink*) {
  auto* engine = new FakeEngine{};
  engine->header.magic = kExtensionMagic;
  engine->header.name = "vxgarnet";
  engine->header.destroy = fakeEngineDestroy;
  engine->header.interfaceBlock = &engine->block;
  engine->block.createFromText = fakeCreateText;
  engine->block.createFromSpec = fakeCreate;
  return &engine->header;
}
void* absentEngine(HostServices*, HostMessageSink*) { return nullptr; }

// ---- The fixture ----

constexpr char kSimple[] = R"(<ESMSpec version="1.0"><ESMSpecTable modelCode="SIMPLE"
    selectionCode="RMSE" name="SIMPLE"><ESMTransform code="NONE"/></ESMSpecTable></ESMSpec>)";
constexpr char kLinear[] = R"(<ESMSpec version="1.0"><ESMSpecTable modelCode="LINEAR"
    selectionCode="RMSE" name="LINEAR"><ESMTransform code="NONE"/></ESMSpecTable></ESMSpec>)";
constexpr char kArima[] = R"(<ARIMAXSpec version="1.0" name="AR1"><ARIMAXTable>
    <DependentInfo symbol="y"/></ARIMAXTable><Filter type="AR" numPolynomials="1">
    <Polynomial index="0" numCoefficients="1" type="SIMPLE"><Coefficient index="0" degree="1"
    coefficient="."/></Polynomial></Filter></ARIMAXSpec>)";

class SessionTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    documents_["SIMPLE"] = {'4', host::toUtf16(kSimple)};
    documents_["LINEAR"] = {'4', host::toUtf16(kLinear)};
    documents_["AR1"] = {'D', host::toUtf16(kArima)};
  }
  void TearDown() override {
    for (MgrSession* s : sessions_) s->close(s, 0, 0, 0);
    if (node_ != nullptr) node_->destroy(node_);
    if (manager_ != nullptr) manager_->destroy(manager_);
    if (specs_ != nullptr) specs_->destroy(specs_);
    HostTest::TearDown();
  }

  static int32_t serve(void* context, const char16_t* name, int64_t length, int32_t,
                       uint64_t* typeCode, const void** text, int64_t* textLength, uint64_t*) {
    auto* self = static_cast<SessionTest*>(context);
    *text = nullptr;
    std::string key = host::toUtf8(std::u16string_view(name, static_cast<size_t>(length)));
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto it = self->documents_.find(key);
    if (it == self->documents_.end()) return 0;
    unsigned char bytes[8] = {'S', 'P', static_cast<unsigned char>(it->second.first)};
    std::memcpy(typeCode, bytes, sizeof bytes);
    *text = it->second.second.data();
    *textLength = static_cast<int64_t>(it->second.second.size());
    return 0;
  }

  // The extensions, a node over the list and a session with the options.
  MgrSession* open(const std::string& list, const MgrOptions& options, int32_t cycle = 0,
                   uint8_t meanFallback = 0) {
    if (specs_ == nullptr) specs_ = specCreateExtension(services_, nullptr);
    if (manager_ == nullptr) manager_ = mgrCreateExtension(services_, nullptr);
    const std::u16string name = u"LIST";
    SpecNodeSettings settings{};
    settings.name = name.data();
    settings.nameLength = 4;
    settings.loader = &loader_;
    settings.loaderContext = this;
    settings.seasonLength = cycle;
    node_ = specCreateStandaloneNode(specs_, &settings, nullptr);
    const std::u16string text = host::toUtf16(list);
    EXPECT_EQ(node_->table->loadNamedText(node_, name.data(), 4, text.data(),
                                          static_cast<int64_t>(text.size())),
              0);
    options_ = options;
    MgrCreateSettings create{};
    create.options = &options_;
    create.provider = node_;
    create.cycleLength = cycle;
    create.meanFallback = meanFallback;
    MgrSession* session = static_cast<MgrInterfaceBlock*>(manager_->interfaceBlock)
                              ->openSession(manager_, &create, nullptr);
    if (session != nullptr) sessions_.push_back(session);
    return session;
  }

  static MgrOptions defaults() {
    MgrOptions o{};
    o.runMode = 1;
    o.lead = 4;
    o.significance = kRtMissing;
    o.holdoutPercent = o.intermittencyThreshold = o.seasonalityLevel = o.intermittencyBase =
        kRtMissing;
    o.holdout = -1;
    o.trailingZeroLimit = INT64_MAX;
    o.trailingZeroPercent = 100;
    o.minimumObservations = o.trendMinimum = 1;
    o.wantOutest = o.wantOutstat = o.wantOutlog = o.wantModelSelect = o.wantOutsum = 1;
    return o;
  }

  static int32_t runSeries(MgrSession* s, const std::vector<double>& values,
                           std::u16string_view name = u"y") {
    const MgrSeries series{name.data(), static_cast<int32_t>(name.size()), 0, values.data(),
                           static_cast<int64_t>(values.size())};
    EXPECT_EQ(s->block->setSeries(s, &series), 0);
    s->block->prepare(s);
    return s->block->run(s);
  }

  static NamedRecordTable* table(MgrSession* s, int32_t id) {
    void* out = nullptr;
    EXPECT_EQ(s->block->getResult(s, id, &out), 0);
    return static_cast<NamedRecordTable*>(out);
  }

  template <typename Row>
  static std::vector<Row> rows(NamedRecordTable* t) {
    std::vector<Row> out;
    if (t == nullptr) return out;
    rtTableForEach(
        t,
        [](NamedRecordTable*, void* argument, void* record) -> int32_t {
          static_cast<std::vector<Row>*>(argument)->push_back(*static_cast<Row*>(record));
          return kRtVisitUnchanged;
        },
        &out);
    return out;
  }

  static std::vector<double> trended(int n) {
    std::vector<double> y(static_cast<size_t>(n));
    for (int t = 0; t < n; ++t) y[static_cast<size_t>(t)] = 10 + 0.5 * t + (t % 3 == 0 ? 1 : -0.5);
    return y;
  }

  std::map<std::string, std::pair<char, std::u16string>> documents_;
  SpecLoader loader_{serve};
  ExtensionHeader* specs_ = nullptr;
  ExtensionHeader* manager_ = nullptr;
  SpecNode* node_ = nullptr;
  MgrOptions options_{};
  std::vector<MgrSession*> sessions_;
};

constexpr char kTwoSmoothers[] =
    R"(<ModelSelection><ModelSpec file="simple"/><ModelSpec file="linear"/>
       <Holdout absolute="6"/><Criterion name="RMSE"/></ModelSelection>)";

TEST_F(SessionTest, OperationsAnswerWithTheirStatuses) {
  MgrSession* s = open(kTwoSmoothers, defaults());
  ASSERT_NE(s, nullptr);
  void* untouched = &untouched;
  for (int32_t id : {25, -1}) {
    EXPECT_EQ(s->block->getResult(s, id, &untouched), kMgrUnknownId);
    EXPECT_EQ(untouched, &untouched);
  }
  EXPECT_EQ(s->block->getSeriesByType(s, 5, &untouched), kMgrBadArgument);
  EXPECT_EQ(s->block->cancel(s), 2);      // no run in progress
  EXPECT_EQ(s->block->run(s), kMgrBusy);  // RUN before PREPARE
  EXPECT_EQ(s->block->setOption(s, 99, nullptr), kMgrUnknownId);
  // The phase timings: seventeen rows whose values only grow.
  EXPECT_EQ(runSeries(s, trended(40)), 0);
  EXPECT_EQ(s->block->run(s), kMgrBusy);  // a second RUN needs a new PREPARE
  const auto first = rows<OuttimeRow>(table(s, kMgrResultOuttime));
  EXPECT_EQ(runSeries(s, trended(40)), 0);
  const auto second = rows<OuttimeRow>(table(s, kMgrResultOuttime));
  ASSERT_EQ(first.size(), 17u);
  ASSERT_EQ(second.size(), 17u);
  for (size_t i = 0; i < 17; ++i) EXPECT_GE(second[i].seconds, first[i].seconds);
  EXPECT_EQ(std::u16string(first[5].name, static_cast<size_t>(first[5].nameLength)), u"ESM:SELECT");

  // Options out of range are refused at open.
  MgrOptions bad = defaults();
  bad.runMode = 9;
  EXPECT_EQ(open(kTwoSmoothers, bad), nullptr);
  bad = defaults();
  bad.significance = 2.0;
  EXPECT_EQ(open(kTwoSmoothers, bad), nullptr);
}

TEST_F(SessionTest, SelectsByHoldoutAndKeepsTheChosenForecasts) {
  MgrSession* s = open(kTwoSmoothers, defaults());
  ASSERT_NE(s, nullptr);
  const std::vector<double> y = trended(40);
  EXPECT_EQ(runSeries(s, y), 0);
  EXPECT_EQ(s->block->fitSpans[7], 6);  // the holdout the selection used
  const auto select = rows<ModelSelectRow>(table(s, kMgrResultModelSelect));
  ASSERT_EQ(select.size(), 2u);
  // A trended series: the linear model forecasts the holdout better.
  EXPECT_LT(select[1].value, select[0].value);
  EXPECT_EQ(select[1].selected, 1);
  EXPECT_EQ(std::u16string(mgrNameText(select[1].model)), u"linear");
  std::vector<double> predicted(44), errors(44);
  int64_t first = 0, count = 0;
  ASSERT_EQ(s->block->getSeriesArrays(s, 44, nullptr, predicted.data(), errors.data(), nullptr,
                                      nullptr, nullptr, &first, &count),
            0);
  EXPECT_EQ(first, 40);
  EXPECT_EQ(count, 4);
  for (int t = 40; t < 44; ++t) EXPECT_FALSE(rtIsMissing(predicted[static_cast<size_t>(t)]));
}

TEST_F(SessionTest, OutcomesOfSeriesWithoutAModel) {
  struct Case {
    const char* what;
    std::vector<double> values;
    int64_t minimum;
    uint8_t meanFallback;
    int32_t code;
    int32_t kind;
  };
  const double m = kRtMissing;
  const std::vector<Case> cases = {
      {"all missing", {m, m, m, m}, 1, 0, kMgrLogInsufficientData, kMgrKindNoModel},
      {"too few values for models", {1, 2, 3, 4, 5, 6}, 10, 0, kMgrLogMeanMinObs, kMgrKindMean},
      {"mean fallback setting", {m, m}, 1, 1, kMgrLogInsufficientData, kMgrKindMean},
  };
  for (const Case& c : cases) {
    MgrOptions o = defaults();
    o.minimumObservations = c.minimum;
    MgrSession* s = open(kTwoSmoothers, o, 0, c.meanFallback);
    ASSERT_NE(s, nullptr) << c.what;
    EXPECT_EQ(runSeries(s, c.values), kMgrDefaultListUsed) << c.what;
    EXPECT_EQ(s->block->view->statusCode, c.code) << c.what;
    EXPECT_EQ(s->block->view->outcomeKind, c.kind) << c.what;
    // Default forecasts reach LEAD positions beyond the usable data and no further.
    std::vector<double> predicted(20, 99.0);
    int64_t first = 0, count = 0;
    s->block->getSeriesArrays(s, 20, nullptr, predicted.data(), nullptr, nullptr, nullptr, nullptr,
                              &first, &count);
    const int64_t end = first + count;
    for (int64_t t = end; t < 20; ++t) EXPECT_TRUE(rtIsMissing(predicted[static_cast<size_t>(t)]));
    if (c.kind == kMgrKindMean && c.code == kMgrLogMeanMinObs) {
      EXPECT_EQ(end, 6 + 4);
      for (int64_t t = 0; t < end; ++t) EXPECT_DOUBLE_EQ(predicted[static_cast<size_t>(t)], 3.5);
    }
    const auto log = rows<OutlogRow>(table(s, kMgrResultOutlog));
    ASSERT_FALSE(log.empty()) << c.what;
    EXPECT_EQ(log.back().status, c.code) << c.what;
  }
}

TEST_F(SessionTest, StatusLogTextsAreCutToTheirField) {
  EXPECT_EQ(mgrOutlogText(3000).size(), 32u);
  EXPECT_EQ(mgrOutlogText(3001), u"No model selected(no retry allowed)");
  EXPECT_EQ(mgrOutlogText(4321), u"Unrecoverable error");
  MgrOptions o = defaults();
  o.noRetry = 1;
  documents_["BROKEN"] = {'4', host::toUtf16(R"(<ESMSpec version="1.0"><ESMSpecTable
      modelCode="WINTERS" selectionCode="RMSE" name="W"/></ESMSpec>)")};
  MgrSession* s = open(R"(<ModelSelection><ModelSpec file="broken"/></ModelSelection>)", o);
  ASSERT_NE(s, nullptr);
  // A seasonal model without a seasonal cycle fails; without retries the series ends 3001.
  EXPECT_EQ(runSeries(s, trended(30)), kMgrDefaultListUsed);
  EXPECT_EQ(s->block->view->statusCode, kMgrLogNoModelNoRetry);
  const auto log = rows<OutlogRow>(table(s, kMgrResultOutlog));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().textLength, 32);
  EXPECT_EQ(std::u16string(log.back().text, 32), u"No model selected(no retry allow");
}

TEST_F(SessionTest, AQuotaSharedBySessionsLimitsTheirMessages) {
  MgrSession* first =
      open(R"(<ModelSelection><ModelSpec file="simple"/></ModelSelection>)", defaults());
  ASSERT_NE(first, nullptr);
  auto* block = static_cast<MgrInterfaceBlock*>(manager_->interfaceBlock);
  const int32_t limits[3] = {7, -1, 1};  // every class, every mode, one message
  MessageQuota* quota = block->openQuota(manager_, limits, nullptr);
  ASSERT_NE(quota, nullptr);
  const uint8_t journalRecord[80] = {};
  HostMessageSink* journal = services_->createJournal(services_, journalRecord, nullptr, "quota");
  MgrOptions o = defaults();
  o.holdout = 100;  // longer than the series: a warning each time
  MgrCreateSettings create{};
  create.options = &o;
  create.provider = node_;
  create.quota = quota;
  create.journal = journal;
  MgrSession* a = block->openSession(manager_, &create, nullptr);
  MgrSession* b = block->openSession(manager_, &create, nullptr);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(runSeries(a, trended(20)), 0);
  EXPECT_EQ(runSeries(b, trended(20)), 0);
  EXPECT_EQ(quota->block->counters[1], 2);  // two warnings asked for
  EXPECT_EQ(quota->block->data->used, 1);   // one issued
  EXPECT_EQ(a->block->quotaCounters, quota->block->counters);
  EXPECT_EQ(host::journalMessages(journal)->size(), 1u);
  a->close(a, 0, 0, 0);
  b->close(b, 0, 0, 0);
  quota->destroy(quota, 0, 0, 0);
  journal->release(journal);
}

TEST_F(SessionTest, AFailingCandidateFailsAloneWhenSelectingWithoutRetries) {
  documents_["WINTERS"] = {'4', host::toUtf16(R"(<ESMSpec version="1.0"><ESMSpecTable
      modelCode="WINTERS" selectionCode="RMSE" name="W"/></ESMSpec>)")};
  MgrOptions o = defaults();
  o.runMode = 5;
  o.holdoutPercent = std::nan("");  // counts as no percentage
  MgrSession* s = open(R"(<ModelSelection><ModelSpec file="winters"/><ModelSpec file="simple"/>
      <Holdout absolute="5"/></ModelSelection>)",
                       o);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(runSeries(s, trended(30)), 0);
  EXPECT_EQ(s->block->fitSpans[7], 5);
  EXPECT_EQ(
      std::u16string(s->block->selected->name, static_cast<size_t>(s->block->selected->nameLength)),
      u"simple");
  const auto log = rows<OutlogRow>(table(s, kMgrResultOutlog));
  ASSERT_EQ(log.size(), 1u);  // the seasonal model without a seasonal cycle
  EXPECT_EQ(std::u16string(mgrNameText(log[0].variable)), u"winters");
  EXPECT_EQ(log[0].status, 5000.0);
}

TEST_F(SessionTest, InactiveModelClampsAHoldoutBeyondTheData) {
  MgrOptions o = defaults();
  o.holdout = 500;
  // A percentage that is not a number counts as none.
  o.holdoutPercent = std::nan("");
  MgrSession* s = open(R"(<ModelSelection><ModelSpec file="_INACTIVE_"/>
      <ModelSpec file="simple"/><Criterion name="RMSE"/></ModelSelection>)",
                       o);
  ASSERT_NE(s, nullptr);
  const std::vector<double> y = trended(20);
  EXPECT_EQ(runSeries(s, y), 0);
  const auto select = rows<ModelSelectRow>(table(s, kMgrResultModelSelect));
  ASSERT_EQ(select.size(), 2u);
  EXPECT_EQ(std::u16string(mgrLabelText(select[0].label)), u"Predefined Model: _INACTIVE_");
  EXPECT_EQ(select[0].value, 0.0);  // its fitted values are the series itself
  EXPECT_EQ(select[0].selected, 1);
  std::vector<double> predicted(24);
  s->block->getSeriesArrays(s, 24, nullptr, predicted.data(), nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr);
  for (int t = 0; t < 20; ++t)
    EXPECT_EQ(predicted[static_cast<size_t>(t)], y[static_cast<size_t>(t)]);
  for (int t = 20; t < 24; ++t) EXPECT_TRUE(rtIsMissing(predicted[static_cast<size_t>(t)]));
}

// A caller's thread pool whose first submission cancels the run (as another thread would)
// before the task runs.
struct CancellingPool {
  HostThreadPool table{};
  MgrSession* session = nullptr;
  static int32_t submit(HostThreadPool* pool, HostTaskEntry entry, TaskRecord* task, int64_t,
                        int64_t, HostMessageSink*) {
    auto* self = reinterpret_cast<CancellingPool*>(pool);
    EXPECT_EQ(self->session->block->cancel(self->session), 4);  // running, no notifier
    entry(task, nullptr);
    return 0;
  }
};

TEST_F(SessionTest, CancelEndsTheRunWithNothingWritten) {
  MgrSession* s = open(kTwoSmoothers, defaults());
  ASSERT_NE(s, nullptr);
  CancellingPool pool;
  pool.table.submit = CancellingPool::submit;
  pool.session = s;
  ASSERT_EQ(s->block->setOption(s, kMgrValueThreadPool, &pool.table), 0);
  EXPECT_EQ(runSeries(s, trended(30)), kMgrCancelled);
  EXPECT_TRUE(rows<EstimatesRow>(table(s, kMgrResultOutest)).empty());
  EXPECT_TRUE(rows<OutsumRow>(table(s, kMgrResultOutsum)).empty());
  // The session goes on: the next series runs in full.
  ASSERT_EQ(s->block->setOption(s, kMgrValueThreadPool, nullptr), 0);
  EXPECT_EQ(runSeries(s, trended(30)), 0);
  EXPECT_EQ(rows<OutsumRow>(table(s, kMgrResultOutsum)).size(), 1u);
}

TEST_F(SessionTest, CandidatesOnTheThreadPoolGiveTheSameChoice) {
  const std::string list = R"(<ModelSelection><ModelSpec file="simple"/>
      <ModelSpec file="linear"/><ModelSpec file="ar1"/><Holdout absolute="6"/>
      <Criterion name="RMSE"/></ModelSelection>)";
  const std::vector<double> y = trended(48);
  MgrSession* alone = open(list, defaults());
  ASSERT_EQ(runSeries(alone, y), 0);
  const auto inline_rows = rows<ModelSelectRow>(table(alone, kMgrResultModelSelect));

  auto* service =
      static_cast<ThreadPoolService*>(services_->loadExtension(services_, u"vxgossam", 8, nullptr));
  ASSERT_NE(service, nullptr);
  HostThreadPool* pool = service->createPool(service, 4, nullptr);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->threadCount(pool), 4);
  MgrSession* pooled = open(list, defaults());
  ASSERT_EQ(pooled->block->setOption(pooled, kMgrValueThreadPool, pool), 0);
  for (int repeat = 0; repeat < 3; ++repeat) {
    ASSERT_EQ(runSeries(pooled, y), 0);
    const auto pooled_rows = rows<ModelSelectRow>(table(pooled, kMgrResultModelSelect));
    ASSERT_EQ(pooled_rows.size(), 3u * static_cast<size_t>(repeat + 1));
    for (size_t i = 0; i < 3; ++i) {
      const ModelSelectRow& row = pooled_rows[3 * static_cast<size_t>(repeat) + i];
      EXPECT_EQ(row.value, inline_rows[i].value) << i;
      EXPECT_EQ(row.selected, inline_rows[i].selected) << i;
    }
  }
  pool->release(pool);
  service->release(service);
}

TEST_F(SessionTest, AnEngineThatDoesNotLoadEndsItsSeriesAndTheSessionGoesOn) {
  host_->registerSibling("vxgarnet", absentEngine);
  MgrSession* s = open(R"(<ModelSelection><ModelSpec file="simple"/><ModelSpec file="ar1"/>
      </ModelSelection>)",
                       defaults());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(runSeries(s, trended(30), u"first"), kMgrRunFailed);
  EXPECT_EQ(s->block->view->statusCode, kMgrLogNoModelRetry);
  const auto log = rows<OutlogRow>(table(s, kMgrResultOutlog));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(std::u16string(mgrNameText(log[0].variable)), u"ar1");
  // The same list with the smoother alone works in the same extension afterwards.
  MgrSession* other = open(kTwoSmoothers, defaults());
  EXPECT_EQ(runSeries(other, trended(30), u"second"), 0);
}

TEST_F(SessionTest, ATrapInACandidateIsRecoveredByThePolicy) {
  host_->registerSibling("vxgarnet", trappingEngine);
  struct Case {
    int32_t policy;
    int32_t result;
    int32_t code;
    int32_t kind;
  };
  for (const Case& c : {Case{0, kMgrDefaultListUsed, kMgrLogTrapDefault, kMgrKindModel},
                        Case{2, kMgrDefaultListUsed, kMgrLogTrapRandomWalk, kMgrKindRandomWalk},
                        Case{3, kMgrDefaultListUsed, kMgrLogTrapFailure, kMgrKindNoModel}}) {
    MgrOptions o = defaults();
    o.trapPolicy = c.policy;
    MgrSession* s = open(R"(<ModelSelection><ModelSpec file="simple"/><ModelSpec file="ar1"/>
        </ModelSelection>)",
                         o);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(runSeries(s, trended(30)), c.result) << c.policy;
    EXPECT_EQ(s->block->view->statusCode, c.code) << c.policy;
    EXPECT_EQ(s->block->view->outcomeKind, c.kind) << c.policy;
    if (c.kind == kMgrKindRandomWalk) {
      std::vector<double> predicted(34);
      s->block->getSeriesArrays(s, 34, nullptr, predicted.data(), nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr);
      for (int t = 30; t < 34; ++t) EXPECT_EQ(predicted[static_cast<size_t>(t)], trended(30)[29]);
    }
  }
}

}  // namespace
