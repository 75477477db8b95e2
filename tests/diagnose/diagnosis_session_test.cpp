// Tests of the diagnosis session in-process, through its operation table: the statuses of bad
// input (no provider, wrong option sizes, diagnose before prepare, a missing adjustment
// variable, BACK as long as the series, a bad interval name), the switch of option 20 to a new
// variable, which family a series goes to, the same specs with 1 and 8 threads, and a cancel
// from another thread while the family tasks wait in the caller's thread pool.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "diagnose/diag_abi.h"
#include "diagnose/diag_extension.h"
#include "diagnose/family_arima_rows.h"
#include "host/host_fixture.h"
#include "runtime/missing.h"
#include "runtime/named_record_table.h"
#include "runtime/task_queue.h"
#include "spec/esm_spec.h"
#include "spec/idm_spec.h"
#include "spec/xml_support.h"

namespace {

// The series of a test as the session's variable provider serves them (index 0 first).
class Columns {
 public:
  void add(std::u16string name, std::vector<double> values, int32_t kind) {
    names_.push_back(std::move(name));
    values_.push_back(std::move(values));
    records_.push_back({});
    kinds_.push_back(kind);
  }
  const DiagVariableProvider* provider() {
    for (size_t i = 0; i < records_.size(); ++i) {
      DiagVariableRecord& r = records_[i];
      r.name = names_[i].data();
      r.nameLength = static_cast<int32_t>(names_[i].size());
      r.kind = kinds_[i];
      r.values = values_[i].data();
      r.count = static_cast<int64_t>(values_[i].size());
      r.first = -1;
      r.last = -1;
      for (int64_t t = 0; t < r.count; ++t)
        if (!rtIsMissing(r.values[t])) {
          if (r.first < 0) r.first = t;
          r.last = t;
        }
      r.hasData = r.first >= 0 ? 1 : 0;
    }
    provider_.context = this;
    provider_.count = [](const DiagVariableProvider* p) {
      return static_cast<int32_t>(static_cast<Columns*>(p->context)->records_.size());
    };
    provider_.variable = [](const DiagVariableProvider* p, int32_t i) -> const DiagVariableRecord* {
      auto& records = static_cast<Columns*>(p->context)->records_;
      return i >= 0 && i < static_cast<int32_t>(records.size()) ? &records[static_cast<size_t>(i)]
                                                                : nullptr;
    };
    return &provider_;
  }

 private:
  std::vector<std::u16string> names_;
  std::vector<std::vector<double>> values_;
  std::vector<DiagVariableRecord> records_;
  std::vector<int32_t> kinds_;
  DiagVariableProvider provider_{};
};

std::vector<double> randomWalk(int n, unsigned seed) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> step(0.0, 1.0);
  std::vector<double> y(static_cast<size_t>(n));
  double level = 50.0;
  for (double& v : y) v = level += step(generator);
  return y;
}

// A monthly series with a clear season and trend.
std::vector<double> seasonalSeries(int n) {
  std::vector<double> y(static_cast<size_t>(n));
  std::mt19937 generator(11);
  std::normal_distribution<double> noise(0.0, 0.5);
  for (int t = 0; t < n; ++t)
    y[static_cast<size_t>(t)] =
        100.0 + 0.5 * t + 10.0 * std::sin(2 * M_PI * t / 12.0) + noise(generator);
  return y;
}

class DiagnosisSessionTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    host_->setInteger(u"host.cpucount", 8);
    sink_ = host_->consoleSink();
    extension_ = dgCreateExtension(services_, sink_);
    ASSERT_NE(extension_, nullptr);
    ASSERT_EQ(specInitXml(&support_, nullptr), 0);
    const char zeros[24] = {};
    pool_ = services_->createPool(services_, zeros, nullptr, "diagnosis-test");
  }
  void TearDown() override {
    if (pool_ != nullptr) pool_->release(pool_);
    specReleaseXml(&support_);
    if (extension_ != nullptr) extension_->destroy(extension_);
    HostTest::TearDown();
  }

  DiagSessionSettings settingsFor(Columns& columns, int32_t season = 1) {
    DiagSessionSettings s{};
    s.seriesName = u"Y";
    s.seriesNameLength = 1;
    s.variables = columns.provider();
    s.holdoutCount = -1;
    s.holdoutFraction = kRtMissing;
    s.criterionCode = 3;
    s.significance = 0.05;
    s.seasonality = season;
    s.shortSeriesLimit = std::max(6, 2 * season);
    s.minimumCycles = 2;
    s.threadLimit = 1;
    s.tableLevel = 1;
    s.diagnoseEsm = s.diagnoseIdm = s.diagnoseArima = 1;
    s.createLock = 1;
    return s;
  }
  DiagSession* open(const DiagSessionSettings& settings) {
    auto* block = static_cast<DiagInterfaceBlock*>(extension_->interfaceBlock);
    return block->openSession(extension_, &settings, sink_, nullptr);
  }
  // The spec text of a family's proposal in a diagnosed session.
  std::u16string specOf(DiagSession* session, int32_t family) {
    char16_t* text = nullptr;
    int32_t length = 0;
    EXPECT_EQ(session->ops->modelSpecXml(session, family, nullptr, nullptr, &text, &length), 0);
    return text == nullptr ? std::u16string() : std::u16string(text, static_cast<size_t>(length));
  }
  std::u16string esmSpec(DiagSession* session) { return specOf(session, kDgFamilyEsm); }
  // The statuses the console sink reported since the test began.
  std::vector<int64_t> reportedStatuses() const {
    std::vector<int64_t> statuses;
    for (const host::JournalMessage& m : *host::journalMessages(sink_))
      statuses.push_back(m.status);
    return statuses;
  }

  HostMessageSink* sink_ = nullptr;
  ExtensionHeader* extension_ = nullptr;
  XmlSupport support_{};
  HostPool* pool_ = nullptr;
};

struct Closer {
  DiagSession* session;
  ~Closer() {
    if (session != nullptr) session->destroy(session, 0, 0, 0);
  }
};

TEST_F(DiagnosisSessionTest, OpenWithoutProviderFailsWithStatusMinus3) {
  DiagSessionSettings settings{};
  settings.seriesName = nullptr;
  EXPECT_EQ(open(settings), nullptr);
  const std::vector<int64_t> statuses = reportedStatuses();
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(static_cast<uint32_t>(statuses.back()), 0x85BFC803u);
}

TEST_F(DiagnosisSessionTest, BadIntervalNameIsReportedByItsName) {
  Columns columns;
  columns.add(u"Y", randomWalk(40, 1), 1);
  DiagSessionSettings settings = settingsFor(columns);
  const std::u16string interval = u"FORTNIGHTLYISH";
  settings.intervalName = interval.data();
  settings.intervalNameLength = static_cast<int32_t>(interval.size());
  EXPECT_EQ(open(settings), nullptr);
  const auto& messages = *host::journalMessages(sink_);
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().text.find(u"FORTNIGHTLYISH"), std::u16string::npos);
}

TEST_F(DiagnosisSessionTest, OptionsOfTheWrongSizeOrStateAreRefused) {
  Columns columns;
  columns.add(u"Y", randomWalk(40, 1), 1);
  Closer session{open(settingsFor(columns))};
  ASSERT_NE(session.session, nullptr);
  DiagSessionOps* ops = session.session->ops;
  DiagArimaOptions arima{};
  EXPECT_EQ(ops->setOption(session.session, kDgOptionArima, &arima, sizeof arima - 8), -4);
  EXPECT_EQ(ops->setOption(session.session, kDgOptionArima, &arima, sizeof arima), 0);
  EXPECT_EQ(ops->setOption(session.session, 3, &arima, 8), -3);
  DiagSessionSettings replacement = settingsFor(columns);
  EXPECT_EQ(ops->setOption(session.session, kDgOptionSettings, &replacement, 320), -4);
  replacement.seriesNameLength = 33;
  EXPECT_EQ(ops->setOption(session.session, kDgOptionSettings, &replacement, sizeof replacement),
            -4);
  EXPECT_EQ(ops->diagnose(session.session), kDgNotPrepared);
  EXPECT_EQ(ops->cancel(session.session), 0);  // nothing runs
  int32_t kind = 9;
  EXPECT_EQ(ops->familyInfo(session.session, kDgFamilyEsm, kind, nullptr), -3);
}

TEST_F(DiagnosisSessionTest, NewSettingsSwitchToTheNewVariable) {
  Columns columns;
  columns.add(u"FIRST", std::vector<double>(40, 0.0), 1);
  columns.add(u"SECOND", randomWalk(40, 3), 1);
  Closer session{open(settingsFor(columns))};
  ASSERT_NE(session.session, nullptr);
  DiagSessionOps* ops = session.session->ops;
  DiagSessionSettings replacement = settingsFor(columns);
  replacement.variableIndex = 1;
  ASSERT_EQ(ops->setOption(session.session, kDgOptionSettings, &replacement, sizeof replacement),
            0);
  // The constant first series would end early with a warning; the second is diagnosed.
  EXPECT_EQ(ops->prepare(session.session), 0);
  EXPECT_EQ(ops->summary->constant, 0);
  replacement.variableIndex = 7;  // not a variable of the provider
  EXPECT_EQ(ops->setOption(session.session, kDgOptionSettings, &replacement, sizeof replacement),
            -4);
}

TEST_F(DiagnosisSessionTest, BadSeriesGetTheirStatuses) {
  Columns columns;
  columns.add(u"Y", randomWalk(30, 2), 1);
  {
    // BACK as long as the series: nothing is left.
    DiagSessionSettings settings = settingsFor(columns);
    settings.back = 30;
    Closer session{open(settings)};
    ASSERT_NE(session.session, nullptr);
    EXPECT_EQ(session.session->ops->prepare(session.session), kDgEndedEarly);
    EXPECT_EQ(session.session->ops->summary->status, -80);
    EXPECT_EQ(session.session->ops->diagnose(session.session), kDgNotPrepared);
  }
  {
    // An adjustment variable the provider does not have.
    Closer session{open(settingsFor(columns))};
    DiagAdjustment adjustment{};
    adjustment.operation = 2;
    adjustment.variableIndex = 5;
    adjustment.entryCount = 1;
    ASSERT_EQ(
        session.session->ops->setOption(session.session, kDgOptionAdjustments, &adjustment, 8), 0);
    EXPECT_EQ(session.session->ops->prepare(session.session), kDgFailed);
    EXPECT_EQ(session.session->ops->summary->status, -992);
  }
  {
    // A constant series is prepared with a warning, and diagnose still runs.
    Columns constant;
    constant.add(u"Y", std::vector<double>(30, 4.0), 1);
    Closer session{open(settingsFor(constant))};
    EXPECT_EQ(session.session->ops->prepare(session.session), kDgEndedEarly);
    EXPECT_EQ(session.session->ops->summary->constant, 1);
  }
  for (const double value : {4.0, 0.0}) {
    // Constant and all-zero series end with the warning but get a model: an all-zero span has
    // no demand at all, so it is not intermittent, and the other families diagnose it.
    Columns constant;
    constant.add(u"Y", std::vector<double>(30, value), 1);
    Closer session{open(settingsFor(constant))};
    DiagSessionOps* ops = session.session->ops;
    ASSERT_EQ(ops->prepare(session.session), kDgEndedEarly) << value;
    EXPECT_EQ(ops->diagnose(session.session), kDgEndedEarly) << value;
    EXPECT_EQ(ops->summary->allZero, value == 0.0 ? 1 : 0);
    EXPECT_NE(ops->summary->familyBitsTried & kDgFamilyIdm, 0) << value;
    EXPECT_EQ(ops->summary->familyBitsWithModel & kDgFamilyIdm, 0) << value;
    EXPECT_NE(ops->summary->familyBitsWithModel & kDgFamilyEsm, 0) << value;
  }
}

TEST_F(DiagnosisSessionTest, MostlyZeroSeriesGoesToIntermittentDemand) {
  std::vector<double> demand(120, 0.0);
  for (size_t t = 3; t < demand.size(); t += 5) demand[t] = static_cast<double>(2 + t % 4);
  Columns columns;
  columns.add(u"Y", demand, 1);
  Closer session{open(settingsFor(columns))};
  DiagSessionOps* ops = session.session->ops;
  ASSERT_EQ(ops->prepare(session.session), 0);
  ASSERT_EQ(ops->diagnose(session.session), 0);
  EXPECT_EQ(ops->summary->bestFamily, kDgFamilyIdm);
  EXPECT_EQ(ops->summary->familyBitsTried, kDgFamilyIdm);  // the others are not tried
  EXPECT_DOUBLE_EQ(ops->summary->intermittency, 5.0);      // a demand every fifth period
  DiagModelInfo info{};
  ASSERT_EQ(ops->modelInfo(session.session, kDgFamilyIdm, &info), 0);
  EXPECT_EQ(std::string(info.modelCode, 18), "105211100000000000");
  EXPECT_EQ(ops->diagnose(session.session), kDgAlreadyDiagnosed);
}

TEST_F(DiagnosisSessionTest, RandomWalkGetsANonseasonalSmoothingModel) {
  Columns columns;
  columns.add(u"Y", randomWalk(120, 5), 1);
  Closer session{open(settingsFor(columns, 12))};
  DiagSessionOps* ops = session.session->ops;
  ASSERT_EQ(ops->prepare(session.session), 0);
  ASSERT_EQ(ops->diagnose(session.session), 0);
  DiagModelInfo info{};
  ASSERT_EQ(ops->modelInfo(session.session, kDgFamilyEsm, &info), 0);
  EXPECT_EQ(info.modelCode[4], '1') << std::string(info.modelCode, 18);  // seasonal: no
  // The proposal is read back by the spec reader into the same model.
  const std::u16string text = esmSpec(session.session);
  ASSERT_FALSE(text.empty());
  EsmSpecRecord* record = nullptr;
  ASSERT_EQ(specReadEsmSpec(&support_, pool_, 25, text.data(),
                            static_cast<int64_t>(text.size() * 2), &record),
            0);
  DiagCountedName name{};
  ASSERT_EQ(ops->familyInfo(session.session, kDgFamilyEsm, 8, &name), 0);
  const std::u16string expected = record->model.modelCode == 1   ? u"SIMPLE"
                                  : record->model.modelCode == 2 ? u"LINEAR"
                                                                 : u"DAMPTREND";
  EXPECT_EQ(std::u16string(name.units, static_cast<size_t>(name.length)), expected);
  specFreeEsmSpec(record);
}

TEST_F(DiagnosisSessionTest, DefaultUnitRootOptionsDifferenceAWalkButNotNoise) {
  // No unit-root option block: the session's defaults test the simple root at the session's
  // level, so a random walk is differenced once and white noise about zero is left as it is
  // (a root is kept when the zero-mean or the single-mean test does not reject it).
  std::mt19937 generator(21);
  std::normal_distribution<double> draw(0.0, 1.0);
  std::vector<double> noise(120);
  for (double& v : noise) v = draw(generator);
  const struct {
    std::vector<double> y;
    int32_t d;
  } cases[] = {{randomWalk(120, 5), 1}, {noise, 0}};
  for (const auto& c : cases) {
    Columns columns;
    columns.add(u"Y", c.y, 1);
    Closer session{open(settingsFor(columns))};
    DiagSessionOps* ops = session.session->ops;
    ASSERT_EQ(ops->prepare(session.session), 0);
    ASSERT_EQ(ops->diagnose(session.session), 0);
    NamedRecordTable* table = nullptr;
    ASSERT_EQ(ops->familyInfo(session.session, kDgFamilyArima, 0, &table), 0);
    ASSERT_NE(table, nullptr);
    std::vector<ArimaSpecRow> rows;
    rtTableForEach(
        table,
        [](NamedRecordTable*, void* argument, void* record) -> int32_t {
          static_cast<std::vector<ArimaSpecRow>*>(argument)->push_back(
              *static_cast<ArimaSpecRow*>(record));
          return kRtVisitUnchanged;
        },
        &rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].d, c.d);
    EXPECT_EQ(rows[0].seasonalD, 0);
  }
}

TEST_F(DiagnosisSessionTest, OneAndEightThreadsGiveTheSameSpecs) {
  std::u16string specs[2];
  int32_t limits[2] = {1, 8};
  for (int k = 0; k < 2; ++k) {
    Columns columns;
    columns.add(u"Y", seasonalSeries(96), 1);
    DiagSessionSettings settings = settingsFor(columns, 12);
    settings.threadLimit = limits[k];
    settings.diagnoseUcm = 1;
    settings.holdoutCount = 12;
    Closer session{open(settings)};
    DiagSessionOps* ops = session.session->ops;
    ASSERT_EQ(ops->prepare(session.session), 0);
    if (limits[k] > 1) {
      // The session keeps a pool of its own now: a caller's pool is refused.
      HostThreadPool other{};
      EXPECT_EQ(ops->setOption(session.session, kDgOptionThreadPool, &other, 8), -4);
    }
    ASSERT_EQ(ops->diagnose(session.session), 0);
    for (int32_t family : {kDgFamilyEsm, kDgFamilyArima, kDgFamilyUcm})
      if ((ops->summary->familyBitsWithModel & family) != 0)
        specs[k] += specOf(session.session, family);
  }
  EXPECT_FALSE(specs[0].empty());
  EXPECT_EQ(specs[0], specs[1]);
}

// A caller's thread pool that holds every task until it is released, so that a cancel can be
// issued while the driver waits for its family tasks.
class GatedPool {
 public:
  GatedPool() {
    pool_.release = [](HostThreadPool*) {};
    pool_.submit = [](HostThreadPool* p, HostTaskEntry entry, TaskRecord* task, int64_t, int64_t,
                      HostMessageSink*) -> int32_t {
      GatedPool* self = owner(p);
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->threads_.emplace_back([self, entry, task] {
        self->waitForGate();
        entry(task, nullptr);
      });
      ++self->submitted_;
      self->changed_.notify_all();
      return 0;
    };
    pool_.threadCount = [](HostThreadPool*) { return 4; };
  }
  ~GatedPool() {
    open();
    for (std::thread& t : threads_) t.join();
  }
  HostThreadPool* pool() { return &pool_; }
  void waitForSubmissions(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return submitted_ >= count; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  static GatedPool* owner(HostThreadPool* p) {
    return reinterpret_cast<GatedPool*>(reinterpret_cast<char*>(p) - offsetof(GatedPool, pool_));
  }
  void waitForGate() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
  }
  HostThreadPool pool_{};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> threads_;
  int submitted_ = 0;
  bool open_ = false;
};

TEST_F(DiagnosisSessionTest, CancelFromAnotherThreadEndsWithTheCancelStatus) {
  Columns columns;
  columns.add(u"Y", randomWalk(80, 9), 1);
  DiagSessionSettings settings = settingsFor(columns);
  settings.diagnoseIdm = 0;
  Closer session{open(settings)};
  DiagSessionOps* ops = session.session->ops;
  GatedPool gate;
  ASSERT_EQ(ops->setOption(session.session, kDgOptionThreadPool, gate.pool(), 8), 0);
  ASSERT_EQ(ops->prepare(session.session), 0);
  int32_t result = 0;
  std::thread runner([&] { result = ops->diagnose(session.session); });
  gate.waitForSubmissions(2);
  EXPECT_EQ(ops->cancel(session.session), 1);  // no completion event: it does not wait
  gate.open();
  runner.join();
  EXPECT_EQ(result, kDgFailed);
  EXPECT_EQ(ops->summary->status, -9999);
  EXPECT_EQ(ops->summary->familyBitsTried, 0);  // the held tasks saw the cancel and did not start
}

TEST_F(DiagnosisSessionTest, StatusesMapToTheirMessages) {
  const std::u16string name = u"SALES";
  EXPECT_EQ(dgStatusToMessage(nullptr, -6, name.data(), 5), 0);
  EXPECT_EQ(dgStatusToMessage(sink_, 0, name.data(), 5), 0);
  EXPECT_EQ(dgStatusToMessage(sink_, -6, name.data(), 5), 1);
  EXPECT_EQ(static_cast<uint32_t>(reportedStatuses().back()), 0x85BFC828u);
  EXPECT_EQ(dgStatusToMessage(sink_, 3, nullptr, 0), 1);
  EXPECT_NE(host::journalMessages(sink_)->back().text.find(u"status=3"), std::u16string::npos);
}

}  // namespace
