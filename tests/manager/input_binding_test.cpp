// How a model's input series reach its engine: a series that covers every position the model
// needs (the series and its forecasts) is referred to where the caller keeps it (role flag
// 0x100), a shorter one is copied; a series the caller's generator made carries the flag 0x20
// (the engine takes it without its data checks). A generated series that cannot be had, a
// stored one that cannot be read and a name the engine refuses each have their own warning. A
// record of several columns in the store is bound column by column.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "counting_engine.h"
#include "engines/arima/arima_engine.h"
#include "framework/variable_store.h"
#include "manager/manager_messages.h"
#include "manager/model_inputs.h"
#include "manager/output_rows.h"
#include "manager_run_fixture.h"
#include "support/example_data.h"

namespace {

using CountingArima = manager_test::CountingEngine<armCreateExtension>;

constexpr char kArx[] = R"(<ARIMAXSpec version="1.0" name="ARX"><ARIMAXTable>
    <DependentInfo symbol="y"/></ARIMAXTable><TransferFunction number="1">
    <TFSpec index="0" symbol="%s"/></TransferFunction><Filter type="AR" numPolynomials="1">
    <Polynomial index="0" numCoefficients="1" type="SIMPLE"><Coefficient index="0" degree="1"
    coefficient="."/></Polynomial></Filter></ARIMAXSpec>)";

std::u16string arx(const char* symbol) {
  char text[1024];
  std::snprintf(text, sizeof text, kArx, symbol);
  return host::toUtf16(text);
}

// The caller's series: "long" covers the 40 observations and 3 forecasts, "short" only 30 of
// them; "broken" cannot be read; "sales" names the dependent series.
struct Inputs {
  std::vector<double> longer, shorter;
  // Records of several columns: "block" (43 values a column: three inputs, the last standing
  // for the record's constant column when the record is marked), "brief" (the same, 30 values a
  // column); `recordFlags` is their flag byte.
  std::vector<MgrSeriesColumnName> columns;
  std::vector<double> blockValues, briefValues;
  MgrSeriesRecord block{}, brief{};
  uint8_t recordFlags = 0;
  MgrSeriesStore store{this, find, nullptr, findRecord};
  static int32_t findRecord(void* context, const char16_t* name, int32_t length,
                            const MgrSeriesRecord** out) {
    auto* self = static_cast<Inputs*>(context);
    const std::u16string_view n(name, static_cast<size_t>(length));
    MgrSeriesRecord* record = n == u"block" ? &self->block : n == u"brief" ? &self->brief : nullptr;
    if (record == nullptr) return 1;
    record->flags = self->recordFlags;
    *out = record;
    return 0;
  }
  void makeRecords() {
    for (const char16_t* name : {u"b1", u"b2", u"b3"}) {
      MgrSeriesColumnName c{};
      const std::u16string_view n(name);
      c.length = static_cast<int16_t>(n.size());
      std::copy(n.begin(), n.end(), c.units);
      columns.push_back(c);
    }
    for (int t = 0; t < 43; ++t) blockValues.push_back(longer[size_t(t)]);
    for (int t = 0; t < 43; ++t) blockValues.push_back(std::cos(0.9 * t) + (t % 3));
    for (int t = 0; t < 43; ++t) blockValues.push_back(0.5 * (t % 4) + 0.05 * t);
    for (int c = 0; c < 3; ++c)
      briefValues.insert(briefValues.end(), blockValues.begin() + 43 * c,
                         blockValues.begin() + 43 * c + 30);
    block = {43, columns.data(), blockValues.data(), 3, 0};
    brief = {30, columns.data(), briefValues.data(), 3, 0};
  }
  static int32_t find(void* context, const char16_t* name, int32_t length, const double** out,
                      int64_t* count) {
    auto* self = static_cast<Inputs*>(context);
    const std::u16string_view n(name, static_cast<size_t>(length));
    const bool event = n == u"promo" || n == u"AO10OBS";
    const std::vector<double>* v = n == u"long" || event ? &self->longer
                                   : n == u"short"       ? &self->shorter
                                   : n == u"sales"       ? &self->longer
                                                         : nullptr;
    if (n == u"broken") return -5;
    if (v == nullptr) return 1;
    *out = v->data();
    *count = static_cast<int64_t>(v->size());
    return 0;
  }
};

// A generator of the series "made" (or a failure other than "no such data" when it breaks).
struct Maker {
  MgrSeriesGenerator table{this, accepts, fill, nullptr};
  int32_t answer = 0;
  static int32_t accepts(void*, const char16_t* name, int32_t length) {
    return std::u16string_view(name, static_cast<size_t>(length)) == u"made" ? 1 : 0;
  }
  static int32_t fill(void* context, const char16_t*, int32_t, double* values, int64_t capacity,
                      int64_t) {
    auto* self = static_cast<Maker*>(context);
    for (int64_t t = 0; t < capacity; ++t) values[t] = 1.0 + (t % 7);
    return self->answer;
  }
};

class InputBindingTest : public manager_test::ManagerRunTest {
 protected:
  void SetUp() override {
    ManagerRunTest::SetUp();
    host_->registerSibling("vxgarnet", CountingArima::load);
    for (int t = 0; t < 43; ++t) inputs_.longer.push_back(10.0 + 3.0 * std::sin(0.7 * t) + t % 5);
    inputs_.shorter.assign(inputs_.longer.begin(), inputs_.longer.begin() + 30);
    inputs_.makeRecords();
    for (int t = 0; t < 40; ++t) y_.push_back(5.0 + 2.0 * inputs_.longer[t] + std::cos(2.3 * t));
    generator_ = &maker_.table;
    useJournal();
  }
  // Runs the ARX model on the series with its input symbol `symbol` mapped to `data` (or the
  // list entry's other mapping `mapping`).
  void runWith(const char* symbol, const std::string& data, const std::string& mapping = "") {
    documents_["ARX"] = {'D', arx(symbol)};
    const std::string entry = mapping.empty() ? R"(<Input model=")" + std::string(symbol) +
                                                    R"(" data=")" + data + R"("/>)"
                                              : mapping;
    runList(R"(<ModelSelection><ModelSpec file="arx">)" + entry +
                R"(</ModelSpec><Holdout absolute="4"/></ModelSelection>)",
            y_, &inputs_.store);
  }
  // The role flags of every input variable the engine was given, the dependent's aside.
  static std::vector<int32_t> inputFlags() {
    std::vector<int32_t> flags;
    for (const auto& [name, role] : CountingArima::variables)
      if ((role & 0xF) == 2) flags.push_back(role);
    return flags;
  }
  bool warned(uint32_t id) const {
    const std::vector<uint32_t> ids = messageIds();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }
  Inputs inputs_;
  Maker maker_;
  std::vector<double> y_;
};

TEST_F(InputBindingTest, ACoveringSeriesIsReferredToAndAGeneratedOneFlagged) {
  struct Case {
    const char* data;
    int32_t flags;  // input role 2, 0x100 covering, 0x20 generated
  };
  for (const Case& c : {Case{"long", 0x102}, Case{"short", 0x2}, Case{"made", 0x122}}) {
    CountingArima::clear();
    runWith("x", c.data);
    EXPECT_EQ(runStatus_, 0) << c.data;
    const std::vector<int32_t> flags = inputFlags();
    ASSERT_FALSE(flags.empty()) << c.data;
    for (int32_t f : flags) EXPECT_EQ(f, c.flags) << c.data;
    session_->close(session_, 0, 0, 0);
    session_ = nullptr;
    node_->destroy(node_);
    node_ = nullptr;
  }
}

TEST_F(InputBindingTest, UnreadableAndRefusedInputsHaveTheirOwnWarnings) {
  maker_.answer = -5;
  runWith("x", "made");
  EXPECT_TRUE(warned(kMgrMsgGeneratedNotRead));
  EXPECT_FALSE(warned(kMgrMsgInputNotRead));
  session_->close(session_, 0, 0, 0);
  session_ = nullptr;
  node_->destroy(node_);
  node_ = nullptr;

  runWith("x", "broken");
  EXPECT_TRUE(warned(kMgrMsgInputNotRead));
  session_->close(session_, 0, 0, 0);
  session_ = nullptr;
  node_->destroy(node_);
  node_ = nullptr;

  // An input symbol named as the dependent series: the engine refuses the variable.
  runWith("sales", "sales");
  EXPECT_TRUE(warned(kMgrMsgInputRefused));
}

// A symbol the list entry maps to an event (its Event element) is bound to the event's series,
// flagged as an event (0x10) taken without data checks (0x20), and as not to be differenced
// (0x80) when the mapping says so; the model's description counts it as a mapped event, or as an
// outlier event when its name is one (AO or LS ... OBS or D); an ARIMA model's inputs code
// counts every input it uses, the event too.
TEST_F(InputBindingTest, AnEventTheEntryMapsIsBoundAndDescribedAsAnEvent) {
  options_.wantOutModelInfo = 1;
  struct Case {
    const char* mapping;
    int32_t flags;
    std::array<double, 3> codes;  // inputs, mapped events, outlier events
  };
  for (const Case& c :
       {Case{R"(<Event model="x" event="promo"/>)", 0x132, {1, 1, 0}},
        Case{R"(<Event model="x" event="AO10OBS" nodiff="1"/>)", 0x1B2, {1, 0, 1}}}) {
    CountingArima::clear();
    runWith("x", "", c.mapping);
    ASSERT_EQ(runStatus_, 0) << c.mapping;
    const std::vector<int32_t> flags = inputFlags();
    ASSERT_FALSE(flags.empty()) << c.mapping;
    for (int32_t f : flags) EXPECT_EQ(f, c.flags) << c.mapping;
    void* table = nullptr;
    ASSERT_EQ(session_->block->getResult(session_, kMgrResultOutModelInfo, &table), 0);
    std::vector<OutModelInfoRow> info;
    rtTableForEach(
        static_cast<NamedRecordTable*>(table),
        [](NamedRecordTable*, void* argument, void* record) -> int32_t {
          static_cast<std::vector<OutModelInfoRow>*>(argument)->push_back(
              *static_cast<OutModelInfoRow*>(record));
          return kRtVisitUnchanged;
        },
        &info);
    ASSERT_EQ(info.size(), 1u);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(info[0].descCodes[2 + k], c.codes[k]) << c.mapping;
    session_->close(session_, 0, 0, 0);
    session_ = nullptr;
    node_->destroy(node_);
    node_ = nullptr;
  }
}

// A record of several columns the store holds under the name the entry maps a symbol to is bound
// column by column: each column an input variable under its own name, flagged as an input of
// the store (0x10) taken without data checks (0x20), referred to when it reaches the positions
// the model needs (0x100: 40 observations and 3 forecasts), and as not to be differenced (0x80)
// when the record's flag byte or the entry's event mapping marks it. A marked record's last
// column is its constant, bound only to a model without an intercept of its own.
TEST_F(InputBindingTest, AStoredRecordIsBoundColumnByColumn) {
  struct Case {
    const char* what;
    const char* mapping;
    uint8_t recordFlags;
    bool noIntercept;
    std::vector<std::u16string> names;
    int32_t flags;
  };
  const Case cases[] = {
      {"plain record",
       R"(<Input model="x" data="block"/>)",
       0,
       false,
       {u"b1", u"b2", u"b3"},
       0x132},
      {"short record", R"(<Input model="x" data="brief"/>)", 0, false, {u"b1", u"b2", u"b3"}, 0x32},
      {"marked record, model with an intercept",
       R"(<Input model="x" data="block"/>)",
       1,
       false,
       {u"b1", u"b2"},
       0x1B2},
      {"marked record, model without an intercept",
       R"(<Input model="x" data="block"/>)",
       1,
       true,
       {u"b1", u"b2", u"b3"},
       0x1B2},
      {"record of an event marked not to be differenced",
       R"(<Event model="x" event="block" nodiff="1"/>)",
       0,
       false,
       {u"b1", u"b2", u"b3"},
       0x1B2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingArima::clear();
    inputs_.recordFlags = c.recordFlags;
    std::u16string doc = arx("x");
    if (c.noIntercept)
      doc.replace(doc.find(u"<ARIMAXTable>"), 13, u"<ARIMAXTable noIntercept=\"1\">");
    documents_["ARX"] = {'D', doc};
    runList(R"(<ModelSelection><ModelSpec file="arx">)" + std::string(c.mapping) +
                R"(</ModelSpec><Holdout absolute="4"/></ModelSelection>)",
            y_, &inputs_.store);
    // A record that does not reach the forecasts leaves the model without its future inputs.
    if ((c.flags & 0x100) != 0) {
      EXPECT_EQ(runStatus_, 0);
    }
    std::vector<std::u16string> names;
    for (const auto& [name, role] : CountingArima::variables) {
      if ((role & 0xF) != 2) continue;
      EXPECT_EQ(role, c.flags) << host::toUtf8(name);
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    EXPECT_EQ(names, c.names);
    session_->close(session_, 0, 0, 0);
    session_ = nullptr;
    node_->destroy(node_);
    node_ = nullptr;
  }
}

}  // namespace

namespace {

// The binding of a stored record on a recording model object: the flags of the variables, the
// windows of the columns' values and the symbol every column is bound to; the data-variable
// flag (0x40 in place of 0x10); a name the store does not hold (warned, -5) and a name the
// object refuses (warned, -5).
struct Recorder {
  struct Added {
    std::u16string name;
    int32_t role;
  };
  static inline std::vector<Added> added;
  static inline std::vector<MoDataWindow> windows;
  static inline std::vector<std::u16string> bound;
  static inline int32_t addAnswer = 0;
  static int32_t add(ModelObject*, int32_t role, const void* name, int32_t length,
                     MoVariable** out) {
    added.push_back({std::u16string(static_cast<const char16_t*>(name), size_t(length)), role});
    static MoVariable* dummy = reinterpret_cast<MoVariable*>(&added);
    *out = dummy;
    return addAnswer;
  }
  static int32_t attach(ModelObject*, MoVariable*, MoDataWindow* window, int32_t) {
    windows.push_back(*window);
    return 0;
  }
  static int32_t bind(ModelObject*, const void* name, int32_t length, MoVariable*) {
    bound.emplace_back(static_cast<const char16_t*>(name), size_t(length));
    return 0;
  }
};

TEST(StoredRecordBinding, FlagsWindowsAndSymbolOfEachColumn) {
  const MgrSeriesColumnName columns[2] = {{2, u"c1"}, {2, u"c2"}};
  const double values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  MgrSeriesRecord record{4, columns, values, 2, 0};
  struct Store {
    MgrSeriesRecord* record;
    static int32_t find(void*, const char16_t*, int32_t, const double**, int64_t*) { return 1; }
    static int32_t findRecord(void* context, const char16_t* name, int32_t length,
                              const MgrSeriesRecord** out) {
      if (std::u16string_view(name, size_t(length)) != u"rec") return 1;
      *out = static_cast<Store*>(context)->record;
      return 0;
    }
  } holder{&record};
  const MgrSeriesStore store{&holder, Store::find, nullptr, Store::findRecord};
  MgrSessionState s;
  s.stores.series = &store;
  ModelNode node;
  node.name = u"M";
  ModelOperationTable table{};
  table.addVariable = Recorder::add;
  table.setVariableData = Recorder::attach;
  table.findSymbol = Recorder::bind;
  ModelObject object{};
  object.operations = &table;

  struct Case {
    const char* what;
    MgrStoredBinding binding;
    uint8_t recordFlags;
    int32_t columns;
    int32_t flags;
  };
  const Case cases[] = {
      {"plain, reaching the need", {4, 0, 0, 0}, 0, 2, 0x132},
      {"needs more than stored", {5, 0, 0, 0}, 0, 2, 0x032},
      {"a data-variable name", {4, 0, 1, 0}, 0, 2, 0x162},
      {"the mapping's mark", {4, 0, 0, 1}, 0, 2, 0x1B2},
      {"a marked record, model with an intercept", {4, 0, 0, 0}, 1, 1, 0x1B2},
      {"a marked record, model without one", {4, 1, 1, 0}, 1, 2, 0x1E2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder::added.clear();
    Recorder::windows.clear();
    Recorder::bound.clear();
    record.flags = c.recordFlags;
    EXPECT_EQ(mgrBindStoredSeries(s, node, &object, c.binding, u"rec", u"X"), c.columns);
    ASSERT_EQ(Recorder::added.size(), size_t(c.columns));
    ASSERT_EQ(Recorder::windows.size(), size_t(c.columns));
    ASSERT_EQ(Recorder::bound.size(), size_t(c.columns));
    for (int32_t k = 0; k < c.columns; ++k) {
      EXPECT_EQ(Recorder::added[size_t(k)].name, k == 0 ? u"c1" : u"c2");
      EXPECT_EQ(Recorder::added[size_t(k)].role, c.flags);
      EXPECT_EQ(Recorder::windows[size_t(k)].start, 0);
      EXPECT_EQ(Recorder::windows[size_t(k)].count, 4);
      EXPECT_EQ(Recorder::windows[size_t(k)].data, values + 4 * k);
      EXPECT_EQ(Recorder::bound[size_t(k)], u"X");
    }
  }
  // A variable the object knows already keeps its data; a refused name and a name the store does
  // not hold end the binding with -5.
  Recorder::added.clear();
  Recorder::windows.clear();
  record.flags = 0;
  Recorder::addAnswer = 5;
  EXPECT_EQ(mgrBindStoredSeries(s, node, &object, {4, 0, 0, 0}, u"rec", u"X"), 2);
  EXPECT_TRUE(Recorder::windows.empty());
  Recorder::addAnswer = -6;
  EXPECT_EQ(mgrBindStoredSeries(s, node, &object, {4, 0, 0, 0}, u"rec", u"X"), -5);
  Recorder::addAnswer = 0;
  Recorder::added.clear();
  EXPECT_EQ(mgrBindStoredSeries(s, node, &object, {4, 0, 0, 0}, u"other", u"X"), -5);
  EXPECT_TRUE(Recorder::added.empty());
  s.stores.series = nullptr;
  EXPECT_EQ(mgrBindStoredSeries(s, node, &object, {4, 0, 0, 0}, u"rec", u"X"), -5);
}

}  // namespace

// The log driver deaths model with the seat-belt law as its input (examples/), the law given
// only as far as each case says. An input that covers the data but ends before the horizon
// still serves the fit: over the 192 months R's arima(log(deaths), order = c(0,1,1), seasonal =
// c(0,1,1) period 12, xreg = law, method = "ML") on the same rows gives ma1 -0.6922620966 and
// sma1 -0.8815487094 (tests/e2e/fit_reference.R; our (1 - theta B) flips the sign), and the
// forecasts go as far as the law reaches. A law with a gap inside the data is left out, and the
// status log notes the dropped input.
TEST_F(InputBindingTest, AnInputEndingBeforeTheHorizonServesTheFitAndCutsTheForecasts) {
  const std::string root = std::string(TM_TEST_DATA_DIR) + "/../../examples/";
  std::ifstream specFile(root + "specs/driver_deaths_law.xml");
  documents_["DRIVER_DEATHS_LAW"] = {
      'D', host::toUtf16(std::string{std::istreambuf_iterator<char>(specFile), {}})};
  const std::vector<double> deaths = test_support::exampleColumn("ukdriverdeaths.csv", 1);
  const std::vector<double> law = test_support::exampleColumn("ukdriverdeaths.csv", 2);
  ASSERT_EQ(deaths.size(), 192u);
  ASSERT_EQ(law.size(), 204u);
  struct Store {
    MgrSeriesStore store{this, find, nullptr};
    std::vector<double> law;
    static int32_t find(void* context, const char16_t* name, int32_t length, const double** values,
                        int64_t* count) {
      if (std::u16string_view(name, static_cast<size_t>(length)) != u"law") return 1;
      const auto* self = static_cast<Store*>(context);
      *values = self->law.data();
      *count = static_cast<int64_t>(self->law.size());
      return 0;
    }
  };
  struct Case {
    size_t lawValues;  // the law's values from January 1969 on
    int gap;           // a month of the data whose law value is missing; -1: none
    bool kept;
    size_t forecasts;  // of the LEAD of 3
  };
  for (const Case& c : {Case{192, -1, true, 0}, Case{194, -1, true, 2}, Case{204, -1, true, 3},
                        Case{204, 100, false, 3}}) {
    const std::string what = std::to_string(c.lawValues) + " gap " + std::to_string(c.gap);
    Store store;
    store.law.assign(law.begin(), law.begin() + static_cast<std::ptrdiff_t>(c.lawValues));
    if (c.gap >= 0) store.law[static_cast<size_t>(c.gap)] = kRtMissing;
    runList(R"(<ModelSelection><ModelSpec file="driver_deaths_law"/></ModelSelection>)", deaths,
            &store.store, 12);
    ASSERT_EQ(runStatus_, 0) << what;
    std::map<int32_t, double> ma;
    bool withLaw = false;
    for (const EstimatesRow& row : rows<EstimatesRow>(kMgrResultOutest)) {
      if (mgrNameText(row.component) == u"MA") ma[row.lag] = row.estimate;
      if (mgrNameText(row.varType) == u"INPUT" && mgrNameText(row.variable) == u"law")
        withLaw = true;
    }
    EXPECT_EQ(withLaw, c.kept) << what;
    // A model that fits without an input it was given says so in the status log.
    bool droppedNoted = false;
    for (const OutlogRow& row : rows<OutlogRow>(kMgrResultOutlog))
      droppedNoted =
          droppedNoted ||
          (row.status == static_cast<double>(kMgrLogDroppedInputs) &&
           std::u16string_view(row.text, static_cast<size_t>(row.textLength)) == u"Dropped inputs");
    EXPECT_EQ(droppedNoted, !c.kept) << what;
    if (c.kept) {
      // The fit stops at the default convergence criterion, about 1e-3 short of R's optimum.
      EXPECT_NEAR(ma[1], 0.6922620966, 2e-3 * 0.6922620966) << what;
      EXPECT_NEAR(ma[12], 0.8815487094, 2e-3 * 0.8815487094) << what;
    }
    std::vector<double> predicted(195);
    ASSERT_EQ(session_->block->getSeriesArrays(session_, 195, nullptr, predicted.data(), nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    for (size_t t = 192; t < 195; ++t)
      EXPECT_EQ(rtIsMissing(predicted[t]), t >= 192 + c.forecasts) << what << " at " << t;
    reset();
  }
}
