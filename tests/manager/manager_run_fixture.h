// A model-manager session over a selection list for the tests: the spec service serves the
// list's members from a table of documents (name, kind character of the loader's type code,
// text), the session runs one series with a score asked for, and a score sink keeps what it is
// handed.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "manager/manager_extension.h"
#include "manager/score_sink.h"
#include "runtime/missing.h"
#include "runtime/named_record_table.h"
#include "spec/spec_node.h"
#include "spec/spec_records.h"
#include "spec/spec_service.h"
#include "spec/xml_support.h"
#include "xmlis_reader.h"

namespace manager_test {

inline constexpr char kSimple[] = R"(<ESMSpec version="1.0"><ESMSpecTable modelCode="SIMPLE"
    selectionCode="RMSE" name="SIMPLE"><ESMTransform code="NONE"/></ESMSpecTable></ESMSpec>)";
inline constexpr char kArima[] = R"(<ARIMAXSpec version="1.0" name="AR1"><ARIMAXTable>
    <DependentInfo symbol="y"/></ARIMAXTable><Filter type="AR" numPolynomials="1">
    <Polynomial index="0" numCoefficients="1" type="SIMPLE"><Coefficient index="0" degree="1"
    coefficient="."/></Polynomial></Filter></ARIMAXSpec>)";

// The sink: a name (of the length the test asks), then the document kept.
struct Capture {
  std::u16string name = u"y";
  int32_t storeStatus = 0;
  int32_t calls = 0;
  std::string code;
  std::u16string text;
};
inline int32_t nameScore(void* user, MgrSession*, char16_t* name, int32_t* length) {
  const std::u16string& n = static_cast<Capture*>(user)->name;
  std::memcpy(name, n.data(), std::min<size_t>(n.size(), 32) * 2);
  *length = static_cast<int32_t>(n.size());
  return 0;
}
inline int32_t storeScore(void* user, MgrSession*, const char16_t*, int32_t, const char* code,
                          const char16_t* text, int64_t length) {
  auto* c = static_cast<Capture*>(user);
  ++c->calls;
  if (c->storeStatus != 0) return c->storeStatus;
  c->code.assign(code, 18);
  c->text.assign(text, static_cast<size_t>(length));
  return 0;
}
inline MgrScoreSink gSink{nameScore, storeScore};

class ManagerRunTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    documents_["SIMPLE"] = {'4', host::toUtf16(kSimple)};
    documents_["AR1"] = {'D', host::toUtf16(kArima)};
    specs_ = specCreateExtension(services_, nullptr);
    manager_ = mgrCreateExtension(services_, nullptr);
  }
  void TearDown() override {
    reset();
    if (journal_ != nullptr) journal_->release(journal_);
    manager_->destroy(manager_);
    specs_->destroy(specs_);
    HostTest::TearDown();
  }
  // Closes the session and its spec node, so that the next run starts a new one.
  void reset() {
    if (session_ != nullptr) session_->close(session_, 0, 0, 0);
    if (node_ != nullptr) node_->destroy(node_);
    session_ = nullptr;
    node_ = nullptr;
  }
  // The rows of one of the session's record tables (a result id), copied out; none without it.
  template <typename Row>
  std::vector<Row> rows(int32_t id) {
    void* out = nullptr;
    EXPECT_EQ(session_->block->getResult(session_, id, &out), 0);
    std::vector<Row> found;
    if (out == nullptr) return found;
    rtTableForEach(
        static_cast<NamedRecordTable*>(out),
        [](NamedRecordTable*, void* argument, void* record) -> int32_t {
          static_cast<std::vector<Row>*>(argument)->push_back(*static_cast<Row*>(record));
          return kRtVisitUnchanged;
        },
        &found);
    return found;
  }
  static int32_t serve(void* context, const char16_t* name, int64_t length, int32_t,
                       uint64_t* typeCode, const void** text, int64_t* textLength,
                       uint64_t* loaderValue) {
    auto* self = static_cast<ManagerRunTest*>(context);
    *text = nullptr;
    std::string key = host::toUtf8(std::u16string_view(name, static_cast<size_t>(length)));
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto it = self->documents_.find(key);
    if (it == self->documents_.end()) return 0;
    unsigned char bytes[8] = {'S', 'P', static_cast<unsigned char>(it->second.first)};
    std::memcpy(typeCode, bytes, sizeof bytes);
    if (const auto value = self->loaderValues_.find(key); value != self->loaderValues_.end())
      *loaderValue = value->second;
    *text = it->second.second.data();
    *textLength = static_cast<int64_t>(it->second.second.size());
    return 0;
  }
  // A session over a one-member list, run on the series with a score asked for.
  MgrSession* run(const std::string& member, const std::vector<double>& y) {
    MgrSession* s = runList("<ModelSelection><ModelSpec file=\"" + member +
                                "\"/><Holdout absolute=\"4\"/></ModelSelection>",
                            y);
    EXPECT_EQ(runStatus_, 0);
    return s;
  }
  // A session over the list, run on the series "sales" with a score asked for; the RUN status
  // in runStatus_. Optionally the caller's input series and a season length.
  MgrSession* runList(const std::string& listXml, const std::vector<double>& y,
                      MgrSeriesStore* inputs = nullptr, int32_t cycle = 0) {
    const std::u16string name = u"LIST";
    SpecNodeSettings settings{};
    settings.name = name.data();
    settings.nameLength = 4;
    settings.loader = &loader_;
    settings.loaderContext = this;
    settings.seasonLength = cycle;
    node_ = specCreateStandaloneNode(specs_, &settings, nullptr);
    const std::u16string list = host::toUtf16(listXml);
    EXPECT_EQ(node_->table->loadNamedText(node_, name.data(), 4, list.data(),
                                          static_cast<int64_t>(list.size())),
              0);
    options_.runMode = runMode_;
    options_.lead = 3;
    options_.significance = options_.holdoutPercent = options_.intermittencyThreshold =
        options_.seasonalityLevel = options_.intermittencyBase = kRtMissing;
    options_.holdout = -1;
    options_.trailingZeroLimit = INT64_MAX;
    options_.trailingZeroPercent = 100;
    options_.minimumObservations = 1;
    options_.trendMinimum = trendMinimum_;
    options_.wantScore = 1;
    options_.wantOutest = options_.wantOutstat = options_.wantOutlog = 1;
    MgrCreateSettings create{};
    create.options = &options_;
    create.provider = node_;
    create.intervalName = u"MONTH";
    create.intervalNameLength = 5;
    create.firstDate = &firstDate_;
    create.endDate = endDate_;
    create.baseDate = kRtMissing;  // none given
    create.cycleLength = cycle;
    create.spanRule = spanRule_;
    create.journal = journal_;
    create.adjustments = adjustments_;
    session_ = static_cast<MgrInterfaceBlock*>(manager_->interfaceBlock)
                   ->openSession(manager_, &create, nullptr);
    EXPECT_NE(session_, nullptr);
    if (inputs != nullptr) {
      EXPECT_EQ(session_->block->setOption(session_, kMgrValueSeriesStore, inputs), 0);
    }
    if (parameters_ != nullptr) {
      EXPECT_EQ(session_->block->setOption(session_, kMgrValueParameterStore, parameters_), 0);
    }
    if (generator_ != nullptr) {
      EXPECT_EQ(session_->block->setOption(session_, kMgrValueSeriesGenerator, generator_), 0);
    }
    if (external_ != nullptr) {
      EXPECT_EQ(session_->block->setOption(session_, kMgrValueExternalStore, external_), 0);
    }
    const MgrSeries series{u"sales", 5, 0, y.data(), static_cast<int64_t>(y.size())};
    EXPECT_EQ(session_->block->setSeries(session_, &series), 0);
    session_->block->prepare(session_);
    runStatus_ = session_->block->run(session_);
    return session_;
  }
  // The sessions made from now on report to a journal the test reads (messageIds).
  void useJournal() {
    const uint8_t record[80] = {};
    journal_ = services_->createJournal(services_, record, nullptr, "test");
  }
  // The manager's catalogue identifiers among the messages the journal kept, in order.
  std::vector<uint32_t> messageIds() const {
    std::vector<uint32_t> ids;
    if (journal_ == nullptr) return ids;
    for (const host::JournalMessage& m : *host::journalMessages(journal_)) {
      const auto id = static_cast<uint32_t>(m.status);
      if ((id >> 12) == 0x857FFu) ids.push_back(id);
    }
    return ids;
  }
  int32_t write(Capture& capture) {
    return session_->block->writeScore(session_, &gSink, &capture);
  }
  // The document kind the spec service gives the text.
  int32_t kind(const std::u16string& text) {
    XmlSupport support{};
    EXPECT_EQ(specInitXml(&support, nullptr), 0);
    const int32_t k =
        specDetectDocument(&support, 25, text.data(), static_cast<int64_t>(text.size() * 2));
    specReleaseXml(&support);
    return k;
  }
  static std::vector<double> series(int n) {
    std::vector<double> y(static_cast<size_t>(n));
    for (int t = 0; t < n; ++t) y[static_cast<size_t>(t)] = 20 + 3 * std::sin(t * 0.7) + 0.1 * t;
    return y;
  }
  static std::string codeText(const xmlis_test::Element& xdescr) {
    std::string code;
    size_t at = 0;
    const std::string& t = xdescr.text;
    while (at < t.size()) {
      while (at < t.size() && t[at] == ' ') ++at;
      size_t end = t.find(' ', at);
      if (end == std::string::npos) end = t.size();
      if (end > at) code += static_cast<char>(std::stoi(t.substr(at, end - at)));
      at = end;
    }
    return code;
  }

  std::map<std::string, std::pair<char, std::u16string>> documents_;
  std::map<std::string, uint64_t> loaderValues_;  // the loader's value of a document, by name
  int32_t runMode_ = 1;
  int64_t trendMinimum_ = 1;                 // the options' fewest values for a trend or season
  MgrParameterStore* parameters_ = nullptr;  // caller value 8 when set
  MgrSeriesStore* external_ = nullptr;       // caller value 20 when set
  MgrSeriesGenerator* generator_ = nullptr;  // caller value 0 when set
  int32_t spanRule_ = 0;                     // bit 0: the fit starts at the first value
  HostMessageSink* journal_ = nullptr;       // the sessions' journal when set
  MgrAdjustments* adjustments_ = nullptr;    // the sessions' adjustments when set
  SpecLoader loader_{serve};
  ExtensionHeader* specs_ = nullptr;
  ExtensionHeader* manager_ = nullptr;
  SpecNode* node_ = nullptr;
  MgrSession* session_ = nullptr;
  MgrOptions options_{};
  double firstDate_ = 0;         // 1960-01-01
  double endDate_ = kRtMissing;  // the END date; missing: none
  int32_t runStatus_ = 0;
};

}  // namespace manager_test
