// Tests of the family rules of the manager's candidate fits beyond the common path: a UCM
// prepare that the engine keeps refusing with -15 is tried once more and then fails the model,
// instead of being retried without end; an ARIMA estimation that ends with a warning mark or a
// library code warns and logs as the code says. The engines are replaced by host siblings that
// count their prepares or answer with the fit's outcome a test sets.
#include <gtest/gtest.h>

#include <map>

#include "engines/arima/arima_model.h"
#include "engines/arima/arima_object.h"
#include "engines/arima/iterative_fit.h"
#include "framework/engine_extension.h"
#include "framework/model_object.h"
#include "framework/output_names.h"
#include "manager/candidate_fit.h"
#include "manager/manager_messages.h"
#include "manager/output_rows.h"
#include "manager_run_fixture.h"

namespace {

// ---- A fake UCM engine whose prepare refuses the first `refusals` calls with -15 ----

struct PrepareCount {
  int32_t refusals = 0;
  int32_t prepares = 0;
  int32_t fits = 0;
};
PrepareCount* gCount = nullptr;  // the running test's counters

int32_t fakeOk(ModelObject*) { return 0; }
int32_t fakeSet(ModelObject*, int32_t, const void*) { return 0; }
int32_t fakeGet(ModelObject*, int32_t, void*) { return -3; }
int32_t fakeAdd(ModelObject*, int32_t, const void*, int32_t, MoVariable** out) {
  *out = nullptr;
  return 0;
}
int32_t fakeData(ModelObject*, MoVariable*, MoDataWindow*, int32_t) { return 0; }
int32_t fakePrepare(ModelObject*, int32_t) {
  return gCount->prepares++ < gCount->refusals ? -15 : 0;
}
int32_t fakeFit(ModelObject*) {
  ++gCount->fits;
  return 0;
}
int32_t fakeWindow(ModelObject*, int32_t, MoSeriesWindow*) { return 0; }
int32_t fakeEstimates(ModelObject*, MoEstimateTable* out) {
  *out = MoEstimateTable{};
  return 0;
}
int32_t fakeStatistics(ModelObject*, int32_t, int32_t, FitStatistics*) { return -3; }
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
  t.fit = fakeFit;
  t.forecast = fakeOk;
  t.getSeriesWindow = fakeWindow;
  t.getEstimates = fakeEstimates;
  t.getFitStatistics = fakeStatistics;
  return t;
}
ModelOperationTable gTable = fakeTable();
ModelObject* fakeCreate(ExtensionHeader*, const void*, const CreateSettings*) {
  auto* object = new ModelObject{};
  object->magic = kExtensionMagic;
  object->destroy = fakeDestroy;
  object->operations = &gTable;
  return object;
}
struct FakeEngine {
  ExtensionHeader header{};
  EngineInterfaceBlock block{};
};
int32_t fakeEngineDestroy(ExtensionHeader* header) {
  delete reinterpret_cast<FakeEngine*>(header);
  return 0;
}
void* refusingUcmEngine(HostServices*, HostMessageSink*) {
  auto* engine = new FakeEngine{};
  engine->header.magic = kExtensionMagic;
  engine->header.name = "vxhollin";
  engine->header.destroy = fakeEngineDestroy;
  engine->header.interfaceBlock = &engine->block;
  engine->block.createFromSpec = fakeCreate;
  return &engine->header;
}

constexpr char kUcm[] = R"(<UCMSpec version="1" label="LL"><Dependent symbol="sales"/>
    <Irregular/><Level/></UCMSpec>)";

class FamilyAdapterTest : public manager_test::ManagerRunTest {
 protected:
  void SetUp() override {
    ManagerRunTest::SetUp();
    documents_["LL"] = {'H', host::toUtf16(kUcm)};
    host_->registerSibling("vxhollin", refusingUcmEngine);
  }
};

TEST_F(FamilyAdapterTest, AUcmPrepareRefusedWithMinusFifteenIsTriedOnceMore) {
  struct Case {
    int32_t refusals;
    int32_t prepares;  // in the selection pass
    int32_t fits;
  };
  for (const Case& c : {Case{1, 2, 1}, Case{5, 2, 0}}) {
    PrepareCount count{c.refusals};
    gCount = &count;
    // The model alone with the simple smoother: the selection pass is the only one that fits
    // the UCM model (it is not chosen: the fake gives no forecasts).
    runList(R"(<ModelSelection><ModelSpec file="ll"/><ModelSpec file="simple"/>
               <Holdout absolute="4"/></ModelSelection>)",
            series(30));
    EXPECT_EQ(count.prepares, c.prepares) << c.refusals;
    EXPECT_EQ(count.fits, c.fits) << c.refusals;
    session_->close(session_, 0, 0, 0);
    session_ = nullptr;
    node_->destroy(node_);
    node_ = nullptr;
  }
  gCount = nullptr;
}

// ---- A fake ARIMA engine whose fit ends as the running test says ----

struct ArimaOutcome {
  int32_t fitStatus = 0;       // what estimate returns
  int32_t forecastStatus = 0;  // what forecast returns
  int32_t code = 0;            // the library code (option 21)
  uint32_t flags = 0;          // the fit result's warning marks
  uint8_t held = 0;            // the parameters held (no estimation of them)
  ArimaEstimates estimates{};
  ArimaFitResult fit{};
  ArimaxEstimation method{};
};
ArimaOutcome* gArima = nullptr;

int32_t arimaGet(ModelObject*, int32_t code, void* out) {
  switch (code) {
    case 21:
      *static_cast<int32_t*>(out) = gArima->code;
      return 0;
    case 31:
    case 32:
      *static_cast<double*>(out) = 1e9;  // never chosen: only the selection fits it
      return 0;
    case kArmAttributeFitResult:
      gArima->estimates.warningFlags = gArima->flags;
      gArima->fit.estimates = &gArima->estimates;
      *static_cast<const ArimaFitResult**>(out) = &gArima->fit;
      return 0;
    case kArmAttributeOptions:
      gArima->method.noEst = gArima->held;
      *static_cast<const ArimaxEstimation**>(out) = &gArima->method;
      return 0;
    default:
      return -3;
  }
}
int32_t arimaFit(ModelObject*) { return gArima->fitStatus; }
// The options the manager set on the last object, by code (the bytes of the value's first
// word; the address itself for code 57).
std::map<int32_t, int64_t> gSet;
int32_t arimaSet(ModelObject*, int32_t code, const void* value) {
  int64_t word = 0;
  switch (code) {
    case 7:
    case 8:
    case 12:
    case 47:
      word = *static_cast<const uint8_t*>(value);
      break;
    case 9:
    case 10:
    case 30:
      word = *static_cast<const int32_t*>(value);
      break;
    case 45:
      word = *static_cast<const int16_t*>(value);
      break;
    case 46:
      word = *static_cast<const int16_t*>(value);  // the name's length
      break;
    case 57:
      word = value != nullptr ? 1 : 0;
      break;
    case 43:
      word = reinterpret_cast<int64_t>(value);  // the dates of the data: their address
      break;
    default:
      break;
  }
  gSet[code] = word;
  return 0;
}
int32_t arimaPrepare(ModelObject*, int32_t) { return 0; }
ModelOperationTable arimaTable() {
  ModelOperationTable t = fakeTable();
  t.getOption = arimaGet;
  t.prepare = arimaPrepare;
  t.fit = arimaFit;
  t.setOption = arimaSet;
  return t;
}
ModelOperationTable gArimaTable = arimaTable();
int32_t outcomeForecast(ModelObject*) { return gArima->forecastStatus; }
// The same outcomes from a UCM engine.
ModelOperationTable ucmOutcomeTable() {
  ModelOperationTable t = arimaTable();
  t.forecast = outcomeForecast;
  return t;
}
ModelOperationTable gUcmOutcomeTable = ucmOutcomeTable();
ModelObject* ucmOutcomeCreate(ExtensionHeader*, const void*, const CreateSettings*) {
  auto* object = new ModelObject{};
  object->magic = kExtensionMagic;
  object->destroy = fakeDestroy;
  object->operations = &gUcmOutcomeTable;
  return object;
}
void* outcomeUcmEngine(HostServices*, HostMessageSink*) {
  auto* engine = new FakeEngine{};
  engine->header.magic = kExtensionMagic;
  engine->header.name = "vxhollin";
  engine->header.destroy = fakeEngineDestroy;
  engine->header.interfaceBlock = &engine->block;
  engine->block.createFromSpec = ucmOutcomeCreate;
  return &engine->header;
}
ModelObject* arimaCreate(ExtensionHeader*, const void*, const CreateSettings*) {
  auto* object = new ModelObject{};
  object->magic = kExtensionMagic;
  object->destroy = fakeDestroy;
  object->operations = &gArimaTable;
  return object;
}
ModelObject* arimaCreateText(ExtensionHeader* e, int32_t, const void*, int64_t,
                             const CreateSettings* settings) {
  return arimaCreate(e, nullptr, settings);
}
void* outcomeArimaEngine(HostServices*, HostMessageSink*) {
  auto* engine = new FakeEngine{};
  engine->header.magic = kExtensionMagic;
  engine->header.name = "vxgarnet";
  engine->header.destroy = fakeEngineDestroy;
  engine->header.interfaceBlock = &engine->block;
  engine->block.createFromSpec = arimaCreate;
  engine->block.createFromText = arimaCreateText;
  return &engine->header;
}

class ArimaOutcomeTest : public manager_test::ManagerRunTest {
 protected:
  void SetUp() override {
    ManagerRunTest::SetUp();
    host_->registerSibling("vxgarnet", outcomeArimaEngine);
    useJournal();
    options_.wantModelSelect = 1;
  }
  // The status-log rows of one variable.
  std::vector<OutlogRow> outlogOf(std::u16string_view variable) {
    std::vector<OutlogRow> log;
    for (const OutlogRow& row : rows<OutlogRow>(kMgrResultOutlog))
      if (mgrNameText(row.variable) == variable) log.push_back(row);
    return log;
  }
};

// The estimation's marks and library codes: a warning each (granted by the quota) and a
// status-log row for the marks, the model still fitted; a failing code ends the model with its
// text; a held model's singular mark is no news.
TEST_F(ArimaOutcomeTest, EstimationWarningsAndCodesAreReportedByTheirTexts) {
  struct Case {
    const char* name;
    int32_t fitStatus, code;
    uint32_t flags;
    uint8_t held;
    std::vector<uint32_t> messages;
    std::u16string_view text;  // the status-log row's ("" none)
    double logCode;
    int32_t outcome;
  };
  const Case cases[] = {
      {"not converged",
       4,
       105,
       kArmFitNoConvergence,
       0,
       {0x857FF930u},
       u"Estimates not converged",
       5000,
       1},
      {"singular", 4, 102, kArmFitSingular, 0, {0x857FF932u}, u"Singular Hessian", 5000, 1},
      {"singular, held", 4, 102, kArmFitSingular, 1, {}, u"", 0, 1},
      {"ridge", 4, 104, kArmFitDampingLimit, 0, {0x857FF933u}, u"Ridge encountered", 5000, 1},
      {"low variance", -9, 2102, 0, 0, {0x857FF92Fu}, u"Low variance", 5000, 2},
      {"unstable warning", 2, 101, 0, 0, {}, u"", 0, 1},
      {"other code", -9, 2999, 0, 0, {}, u"Model failed", 5000, 2},
  };
  for (const Case& c : cases) {
    ArimaOutcome outcome;
    outcome.fitStatus = c.fitStatus;
    outcome.code = c.code;
    outcome.flags = c.flags;
    outcome.held = c.held;
    gArima = &outcome;
    runList(R"(<ModelSelection><ModelSpec file="ar1"/><ModelSpec file="simple"/>
               <Holdout absolute="4"/></ModelSelection>)",
            series(30));
    EXPECT_EQ(messageIds(), c.messages) << c.name;
    const std::vector<OutlogRow> log = outlogOf(u"ar1");
    if (c.text.empty()) {
      EXPECT_TRUE(log.empty()) << c.name;
    } else {
      ASSERT_EQ(log.size(), 1u) << c.name;
      EXPECT_EQ(std::u16string_view(log[0].text, static_cast<size_t>(log[0].textLength)), c.text)
          << c.name;
      EXPECT_EQ(log[0].status, c.logCode) << c.name;
    }
    void* select = nullptr;
    ASSERT_EQ(session_->block->getResult(session_, kMgrResultModelSelect, &select), 0);
    int32_t fitOutcome = -9;
    std::u16string label;
    struct Found {
      int32_t* outcome;
      std::u16string* label;
    } found{&fitOutcome, &label};
    rtTableForEach(
        static_cast<NamedRecordTable*>(select),
        [](NamedRecordTable*, void* argument, void* record) -> int32_t {
          const auto* row = static_cast<const ModelSelectRow*>(record);
          auto* f = static_cast<Found*>(argument);
          if (mgrNameText(row->model) == u"ar1") {
            *f->outcome = row->fitOutcome;
            f->label->assign(mgrLabelText(row->label));
          }
          return kRtVisitUnchanged;
        },
        &found);
    EXPECT_EQ(fitOutcome, c.outcome) << c.name;
    // The engine composes no label: the family's name and the series.
    EXPECT_EQ(label, u"ARIMA: sales") << c.name;
    reset();
    journal_->release(journal_);
    useJournal();
  }
  gArima = nullptr;
}

// The UCM engine's detail codes after a fit or a forecast: collinear inputs warn and the model
// is fitted; too few observations or a failed estimation warn and fail the model with the
// detail's status-log text; a forecast that fails on an input's missing values adds a note.
TEST_F(ArimaOutcomeTest, UcmDetailCodesWarnAndLogByTheirTexts) {
  host_->registerSibling("vxhollin", outcomeUcmEngine);
  documents_["LL"] = {'H', host::toUtf16(kUcm)};
  struct Case {
    const char* name;
    int32_t fitStatus, forecastStatus, code;
    std::vector<uint32_t> messages;
    std::u16string_view text;
    double logCode;
  };
  const Case cases[] = {
      {"collinear", 2, 0, 304, {0x857FFAC2u}, u"", 0},
      {"too few", -9, 0, 201, {0x857FFAC3u}, u"Insufficient data", 3008},
      {"estimation", -9, 0, 2600, {0x857FFABDu}, u"Model fit failed", 5000},
      {"numerical", -9, 0, 7, {0x857FFABCu}, u"Model fit failed", 5000},
      {"forecast input", 0, -9, 2105, {0x857FFABFu}, u"Model fit failed", 5000},
      // A lack of memory ends the selection: RUN reports it as such (0x857FF80A, not the
      // missing engine's 0x857FF816) and tries the default list (0x857FF8CD).
      {"no memory", -9, 0, 101, {0x857FF80Au, 0x857FF8CDu}, u"No memory", 3011},
  };
  for (const Case& c : cases) {
    ArimaOutcome outcome;
    outcome.fitStatus = c.fitStatus;
    outcome.forecastStatus = c.forecastStatus;
    outcome.code = c.code;
    gArima = &outcome;
    runList(R"(<ModelSelection><ModelSpec file="ll"/><ModelSpec file="simple"/>
               <Holdout absolute="4"/></ModelSelection>)",
            series(30));
    EXPECT_EQ(messageIds(), c.messages) << c.name;
    const std::vector<OutlogRow> log = outlogOf(u"ll");
    if (c.text.empty()) {
      EXPECT_TRUE(log.empty()) << c.name;
    } else {
      ASSERT_EQ(log.size(), 1u) << c.name;
      EXPECT_EQ(std::u16string_view(log[0].text, static_cast<size_t>(log[0].textLength)), c.text)
          << c.name;
      EXPECT_EQ(log[0].status, c.logCode) << c.name;
    }
    reset();
    journal_->release(journal_);
    useJournal();
  }
  gArima = nullptr;
}

// The session's settings reach the object as options: the model's name, the criterion, the
// interval field by field, the caller's alignment; the engine's own messages are left to their
// default (off) unless the options ask for a trace, which turns them all on.
TEST_F(ArimaOutcomeTest, TheWrapperSetsTheSessionsSettingsAsOptions) {
  ArimaOutcome outcome;
  gArima = &outcome;
  for (const uint8_t trace : {uint8_t{0}, uint8_t{1}}) {
    gSet.clear();
    options_.trace = trace;
    runList(R"(<ModelSelection><ModelSpec file="ar1"/><Holdout absolute="4"/>
               <Criterion name="MAE"/></ModelSelection>)",
            series(30));
    EXPECT_EQ(gSet[46], 3);   // "ar1"
    EXPECT_EQ(gSet[30], 33);  // MAE
    EXPECT_EQ(gSet[7], 'd');  // MONTH: a date interval of multiplier 1 without a shift
    EXPECT_EQ(gSet[9], 1);
    EXPECT_EQ(gSet[10], 0);
    EXPECT_TRUE(gSet.count(8) && gSet.count(12) && gSet.count(13) && gSet.count(11));
    EXPECT_TRUE(gSet.count(45));
    // The dates of the data: the session's date of every position of the working series (30
    // observations and 3 forecasts), one month apart from 1960-01-01: day 0, then January's 31
    // days, then the 29 of February 1960, a leap year.
    const MgrSessionState* state = mgrStateOf(session_);
    ASSERT_EQ(gSet.count(43), 1u);
    EXPECT_EQ(reinterpret_cast<const double*>(gSet[43]), state->observationDates.data());
    ASSERT_GE(state->observationDates.size(), 33u);
    EXPECT_EQ(state->observationDates[0], 0.0);
    EXPECT_EQ(state->observationDates[1], 31.0);
    EXPECT_EQ(state->observationDates[2], 60.0);
    EXPECT_EQ(gSet.count(57), 0u);  // the gate is for intermittent-demand and external models
    if (trace != 0) {
      EXPECT_EQ(gSet.count(47), 1u);
      EXPECT_EQ(gSet[47], 0);
    } else {
      EXPECT_EQ(gSet.count(47), 0u);
    }
    session_->close(session_, 0, 0, 0);
    session_ = nullptr;
    node_->destroy(node_);
    node_ = nullptr;
  }
  // With the trace on, a failed fit leaves a trace line naming the ARIMA module.
  outcome.fitStatus = -9;
  outcome.code = 2999;
  runList(R"(<ModelSelection><ModelSpec file="ar1"/><Holdout absolute="4"/></ModelSelection>)",
          series(30));
  bool traced = false;
  for (const host::JournalMessage& m : *host::journalMessages(journal_))
    traced = traced || m.text.rfind(u"TRACE: File=vxcalderarima Line=", 0) == 0;
  EXPECT_TRUE(traced);
  gArima = nullptr;
  // Without a session in its table the gate lets every message through.
  ModelOperationTable table{};
  ModelObject object{};
  object.operations = &table;
  EXPECT_EQ(mgrEngineMessageGate(&object, 4, 1, 1), 1);
}

}  // namespace

namespace {

// The creation settings hand a data-defined interval's service to the model objects (which
// parse the interval's name through it); any other interval hands nothing.
TEST(CreateSettings, ADataDefinedIntervalHandsItsServiceToTheObjects) {
  MgrSessionState s;
  s.cycleLength = 12;
  EXPECT_EQ(mgrObjectSettings(s).intervalContext, nullptr);
  CustomIntervalService* service = reinterpret_cast<CustomIntervalService*>(&s);
  s.interval.kind = kIvlMonth;
  s.interval.customService = service;
  EXPECT_EQ(mgrObjectSettings(s).intervalContext, nullptr);
  s.interval.kind = kIvlCustom;
  const CreateSettings settings = mgrObjectSettings(s);
  EXPECT_EQ(settings.intervalContext, service);
  EXPECT_EQ(settings.seasonLength, 12);
}

}  // namespace
