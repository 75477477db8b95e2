// How a model's input series reach its engine: a series that covers every position the model
// needs (the series and its forecasts) is referred to where the caller keeps it (role flag
// 0x100), a shorter one is copied; a series the caller's generator made carries the flag 0x20
// (the engine takes it without its data checks). A generated series that cannot be had, a
// stored one that cannot be read and a name the engine refuses each have their own warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "counting_engine.h"
#include "engines/arima/arima_engine.h"
#include "manager/manager_messages.h"
#include "manager/output_rows.h"
#include "manager_run_fixture.h"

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
  MgrSeriesStore store{this, find, nullptr};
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

}  // namespace
