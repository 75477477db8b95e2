// Tests of the model manager's sessions in-process: the session operations and their statuses,
// the outcomes of series without a model (codes, kinds, default forecasts), the inactive model,
// a cancel from the caller's thread pool, an engine that does not load, and the recovery from
// an arithmetic trap inside a candidate by each trap policy. The smoothing engine is the real
// one (loaded by name from the build's modules); the ARIMA slot is replaced by a host sibling
// where a test needs an engine that traps or does not load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "counting_engine.h"
#include "engines/esm/esm_engine.h"
#include "framework/engine_extension.h"
#include "framework/model_object.h"
#include "framework/output_names.h"
#include "host/host_fixture.h"
#include "manager/adjustments.h"
#include "manager/manager_extension.h"
#include "manager/manager_messages.h"
#include "manager/output_rows.h"
#include "manager/session_internal.h"
#include "manager/session_state.h"
#include "runtime/missing.h"
#include "runtime/trap.h"
#include "spec/spec_node.h"
#include "spec/spec_service.h"
#include "tidemark/host/service_loading.h"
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

std::u16string selectedNameOf(MgrSession* s) {
  return {s->block->selected->name, static_cast<size_t>(s->block->selected->nameLength)};
}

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
    if (journal_ != nullptr) journal_->release(journal_);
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
    create.endDate = kRtMissing;  // no END date
    create.options = &options_;
    create.provider = node_;
    create.cycleLength = cycle;
    create.meanFallback = meanFallback;
    create.journal = journal_;
    create.adjustments = adjustments_;
    create.spanRule = spanRule_;
    create.seasonIndexes = seasonIndexes_;
    create.axisLength = axisLength_;
    create.baseDate = baseDate_;
    create.readInputs = readInputs_;
    create.noBackExtension = noBackExtension_;
    if (!intervalName_.empty()) {
      create.intervalName = intervalName_.data();
      create.intervalNameLength = static_cast<int32_t>(intervalName_.size());
      create.firstDate = &firstDate_;
    }
    MgrSession* session = static_cast<MgrInterfaceBlock*>(manager_->interfaceBlock)
                              ->openSession(manager_, &create, openSink_);
    if (session != nullptr) sessions_.push_back(session);
    return session;
  }

  void useJournal() {
    const uint8_t record[80] = {};
    journal_ = services_->createJournal(services_, record, nullptr, "test");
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
  HostMessageSink* journal_ = nullptr;     // the sessions' journal when set
  MgrAdjustments* adjustments_ = nullptr;  // the sessions' adjustments when set
  int32_t spanRule_ = 0;                   // the sessions' span rule
  int32_t* seasonIndexes_ = nullptr;       // the caller's season indexes, with their length
  int64_t axisLength_ = 0;
  std::u16string intervalName_;  // the sessions' interval (first date 0: 1 January 1960)
  double firstDate_ = 0.0;
  double baseDate_ = kRtMissing;  // the base date of time IDs extended backwards
  uint8_t noBackExtension_ = 0;
  uint8_t readInputs_ = 0;               // read the tree's generated inputs before the selection
  HostMessageSink* openSink_ = nullptr;  // where a failed open reports, when set
};

// A series store over named vectors (the caller's input series).
struct VectorStore {
  MgrSeriesStore store{this, find, nullptr};
  std::map<std::u16string, std::vector<double>> series;
  static int32_t find(void* context, const char16_t* name, int32_t length, const double** values,
                      int64_t* count) {
    auto* self = static_cast<VectorStore*>(context);
    std::u16string key(name, static_cast<size_t>(length));
    for (char16_t& c : key)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    const auto it = self->series.find(key);
    if (it == self->series.end()) return 1;
    *values = it->second.data();
    *count = static_cast<int64_t>(it->second.size());
    return 0;
  }
};

// The manager's catalogue identifiers among the messages a journal kept, in order (the engines'
// own statuses and trace lines aside).
std::vector<uint32_t> messageIds(HostMessageSink* journal) {
  std::vector<uint32_t> ids;
  for (const host::JournalMessage& m : *host::journalMessages(journal)) {
    const auto id = static_cast<uint32_t>(m.status);
    if ((id >> 12) == 0x857FFu) ids.push_back(id);
  }
  return ids;
}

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

TEST_F(SessionTest, ASeriesNameOfPositiveLengthWithoutItsUnitsIsRefused) {
  MgrSession* s = open(kTwoSmoothers, defaults());
  ASSERT_NE(s, nullptr);
  const std::vector<double> y = trended(40);
  // A name of positive length must come with its units; no name is an empty name.
  const MgrSeries noUnits{nullptr, 8, 0, y.data(), static_cast<int64_t>(y.size())};
  EXPECT_EQ(s->block->setSeries(s, &noUnits), kMgrBadArgument);
  const MgrSeries unnamed{nullptr, 0, 0, y.data(), static_cast<int64_t>(y.size())};
  EXPECT_EQ(s->block->setSeries(s, &unnamed), 0);
  EXPECT_EQ(runSeries(s, y), 0);  // the refusal left the session usable
}

TEST_F(SessionTest, AnUnknownIntervalNameFailsTheOpenNamingTheIntervalAndTheManager) {
  useJournal();
  openSink_ = journal_;
  intervalName_ = u"FORTNIGHTLY";
  EXPECT_EQ(open(kTwoSmoothers, defaults()), nullptr);
  const auto* kept = host::journalMessages(journal_);
  ASSERT_NE(kept, nullptr);
  ASSERT_EQ(kept->size(), 1u);
  // The manager's own module (the vxcalder deliverable) and the name as given.
  EXPECT_EQ(host::toUtf8(kept->front().text),
            "vxcalder: the interval FORTNIGHTLY is not a known time interval.\n");
  EXPECT_EQ(kept->front().level, 4);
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

// A forecast pass that fails with retries switched off ends the series with 3001 and a failed
// model's fallback (kind 8, written as no forecast without the keep-failed-kind option), not with
// the default list; with retries on, the default list takes over (3003).
TEST_F(SessionTest, AFailedForecastPassWithoutRetriesEndsTheSeries) {
  documents_["BROKEN"] = {'4', host::toUtf16(R"(<ESMSpec version="1.0"><ESMSpecTable
      modelCode="WINTERS" selectionCode="RMSE" name="W"/></ESMSpec>)")};
  for (const uint8_t noRetry : {uint8_t{1}, uint8_t{0}}) {
    MgrOptions o = defaults();
    o.runMode = 2;  // no selection pass: the list's single model is fitted in the forecast pass
    o.noRetry = noRetry;
    MgrSession* s = open(R"(<ModelSelection><ModelSpec file="broken"/></ModelSelection>)", o);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(runSeries(s, trended(30)), kMgrDefaultListUsed);
    const auto log = rows<OutlogRow>(table(s, kMgrResultOutlog));
    ASSERT_FALSE(log.empty());
    if (noRetry != 0) {
      EXPECT_EQ(s->block->view->statusCode, kMgrLogNoModelNoRetry);
      EXPECT_EQ(s->block->view->outcomeKind, kMgrKindNoModel);
      EXPECT_EQ(log.back().status, kMgrLogNoModelNoRetry);
      // No forecast: the fallback of a failed model is missing everywhere.
      std::vector<double> predicted(40, 99.0);
      int64_t first = 0, count = 0;
      s->block->getSeriesArrays(s, 40, nullptr, predicted.data(), nullptr, nullptr, nullptr,
                                nullptr, &first, &count);
      for (int64_t t = 0; t < first + count; ++t)
        EXPECT_TRUE(rtIsMissing(predicted[static_cast<size_t>(t)])) << t;
    } else {
      EXPECT_EQ(s->block->view->statusCode, kMgrLogDefaultList);
      EXPECT_EQ(s->block->view->outcomeKind, kMgrKindModel);
    }
  }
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
  create.endDate = kRtMissing;  // no END date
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
  useJournal();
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
  EXPECT_EQ(std::u16string_view(log[0].text, static_cast<size_t>(log[0].textLength)),
            u"Model failed");
  EXPECT_EQ(messageIds(journal_), std::vector<uint32_t>{0x857FF935u});  // warned about once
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

  auto* service = hostLoadService<ThreadPoolService>(services_, kHostThreadPoolService, nullptr);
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

// The series ends with a fallback outcome (5, not a failed RUN): the engine's absence is
// reported (0x857FF816), then the series' end without a model (0x857FF8CC); the default list is
// not tried, as the selection itself failed.
TEST_F(SessionTest, AnEngineThatDoesNotLoadEndsItsSeriesAndTheSessionGoesOn) {
  useJournal();
  host_->registerSibling("vxgarnet", absentEngine);
  MgrSession* s = open(R"(<ModelSelection><ModelSpec file="simple"/><ModelSpec file="ar1"/>
      </ModelSelection>)",
                       defaults());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(runSeries(s, trended(30), u"first"), kMgrDefaultListUsed);
  EXPECT_EQ(messageIds(journal_), (std::vector<uint32_t>{0x857FF816u, 0x857FF8CCu}));
  EXPECT_EQ(s->block->view->statusCode, kMgrLogNoModelRetry);
  EXPECT_EQ(s->block->view->outcomeKind, kMgrKindNoModel);
  const auto log = rows<OutlogRow>(table(s, kMgrResultOutlog));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(std::u16string(mgrNameText(log[0].variable)), u"ar1");
  // The same list with the smoother alone works in the same extension afterwards.
  MgrSession* other = open(kTwoSmoothers, defaults());
  EXPECT_EQ(runSeries(other, trended(30), u"second"), 0);
}

// A candidate that traps fails alone: its fit status is -19 and its fit outcome 3, and the run
// goes on with the others whatever the trap policy, which only answers traps in RUN's own
// stretch.
TEST_F(SessionTest, ACandidateThatTrapsFailsAloneAndTheRunGoesOn) {
  host_->registerSibling("vxgarnet", trappingEngine);
  for (const int32_t policy : {0, 2, 3}) {
    MgrOptions o = defaults();
    o.trapPolicy = policy;
    MgrSession* s = open(R"(<ModelSelection><ModelSpec file="simple"/><ModelSpec file="ar1"/>
        </ModelSelection>)",
                         o);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(runSeries(s, trended(30)), 0) << policy;
    EXPECT_EQ(s->block->view->statusCode, kMgrLogOk) << policy;
    EXPECT_EQ(selectedNameOf(s), u"simple") << policy;
    const auto select = rows<ModelSelectRow>(table(s, kMgrResultModelSelect));
    ASSERT_EQ(select.size(), 2u);
    EXPECT_EQ(select[1].fitOutcome, 3) << policy;
    EXPECT_TRUE(rtIsMissing(select[1].value)) << policy;
    EXPECT_EQ(select[0].selected, 1);
    EXPECT_EQ(s->block->state->root->children[1]->fitStatus, kMgrTaskTrap);
  }
  // Fitting the list's single model (run mode 2): the trapped model leaves no model to
  // forecast with, and the default list takes over (3003).
  MgrOptions o = defaults();
  o.runMode = 2;
  MgrSession* s = open(R"(<ModelSelection><ModelSpec file="ar1"/></ModelSelection>)", o);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(runSeries(s, trended(30)), kMgrDefaultListUsed);
  EXPECT_EQ(s->block->view->statusCode, kMgrLogDefaultList);
  EXPECT_EQ(s->block->view->outcomeKind, kMgrKindModel);
}

// The recovery after a trap in RUN's own stretch, trap by trap: the default policy fits the
// default list (3004), a second trap falls back to the random walk (3005), a third gives no
// forecast (3006); policy 2 starts with the random walk and then gives none; policy 3 gives
// none at once, the random walk on the second trap and none again on the third.
TEST_F(SessionTest, TheTrapRecoveryFollowsThePolicyTrapByTrap) {
  struct Step {
    int32_t result, code, kind;
  };
  const Step model{kMgrDefaultListUsed, kMgrLogTrapDefault, kMgrKindModel};
  const Step walk{kMgrDefaultListUsed, kMgrLogTrapRandomWalk, kMgrKindRandomWalk};
  const Step none{kMgrDefaultListUsed, kMgrLogTrapFailure, kMgrKindNoModel};
  struct Case {
    int32_t policy;
    std::vector<Step> steps;
  };
  const std::vector<double> y = trended(30);
  for (const Case& c : {Case{0, {model, walk, none}}, Case{1, {model, walk, none}},
                        Case{2, {walk, none, none}}, Case{3, {none, walk, none}}}) {
    MgrOptions o = defaults();
    o.trapPolicy = c.policy;
    MgrSession* s = open(kTwoSmoothers, o);
    ASSERT_NE(s, nullptr);
    const MgrSeries series{u"y", 1, 0, y.data(), static_cast<int64_t>(y.size())};
    ASSERT_EQ(s->block->setSeries(s, &series), 0);
    ASSERT_EQ(s->block->prepare(s), 0);
    MgrSessionState& state = *s->block->state;
    state.run.trapCount = 0;  // as RUN starts
    for (size_t k = 0; k < c.steps.size(); ++k) {
      EXPECT_EQ(mgrRecoverTrap(state), c.steps[k].result) << c.policy << " " << k;
      EXPECT_EQ(s->block->view->statusCode, c.steps[k].code) << c.policy << " " << k;
      EXPECT_EQ(s->block->view->outcomeKind, c.steps[k].kind) << c.policy << " " << k;
      if (c.steps[k].kind == kMgrKindRandomWalk) {
        // Each forecast is the previous value: the last observation from the end of the data.
        std::vector<double> predicted(34);
        s->block->getSeriesArrays(s, 34, nullptr, predicted.data(), nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr);
        for (int t = 1; t < 34; ++t)
          EXPECT_EQ(predicted[static_cast<size_t>(t)], y[static_cast<size_t>(std::min(t - 1, 29))]);
      }
      if (c.steps[k].kind == kMgrKindModel) {
        EXPECT_EQ(selectedNameOf(s), u"ESMBEST");
      }
    }
  }
}

// ---- The log test, the retries, the marks and the reasons ----

constexpr char kSimpleLog[] = R"(<ESMSpec version="1.0"><ESMSpecTable modelCode="SIMPLE"
    selectionCode="RMSE" name="SIMPLELOG"><ESMTransform code="LOG"/></ESMSpecTable></ESMSpec>)";

// Exponential growth with a multiplicative wiggle: its logarithms are a line with small errors,
// its levels a curve, so logs fit better.
std::vector<double> growing(int n) {
  std::vector<double> y(static_cast<size_t>(n));
  for (int t = 0; t < n; ++t)
    y[static_cast<size_t>(t)] = 100.0 * std::exp(0.06 * t) * (1.0 + 0.03 * std::sin(1.7 * t));
  return y;
}

std::u16string selectedName(MgrSession* s) {
  return {s->block->selected->name, static_cast<size_t>(s->block->selected->nameLength)};
}

TEST_F(SessionTest, TheLogTestFiltersModelsAndAFailedSelectionIsRetriedWithoutIt) {
  documents_["SIMPLELOG"] = {'4', host::toUtf16(kSimpleLog)};
  MgrOptions o = defaults();
  o.wantOutstatSelect = 1;
  const std::string both = R"(<ModelSelection><ModelSpec file="simple"/>
      <ModelSpec file="simplelog"/><LogTest filterModels="YES"/><Holdout absolute="6"/>
      <Criterion name="RMSE"/></ModelSelection>)";
  // Logs fit the growing series better: the model in levels is left out, with its reason.
  MgrSession* s = open(both, o);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(runSeries(s, growing(60)), 0);
  EXPECT_EQ(selectedName(s), u"simplelog");
  auto select = rows<ModelSelectRow>(table(s, kMgrResultModelSelect));
  ASSERT_EQ(select.size(), 2u);
  EXPECT_TRUE(rtIsMissing(select[0].value));
  EXPECT_EQ(std::u16string(mgrNameText(select[0].note)), u"logs fit better");
  EXPECT_TRUE(mgrNameText(select[1].note).empty());
  // The statistics rows: the one candidate fitted, marked as the model used.
  const auto stats = rows<OutstatSelectRow>(table(s, kMgrResultOutstatSelect));
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(std::u16string(mgrNameText(stats[0].model)), u"simplelog");
  EXPECT_EQ(std::u16string(mgrNameText(stats[0].selected)), u"YES");

  // On a straight line the levels win, so the only (log) model is filtered out: the selection
  // is tried again without the log filter (one 3000 row), not handed to the default list.
  MgrSession* retried = open(R"(<ModelSelection><ModelSpec file="simplelog"/>
      <LogTest filterModels="YES"/><Holdout absolute="6"/></ModelSelection>)",
                             o);
  ASSERT_NE(retried, nullptr);
  std::vector<double> line(40);
  for (int t = 0; t < 40; ++t) line[static_cast<size_t>(t)] = 50.0 + 2.0 * t + (t % 2 ? 1 : -1);
  EXPECT_EQ(runSeries(retried, line), 0);
  EXPECT_EQ(selectedName(retried), u"simplelog");
  EXPECT_EQ(retried->block->view->statusCode, 0);
  EXPECT_EQ(retried->block->view->defaultListUsed, 0);
  const auto log = rows<OutlogRow>(table(retried, kMgrResultOutlog));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].status, 3000.0);
}

// The second pass of a failed selection drops the log filter and switches the seasonality
// filter on, whatever the list said of it; PREPARE ran the seasonality test for that although
// the list's filter was off. The series is a line with an exact additive season of length 4
// (y = 50 + 2t + 10 p(t mod 4), p = 3, -1, -4, 2): seasonal by construction, and its levels fit
// exactly, so the log test prefers levels. The only model, SIMPLE on logs, goes in the first
// pass (logs do not fit better: warning 8CE, retry type 2), again in the second (a
// non-seasonal model on a seasonal series: warning 8D4, retry type 1), and is fitted in the
// third, without either filter.
TEST_F(SessionTest, TheSecondPassSwitchesTheSeasonalityFilterOn) {
  documents_["SIMPLELOG"] = {'4', host::toUtf16(kSimpleLog)};
  useJournal();
  MgrSession* s = open(R"(<ModelSelection><ModelSpec file="simplelog"/>
      <LogTest filterModels="YES"/><SeasonalityTest filterModels="NO"/><Holdout absolute="6"/>
      </ModelSelection>)",
                       defaults(), 4);
  ASSERT_NE(s, nullptr);
  constexpr double kSeason[4] = {3, -1, -4, 2};
  std::vector<double> y(40);
  for (int t = 0; t < 40; ++t) y[static_cast<size_t>(t)] = 50.0 + 2.0 * t + 10.0 * kSeason[t % 4];
  EXPECT_EQ(runSeries(s, y), 0);
  EXPECT_EQ(s->block->state->tests.seasonal, 1);
  EXPECT_EQ(s->block->state->tests.logBetter, 0);
  EXPECT_EQ(selectedName(s), u"simplelog");
  const auto log = rows<OutlogRow>(table(s, kMgrResultOutlog));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].status, 3000.0);
  EXPECT_EQ(log[1].status, 3000.0);
  const std::vector<uint32_t> ids = messageIds(journal_);
  const std::vector<uint32_t> retries = {0x857FF8CEu, 0x857FF8D4u};
  std::vector<uint32_t> seen;
  for (uint32_t id : ids)
    if (id == 0x857FF8CEu || id == 0x857FF8D4u || id == 0x857FF8CFu) seen.push_back(id);
  EXPECT_EQ(seen, retries);
}

TEST_F(SessionTest, OutstatSelectMarksTheModelUsed) {
  MgrOptions o = defaults();
  o.wantOutstatSelect = 1;
  MgrSession* s = open(kTwoSmoothers, o);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(runSeries(s, trended(40), u"a"), 0);
  EXPECT_EQ(runSeries(s, trended(40), u"b"), 0);
  const auto stats = rows<OutstatSelectRow>(table(s, kMgrResultOutstatSelect));
  ASSERT_EQ(stats.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const bool linear = mgrNameText(stats[i].model) == u"linear";
    EXPECT_EQ(std::u16string(mgrNameText(stats[i].selected)), linear ? u"YES" : u"NO") << i;
    EXPECT_EQ(std::u16string(stats[i].region, static_cast<size_t>(stats[i].regionLength)),
              u"FORECAST");
  }
}

// ---- Messages by catalogue identifier ----

TEST_F(SessionTest, MessagesGoOutByCatalogueIdentifierWithTheSeriesName) {
  useJournal();
  MgrOptions o = defaults();
  o.back = 50;  // beyond the series: ignored with a warning
  MgrSession* s = open(kTwoSmoothers, o);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(runSeries(s, trended(20), u"sales"), 0);
  const auto& kept = *host::journalMessages(journal_);
  ASSERT_EQ(messageIds(journal_), std::vector<uint32_t>{0x857FF8D8u});
  const auto warning = std::find_if(kept.begin(), kept.end(), [](const host::JournalMessage& m) {
    return static_cast<uint32_t>(m.status) == 0x857FF8D8u;
  });
  ASSERT_NE(warning, kept.end());
  EXPECT_EQ(warning->level, 3);
  EXPECT_NE(warning->text.find(u"sales"), std::u16string::npos);
  // An unnamed series is shown as "Y"; all-missing values end with their note.
  const double m = kRtMissing;
  EXPECT_EQ(runSeries(s, {m, m, m}, u""), kMgrDefaultListUsed);
  EXPECT_EQ(messageIds(journal_).back(), 0x857FF8CBu);
  EXPECT_EQ(kept.back().text, u"Series Y has no usable observations; no model is fitted.");
}

// ---- Input series and given parameter values ----

constexpr char kArx[] = R"(<ARIMAXSpec version="1.0" name="ARX"><ARIMAXTable>
    <DependentInfo symbol="y"/></ARIMAXTable><TransferFunction number="1">
    <TFSpec index="0" symbol="x"/></TransferFunction><Filter type="AR" numPolynomials="1">
    <Polynomial index="0" numCoefficients="1" type="SIMPLE"><Coefficient index="0" degree="1"
    coefficient="."/></Polynomial></Filter></ARIMAXSpec>)";

TEST_F(SessionTest, AnArimaxCandidateTakesItsInputFromTheCallersSeries) {
  documents_["ARX"] = {'D', host::toUtf16(kArx)};
  useJournal();
  // y = 5 + 2 price + a small wiggle; the price is known four periods beyond the series.
  std::vector<double> price(44), y(40);
  for (int t = 0; t < 44; ++t)
    price[static_cast<size_t>(t)] = 10.0 + 3.0 * std::sin(0.7 * t) + (t % 5);
  for (int t = 0; t < 40; ++t)
    y[static_cast<size_t>(t)] =
        5.0 + 2.0 * price[static_cast<size_t>(t)] + 0.05 * std::cos(2.3 * t);
  const std::string list = R"(<ModelSelection><ModelSpec file="arx"><Input model="x"
      data="price"/></ModelSpec></ModelSelection>)";
  MgrOptions o = defaults();
  o.runMode = 2;

  // Without the caller's series the symbol is not found: the candidate fails alone, warned.
  MgrSession* alone = open(list, o);
  ASSERT_NE(alone, nullptr);
  runSeries(alone, y);
  EXPECT_NE(selectedName(alone), u"arx");
  const auto ids = messageIds(journal_);
  EXPECT_NE(std::find(ids.begin(), ids.end(), 0x857FFB23u), ids.end());

  VectorStore store;
  store.series[u"price"] = price;
  MgrSession* s = open(list, o);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->block->setOption(s, kMgrValueSeriesStore, &store.store), 0);
  EXPECT_EQ(runSeries(s, y), 0);
  EXPECT_EQ(selectedName(s), u"arx");
  bool scale = false;
  for (const EstimatesRow& row : rows<EstimatesRow>(table(s, kMgrResultOutest))) {
    if (mgrNameText(row.parameter) != u"SCALE") continue;
    scale = true;
    EXPECT_NEAR(row.estimate, 2.0, 0.01);
  }
  EXPECT_TRUE(scale);
  // The forecasts follow the price beyond the series: 5 + 2 price within the wiggle.
  std::vector<double> predicted(44);
  s->block->getSeriesArrays(s, 44, nullptr, predicted.data(), nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr);
  for (int t = 40; t < 44; ++t)
    EXPECT_NEAR(predicted[static_cast<size_t>(t)], 5.0 + 2.0 * price[static_cast<size_t>(t)], 0.1);
}

// Given parameter values for (series, list, model).
struct ParameterValues {
  MgrParameterStore store{this, find};
  std::vector<MgrParameterEntry> entries;
  static int32_t find(void* context, const char16_t*, int32_t, const char16_t*, int32_t,
                      const char16_t* model, int32_t modelLength, const MgrParameterEntry** entries,
                      int32_t* count) {
    auto* self = static_cast<ParameterValues*>(context);
    if (std::u16string_view(model, static_cast<size_t>(modelLength)) != u"ar1") return 1;
    *entries = self->entries.data();
    *count = static_cast<int32_t>(self->entries.size());
    return 0;
  }
  void add(std::u16string_view parameter, double lag, double value) {
    MgrParameterEntry e{};
    e.variableLength = 1;
    e.variable[0] = u'y';
    e.parameterLength = static_cast<int16_t>(parameter.size());
    std::copy(parameter.begin(), parameter.end(), e.parameter);
    e.factor = lag > 0 ? 1 : 0;
    e.lag = lag;
    e.values[0] = value;
    entries.push_back(e);
  }
};

TEST_F(SessionTest, RunModeFourForecastsWithTheGivenParameterValues) {
  useJournal();
  MgrOptions o = defaults();
  o.runMode = 4;
  const std::string list = R"(<ModelSelection><ModelSpec file="ar1"/></ModelSelection>)";
  const std::vector<double> y = trended(30);
  ParameterValues given;
  given.add(u"constant", 0, 10.0);
  given.add(u"ar", 1, 0.5);
  MgrSession* s = open(list, o);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->block->setOption(s, kMgrValueParameterStore, &given.store), 0);
  EXPECT_EQ(runSeries(s, y), 0);
  // AR(1) about a mean of 10 with coefficient 0.5: the forecast h steps on is
  // 10 + 0.5^h (y_n - 10).
  std::vector<double> predicted(34);
  s->block->getSeriesArrays(s, 34, nullptr, predicted.data(), nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr);
  for (int h = 1; h <= 4; ++h)
    EXPECT_NEAR(predicted[static_cast<size_t>(29 + h)], 10.0 + std::pow(0.5, h) * (y[29] - 10.0),
                1e-9)
        << h;
  EXPECT_TRUE(messageIds(journal_).empty());

  // A lag that is no 32-bit number makes the values unusable: warned, and the model estimated.
  // The trend takes the least-squares AR(1) to the stationarity bound (the coefficient stops at
  // 1 less rounding), where the estimation stops unimproved: warned as a ridge.
  ParameterValues bad = given;
  bad.store.context = &bad;
  bad.entries[1].lag = 3e9;
  MgrSession* estimated = open(list, o);
  ASSERT_EQ(estimated->block->setOption(estimated, kMgrValueParameterStore, &bad.store), 0);
  EXPECT_EQ(runSeries(estimated, y), 0);
  EXPECT_EQ(messageIds(journal_), (std::vector<uint32_t>{0x857FF940u, 0x857FF933u}));
  estimated->block->getSeriesArrays(estimated, 34, nullptr, predicted.data(), nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr);
  EXPECT_GT(std::fabs(predicted[30] - (10.0 + 0.5 * (y[29] - 10.0))), 1e-3);
}

// A caller's store that fails by throwing, as a C++ caller's callback may: the run that asks it
// must end with a status and leave the session usable.
struct CallerFailure {};
template <class Failure>
int32_t throwingFind(void*, const char16_t*, int32_t, const char16_t*, int32_t, const char16_t*,
                     int32_t, const MgrParameterEntry**, int32_t*) {
  throw Failure();
}

TEST_F(SessionTest, AnExceptionInARunEndsItWithAStatusAndLeavesTheSessionIdle) {
  MgrOptions o = defaults();
  o.runMode = 4;
  const std::string list = R"(<ModelSelection><ModelSpec file="ar1"/></ModelSelection>)";
  const std::vector<double> y = trended(30);
  MgrParameterStore failing[] = {{nullptr, throwingFind<CallerFailure>},
                                 {nullptr, throwingFind<std::bad_alloc>}};
  for (MgrParameterStore& store : failing) {
    MgrSession* s = open(list, o);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->block->setOption(s, kMgrValueParameterStore, &store), 0);
    EXPECT_EQ(runSeries(s, y), kMgrFailure);
    // Not busy: queries answer, there is no run to cancel, and the next series runs in full.
    void* out = nullptr;
    EXPECT_EQ(s->block->getResult(s, kMgrResultOutest, &out), 0);
    EXPECT_EQ(s->block->cancel(s), 2);
    ParameterValues given;
    given.add(u"constant", 0, 10.0);
    given.add(u"ar", 1, 0.5);
    ASSERT_EQ(s->block->setOption(s, kMgrValueParameterStore, &given.store), 0);
    EXPECT_EQ(runSeries(s, y), 0);
    std::vector<double> predicted(31);
    s->block->getSeriesArrays(s, 31, nullptr, predicted.data(), nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr);
    EXPECT_NEAR(predicted[30], 10.0 + 0.5 * (y[29] - 10.0), 1e-9);
  }
}

// Opening allocates throughout, after its state: an allocation that fails there (here the
// session's pool, whose host call throws as an allocation does) ends the open with no session,
// releases what was made, and leaves the extension able to open the next one.
HostPool* (*gHostCreatePool)(HostServices*, const void*, void*, const char*) = nullptr;
HostPool* sessionPoolThrows(HostServices* host, const void* record, void* zero, const char* name) {
  if (name != nullptr && std::strcmp(name, "QMOSession") == 0) throw std::bad_alloc();
  return gHostCreatePool(host, record, zero, name);
}

TEST_F(SessionTest, AnAllocationThatFailsWhileOpeningGivesNoSession) {
  manager_ = mgrCreateExtension(services_, nullptr);
  gHostCreatePool = services_->createPool;
  services_->createPool = sessionPoolThrows;
  MgrSession* failed = open(kTwoSmoothers, defaults());
  services_->createPool = gHostCreatePool;
  EXPECT_EQ(failed, nullptr);
  MgrSession* s = open(kTwoSmoothers, defaults());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(runSeries(s, trended(30)), 0);
}

// ---- Adjustments ----

TEST_F(SessionTest, AdjustmentsBeforeTheFitAreUndoneOnTheForecasts) {
  // Sales less a promotion effect are a trend; the effect is added back to the forecasts.
  std::vector<double> promo(44), sales(40), base(40);
  for (int t = 0; t < 44; ++t) promo[static_cast<size_t>(t)] = t % 6 == 0 ? 8.0 : 0.0;
  const std::vector<double> trend = trended(40);
  for (size_t t = 0; t < 40; ++t) {
    base[t] = trend[t];
    sales[t] = trend[t] + promo[t];
  }
  VectorStore store;
  store.series[u"promo"] = promo;
  store.series[u"scale"] = std::vector<double>(44, -2.0);
  MgrAdjustment remove{}, addBack{}, negate{};
  remove.preOperation = kMgrAdjustSubtract;
  remove.variableLength = 5;
  std::copy_n(u"promo", 5, remove.variable);
  addBack = remove;
  addBack.preOperation = kMgrAdjustNone;
  addBack.postOperation = kMgrAdjustAdd;
  negate.postOperation = kMgrAdjustMultiply;
  negate.variableLength = 5;
  std::copy_n(u"scale", 5, negate.variable);
  remove.next = &addBack;
  addBack.next = &negate;
  addBack.nextPost = &negate;
  MgrAdjustments adjustments{&remove, &addBack, 3, 1, 2};

  MgrSession* plain = open(kTwoSmoothers, defaults());
  ASSERT_EQ(runSeries(plain, base), 0);
  adjustments_ = &adjustments;
  MgrSession* adjusted = open(kTwoSmoothers, defaults());
  ASSERT_EQ(adjusted->block->setOption(adjusted, kMgrValueSeriesStore, &store.store), 0);
  ASSERT_EQ(runSeries(adjusted, sales), 0);
  EXPECT_EQ(adjusted->block->view->adjusted, 1);
  EXPECT_EQ(adjusted->block->view->adjustmentsUndone, 1);

  // Dependent, predicted, errors, lower and upper limits, standard errors.
  auto fetch = [](MgrSession* s) {
    std::vector<std::vector<double>> out(6, std::vector<double>(44));
    s->block->getSeriesArrays(s, 44, out[0].data(), out[1].data(), out[2].data(), out[3].data(),
                              out[4].data(), out[5].data(), nullptr, nullptr);
    return out;
  };
  const auto a = fetch(plain), b = fetch(adjusted);
  for (size_t t = 40; t < 44; ++t) {
    // (forecast of the base + promo) x -2; standard errors x 2; the limits stay in order.
    EXPECT_NEAR(b[1][t], -2.0 * (a[1][t] + promo[t]), 1e-9) << t;
    EXPECT_NEAR(b[5][t], 2.0 * a[5][t], 1e-9) << t;
    EXPECT_LT(b[3][t], b[1][t]);
    EXPECT_GT(b[4][t], b[1][t]);
    EXPECT_NEAR(b[4][t] - b[3][t], 2.0 * (a[4][t] - a[3][t]), 1e-9);
  }
  // The dependent values handed back are the caller's, and the errors are measured on them.
  EXPECT_EQ(b[0][6], sales[6]);
  EXPECT_NEAR(b[2][6], sales[6] - b[1][6], 1e-9);

  // An adjusting series that is not there fails the preparation; nothing is fitted.
  VectorStore empty;
  MgrSession* missing = open(kTwoSmoothers, defaults());
  ASSERT_EQ(missing->block->setOption(missing, kMgrValueSeriesStore, &empty.store), 0);
  EXPECT_EQ(runSeries(missing, sales), kMgrDefaultListUsed);
  EXPECT_EQ(missing->block->view->statusCode, kMgrLogNoModelRetry);
}

// Predictions that stand at given positions (the demand sizes of records, at each record's last
// period) take the adjusting values at those positions; outside the adjusting series, or where
// a value is missing, they stay.
TEST(PostAdjustmentAtPositions, EachValueTakesTheAdjustmentAtItsPosition) {
  VectorStore store, empty;
  store.series[u"a"] = {1, 2, 3, 4, kRtMissing, -2};
  // The session state of one post-adjustment by the series "a" from the store.
  struct Adjusted {
    MgrAdjustment entry{};
    MgrAdjustments adjustments{&entry, &entry, 1, 0, 1};
    MgrSessionState s;
    Adjusted(int32_t operation, const MgrSeriesStore* store) {
      entry.postOperation = operation;
      entry.variableLength = 1;
      entry.variable[0] = u'a';
      s.settings.adjustments = &adjustments;
      s.stores.series = store;
    }
  };
  struct Case {
    int32_t operation;
    std::vector<double> expected;  // for values {10, 20, 30, 40, missing} at {0, 3, 5, 9, 1}
  } cases[] = {{kMgrAdjustAdd, {11, 24, 28, 40, kRtMissing}},
               {kMgrAdjustMultiply, {10, 80, -60, 40, kRtMissing}},
               {kMgrAdjustMinimum, {1, 4, -2, 40, kRtMissing}}};
  for (const Case& c : cases) {
    Adjusted a(c.operation, &store.store);
    std::vector<double> values{10, 20, 30, 40, kRtMissing};
    ASSERT_EQ(mgrPostAdjustPredictionsAt(a.s, values, {0, 3, 5, 9, 1}), 0);
    for (size_t i = 0; i < values.size(); ++i) {
      if (rtIsMissing(c.expected[i]))
        EXPECT_TRUE(rtIsMissing(values[i])) << c.operation << " " << i;
      else
        EXPECT_EQ(values[i], c.expected[i]) << c.operation << " " << i;
    }
    EXPECT_EQ(a.s.view.adjustmentsUndone, 1);
  }
  // A missing adjusting series: -4, the values as they were.
  Adjusted missing(kMgrAdjustAdd, &empty.store);
  std::vector<double> values{10, 20};
  EXPECT_EQ(mgrPostAdjustPredictionsAt(missing.s, values, {0, 1}), kMgrBusy);
  EXPECT_EQ(values, (std::vector<double>{10, 20}));
}

// ---- The intermittent-demand model's own choices ----

TEST_F(SessionTest, AnIntermittentDemandModelReportsItsMethodAndComponentChoices) {
  documents_["IDMBEST"] = {'C', host::toUtf16(R"(<IDMSpec version="1.0" name="IDMBEST">
      <IDMSpecTable modelCode="BEST" selectionCode="RMSE" name="IDMBEST"/></IDMSpec>)")};
  std::vector<double> demand(48, 0.0);
  for (int t = 2; t < 48; t += 3 + t % 4) demand[static_cast<size_t>(t)] = 2.0 + t % 5;
  MgrSession* s = open(R"(<ModelSelection><ModelSpec file="simple"/>
      <ModelSpec file="idmbest"/><Holdout absolute="6"/><Criterion name="RMSE"/>
      </ModelSelection>)",
                       defaults());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(runSeries(s, demand), 0);
  ASSERT_EQ(selectedName(s), u"idmbest");
  // The two methods compared, Croston's first, the one taken marked; each with its statistic.
  const auto methods = rows<IdmSelectRow>(table(s, kMgrResultIdmModelSelect));
  ASSERT_EQ(methods.size(), 2u);
  EXPECT_EQ(std::u16string(mgrLabelText(methods[0].label)), u"Croston's Method");
  EXPECT_EQ(std::u16string(mgrLabelText(methods[1].label)), u"Average Demand");
  EXPECT_EQ(methods[0].mark + methods[1].mark, 1);
  EXPECT_EQ(methods[0].modelNumber, 1);
  for (const IdmSelectRow& row : methods) EXPECT_FALSE(rtIsMissing(row.value));
  // The component rows: one model number per component with candidates, one mark each.
  std::map<int32_t, int32_t> marks;
  for (const IdmSelectRow& row : rows<IdmSelectRow>(table(s, kMgrResultIdmSelect))) {
    marks[row.modelNumber] += row.mark;
    const std::u16string_view component = mgrNameText(row.component);
    EXPECT_TRUE(component == u"Interval" || component == u"Size" || component == u"Average");
  }
  for (const auto& [number, count] : marks) EXPECT_EQ(count, 1) << number;
}

// ---- SNAPSHOT ----

// The SNAPSHOT items of a chosen combination are its weights, one per source: "WEIGHT", the
// source's name, two empty texts and the weight. AVERAGE of two sources weighs each 1/2;
// USERDEF scales the given weights 3 and 1 to sum to one: 3/4 and 1/4.
TEST_F(SessionTest, AChosenCombinationWritesItsSnapshotItems) {
  // A source name as long as a field (names are at most 32 units) fills it, and the shorter
  // name after it keeps the units the long one left (the fields are not blank-padded).
  const std::string longName = "linear_smoothing_of_the_sales_32";
  documents_["LINEAR_SMOOTHING_OF_THE_SALES_32"] = documents_["LINEAR"];
  const std::u16string longText(longName.begin(), longName.end());
  struct Case {
    const char* method;
    double first, second;
  };
  for (const Case& c : {Case{R"(<WeightMethod name="AVERAGE"/>)", 0.5, 0.5},
                        Case{R"(<WeightMethod name="USERDEF"/><UserWeights n="2"/>
                             <WeightValue index="0" value="3"/><WeightValue index="1" value="1"/>)",
                             0.75, 0.25}}) {
    SCOPED_TRACE(c.method);
    documents_["BLEND"] = {
        'I', host::toUtf16(R"(<ModelCombination><ModelSpec file=")" + longName +
                           R"("/><ModelSpec file="simple"/>)" + c.method + "</ModelCombination>")};
    MgrOptions o = defaults();
    o.wantSnapshot = 1;
    MgrSession* s = open(R"(<ModelSelection><ModelSpec file="blend"/><Holdout absolute="6"/>
        <Criterion name="RMSE"/></ModelSelection>)",
                         o);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(runSeries(s, trended(30), u"sales"), 0);
    ASSERT_EQ(selectedName(s), u"blend");
    // One pass after the selection, one after the forecast: one item per source each.
    for (int32_t id : {kMgrResultSnapshotSelect, kMgrResultSnapshotForecast}) {
      const auto items = rows<SnapshotRow>(table(s, id));
      ASSERT_EQ(items.size(), 2u) << id;
      for (const SnapshotRow& item : items) {
        EXPECT_EQ(std::u16string(mgrNameText(item.series)), u"sales");
        EXPECT_EQ(std::u16string(mgrNameText(item.model)), u"blend");
        EXPECT_EQ(std::u16string(mgrNameText(item.items[0])), u"WEIGHT");
        // An empty text leaves its field all zero.
        for (size_t k : {2u, 3u}) {
          EXPECT_EQ(item.items[k].length, 0);
          for (char16_t unit : item.items[k].units) EXPECT_EQ(unit, u'\0');
        }
      }
      EXPECT_EQ(items[0].items[1].length, 32);
      EXPECT_EQ(std::u16string(mgrNameText(items[0].items[1])), longText);
      EXPECT_NEAR(items[0].value, c.first, 1e-12);
      EXPECT_EQ(std::u16string(mgrNameText(items[1].items[1])), u"simple");
      EXPECT_EQ(items[1].items[1].units[6], longText[6]);
      EXPECT_NEAR(items[1].value, c.second, 1e-12);
    }
    // A second series writes its items again.
    EXPECT_EQ(runSeries(s, trended(30), u"other"), 0);
    EXPECT_EQ(rows<SnapshotRow>(table(s, kMgrResultSnapshotSelect)).size(), 4u);
    s->close(s, 0, 0, 0);
    sessions_.erase(std::find(sessions_.begin(), sessions_.end(), s));
    node_->destroy(node_);
    node_ = nullptr;
  }
}

}  // namespace

namespace {

// ---- The holdout, preselection, shared nodes and nested lists ----

// The holdout of a selection: the list's count capped by its percentage of the fit positions
// (first to last fit position), truncated; a percentage alone gives none; a holdout that reaches
// the end of the usable observations gives none.
TEST_F(SessionTest, TheHoldoutIsTheCountCappedByThePercentageOfTheFitPositions) {
  struct Case {
    const char* holdout;
    int32_t spanRule;
    int64_t back;
    int64_t expected;
  };
  const double m = kRtMissing;
  std::vector<double> y = trended(40);
  for (int t = 0; t < 5; ++t) y[static_cast<size_t>(t)] = m;  // the data start at position 6
  for (const Case& c : {
           Case{R"(<Holdout percent="25"/>)", 0, 0, 0},
           Case{R"(<Holdout absolute="8"/>)", 0, 0, 8},
           Case{R"(<Holdout absolute="10" percent="20"/>)", 0, 0, 8},  // 20% of 40
           Case{R"(<Holdout absolute="10" percent="20"/>)", 1, 0, 7},  // 20% of 35 (from 6)
           Case{R"(<Holdout absolute="10" percent="21"/>)", 0, 0, 8},  // 8.4 truncated
           Case{R"(<Holdout absolute="40"/>)", 0, 0, 0},               // the whole fit span
           Case{R"(<Holdout absolute="34"/>)", 1, 0, 34},
           // The fit positions run to the last observation, BACK included: 50% of 40.
           Case{R"(<Holdout absolute="25" percent="50"/>)", 0, 10, 20},
           // A holdout reaching the usable end (40 - BACK) would leave nothing to fit.
           Case{R"(<Holdout absolute="30"/>)", 0, 10, 0},
       }) {
    spanRule_ = c.spanRule;
    MgrOptions o = defaults();
    o.back = c.back;
    MgrSession* s = open(std::string(R"(<ModelSelection><ModelSpec file="simple"/>)") + c.holdout +
                             "</ModelSelection>",
                         o);
    ASSERT_NE(s, nullptr);
    runSeries(s, y);
    EXPECT_EQ(s->block->fitSpans[7], c.expected)
        << c.holdout << " rule " << c.spanRule << " back " << c.back;
  }
}

constexpr char kChooseSimple[] =
    R"(<ModelSelection><ModelSpec file="simple"/><ModelSpec file="linear"/>
       <Choose spec="simple"/><Holdout absolute="6"/><Criterion name="RMSE"/></ModelSelection>)";

// A list whose Choose element names a member fits only that member while selecting (the other
// is not fitted: outcome 2, no value) and takes it although the other would fit better (LINEAR
// wins this series by RMSE without the Choose element); when the statistics of every candidate
// are asked for, both are fitted and the named one is still taken.
TEST_F(SessionTest, APreselectedListFitsAndTakesTheNamedModel) {
  MgrSession* plain = open(kTwoSmoothers, defaults());
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(runSeries(plain, trended(40)), 0);
  ASSERT_EQ(selectedNameOf(plain), u"linear");

  MgrSession* s = open(kChooseSimple, defaults());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(runSeries(s, trended(40)), 0);
  EXPECT_EQ(selectedNameOf(s), u"simple");
  auto select = rows<ModelSelectRow>(table(s, kMgrResultModelSelect));
  ASSERT_EQ(select.size(), 2u);
  EXPECT_EQ(select[0].fitOutcome, 1);
  EXPECT_EQ(select[0].selected, 1);
  EXPECT_EQ(select[1].fitOutcome, 2);
  EXPECT_TRUE(rtIsMissing(select[1].value));

  MgrOptions o = defaults();
  o.wantOutstatSelect = 1;
  MgrSession* all = open(kChooseSimple, o);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(runSeries(all, trended(40)), 0);
  EXPECT_EQ(selectedNameOf(all), u"simple");
  select = rows<ModelSelectRow>(table(all, kMgrResultModelSelect));
  ASSERT_EQ(select.size(), 2u);
  EXPECT_EQ(select[1].fitOutcome, 1);
  EXPECT_FALSE(rtIsMissing(select[1].value));
  EXPECT_EQ(select[0].selected, 1);
  EXPECT_EQ(select[1].selected, 0);
}

using CountingEsm = manager_test::CountingEngine<esmCreateExtension>;

// Two lists of one tree that name the same specification share its node: SIMPLE is fitted once
// in the selection although the root and the nested list both name it (two smoothing objects
// for the selection, one for the forecast of the chosen model: three, not four), and both
// lists' rows show its one value.
TEST_F(SessionTest, ASpecificationNamedByTwoListsIsFittedOnce) {
  host_->registerSibling("vxsorrel", CountingEsm::load);
  documents_["SUB"] = {'1', host::toUtf16(R"(<ModelSelection><ModelSpec file="simple"/>
      <ModelSpec file="linear"/><Criterion name="RMSE"/></ModelSelection>)")};
  MgrSession* s = open(R"(<ModelSelection><ModelSpec file="simple"/><ModelSpec file="sub"/>
      <Holdout absolute="6"/><Criterion name="RMSE"/></ModelSelection>)",
                       defaults());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(runSeries(s, trended(40)), 0);
  EXPECT_EQ(CountingEsm::created, 3);
  const auto select = rows<ModelSelectRow>(table(s, kMgrResultModelSelect));
  std::vector<double> simpleValues;
  for (const ModelSelectRow& row : select)
    if (mgrNameText(row.model) == u"simple") simpleValues.push_back(row.value);
  ASSERT_EQ(simpleValues.size(), 2u);
  EXPECT_FALSE(rtIsMissing(simpleValues[0]));
  EXPECT_EQ(simpleValues[0], simpleValues[1]);
}

// A nested list may not hold a model of a user function: PREPARE fails (-7, status -16) with
// the error 0x857FF9F5, and RUN ends the series without a model (3000, the failed-model kind,
// which these options keep).
TEST_F(SessionTest, ANestedListWithAUserFunctionModelIsRefused) {
  useJournal();
  documents_["OUTSIDE"] = {'6', host::toUtf16(R"(<EXTSpec version="1" label="vendor">
      <EXTSpecTable method="WHITENOISE"/><RoleMap predict="vendor"/></EXTSpec>)")};
  documents_["NESTED"] = {'1', host::toUtf16(R"x(<ModelSelection><ModelSpec file="outside">
      <Userfunc signature="vendorForecast(y)"/></ModelSpec></ModelSelection>)x")};
  MgrOptions o = defaults();
  o.keepFailedKind = 1;
  MgrSession* s = open(R"(<ModelSelection><ModelSpec file="simple"/><ModelSpec file="nested"/>
      </ModelSelection>)",
                       o);
  ASSERT_NE(s, nullptr);
  const std::vector<double> y = trended(30);
  const MgrSeries series{u"y", 1, 0, y.data(), static_cast<int64_t>(y.size())};
  ASSERT_EQ(s->block->setSeries(s, &series), 0);
  EXPECT_EQ(s->block->prepare(s), kMgrPrepareFailed);
  EXPECT_EQ(s->block->state->prepareStatus, kMgrNestedUserFunction);
  const auto ids = messageIds(journal_);
  EXPECT_NE(std::find(ids.begin(), ids.end(), 0x857FF9F5u), ids.end());
  EXPECT_EQ(s->block->run(s), kMgrDefaultListUsed);
  EXPECT_EQ(s->block->view->statusCode, kMgrLogNoModelRetry);
  EXPECT_EQ(s->block->view->outcomeKind, kMgrKindFailedModel);
}

// The intermittency test asks each intermittent-demand entry with the threshold of the list
// that holds it and with the entry's own base value: a demand of 5 every fourth period has
// demand intervals of 4, intermittent under a nested list's threshold of 3, not under one of
// 100, although the session's own threshold (2) would call it intermittent; with the entry's
// base at 5 the demands are the zeros between (intervals of 1), not intermittent under 3.
TEST_F(SessionTest, EachListTestsIntermittencyWithItsOwnThresholdAndEachEntryWithItsBase) {
  documents_["IDMBEST"] = {'C', host::toUtf16(R"(<IDMSpec version="1.0" name="IDMBEST">
      <IDMSpecTable modelCode="BEST" selectionCode="RMSE" name="IDMBEST"/></IDMSpec>)")};
  documents_["IDMFIVE"] = {'C', host::toUtf16(R"(<IDMSpec version="1.0" name="IDMFIVE">
      <IDMSpecTable modelCode="BEST" selectionCode="RMSE" name="IDMFIVE" base="5"/>
      </IDMSpec>)")};
  std::vector<double> y(40, 0.0);
  for (int t = 3; t < 40; t += 4) y[static_cast<size_t>(t)] = 5.0;
  struct Case {
    const char* model;
    const char* threshold;
    int32_t intermittent;
  };
  for (const Case& c :
       {Case{"idmbest", "3", 1}, Case{"idmbest", "100", 0}, Case{"idmfive", "3", 0}}) {
    documents_["SUB"] = {
        '1', host::toUtf16(std::string(R"(<ModelSelection><ModelSpec file=")") + c.model +
                           R"("/><IntermittentTest intervalThreshold=")" + c.threshold +
                           R"("/></ModelSelection>)")};
    MgrSession* s = open(R"(<ModelSelection><ModelSpec file="simple"/><ModelSpec file="sub"/>
        </ModelSelection>)",
                         defaults());
    ASSERT_NE(s, nullptr);
    const MgrSeries series{u"y", 1, 0, y.data(), static_cast<int64_t>(y.size())};
    ASSERT_EQ(s->block->setSeries(s, &series), 0);
    ASSERT_EQ(s->block->prepare(s), 0) << c.model << c.threshold;
    EXPECT_EQ(s->block->state->intermittent.load(), c.intermittent) << c.model << c.threshold;
    EXPECT_EQ(s->block->view->intermittent, c.intermittent) << c.model << c.threshold;
    EXPECT_EQ(s->block->state->tests.intermittencyThresholdUsed, std::stod(c.threshold));
    if (c.intermittent == 1) {
      // The intermittent series leaves the smoother out: the nested list's IDM model is the
      // series' model, and the selected-model summary carries the root's intermittent mark.
      EXPECT_EQ(s->block->run(s), 0);
      EXPECT_EQ(selectedNameOf(s), u"idmbest");
      EXPECT_EQ(s->block->selected->intermittent, 1);
    }
  }
}

// A preselected model that fails every pass: the selection is retried without the log filter
// (type 1 at once, as the list has no log filter), then once more with every candidate, which
// finds SIMPLE; two failed passes (two 3000 rows) for each series, as the preselection holds
// again for the next series of the session.
TEST_F(SessionTest, APreselectedModelThatFailsGivesWayToTheOthersOnTheLastRetry) {
  documents_["WINTERS"] = {'4', host::toUtf16(R"(<ESMSpec version="1.0"><ESMSpecTable
      modelCode="WINTERS" selectionCode="RMSE" name="W"/></ESMSpec>)")};
  MgrSession* s = open(R"(<ModelSelection><ModelSpec file="winters"/><ModelSpec file="simple"/>
      <Choose spec="winters"/><Holdout absolute="5"/></ModelSelection>)",
                       defaults());
  ASSERT_NE(s, nullptr);
  for (int series = 1; series <= 2; ++series) {
    EXPECT_EQ(runSeries(s, trended(30)), 0) << series;
    EXPECT_EQ(selectedNameOf(s), u"simple") << series;
    EXPECT_EQ(s->block->view->statusCode, 0) << series;
    int retries = 0;
    for (const OutlogRow& row : rows<OutlogRow>(table(s, kMgrResultOutlog)))
      if (row.status == 3000.0) ++retries;
    EXPECT_EQ(retries, 2 * series);
  }
}

// ---- Caller values, results and series fetches ----

// A generator that makes one series (the price of AnArimaxCandidate...) and counts its calls.
struct PriceGenerator {
  MgrSeriesGenerator table{this, accepts, fill, used};
  std::vector<double> price;
  int32_t answer = 0;  // fill's status
  int fills = 0, uses = 0;
  static int32_t accepts(void*, const char16_t* name, int32_t length) {
    return std::u16string_view(name, static_cast<size_t>(length)) == u"price" ? 1 : 0;
  }
  static int32_t fill(void* context, const char16_t*, int32_t, double* values, int64_t capacity,
                      int64_t observations) {
    auto* self = static_cast<PriceGenerator*>(context);
    ++self->fills;
    EXPECT_EQ(observations, 40);
    if (self->answer != 0) return self->answer;
    for (int64_t t = 0; t < capacity; ++t)
      values[t] = t < static_cast<int64_t>(self->price.size()) ? self->price[static_cast<size_t>(t)]
                                                               : kRtMissing;
    return 0;
  }
  static void used(void* context, const char16_t*, int32_t) {
    ++static_cast<PriceGenerator*>(context)->uses;
  }
};

// An input series the caller's store does not hold comes from the caller's generator (caller
// value 0), once for the session: the selection and the forecast of two series ask it once, and
// only the forecasts tell it the series is used. The series it made is result 21. A generator
// without data (-8) fails the model, and is not asked again.
TEST_F(SessionTest, TheSeriesGeneratorMakesAnInputOnceForTheSession) {
  documents_["ARX"] = {'D', host::toUtf16(kArx)};
  std::vector<double> y(40);
  PriceGenerator generator;
  generator.price.resize(44);
  for (int t = 0; t < 44; ++t)
    generator.price[static_cast<size_t>(t)] = 10.0 + 3.0 * std::sin(0.7 * t) + (t % 5);
  for (int t = 0; t < 40; ++t)
    y[static_cast<size_t>(t)] =
        5.0 + 2.0 * generator.price[static_cast<size_t>(t)] + 0.05 * std::cos(2.3 * t);
  const std::string list = R"(<ModelSelection><ModelSpec file="arx"><Input model="x"
      data="price"/></ModelSpec><Holdout absolute="4"/></ModelSelection>)";
  MgrSession* s = open(list, defaults());
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->block->setOption(s, kMgrValueSeriesGenerator, &generator.table), 0);
  void* out = nullptr;
  ASSERT_EQ(s->block->getResult(s, kMgrResultSeriesGenerator, &out), 0);
  EXPECT_EQ(out, &generator.table);
  EXPECT_EQ(runSeries(s, y, u"a"), 0);
  EXPECT_EQ(selectedNameOf(s), u"arx");
  EXPECT_EQ(runSeries(s, y, u"b"), 0);
  EXPECT_EQ(generator.fills, 1);
  EXPECT_EQ(generator.uses, 2);  // one forecast per series
  ASSERT_EQ(s->block->getResult(s, kMgrResultGeneratedSeries, &out), 0);
  const auto* view = static_cast<const MgrStoredSeriesView*>(out);
  ASSERT_EQ(view->count, 1);
  EXPECT_EQ(std::u16string(view->entries[0].name, 5), u"price");
  EXPECT_EQ(view->entries[0].state, kMgrStoredComplete);
  ASSERT_EQ(view->entries[0].length, 44);
  for (size_t t = 0; t < 44; ++t) EXPECT_EQ(view->entries[0].values[0][t], generator.price[t]);

  PriceGenerator none;
  none.answer = -8;
  MgrSession* failing = open(list, defaults());
  ASSERT_EQ(failing->block->setOption(failing, kMgrValueSeriesGenerator, &none.table), 0);
  EXPECT_EQ(runSeries(failing, y, u"a"), kMgrDefaultListUsed);
  EXPECT_NE(selectedNameOf(failing), u"arx");
  runSeries(failing, y, u"b");
  EXPECT_EQ(none.fills, 1);
  EXPECT_EQ(none.uses, 0);
}

// Result ids 8 (the parameter store given), 10 (the season indexes: the caller's, else one per
// month from the interval, counted from 0: January 1960 is season 0) and 23 (the candidates'
// forecasts of the selection: the inactive model's are the series itself over the fit span).
TEST_F(SessionTest, ResultsHandBackTheCallersValuesSeasonIndexesAndCandidates) {
  MgrParameterStore parameters{};
  MgrOptions o = defaults();
  o.wantCandidates = 1;
  intervalName_ = u"MONTH";
  // The series' wiggle of period 3 is seasonal at 12: the filter is off so SIMPLE is fitted.
  MgrSession* s = open(R"(<ModelSelection><ModelSpec file="_INACTIVE_"/>
      <ModelSpec file="simple"/><Holdout absolute="5"/><SeasonalityTest filterModels="NO"/>
      </ModelSelection>)",
                       o, 12);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->block->setOption(s, kMgrValueParameterStore, &parameters), 0);
  void* out = nullptr;
  ASSERT_EQ(s->block->getResult(s, kMgrResultParameterStore, &out), 0);
  EXPECT_EQ(out, &parameters);
  const std::vector<double> y = trended(30);
  EXPECT_EQ(runSeries(s, y), 0);
  ASSERT_EQ(s->block->getResult(s, kMgrResultSeasonIndexes, &out), 0);
  const auto* seasons = static_cast<const MgrSeasonIndexes*>(out);
  ASSERT_NE(seasons, nullptr);
  ASSERT_GE(seasons->length, 34);
  for (int64_t t = 0; t < 34; ++t) EXPECT_EQ(seasons->indexes[t], t % 12) << t;
  int64_t combinationIdm = -1;
  ASSERT_EQ(s->block->getResult(s, kMgrResultCombinationIdm, &combinationIdm), 0);
  EXPECT_EQ(combinationIdm, 0);  // the root chose no combination

  ASSERT_EQ(s->block->getResult(s, kMgrResultCandidates, &out), 0);
  const auto* candidates = static_cast<const MgrStoredSeriesView*>(out);
  ASSERT_NE(candidates, nullptr);
  ASSERT_EQ(candidates->count, 2);
  const MgrStoredSeries& inactive = candidates->entries[0];
  EXPECT_EQ(std::u16string(inactive.name, static_cast<size_t>(inactive.nameLength)), u"_INACTIVE_");
  EXPECT_EQ(candidates->entries[1].state, kMgrStoredCandidate);
  ASSERT_GE(inactive.length, 25);
  for (size_t t = 0; t < 25; ++t) EXPECT_EQ(inactive.values[0][t], y[t]) << t;

  // The caller's own season indexes are handed back as given.
  std::vector<int32_t> mine(50, 7);
  seasonIndexes_ = mine.data();
  axisLength_ = 50;
  MgrSession* given = open(kTwoSmoothers, defaults(), 12);
  ASSERT_EQ(runSeries(given, y), 0);
  ASSERT_EQ(given->block->getResult(given, kMgrResultSeasonIndexes, &out), 0);
  EXPECT_EQ(static_cast<const MgrSeasonIndexes*>(out)->indexes, mine.data());
  EXPECT_EQ(static_cast<const MgrSeasonIndexes*>(out)->length, 50);
  seasonIndexes_ = nullptr;
}

// Without a model or a fallback forecast a fetch by type marks the first fill-length positions
// missing and leaves the rest.
TEST_F(SessionTest, AFetchWithoutAModelMarksTheFillLengthMissing) {
  MgrSession* s = open(kTwoSmoothers, defaults());
  ASSERT_NE(s, nullptr);
  struct Record {
    int32_t fillLength;
    int32_t reserved;
    int64_t length;
    double* values;
  };
  for (const auto& [fill, marked] : {std::pair{3, 3}, std::pair{9, 5}, std::pair{-1, 0}}) {
    std::vector<double> values(5, 7.0);
    Record record{fill, 0, 5, values.data()};
    EXPECT_EQ(s->block->getSeriesByType(s, 0, &record), 0);
    for (int t = 0; t < 5; ++t)
      EXPECT_EQ(rtIsMissing(values[static_cast<size_t>(t)]), t < marked) << fill << " " << t;
  }
}

}  // namespace

namespace {

// The gate the manager gives the models of intermittent-demand and external engines: the
// engine's severity as the quota's class (4 error, 3 warning, other note), asked in the quota
// mode of the run mode (5 asks as 1, 3 as 2); without a session in the object's table word
// every message goes out. A quota that grants errors in mode 1 only shows each rule.
TEST_F(SessionTest, EngineMessagesPassTheSessionsQuota) {
  auto* block = static_cast<MgrInterfaceBlock*>(
      (manager_ = mgrCreateExtension(services_, nullptr))->interfaceBlock);
  const int32_t limits[3] = {1, 1, 100};
  MessageQuota* quota = block->openQuota(manager_, limits, nullptr);
  ASSERT_NE(quota, nullptr);
  ModelOperationTable table{};
  ModelObject object{};
  object.operations = &table;
  EXPECT_EQ(mgrEngineMessageGate(&object, 4, 0, 1), 1);  // no session: issued
  for (const auto& [runMode, error, warning, note] :
       {std::tuple{5, 1, 0, 0}, std::tuple{1, 1, 0, 0}, std::tuple{3, 0, 0, 0}}) {
    MgrOptions o = defaults();
    o.runMode = runMode;
    MgrSession* s = open(kTwoSmoothers, o);
    ASSERT_NE(s, nullptr);
    MessageQuota* own = s->block->state->quota;
    s->block->state->quota = quota;
    table.reserved0 = s->block->state;
    const int32_t before[3] = {quota->block->counters[0], quota->block->counters[1],
                               quota->block->counters[2]};
    EXPECT_EQ(mgrEngineMessageGate(&object, 4, 0, 1), error) << runMode;
    EXPECT_EQ(mgrEngineMessageGate(&object, 3, 0, 1), warning) << runMode;
    EXPECT_EQ(mgrEngineMessageGate(&object, 2, 0, 1), note) << runMode;
    // Each request is counted under its class, granted or not: notes, warnings, errors.
    EXPECT_EQ(quota->block->counters[0], before[0] + 1);
    EXPECT_EQ(quota->block->counters[1], before[1] + 1);
    EXPECT_EQ(quota->block->counters[2], before[2] + 1);
    s->block->state->quota = own;  // the session closes its own, not the test's
  }
  EXPECT_EQ(quota->block->data->used, 2);
  quota->destroy(quota, 0, 0, 0);
}

}  // namespace

namespace {

// The trailing-zero test (selection mode 1 only): a series that ends in z zeros, z above the
// count limit or z x 100 / N above the percentage limit, N at least the minimum length, and
// every earlier zero run shorter than z, ends with 3009 and forecasts of zero. Here N = 20,
// z = 8 (40%), the earlier run is 3.
TEST_F(SessionTest, TrailingZerosEndTheSeriesWithZeroForecasts) {
  std::vector<double> y = {5, 6, 0, 0, 0, 7, 8, 9, 6, 5, 4, 7};
  y.resize(20, 0.0);
  struct Case {
    const char* what;
    int64_t countLimit;
    double percentLimit;
    int64_t minimumLength;
    int32_t runMode;
    bool zeros;
  };
  for (const Case& c : {
           Case{"count above its limit", 7, 100, 10, 1, true},
           Case{"count at its limit", 8, 100, 10, 1, false},
           Case{"percentage above its limit", 100, 39.9, 10, 1, true},
           Case{"percentage at its limit", 100, 40, 10, 1, false},
           Case{"series as long as the minimum", 7, 100, 20, 1, true},
           Case{"series shorter than the minimum", 7, 100, 21, 1, false},
           Case{"not in run mode 5", 7, 100, 10, 5, false},
       }) {
    MgrOptions o = defaults();
    o.trailingZeroTest = 1;
    o.trailingZeroLimit = c.countLimit;
    o.trailingZeroPercent = c.percentLimit;
    o.trailingZeroMinLength = c.minimumLength;
    o.runMode = c.runMode;
    MgrSession* s = open(kTwoSmoothers, o);
    ASSERT_NE(s, nullptr);
    runSeries(s, y);
    EXPECT_EQ(s->block->view->statusCode == kMgrLogTrailingZeros, c.zeros) << c.what;
    EXPECT_EQ(s->block->view->outcomeKind == kMgrKindZeros, c.zeros) << c.what;
    if (c.zeros) {
      std::vector<double> predicted(24);
      s->block->getSeriesArrays(s, 24, nullptr, predicted.data(), nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr);
      for (size_t t = 20; t < 24; ++t) EXPECT_EQ(predicted[t], 0.0) << c.what;
    }
  }
  // An earlier zero run as long as the trailing one leaves the series to the models.
  std::vector<double> runs = {5, 0, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9};
  runs.resize(20, 0.0);
  MgrOptions o = defaults();
  o.trailingZeroTest = 1;
  o.trailingZeroLimit = 7;
  o.trailingZeroMinLength = 10;
  MgrSession* s = open(kTwoSmoothers, o);
  runSeries(s, runs);
  EXPECT_NE(s->block->view->statusCode, kMgrLogTrailingZeros);
}

}  // namespace

namespace {

// An intermittent-demand model's own messages pass the session's quota: on a series of zeros
// the engine warns that there are no demands, which a quota that grants only errors keeps out
// of the journal and one that grants everything lets through. (The framework's status message
// of the refused model is the manager's report of the failure, not an engine message.)
TEST_F(SessionTest, AnIntermittentDemandEnginesWarningsPassTheQuota) {
  documents_["IDMBEST"] = {'C', host::toUtf16(R"(<IDMSpec version="1.0" name="IDMBEST">
      <IDMSpecTable modelCode="BEST" selectionCode="RMSE" name="IDMBEST"/></IDMSpec>)")};
  useJournal();
  auto engineWarnings = [this] {
    int n = 0;
    for (const host::JournalMessage& m : *host::journalMessages(journal_))
      if ((static_cast<uint32_t>(m.status) >> 12) != 0x857FFu && m.level == 3) ++n;
    return n;
  };
  const std::string list = R"(<ModelSelection><ModelSpec file="idmbest"/>
      <ModelSpec file="simple"/></ModelSelection>)";
  const std::vector<double> y(40, 0.0);
  MgrSession* granting = open(list, defaults());
  ASSERT_NE(granting, nullptr);
  runSeries(granting, y);
  EXPECT_EQ(engineWarnings(), 1);

  const int32_t limits[3] = {1, 1, 1000};  // errors only, in quota mode 1 (run modes 1, 5)
  MessageQuota* quota = static_cast<MgrInterfaceBlock*>(manager_->interfaceBlock)
                            ->openQuota(manager_, limits, nullptr);
  ASSERT_NE(quota, nullptr);
  MgrSession* s = open(list, defaults());
  ASSERT_NE(s, nullptr);
  MessageQuota* own = s->block->state->quota;
  s->block->state->quota = quota;
  runSeries(s, y);
  EXPECT_EQ(engineWarnings(), 1);           // nothing more
  EXPECT_GT(quota->block->counters[1], 0);  // the engine's warning was asked for
  s->block->state->quota = own;
  quota->destroy(quota, 0, 0, 0);
}

constexpr char kLabelled[] = R"(<ESMSpec version="1.0" label="Smoothed level"><ESMSpecTable
    modelCode="SIMPLE" selectionCode="RMSE" name="LABELLED"/></ESMSpec>)";

// A list's label block holds the label of the model it chose, read from the label attribute of
// the entry's document; "_INACTIVE_" for the inactive model; in run mode 2 the first entry's,
// taken when the tree is built.
TEST_F(SessionTest, AListCarriesTheLabelOfItsChosenModel) {
  documents_["LABELLED"] = {'4', host::toUtf16(kLabelled)};
  MgrSession* s =
      open(R"(<ModelSelection><ModelSpec file="labelled"/></ModelSelection>)", defaults());
  ASSERT_EQ(runSeries(s, trended(30)), 0);
  EXPECT_EQ(s->block->state->root->chosenLabel, u"Smoothed level");
  MgrOptions o = defaults();
  o.runMode = 2;
  MgrSession* single = open(R"(<ModelSelection><ModelSpec file="labelled"/></ModelSelection>)", o);
  const std::vector<double> y = trended(30);
  const MgrSeries series{u"y", 1, 0, y.data(), static_cast<int64_t>(y.size())};
  ASSERT_EQ(single->block->setSeries(single, &series), 0);
  ASSERT_EQ(single->block->prepare(single), 0);
  EXPECT_EQ(single->block->state->root->chosenLabel, u"Smoothed level");
  MgrSession* inactive = open(R"(<ModelSelection><ModelSpec file="simple"/>
      <ModelSpec file="_INACTIVE_"/></ModelSelection>)",
                              defaults());
  ASSERT_EQ(runSeries(inactive, trended(30)), 0);
  EXPECT_EQ(selectedNameOf(inactive), u"_INACTIVE_");
  EXPECT_EQ(inactive->block->state->root->chosenLabel, u"_INACTIVE_");
}

}  // namespace

namespace {

// The seasonality test's level and cycle rules: a level of 1 marks a series with enough cycles
// seasonal without a test, a level of 0 never marks one; with three cycles of 4 required, 11
// values are too few and 12 enough. The exact season of length 4 of
// TheSecondPassSwitchesTheSeasonalityFilterOn is seasonal at the default level; a straight line
// is not.
TEST_F(SessionTest, TheSeasonalityTestFollowsItsLevelAndTheCyclesRequired) {
  constexpr double kSeason[4] = {3, -1, -4, 2};
  auto seasonal = [&](int n) {
    std::vector<double> y(static_cast<size_t>(n));
    for (int t = 0; t < n; ++t) y[static_cast<size_t>(t)] = 50.0 + 2.0 * t + 10.0 * kSeason[t % 4];
    return y;
  };
  auto line = [](int n) {
    std::vector<double> y(static_cast<size_t>(n));
    for (int t = 0; t < n; ++t) y[static_cast<size_t>(t)] = 50.0 + 2.0 * t;
    return y;
  };
  struct Case {
    const char* what;
    std::vector<double> y;
    double level;
    int64_t cycles;
    int32_t expected;
  };
  for (const Case& c : {
           Case{"level 1, a line", line(12), 1.0, 3, 1},
           Case{"level 1, too few cycles", line(11), 1.0, 3, 0},
           Case{"level 0, a season", seasonal(40), 0.0, 2, 0},
           Case{"default level, a season", seasonal(40), kRtMissing, 2, 1},
           Case{"default level, a line", line(40), kRtMissing, 2, 0},
       }) {
    MgrOptions o = defaults();
    o.seasonalityLevel = c.level;
    o.seasonalCycles = c.cycles;
    MgrSession* s = open(kTwoSmoothers, o, 4);
    ASSERT_NE(s, nullptr);
    const MgrSeries series{u"y", 1, 0, c.y.data(), static_cast<int64_t>(c.y.size())};
    ASSERT_EQ(s->block->setSeries(s, &series), 0);
    ASSERT_EQ(s->block->prepare(s), 0) << c.what;
    EXPECT_EQ(s->block->state->tests.seasonal, c.expected) << c.what;
  }
}

}  // namespace

namespace {

// The per-series settings of PREPARE from the list and the options. Without either: holdout 0,
// percentage 0, the intermittency switch on with threshold 2, the seasonality switch on at
// level 0.01, significance 0.05. An option replaces a value the list left unset, or any value
// when forced; a negative seasonality level switches the filter off.
TEST_F(SessionTest, PrepareSettlesTheSettingsFromTheListAndTheOptions) {
  struct Case {
    const char* what;
    const char* listSettings;
    int64_t holdout;
    double percent, seasonLevel, threshold, significance;
    uint8_t force;
    int64_t expectHoldout;
    double expectPercent;
    int32_t expectSeason;
    double expectLevel;
    int32_t expectIntermittency;
    double expectThreshold, expectSignificance;
  };
  const double m = kRtMissing;
  const std::vector<Case> cases = {
      {"nothing given", "", -1, m, m, m, m, 0, 0, 0.0, 1, 0.01, 1, 2.0, 0.05},
      {"options fill what the list leaves", "", 5, 20, 0.2, 3, 0.1, 0, 5, 20.0, 1, 0.2, 1, 3.0,
       0.1},
      {"the list's values stand", R"(<Holdout absolute="7" percent="30"/>
          <SeasonalityTest sigLevel="0.3"/><IntermittentTest intervalThreshold="4"/>
          <SigLevel alpha="0.2"/>)",
       5, 20, 0.2, 3, 0.1, 0, 7, 30.0, 1, 0.3, 1, 4.0, 0.2},
      {"forced options replace them", R"(<Holdout absolute="7" percent="30"/>
          <SeasonalityTest sigLevel="0.3"/><IntermittentTest intervalThreshold="4"/>
          <SigLevel alpha="0.2"/>)",
       5, 20, 0.2, 3, 0.1, 1, 5, 20.0, 1, 0.2, 1, 3.0, 0.1},
      {"a negative level switches the filter off only when forced over the list",
       R"(<SeasonalityTest sigLevel="0.3"/>)", -1, m, -1, m, m, 0, 0, 0.0, 1, 0.3, 1, 2.0, 0.05},
      {"forced negative level", R"(<SeasonalityTest sigLevel="0.3"/>)", -1, m, -1, m, m, 1, 0, 0.0,
       0, 0.3, 1, 2.0, 0.05},
      {"the list switches the filter off", R"(<SeasonalityTest filterModels="NO"/>)", -1, m, 0.2, m,
       m, 0, 0, 0.0, 0, 0.01, 1, 2.0, 0.05},
  };
  for (const Case& c : cases) {
    MgrOptions o = defaults();
    o.holdout = c.holdout;
    o.holdoutPercent = c.percent;
    o.seasonalityLevel = c.seasonLevel;
    o.intermittencyThreshold = c.threshold;
    o.significance = c.significance;
    o.force = c.force;
    MgrSession* s = open(std::string(R"(<ModelSelection><ModelSpec file="simple"/>)") +
                             c.listSettings + "</ModelSelection>",
                         o);
    ASSERT_NE(s, nullptr) << c.what;
    const std::vector<double> y = trended(30);
    const MgrSeries series{u"y", 1, 0, y.data(), static_cast<int64_t>(y.size())};
    ASSERT_EQ(s->block->setSeries(s, &series), 0);
    ASSERT_EQ(s->block->prepare(s), 0) << c.what;
    const MgrSessionState& st = *s->block->state;
    EXPECT_EQ(st.tests.holdoutCount, c.expectHoldout) << c.what;
    EXPECT_EQ(st.tests.holdoutPercent, c.expectPercent) << c.what;
    EXPECT_EQ(st.tests.switchSeason, c.expectSeason) << c.what;
    EXPECT_EQ(st.tests.seasonLevel, c.expectLevel) << c.what;
    EXPECT_EQ(st.tests.switchIntermittency, c.expectIntermittency) << c.what;
    EXPECT_EQ(st.tests.intermittencyThreshold, c.expectThreshold) << c.what;
    EXPECT_EQ(st.tests.significance, c.expectSignificance) << c.what;
    double significance = 0;
    ASSERT_EQ(s->block->getResult(s, kMgrResultSignificance, &significance), 0);
    EXPECT_EQ(significance, c.expectSignificance) << c.what;
  }
}

}  // namespace

namespace {

// Status messages: -n (1 to 9) issues 0x857FF800 + n as an error with the series name, or the
// session's label before a series has one; other negative statuses give 0x803FC009 without a
// message; zero and positive statuses nothing.
TEST_F(SessionTest, ReportStatusNamesTheSeriesOrTheLabel) {
  useJournal();
  MgrSession* s = open(kTwoSmoothers, defaults());
  ASSERT_NE(s, nullptr);
  const auto& kept = *host::journalMessages(journal_);
  EXPECT_EQ(s->block->reportStatus(s, -3, nullptr), 0);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(static_cast<uint32_t>(kept[0].status), 0x857FF803u);
  EXPECT_EQ(kept[0].level, 4);
  const std::vector<double> y = trended(20);
  const MgrSeries series{u"sales", 5, 0, y.data(), 20};
  ASSERT_EQ(s->block->setSeries(s, &series), 0);
  EXPECT_EQ(s->block->reportStatus(s, -9, nullptr), 0);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(static_cast<uint32_t>(kept[1].status), 0x857FF809u);
  EXPECT_NE(kept[1].text.find(u"sales"), std::u16string::npos);
  EXPECT_EQ(static_cast<uint32_t>(s->block->reportStatus(s, -10, nullptr)), 0x803FC009u);
  EXPECT_EQ(s->block->reportStatus(s, 0, nullptr), 0);
  EXPECT_EQ(s->block->reportStatus(s, 4, nullptr), 0);
  EXPECT_EQ(kept.size(), 2u);
}

// Result 13 (CandidateEstimates) is given only once the table has rows.
TEST_F(SessionTest, CandidateEstimatesAreGivenOnlyWithRows) {
  MgrOptions o = defaults();
  o.wantCandidateEstimates = 1;
  MgrSession* s = open(kTwoSmoothers, o);
  ASSERT_NE(s, nullptr);
  void* out = &out;
  ASSERT_EQ(s->block->getResult(s, kMgrResultCandidateEstimates, &out), 0);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(runSeries(s, trended(30)), 0);
  ASSERT_EQ(s->block->getResult(s, kMgrResultCandidateEstimates, &out), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_GT(static_cast<NamedRecordTable*>(out)->rowCount, 0);
}

// BACK as long as the series is ignored with the warning 0x857FF8D8 (the usable observations
// stay all 20); one shorter leaves one usable observation.
TEST_F(SessionTest, ABackAsLongAsTheSeriesIsIgnored) {
  useJournal();
  for (const auto& [back, usable, warned] : {std::tuple{20, 20, true}, std::tuple{19, 1, false}}) {
    MgrOptions o = defaults();
    o.back = back;
    MgrSession* s = open(kTwoSmoothers, o);
    ASSERT_NE(s, nullptr);
    const size_t before = messageIds(journal_).size();
    const std::vector<double> y = trended(20);
    const MgrSeries series{u"y", 1, 0, y.data(), 20};
    ASSERT_EQ(s->block->setSeries(s, &series), 0);
    s->block->prepare(s);
    EXPECT_EQ(s->block->state->series.usable, usable) << back;
    EXPECT_EQ(s->block->spans[3], usable) << back;
    const auto ids = messageIds(journal_);
    EXPECT_EQ(std::find(ids.begin() + static_cast<std::ptrdiff_t>(before), ids.end(),
                        0x857FF8D8u) != ids.end(),
              warned)
        << back;
  }
}

}  // namespace

namespace {

// Before any fit a node's model description comes from its entry's model code (the loader's
// type code: here "SP" and the kind character, the rest unknown): '4' an ESM model (family 1),
// 'D' an ARIMA model (family 2), transform and the other codes unknown (6 and -1).
TEST_F(SessionTest, ANodesDescriptionStartsFromItsEntrysModelCode) {
  MgrSession* s = open(R"(<ModelSelection><ModelSpec file="simple"/><ModelSpec file="ar1"/>
      </ModelSelection>)",
                       defaults());
  ASSERT_NE(s, nullptr);
  const std::vector<double> y = trended(30);
  const MgrSeries series{u"y", 1, 0, y.data(), 30};
  ASSERT_EQ(s->block->setSeries(s, &series), 0);
  ASSERT_EQ(s->block->prepare(s), 0);
  const ModelNode& root = *s->block->state->root;
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(root.children[0]->description, (std::array<int32_t, 7>{1, 6, -1, -1, -1, -1, 0}));
  EXPECT_EQ(root.children[1]->description, (std::array<int32_t, 7>{2, 6, -1, -1, -1, -1, 0}));
}

}  // namespace

namespace {

// With forced options a series shorter than the seasonal cycles asked for (11 values, three
// cycles of 4) is judged by the seasonality filter although the list switched it off: its
// seasonality test did not run (too few cycles), so the seasonal model is left out as for a
// series that is not seasonal. Without force the filter stays off.
TEST_F(SessionTest, ForcedOptionsFilterSeasonalModelsOnTooFewCycles) {
  documents_["SEASONAL"] = {'4', host::toUtf16(R"(<ESMSpec version="1.0"><ESMSpecTable
      modelCode="SEASONAL" selectionCode="RMSE" name="SEASONAL"/></ESMSpec>)")};
  for (const uint8_t force : {0, 1}) {
    MgrOptions o = defaults();
    o.force = force;
    o.seasonalCycles = 3;
    MgrSession* s = open(R"(<ModelSelection><ModelSpec file="seasonal"/>
        <ModelSpec file="simple"/><SeasonalityTest filterModels="NO"/></ModelSelection>)",
                         o, 4);
    ASSERT_NE(s, nullptr);
    runSeries(s, trended(11));
    const auto select = rows<ModelSelectRow>(table(s, kMgrResultModelSelect));
    ASSERT_EQ(select.size(), 2u);
    EXPECT_EQ(mgrNameText(select[0].note) == u"series not seasonal", force == 1) << int{force};
  }
}

}  // namespace

namespace {

// An empty series after a modelled one: PREPARE fails (no series) and RUN ends the series with
// a fallback. Its forecasts must come from nothing: with the mean fallback asked for, the mean
// of no values is missing, and the dependent series fetched is empty too. Left over from the
// first series, the working data would give the mean of trended(30), 10 + 0.5 x 14.5 = 17.25
// (ten offsets of +1 and twenty of -0.5 cancel), and its values as the dependent series.
TEST_F(SessionTest, AnEmptySeriesLeavesNothingOfThePreviousOneToForecastFrom) {
  MgrSession* s = open(kTwoSmoothers, defaults(), 0, /*meanFallback=*/1);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(runSeries(s, trended(30), u"first"), 0);
  const MgrSeries empty{u"second", 6, 0, nullptr, 0};
  ASSERT_EQ(s->block->setSeries(s, &empty), 0);
  EXPECT_EQ(s->block->prepare(s), kMgrPrepareFailed);
  EXPECT_EQ(s->block->run(s), kMgrDefaultListUsed);
  EXPECT_EQ(s->block->view->statusCode, kMgrLogNoModelRetry);
  EXPECT_EQ(s->block->view->outcomeKind, kMgrKindMean);
  std::vector<double> dependent(40, 99.0), predicted(40, 99.0);
  int64_t first = 0, count = 0;
  s->block->getSeriesArrays(s, 40, dependent.data(), predicted.data(), nullptr, nullptr, nullptr,
                            nullptr, &first, &count);
  for (size_t t = 0; t < 40; ++t) {
    EXPECT_TRUE(rtIsMissing(dependent[t])) << t;
    EXPECT_TRUE(rtIsMissing(predicted[t])) << t;
  }
  // The summary row of the second series: no values, no forecasts.
  const auto sums = rows<OutsumRow>(table(s, kMgrResultOutsum));
  ASSERT_EQ(sums.size(), 2u);
  EXPECT_EQ(sums[1].n, 0);
}

}  // namespace

namespace {

// BACK 8 on a monthly series of 5 values from January 1960, with the option to stop when BACK
// leaves no data: U = N - BACK = 5 - 8 = -3, so the forecast origin lies three months before
// the first value. The series ends with 3010 and nothing forecast; its results start at that
// origin (the values follow three positions in), and the dates run from October 1959 on. Day
// numbers (days since 1 January 1960, by hand): 1 Oct 1959 = -(31 + 30 + 31) = -92, 1 Nov =
// -61, 1 Dec = -31, then 0, 31, 60 (1960 is a leap year), 91, 121, 152, 182, 213, 244: 3 + 5 +
// LEAD 4 = 12 dates. The spans: forecast end LEAD = 4, last output position max(5, -3 + 4) =
// 5, then -U = 3 and 5 - 1 + 3 = 7. A base date of 1 March 1960 moves the three dates before
// the series to -3, -2 and -1 months from it (-31, 0, 31); the setting that keeps the time IDs
// leaves them and the spans alone.
TEST_F(SessionTest, NoDataLeftAfterBackMovesTheOriginBeforeTheSeries) {
  intervalName_ = u"MONTH";
  const double m = kRtMissing;
  struct Case {
    const char* what;
    double base;
    uint8_t keep;
    std::vector<double> dates;
  };
  const Case cases[] = {
      {"from the first date", m, 0, {-92, -61, -31, 0, 31, 60, 91, 121, 152, 182, 213, 244}},
      {"from a base date", 60, 0, {-31, 0, 31, 0, 31, 60, 91, 121, 152, 182, 213, 244}},
      {"not extended", m, 1, {}},
  };
  for (const Case& c : cases) {
    MgrOptions o = defaults();
    o.back = 8;
    o.stopAfterBack = 1;
    baseDate_ = c.base;
    noBackExtension_ = c.keep;
    MgrSession* s = open(kTwoSmoothers, o);
    ASSERT_NE(s, nullptr) << c.what;
    EXPECT_EQ(runSeries(s, {1, 2, 3, 4, 5}), kMgrDefaultListUsed) << c.what;
    EXPECT_EQ(s->block->view->statusCode, kMgrLogNoDataAfterBack) << c.what;
    EXPECT_EQ(s->block->view->outcomeKind, kMgrKindNoModel) << c.what;
    const MgrSessionState& state = *s->block->state;
    EXPECT_EQ(state.series.usable, -3) << c.what;
    EXPECT_EQ(state.timeIds, c.dates) << c.what;
    if (c.keep == 0) {
      EXPECT_EQ(s->block->spans[4], 4) << c.what;
      EXPECT_EQ(s->block->spans[5], 5) << c.what;
      EXPECT_EQ(s->block->spans[6], 3) << c.what;
      EXPECT_EQ(s->block->spans[7], 7) << c.what;
    }
    // The values three positions in, nothing predicted anywhere.
    ASSERT_EQ(state.fallback.actual.size(), 5u + 4u + 8u) << c.what;
    for (size_t t = 0; t < state.fallback.actual.size(); ++t) {
      const bool value = t >= 3 && t < 8;
      if (value)
        EXPECT_EQ(state.fallback.actual[t], static_cast<double>(t - 2)) << t;
      else
        EXPECT_TRUE(rtIsMissing(state.fallback.actual[t])) << t;
      EXPECT_TRUE(rtIsMissing(state.fallback.predicted[t])) << t;
      EXPECT_TRUE(rtIsMissing(state.fallback.standardError[t])) << t;
    }
    // The fetch starts at the origin: nothing fitted before it, every position after it.
    std::vector<double> predicted(20, 99.0);
    int64_t first = -1, count = -1;
    s->block->getSeriesArrays(s, 20, nullptr, predicted.data(), nullptr, nullptr, nullptr, nullptr,
                              &first, &count);
    EXPECT_EQ(first, 0) << c.what;
    EXPECT_EQ(count, 17) << c.what;
    const auto sums = rows<OutsumRow>(table(s, kMgrResultOutsum));
    ASSERT_EQ(sums.size(), 1u) << c.what;
    EXPECT_EQ(sums[0].nobs, 0) << c.what;
    EXPECT_EQ(sums[0].status, kMgrLogNoDataAfterBack) << c.what;
    // "FIT" over no position, "FORECAST" over the BACK positions from the origin.
    // The BACK positions hold 3 missing values then 5 present ones, none of them predicted.
    std::vector<std::u16string> regions;
    const auto stats = rows<OutstatRow>(table(s, kMgrResultOutstat));
    for (const OutstatRow& row : stats)
      regions.emplace_back(row.region, static_cast<size_t>(row.regionLength));
    ASSERT_EQ(regions, (std::vector<std::u16string>{u"FIT", u"FORECAST"})) << c.what;
    EXPECT_EQ(stats[0].fit.nobs, 0) << c.what;
    EXPECT_EQ(stats[1].fit.nobs, 8) << c.what;
    EXPECT_EQ(stats[1].fit.nmissPredicted, 8) << c.what;
    EXPECT_EQ(stats[1].fit.nmissActual, 3) << c.what;
    EXPECT_TRUE(rtIsMissing(stats[1].fit.RMSE)) << c.what;
    const auto log = rows<OutlogRow>(table(s, kMgrResultOutlog));
    ASSERT_EQ(log.size(), 1u) << c.what;
    EXPECT_EQ(log[0].status, kMgrLogNoDataAfterBack) << c.what;
  }
  // With the mean fallback asked for, the series ends with the mean of its usable values, of
  // which there are none: every forecast missing, the dates left alone.
  MgrOptions o = defaults();
  o.back = 8;
  o.stopAfterBack = 1;
  baseDate_ = kRtMissing;
  noBackExtension_ = 0;
  MgrSession* s = open(kTwoSmoothers, o, 0, /*meanFallback=*/1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(runSeries(s, {1, 2, 3, 4, 5}), kMgrDefaultListUsed);
  EXPECT_EQ(s->block->view->statusCode, kMgrLogNoDataAfterBack);
  EXPECT_EQ(s->block->view->outcomeKind, kMgrKindMean);
  EXPECT_TRUE(s->block->state->timeIds.empty());
  std::vector<double> predicted(20, 99.0);
  s->block->getSeriesArrays(s, 20, nullptr, predicted.data(), nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr);
  for (size_t t = 0; t < 20; ++t) EXPECT_TRUE(rtIsMissing(predicted[t])) << t;
}

}  // namespace

namespace {

// A generator that makes "price" and "cost" and records which it made on which thread.
struct RecordingGenerator {
  MgrSeriesGenerator table{this, accepts, fill, nullptr};
  std::mutex mutex;
  std::vector<std::pair<std::u16string, std::thread::id>> fills;
  static int32_t accepts(void*, const char16_t* name, int32_t length) {
    const std::u16string_view n(name, static_cast<size_t>(length));
    return n == u"price" || n == u"cost" ? 1 : 0;
  }
  static int32_t fill(void* context, const char16_t* name, int32_t length, double* values,
                      int64_t capacity, int64_t observations) {
    auto* self = static_cast<RecordingGenerator*>(context);
    EXPECT_EQ(observations, 40);
    for (int64_t t = 0; t < capacity; ++t) values[t] = 1.0 + static_cast<double>(t % 7);
    std::lock_guard guard(self->mutex);
    self->fills.emplace_back(std::u16string(name, static_cast<size_t>(length)),
                             std::this_thread::get_id());
    return 0;
  }
};

// With the creation setting that asks for it, the generated inputs of every candidate of the
// tree are read for the series before any candidate is fitted, each once: here the two ARX
// candidates are never fitted (the list's Choose element names the smoother), so without the
// setting nothing is asked of the generator; with it both series are made, on the calling
// thread without a pool and as two tasks on the caller's pool with one.
TEST_F(SessionTest, TheTreesInputsAreReadBeforeTheCandidatesRun) {
  documents_["ARX"] = {'D', host::toUtf16(kArx)};
  documents_["ARXB"] = {'D', host::toUtf16(kArx)};
  const std::string list = R"(<ModelSelection><ModelSpec file="simple"/>
      <ModelSpec file="arx"><Input model="x" data="price"/></ModelSpec>
      <ModelSpec file="arxb"><Input model="x" data="cost"/></ModelSpec>
      <Choose spec="simple"/><Holdout absolute="4"/></ModelSelection>)";
  auto* service = hostLoadService<ThreadPoolService>(services_, kHostThreadPoolService, nullptr);
  ASSERT_NE(service, nullptr);
  HostThreadPool* pool = service->createPool(service, 3, nullptr);
  ASSERT_NE(pool, nullptr);
  struct Case {
    const char* what;
    uint8_t read;
    HostThreadPool* pool;
    size_t fills;
  };
  const Case cases[] = {{"not asked for", 0, nullptr, 0},
                        {"without a pool", 1, nullptr, 2},
                        {"on the pool", 1, pool, 2}};
  for (const Case& c : cases) {
    readInputs_ = c.read;
    RecordingGenerator generator;
    MgrSession* s = open(list, defaults());
    ASSERT_NE(s, nullptr) << c.what;
    ASSERT_EQ(s->block->setOption(s, kMgrValueSeriesGenerator, &generator.table), 0);
    if (c.pool != nullptr) {
      ASSERT_EQ(s->block->setOption(s, kMgrValueThreadPool, c.pool), 0);
    }
    EXPECT_EQ(runSeries(s, trended(40)), 0) << c.what;
    EXPECT_EQ(selectedNameOf(s), u"simple") << c.what;
    ASSERT_EQ(generator.fills.size(), c.fills) << c.what;
    std::set<std::u16string> names;
    for (const auto& [name, thread] : generator.fills) {
      names.insert(name);
      EXPECT_EQ(thread == std::this_thread::get_id(), c.pool == nullptr) << c.what;
    }
    if (c.fills > 0) {
      EXPECT_EQ(names, (std::set<std::u16string>{u"price", u"cost"})) << c.what;
      // The series made are the session's (result 21), complete.
      void* out = nullptr;
      ASSERT_EQ(s->block->getResult(s, kMgrResultGeneratedSeries, &out), 0);
      const auto* view = static_cast<const MgrStoredSeriesView*>(out);
      ASSERT_EQ(view->count, 2) << c.what;
      for (int64_t i = 0; i < 2; ++i) EXPECT_EQ(view->entries[i].state, kMgrStoredComplete);
    }
    // A second series of the session asks for nothing again.
    EXPECT_EQ(runSeries(s, trended(40)), 0) << c.what;
    EXPECT_EQ(generator.fills.size(), c.fills) << c.what;
  }
  readInputs_ = 0;
  for (MgrSession* s : sessions_) s->close(s, 0, 0, 0);
  sessions_.clear();
  pool->release(pool);
  service->release(service);
}

}  // namespace

namespace {

// A preselected model whose selection value is missing (MAPE over a holdout of zeros, where no
// percentage error exists) has not been chosen by any value: the pass fails (a 3000 row), so
// does the first retry without the log filter (still preselected; a second row), and the last
// retry fits both models, whose MAPE is missing too, so neither is taken (a third row); the
// default list (chosen by RMSE, which zeros do not stop) forecasts the series (3003).
TEST_F(SessionTest, APreselectedModelWithoutAValueIsNotAChoice) {
  std::vector<double> y = trended(30);
  y[27] = y[28] = y[29] = 0.0;
  MgrSession* s = open(R"(<ModelSelection><ModelSpec file="simple"/><ModelSpec file="linear"/>
      <Choose spec="simple"/><Holdout absolute="3"/><Criterion name="MAPE"/></ModelSelection>)",
                       defaults());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(runSeries(s, y), kMgrDefaultListUsed);
  EXPECT_EQ(s->block->view->statusCode, kMgrLogDefaultList);
  const auto log = rows<OutlogRow>(table(s, kMgrResultOutlog));
  std::vector<double> codes;
  for (const OutlogRow& row : log) codes.push_back(row.status);
  EXPECT_EQ(codes, (std::vector<double>{kMgrLogNoModelRetry, kMgrLogNoModelRetry,
                                        kMgrLogNoModelRetry, kMgrLogDefaultList}));
}

}  // namespace

namespace {

// The intermittent-demand engine does not load for PREPARE's intermittency test: PREPARE fails
// with its engine status reported (-5: 0x857FF80D), and RUN ends the series like any failed
// PREPARE, with a fallback outcome (5), 3000 and the note 0x857FF8CC.
TEST_F(SessionTest, AMissingEngineForTheSeriesTestsEndsTheSeriesWithAFallback) {
  useJournal();
  host_->registerSibling("vxtamber", absentEngine);
  documents_["IDMBEST"] = {'C', host::toUtf16(R"(<IDMSpec version="1.0" name="IDMBEST">
      <IDMSpecTable modelCode="BEST" selectionCode="RMSE" name="IDMBEST"/></IDMSpec>)")};
  MgrSession* s = open(R"(<ModelSelection><ModelSpec file="simple"/>
      <ModelSpec file="idmbest"/></ModelSelection>)",
                       defaults());
  ASSERT_NE(s, nullptr);
  const std::vector<double> y = trended(30);
  const MgrSeries series{u"y", 1, 0, y.data(), 30};
  ASSERT_EQ(s->block->setSeries(s, &series), 0);
  EXPECT_EQ(s->block->prepare(s), kMgrPrepareFailed);
  EXPECT_EQ(s->block->run(s), kMgrDefaultListUsed);
  EXPECT_EQ(s->block->view->statusCode, kMgrLogNoModelRetry);
  EXPECT_EQ(messageIds(journal_), (std::vector<uint32_t>{0x857FF80Du, 0x857FF8CCu}));
}

// ---- Intermittent series on their time axis ----

constexpr char kCroston[] = R"(<IDMSpec version="1.0" name="CROSTON">
    <IDMSpecTable modelCode="CROSTON" selectionCode="RMSE" name="CROSTON"/></IDMSpec>)";

// A demand of 5 in every fourth period (positions 3, 7, ..., 39), then `empty` periods without
// a value.
std::vector<double> everyFourth(int empty) {
  std::vector<double> y(40, 0.0);
  for (int t = 3; t < 40; t += 4) y[static_cast<size_t>(t)] = 5.0;
  y.insert(y.end(), static_cast<size_t>(empty), kRtMissing);
  return y;
}

// An intermittent series is forecast after the end of its time axis: the periods after its
// last value are periods without demand. Croston's method on demands all of size 5 and
// intervals all of 4: any exponential smoothing of a constant is that constant, so the size is
// 5 and the interval 4. The interval forecast is the larger of that and the open interval from
// the last demand (position 39) to the axis' end: 4 for an axis of 43 (rate 5 / 4 = 1.25), 6
// for an axis of 45 (rate 5 / 6). The axis is the caller's length word (43 or 45 for a series
// of 41 or 43 values), or the series' own length without one; BACK is held back from its end.
TEST_F(SessionTest, AnIntermittentSeriesIsForecastAfterTheEndOfItsTimeAxis) {
  documents_["CROSTON"] = {'C', host::toUtf16(kCroston)};
  struct Case {
    int empty;
    int64_t axis, back, origin;
    double rate;
  };
  for (const Case& c : {Case{0, 0, 0, 40, 1.25}, Case{3, 0, 0, 43, 1.25}, Case{1, 43, 0, 43, 1.25},
                        Case{3, 45, 0, 45, 5.0 / 6.0}, Case{3, 0, 2, 41, 1.25}}) {
    axisLength_ = c.axis;
    MgrOptions o = defaults();
    o.back = c.back;
    MgrSession* s = open(R"(<ModelSelection><ModelSpec file="croston"/>
        <ModelSpec file="simple"/><IntermittentTest intervalThreshold="2"/></ModelSelection>)",
                         o);
    ASSERT_NE(s, nullptr);
    const std::vector<double> y = everyFourth(c.empty);
    ASSERT_EQ(runSeries(s, y), 0) << c.empty << ' ' << c.axis;
    ASSERT_EQ(selectedNameOf(s), u"croston");
    const int64_t* spans = s->block->spans;
    const int64_t n = c.origin + c.back;
    EXPECT_EQ(spans[1], 1);
    EXPECT_EQ(spans[2], n) << c.empty << ' ' << c.axis;
    EXPECT_EQ(spans[3], c.origin);
    EXPECT_EQ(spans[4], c.origin + 4);
    EXPECT_EQ(spans[7], c.origin + 3);
    std::vector<double> predicted(60, 99.0);
    int64_t first = 0, count = 0;
    s->block->getSeriesArrays(s, 60, nullptr, predicted.data(), nullptr, nullptr, nullptr, nullptr,
                              &first, &count);
    EXPECT_EQ(first, c.origin);
    EXPECT_EQ(count, c.back + 4);
    for (int64_t t = c.origin; t < first + count; ++t)
      EXPECT_NEAR(predicted[static_cast<size_t>(t)], c.rate, 1e-12) << t;
    // OUTSUM's forecasts are the ones after the origin too.
    // OUTSUM's forecasts (the doubles after the row's fixed part) are those after the origin.
    std::vector<double> firstForecasts;
    rtTableForEach(
        table(s, kMgrResultOutsum),
        [](NamedRecordTable*, void* argument, void* record) -> int32_t {
          double v = 0;
          std::memcpy(&v, static_cast<const char*>(record) + sizeof(OutsumRow), sizeof v);
          static_cast<std::vector<double>*>(argument)->push_back(v);
          return kRtVisitUnchanged;
        },
        &firstForecasts);
    ASSERT_EQ(firstForecasts.size(), 1u);
    EXPECT_NEAR(firstForecasts[0], c.rate, 1e-12);
  }
}

// An intermittent-demand model that fits marks the series intermittent although the test did
// not find it so: the nested list tests with its threshold of 100 (intervals of 4: no), the
// model's engine with the root's 3 (yes). The series is then forecast on its whole axis.
TEST_F(SessionTest, AFittedIntermittentDemandModelMarksTheSeriesIntermittent) {
  documents_["CROSTON"] = {'C', host::toUtf16(kCroston)};
  documents_["SUB"] = {'1', host::toUtf16(R"(<ModelSelection><ModelSpec file="croston"/>
      <IntermittentTest intervalThreshold="100"/></ModelSelection>)")};
  MgrSession* s = open(R"(<ModelSelection><ModelSpec file="sub"/><ModelSpec file="simple"/>
      <IntermittentTest intervalThreshold="3"/></ModelSelection>)",
                       defaults());
  ASSERT_NE(s, nullptr);
  const std::vector<double> y = everyFourth(2);
  const MgrSeries series{u"y", 1, 0, y.data(), static_cast<int64_t>(y.size())};
  ASSERT_EQ(s->block->setSeries(s, &series), 0);
  ASSERT_EQ(s->block->prepare(s), 0);
  EXPECT_EQ(s->block->view->intermittent, 0);  // no test: PREPARE does not know
  EXPECT_EQ(s->block->spans[2], 40);
  ASSERT_EQ(s->block->run(s), 0);
  EXPECT_EQ(s->block->view->intermittent, 1);
  EXPECT_EQ(s->block->spans[2], 42);
  EXPECT_EQ(s->block->spans[3], 42);
}

// A forecast pass of an intermittent series that fails with retries switched off ends the
// series on the spans PREPARE derived (the forecast origin after the last value, 40), not on the
// axis the pass worked on (42). The nested list finds the series intermittent (intervals of 4
// above its threshold of 3); the model's engine is asked with the root's threshold of 100 and
// refuses it, in run mode 2 a failure.
TEST_F(SessionTest, AFailedForecastPassOfAnIntermittentSeriesEndsOnItsPreparedSpans) {
  documents_["CROSTON"] = {'C', host::toUtf16(kCroston)};
  documents_["SUB"] = {'1', host::toUtf16(R"(<ModelSelection><ModelSpec file="croston"/>
      <IntermittentTest intervalThreshold="3"/></ModelSelection>)")};
  MgrOptions o = defaults();
  o.runMode = 2;
  o.noRetry = 1;
  MgrSession* s = open(R"(<ModelSelection><ModelSpec file="sub"/>
      <IntermittentTest intervalThreshold="100"/></ModelSelection>)",
                       o);
  ASSERT_NE(s, nullptr);
  const std::vector<double> y = everyFourth(2);
  const MgrSeries series{u"y", 1, 0, y.data(), static_cast<int64_t>(y.size())};
  ASSERT_EQ(s->block->setSeries(s, &series), 0);
  ASSERT_EQ(s->block->prepare(s), 0);
  ASSERT_EQ(s->block->state->intermittent.load(), 1);
  EXPECT_EQ(s->block->run(s), kMgrDefaultListUsed);
  EXPECT_EQ(s->block->view->statusCode, kMgrLogNoModelNoRetry);
  EXPECT_EQ(s->block->spans[2], 40);
  EXPECT_EQ(s->block->spans[3], 40);
  std::vector<double> predicted(50, 99.0);
  int64_t first = 0, count = 0;
  s->block->getSeriesArrays(s, 50, nullptr, predicted.data(), nullptr, nullptr, nullptr, nullptr,
                            &first, &count);
  EXPECT_EQ(first, 40);
}

}  // namespace
