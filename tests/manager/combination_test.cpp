// Tests of combinations through a session: three candidates (simple and linear smoothing and an
// AR(1) model) combined by AVERAGE, OLS and AICC. Each source is also run alone, in a session of
// its own, for its forecasts and statistics; the combination must be
//   AVERAGE  the mean of the three forecasts at every position,
//   OLS      least squares without intercept over the fit span: its errors are orthogonal to
//            every source's predictions (the normal equations, F'(y - F w) = 0),
//   AICC     Akaike weights exp(-(AICC_i - min AICC) / 2) / sum over the sources' own AICC
//            (Burnham and Anderson 2002, section 2.9),
// and the score document of a selected combination names its sources' groups. A combination
// may stand at the root of the list; it takes only sources of the series' kind (intermittent
// demand or not) with one demand base; in run mode 4 it forecasts with the caller's stored
// weights as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "counting_engine.h"
#include "engines/combine/combine_engine.h"
#include "framework/engine_extension.h"
#include "host/platform/host_impl.h"
#include "manager/combination_adapter.h"
#include "manager/combination_results.h"
#include "manager/manager_messages.h"
#include "manager/output_rows.h"
#include "manager/session_state.h"
#include "manager_run_fixture.h"
#include "runtime/trap.h"
#include "support/example_data.h"

namespace {

constexpr char kLinear[] = R"(<ESMSpec version="1.0"><ESMSpecTable modelCode="LINEAR"
    selectionCode="RMSE" name="LINEAR"><ESMTransform code="NONE"/></ESMSpecTable></ESMSpec>)";

// An adjusting series "scale" among the caller's series, and the one post-adjustment that
// multiplies the forecasts by it.
struct ScaleAdjustment {
  std::vector<double> values;
  MgrSeriesStore store{this, find, nullptr};
  MgrAdjustment multiply = [] {
    MgrAdjustment entry{};
    entry.postOperation = kMgrAdjustMultiply;
    entry.variableLength = 5;
    std::copy_n(u"scale", 5, entry.variable);
    return entry;
  }();
  MgrAdjustments adjustments{&multiply, &multiply, 1, 0, 1};
  static int32_t find(void* context, const char16_t* name, int32_t length, const double** out,
                      int64_t* count) {
    if (std::u16string_view(name, static_cast<size_t>(length)) != u"scale") return 1;
    const auto& v = static_cast<ScaleAdjustment*>(context)->values;
    *out = v.data();
    *count = static_cast<int64_t>(v.size());
    return 0;
  }
};

class CombinationTest : public manager_test::ManagerRunTest {
 protected:
  void SetUp() override {
    ManagerRunTest::SetUp();
    documents_["LINEAR"] = {'4', host::toUtf16(kLinear)};
  }
  void combination(const std::string& method, const std::string& more = "") {
    documents_["COMBO"] = {
        'I', host::toUtf16(R"(<ModelCombination label="three ]]&gt; &quot;a&quot; &amp; &lt;b&gt;">
        <ModelSpec file="simple"/><ModelSpec file="linear"/><ModelSpec file="ar1"/>
        <WeightMethod name=")" +
                           method + R"("/>)" + more + "</ModelCombination>")};
  }
  // The chosen model's predictions over the window (the series and three forecasts).
  std::vector<double> predictions(size_t window = kLength + 3) {
    std::vector<double> p(window);
    int64_t first = 0, count = 0;
    EXPECT_EQ(
        session_->block->getSeriesArrays(session_, static_cast<int64_t>(window), nullptr, p.data(),
                                         nullptr, nullptr, nullptr, nullptr, &first, &count),
        0);
    return p;
  }
  // Each source alone: its predictions and its AICC.
  void sources() {
    for (const char* name : {"simple", "linear", "ar1"}) {
      run(name, y_);
      alone_.push_back(predictions());
      for (const OutstatRow& row : rows<OutstatRow>(kMgrResultOutstat))
        if (std::u16string_view(row.region, 3) == u"FIT") aicc_.push_back(row.fit.AICC);
      reset();
    }
    ASSERT_EQ(aicc_.size(), 3u);
  }
  void runCombination() {
    runList(R"(<ModelSelection><ModelSpec file="combo"/><Holdout absolute="4"/>
               </ModelSelection>)",
            y_);
    ASSERT_EQ(runStatus_, 0);
  }
  // The combination's own rows of OUTEST (its sources' rows come before them) or of another
  // estimates table.
  std::vector<EstimatesRow> combinationOutest(int32_t id = kMgrResultOutest) {
    std::vector<EstimatesRow> own;
    for (const EstimatesRow& row : rows<EstimatesRow>(id))
      if (row.modelKind == kMgrNodeCombination) own.push_back(row);
    return own;
  }
  std::vector<double> weights(int32_t id = kMgrResultOutest) {
    std::vector<double> w;
    for (const EstimatesRow& row : combinationOutest(id)) w.push_back(row.estimate);
    return w;
  }

  // Whether every source alone predicts position t, and their mean there.
  bool present(size_t t) const {
    return std::none_of(alone_.begin(), alone_.end(),
                        [t](const std::vector<double>& p) { return rtIsMissing(p[t]); });
  }
  double mean(size_t t) const { return (alone_[0][t] + alone_[1][t] + alone_[2][t]) / 3; }

  static constexpr int kLength = 36;
  const std::vector<double> y_ = series(kLength);
  std::vector<std::vector<double>> alone_;
  std::vector<double> aicc_;
};

TEST_F(CombinationTest, AverageIsTheMeanOfTheForecasts) {
  sources();
  combination("AVERAGE");
  runCombination();
  const std::vector<double> combined = predictions();
  for (size_t t = 0; t < combined.size(); ++t) {
    if (rtIsMissing(alone_[0][t]) || rtIsMissing(alone_[1][t]) || rtIsMissing(alone_[2][t]))
      continue;
    EXPECT_NEAR(combined[t], (alone_[0][t] + alone_[1][t] + alone_[2][t]) / 3, 1e-9) << t;
  }
  EXPECT_FALSE(rtIsMissing(combined[kLength + 2]));
}

// A chosen combination's forecasts are post-adjusted in its held result record: the mean of the
// sources' own forecasts times the adjusting series, the standard errors times its size, the
// errors measured on the caller's series. A fetch shorter than the combined positions counts
// no forecasts.
TEST_F(CombinationTest, AChosenCombinationIsPostAdjustedInItsHeldResults) {
  sources();
  combination("AVERAGE");
  runCombination();
  const size_t window = kLength + 3;
  std::vector<double> plainSe(window);
  ASSERT_EQ(
      session_->block->getSeriesArrays(session_, static_cast<int64_t>(window), nullptr, nullptr,
                                       nullptr, nullptr, nullptr, plainSe.data(), nullptr, nullptr),
      0);
  reset();

  ScaleAdjustment scale;
  for (size_t t = 0; t < window; ++t) scale.values.push_back(t % 2 == 0 ? -2.0 : 3.0);
  adjustments_ = &scale.adjustments;
  runList(R"(<ModelSelection><ModelSpec file="combo"/><Holdout absolute="4"/>
             </ModelSelection>)",
          y_, &scale.store);
  ASSERT_EQ(runStatus_, 0);
  std::vector<std::vector<double>> got(5, std::vector<double>(window));
  int64_t first = 0, count = 0;
  ASSERT_EQ(session_->block->getSeriesArrays(session_, static_cast<int64_t>(window), nullptr,
                                             got[0].data(), got[1].data(), got[2].data(),
                                             got[3].data(), got[4].data(), &first, &count),
            0);
  EXPECT_EQ(first, kLength);
  EXPECT_EQ(count, 3);
  int checked = 0;
  for (size_t t = 0; t < window; ++t) {
    if (!present(t)) continue;
    ++checked;
    EXPECT_NEAR(got[0][t], scale.values[t] * mean(t), 1e-9) << t;
    EXPECT_NEAR(got[4][t], std::fabs(scale.values[t]) * plainSe[t], 1e-9) << t;
    if (t < static_cast<size_t>(kLength))
      EXPECT_NEAR(got[1][t], y_[t] - got[0][t], 1e-9) << t;
    else
      EXPECT_TRUE(rtIsMissing(got[1][t])) << t;
  }
  EXPECT_GT(checked, kLength / 2);
  const ModelNode& combined = *mgrStateOf(session_)->root->children.at(0);
  ASSERT_EQ(combined.type, kMgrNodeCombination);
  EXPECT_NE(combined.held, nullptr);
  ASSERT_EQ(session_->block->getSeriesArrays(session_, static_cast<int64_t>(window) - 1, nullptr,
                                             got[0].data(), nullptr, nullptr, nullptr, nullptr,
                                             &first, &count),
            0);
  EXPECT_EQ(first, kLength);
  EXPECT_EQ(count, 0);
  // A full release drops the held record with the object: the series are then not available.
  MgrSessionState& state = *mgrStateOf(session_);
  ModelNode& node = *state.root->children.at(0);
  EXPECT_EQ(mgrCombineRelease(state, node, 1), 0);
  EXPECT_EQ(node.held, nullptr);
  EXPECT_EQ(node.combination.engineObject, nullptr);
  EXPECT_EQ(mgrCombineParameterCount(node), 0);
  EXPECT_EQ(session_->block->getSeriesArrays(session_, static_cast<int64_t>(window), nullptr,
                                             got[0].data(), nullptr, nullptr, nullptr, nullptr,
                                             &first, &count),
            kMgrFailure);
}

TEST_F(CombinationTest, OlsSolvesTheNormalEquationsOverTheFitSpan) {
  sources();
  combination("OLS");
  runCombination();
  const std::vector<double> w = weights();
  ASSERT_EQ(w.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    double gradient = 0, scale = 0;
    for (size_t t = 0; t < static_cast<size_t>(kLength); ++t) {
      if (rtIsMissing(alone_[0][t]) || rtIsMissing(alone_[1][t]) || rtIsMissing(alone_[2][t]))
        continue;
      const double e = y_[t] - (w[0] * alone_[0][t] + w[1] * alone_[1][t] + w[2] * alone_[2][t]);
      gradient += alone_[i][t] * e;
      scale += std::abs(alone_[i][t] * y_[t]);
    }
    EXPECT_LT(std::abs(gradient), 1e-9 * scale) << i;
  }
  const std::vector<double> combined = predictions();
  const size_t t = kLength + 1;
  EXPECT_NEAR(combined[t], w[0] * alone_[0][t] + w[1] * alone_[1][t] + w[2] * alone_[2][t], 1e-9);
}

TEST_F(CombinationTest, AiccFollowsTheAkaikeWeights) {
  sources();
  combination("AICC");
  runCombination();
  const std::vector<double> w = weights();
  ASSERT_EQ(w.size(), 3u);
  const double least = std::min({aicc_[0], aicc_[1], aicc_[2]});
  double total = 0;
  for (double a : aicc_) total += std::exp(-(a - least) / 2);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_NEAR(w[i], std::exp(-(aicc_[i] - least) / 2) / total, 1e-12);
}

TEST_F(CombinationTest, TheScoreOfASelectedCombinationNamesItsSources) {
  combination("AVERAGE", R"(<STDERRMode name="ESTCORR"/>)");
  runCombination();
  manager_test::Capture capture;
  ASSERT_EQ(session_->block->writeScore(session_, &manager_test::gSink, &capture), 0);
  const auto doc = xmlis_test::parse(capture.text);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->attributes.at("semantic"), "CSLScore");
  EXPECT_EQ(doc->itemNames(),
            (std::vector<std::string>{"modelInfo", "SCORE_1", "SCORE_2", "SCORE_3", "SCORE_4",
                                      "ncontrol", "rootScore"}));
  EXPECT_EQ(doc->at("rootScore")->value()->text, " \"SCORE_4\"");
  EXPECT_EQ(codeText(*doc->at("SCORE_4/XDESCR")->value()), "10O011100000000000");
  const auto csl = xmlis_test::parse(doc->at("SCORE_4/XML")->value()->text);
  ASSERT_NE(csl, nullptr);
  EXPECT_EQ(csl->attributes.at("content"), "CSLScore");
  EXPECT_EQ(csl->itemNames(),
            (std::vector<std::string>{"modelInfo", "combineInfo", "estcorrMatrix"}));
  EXPECT_EQ(csl->at("estcorrMatrix")->value()->attributes.at("n"), "9");
  EXPECT_EQ(std::stoi(csl->at("modelInfo/seMode")->value()->text), 1);
  EXPECT_EQ(csl->at("combineInfo/sourceScores")->value()->text,
            "\"SCORE_1\" \"SCORE_2\" \"SCORE_3\" ");
  // The label escaped in the nested document, and that document carried in CDATA: both levels
  // read back to the text.
  EXPECT_EQ(csl->at("modelInfo/modelLabel")->value()->text, " \"three ]]> \"a\" & <b>\"");
}

TEST_F(CombinationTest, ACombinationWhoseSourcesAllFailIsNotChosen) {
  documents_["COMBO"] = {'I', host::toUtf16(R"(<ModelCombination><ModelSpec file="ar1"/>
      <WeightMethod name="OLS"/></ModelCombination>)")};
  // Two values: too few for the AR(1) source; the combination logs its own row and is not
  // chosen (the series falls back to the default list).
  runList(R"(<ModelSelection><ModelSpec file="combo"/></ModelSelection>)", {1.0, 2.0});
  bool logged = false;
  for (const OutlogRow& row : rows<OutlogRow>(kMgrResultOutlog))
    logged = logged || std::u16string(mgrNameText(row.variable)) == u"combo";
  EXPECT_TRUE(logged);
  const MgrSelectedSummary* chosen = session_->block->selected;
  EXPECT_NE(std::u16string_view(chosen->name == nullptr ? u"" : chosen->name,
                                static_cast<size_t>(chosen->nameLength)),
            u"combo");
}

// The engine's failure is logged by its detail code: least squares on two identical sources has
// no unique solution ("Solver failed", 5000), and the combination is not chosen.
TEST_F(CombinationTest, AnEngineFailureIsLoggedByItsDetailCode) {
  documents_["TWIN"] = documents_["SIMPLE"];
  documents_["COMBO"] = {'I', host::toUtf16(R"(<ModelCombination><ModelSpec file="simple"/>
      <ModelSpec file="twin"/><WeightMethod name="OLS"/></ModelCombination>)")};
  runList(R"(<ModelSelection><ModelSpec file="combo"/><ModelSpec file="linear"/>
      <Holdout absolute="4"/></ModelSelection>)",
          y_);
  ASSERT_EQ(runStatus_, 0);
  bool logged = false;
  for (const OutlogRow& row : rows<OutlogRow>(kMgrResultOutlog))
    logged = logged || (std::u16string(mgrNameText(row.variable)) == u"combo" &&
                        row.status == static_cast<double>(kMgrLogFitFailed) &&
                        std::u16string_view(row.text, static_cast<size_t>(row.textLength)) ==
                            u"Solver failed");
  EXPECT_TRUE(logged);
  const MgrSelectedSummary* chosen = session_->block->selected;
  EXPECT_EQ(std::u16string_view(chosen->name, static_cast<size_t>(chosen->nameLength)), u"linear");
}

// The list's root is the combination itself, in the selecting mode and in the mode that fits
// the list's model: either way the forecasts are the mean of the sources' own.
TEST_F(CombinationTest, ACombinationAtTheRootIsTheSeriesModel) {
  sources();
  for (const int32_t mode : {1, 2}) {
    runMode_ = mode;
    runList(R"(<ModelCombination><ModelSpec file="simple"/><ModelSpec file="linear"/>
        <ModelSpec file="ar1"/><WeightMethod name="AVERAGE"/></ModelCombination>)",
            y_);
    ASSERT_EQ(runStatus_, 0) << mode;
    EXPECT_EQ(session_->block->view->outcomeKind, kMgrKindModel) << mode;
    EXPECT_EQ(session_->block->selected->nodeType, kMgrNodeCombination) << mode;
    const std::vector<double> combined = predictions();
    for (size_t t = 0; t < combined.size(); ++t)
      if (present(t)) {
        EXPECT_NEAR(combined[t], mean(t), 1e-9) << mode << " " << t;
      }
    EXPECT_FALSE(rtIsMissing(combined[kLength + 2])) << mode;
    EXPECT_EQ(weights().size(), 3u) << mode;
    reset();
  }
}

constexpr char kIdmBase[] = R"(<IDMSpec version="1.0" name="IDM%s"><IDMSpecTable
    modelCode="BEST" selectionCode="RMSE" base="%s"/></IDMSpec>)";

std::u16string idmSpec(const char* name, const char* base) {
  char text[256];
  std::snprintf(text, sizeof text, kIdmBase, name, base);
  return host::toUtf16(text);
}

// Sources of the other kind take no part: for a series without intermittent demand, an
// intermittent-demand source is left out (a combination of such sources only is not made).
TEST_F(CombinationTest, ASeriesWithoutIntermittentDemandLeavesOutIntermittentSources) {
  documents_["IDMZERO"] = {'C', idmSpec("ZERO", "0")};
  documents_["MIXED"] = {'I', host::toUtf16(R"(<ModelCombination><ModelSpec file="simple"/>
      <ModelSpec file="idmzero"/><WeightMethod name="AVERAGE"/></ModelCombination>)")};
  documents_["DEMAND"] = {'I', host::toUtf16(R"(<ModelCombination><ModelSpec file="idmzero"/>
      <WeightMethod name="AVERAGE"/></ModelCombination>)")};
  runList(R"(<ModelSelection><ModelSpec file="mixed"/><ModelSpec file="demand"/>
      <Holdout absolute="4"/></ModelSelection>)",
          y_);
  ASSERT_EQ(runStatus_, 0);
  ASSERT_EQ(session_->block->view->intermittent, 0);
  const auto selected = session_->block->selected;
  EXPECT_EQ(std::u16string_view(selected->name, static_cast<size_t>(selected->nameLength)),
            u"mixed");
  const auto estimates = combinationOutest();
  ASSERT_EQ(estimates.size(), 1u);
  EXPECT_EQ(std::u16string(mgrNameText(estimates[0].component)), u"simple");
  EXPECT_EQ(estimates[0].estimate, 1.0);
  bool notMade = false;
  for (const OutlogRow& row : rows<OutlogRow>(kMgrResultOutlog))
    notMade = notMade || (std::u16string(mgrNameText(row.variable)) == u"demand" &&
                          row.status == static_cast<double>(kMgrLogResources) &&
                          std::u16string_view(row.text, static_cast<size_t>(row.textLength)) ==
                              u"No combination created");
  EXPECT_TRUE(notMade);
}

// For a series with intermittent demand, the intermittent-demand sources must share the first
// one's demand base (another base drops the source with a warning), and their weights are
// averaged whatever method the combination names (a note says so).
TEST_F(CombinationTest, IntermittentSourcesShareOneDemandBaseAndAreAveraged) {
  documents_["IDMZERO"] = {'C', idmSpec("ZERO", "0")};
  // A base within the demand analysis's tolerance of 0 (1e-12): the same demands, another base.
  documents_["IDMTINY"] = {'C', idmSpec("TINY", "1e-13")};
  documents_["IDMAUTO"] = {'C', idmSpec("AUTO", ".")};
  documents_["COMBO"] = {'I', host::toUtf16(R"(<ModelCombination><ModelSpec file="idmzero"/>
      <ModelSpec file="idmtiny"/><ModelSpec file="idmauto"/><WeightMethod name="OLS"/>
      </ModelCombination>)")};
  std::vector<double> demand(48, 0.0);
  for (int t = 2; t < 48; t += 3 + t % 4) demand[static_cast<size_t>(t)] = 2.0 + t % 5;
  useJournal();
  runList(R"(<ModelSelection><ModelSpec file="combo"/><Holdout absolute="6"/>
      </ModelSelection>)",
          demand);
  ASSERT_EQ(runStatus_, 0);
  ASSERT_EQ(session_->block->view->intermittent, 1);
  // The automatic base of a series of zeros and demands is 0: that source stays.
  std::vector<std::u16string> kept;
  for (const EstimatesRow& row : combinationOutest()) {
    kept.emplace_back(mgrNameText(row.component));
    EXPECT_EQ(row.estimate, 0.5);
  }
  EXPECT_EQ(kept, (std::vector<std::u16string>{u"idmzero", u"idmauto"}));
  // Result 12: the handle of the chosen combination's reference IDM source, a source of the
  // base 0 the kept sources share.
  int64_t reference = 0;
  ASSERT_EQ(session_->block->getResult(session_, 12, &reference), 0);
  ASSERT_NE(reference, 0);
  const auto* source = reinterpret_cast<const ModelNode*>(reference);
  EXPECT_EQ(source->type, kMgrNodeIdm);
  EXPECT_EQ(source->idm.base, 0.0);
  EXPECT_TRUE(source->name == u"idmzero" || source->name == u"idmauto");
  const std::vector<uint32_t> ids = messageIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), kMgrMsgIdmBaseDiffers), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), kMgrMsgIdmAverageForced), ids.end());
}

// An intermittent series with three empty periods at its end: the combination of two
// intermittent-demand sources is forecast after them, as its sources are. A demand of 5 every
// fourth period: both sources' rates are 5 / 4 = 1.25 (every size 5, every interval 4, the open
// one to the axis' end included: any smoothing of a constant is that constant), and so is their
// mean.
TEST_F(CombinationTest, AnIntermittentCombinationIsForecastAfterTheEmptyPeriods) {
  documents_["IDMZERO"] = {'C', idmSpec("ZERO", "0")};
  documents_["IDMAUTO"] = {'C', idmSpec("AUTO", ".")};
  documents_["COMBO"] = {'I', host::toUtf16(R"(<ModelCombination><ModelSpec file="idmzero"/>
      <ModelSpec file="idmauto"/><WeightMethod name="AVERAGE"/></ModelCombination>)")};
  std::vector<double> y(40, 0.0);
  for (size_t t = 3; t < 40; t += 4) y[t] = 5.0;
  y.insert(y.end(), 3, kRtMissing);
  runList(R"(<ModelSelection><ModelSpec file="combo"/></ModelSelection>)", y);
  ASSERT_EQ(runStatus_, 0);
  ASSERT_EQ(session_->block->view->intermittent, 1);
  std::vector<double> p(50, 99.0);
  int64_t first = 0, count = 0;
  ASSERT_EQ(session_->block->getSeriesArrays(session_, 50, nullptr, p.data(), nullptr, nullptr,
                                             nullptr, nullptr, &first, &count),
            0);
  EXPECT_EQ(first, 43);
  EXPECT_EQ(session_->block->spans[3], 43);
  for (size_t t = 43; t < 43 + 3; ++t) EXPECT_NEAR(p[t], 1.25, 1e-12) << t;
}

// Two intermittent-demand models on the spare-parts demand (examples/data/spare_parts.csv),
// Croston's method and the average-demand method on the base 0, combined by their mean. The
// reference computed here from the demand positions (the periods whose demand is not 0) and
// the sources' own per-period forecasts, each source run alone:
//   record k covers the periods after demand k-1 up to demand k (record 0 from the first
//   period); over it the combination is the mean of the sources' forecasts at demand k's
//   period; past the last demand it is the mean at each period;
//   the statistics of fit are those of the demand sizes of records 1 to K-1: size y[p_k]
//   against (p_k - p_{k-1}) times the combined rate at p_k; SSE = sum of squared differences,
//   MAE = mean absolute difference.
TEST_F(CombinationTest, IntermittentSourcesAreCombinedPerDemandRecord) {
  const auto spec = [](const char* file) {
    std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/../../examples/specs/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return host::toUtf16(text.str());
  };
  documents_["SPARE_PARTS_CROSTON"] = {'C', spec("spare_parts_croston.xml")};
  documents_["SPARE_PARTS_ADEM"] = {'C', spec("spare_parts_adem.xml")};
  const std::vector<double> y = test_support::exampleSeries("spare_parts.csv");
  const size_t n = y.size(), window = n + 3;
  runMode_ = 2;
  std::vector<std::vector<double>> alone;
  for (const char* file : {"spare_parts_croston", "spare_parts_adem"}) {
    runList(std::string(R"(<ModelSelection><ModelSpec file=")") + file + R"("/></ModelSelection>)",
            y);
    ASSERT_EQ(runStatus_, 0) << file;
    alone.push_back(predictions(window));
    reset();
  }
  runList(R"(<ModelCombination><ModelSpec file="spare_parts_croston"/>
      <ModelSpec file="spare_parts_adem"/><WeightMethod name="AVERAGE"/></ModelCombination>)",
          y);
  ASSERT_EQ(runStatus_, 0);
  ASSERT_EQ(session_->block->view->intermittent, 1);
  const std::vector<double> combined = predictions(window);
  std::vector<size_t> demands;
  for (size_t t = 0; t < n; ++t)
    if (y[t] != 0) demands.push_back(t);
  ASSERT_EQ(demands.size(), 47u);
  auto mean = [&](size_t t) { return (alone[0][t] + alone[1][t]) / 2; };
  size_t record = 0;
  for (size_t t = 0; t < window; ++t) {
    while (record < demands.size() && demands[record] < t) ++record;
    const size_t at = record < demands.size() ? demands[record] : t;
    ASSERT_FALSE(rtIsMissing(alone[0][at]) || rtIsMissing(alone[1][at])) << t;
    EXPECT_NEAR(combined[t], mean(at), 1e-12) << t;
  }
  double sse = 0, absolute = 0;
  for (size_t k = 1; k < demands.size(); ++k) {
    const double e =
        y[demands[k]] - static_cast<double>(demands[k] - demands[k - 1]) * mean(demands[k]);
    sse += e * e;
    absolute += std::abs(e);
  }
  bool found = false;
  for (const OutstatRow& row : rows<OutstatRow>(kMgrResultOutstat)) {
    if (std::u16string_view(row.region, static_cast<size_t>(row.regionLength)) != u"FIT" ||
        row.fit.nobs != 46)
      continue;
    found = true;
    EXPECT_NEAR(row.fit.SSE, sse, 1e-9 * sse);
    EXPECT_NEAR(row.fit.MAE, absolute / 46, 1e-12);
  }
  EXPECT_TRUE(found);
  reset();

  // Post-adjusted, with the statistics asked of the adjusted forecasts: each predicted size
  // takes the adjustment at its record's last period.
  ScaleAdjustment scale;
  for (size_t t = 0; t < window; ++t)
    scale.values.push_back(1.0 + 0.5 * static_cast<double>(t % 3));
  adjustments_ = &scale.adjustments;
  options_.outstatSource = 1;
  runList(R"(<ModelCombination><ModelSpec file="spare_parts_croston"/>
      <ModelSpec file="spare_parts_adem"/><WeightMethod name="AVERAGE"/></ModelCombination>)",
          y, &scale.store);
  ASSERT_EQ(runStatus_, 0);
  double adjustedSse = 0;
  for (size_t k = 1; k < demands.size(); ++k) {
    const double e = y[demands[k]] - static_cast<double>(demands[k] - demands[k - 1]) *
                                         mean(demands[k]) * scale.values[demands[k]];
    adjustedSse += e * e;
  }
  found = false;
  for (const OutstatRow& row : rows<OutstatRow>(kMgrResultOutstat)) {
    if (std::u16string_view(row.region, static_cast<size_t>(row.regionLength)) != u"FIT" ||
        row.fit.nobs != 46)
      continue;
    found = true;
    EXPECT_NEAR(row.fit.SSE, adjustedSse, 1e-9 * adjustedSse);
  }
  EXPECT_TRUE(found);
}

// One intermittent-demand model (Croston's method on the spare-parts demand,
// examples/data/spare_parts.csv) measures its fit over its demand records 1 to K-1: the rate
// of record k, y[p_k] / (p_k - p_{k-1}) with p_k the period of demand k, against the predicted
// rate, which is the model's per-period forecast at p_k. Asked for the statistics of the
// adjusted forecasts, the predicted rate is multiplied by the adjusting series at p_k; without
// that the statistics stay those of the unadjusted rates. SSE and MAE are summed here.
TEST_F(CombinationTest, AnIntermittentModelMeasuresItsAdjustedRatesWhenAsked) {
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/../../examples/specs/spare_parts_croston.xml");
  std::stringstream text;
  text << in.rdbuf();
  documents_["SPARE_PARTS_CROSTON"] = {'C', host::toUtf16(text.str())};
  const std::vector<double> y = test_support::exampleSeries("spare_parts.csv");
  const size_t n = y.size(), window = n + 3;
  const std::string list = R"(<ModelSelection><ModelSpec file="spare_parts_croston"/>
      </ModelSelection>)";
  runMode_ = 2;
  runList(list, y);
  ASSERT_EQ(runStatus_, 0);
  const std::vector<double> alone = predictions(window);
  reset();
  std::vector<size_t> demands;
  for (size_t t = 0; t < n; ++t)
    if (y[t] != 0) demands.push_back(t);
  ScaleAdjustment scale;
  for (size_t t = 0; t < window; ++t)
    scale.values.push_back(1.0 + 0.5 * static_cast<double>(t % 3));
  const auto reference = [&](bool adjusted, double& sse, double& mae) {
    sse = mae = 0;
    for (size_t k = 1; k < demands.size(); ++k) {
      const size_t p = demands[k];
      const double rate = y[p] / static_cast<double>(p - demands[k - 1]);
      const double e = rate - alone[p] * (adjusted ? scale.values[p] : 1.0);
      sse += e * e;
      mae += std::abs(e);
    }
    mae /= static_cast<double>(demands.size() - 1);
  };
  for (const int32_t source : {0, 1}) {
    adjustments_ = &scale.adjustments;
    options_.outstatSource = source;
    runList(list, y, &scale.store);
    ASSERT_EQ(runStatus_, 0) << source;
    double sse = 0, mae = 0;
    reference(source == 1, sse, mae);
    bool found = false;
    for (const OutstatRow& row : rows<OutstatRow>(kMgrResultOutstat)) {
      if (std::u16string_view(row.region, static_cast<size_t>(row.regionLength)) != u"FIT")
        continue;
      found = true;
      EXPECT_EQ(row.fit.nobs, static_cast<int32_t>(demands.size() - 1)) << source;
      EXPECT_NEAR(row.fit.SSE, sse, 1e-9 * sse) << source;
      EXPECT_NEAR(row.fit.MAE, mae, 1e-9 * mae) << source;
    }
    EXPECT_TRUE(found) << source;
    reset();
  }
}

// The caller's stored weights, found under the series, "*" and the combination's name.
struct StoredWeights {
  MgrParameterStore store{this, find};
  std::vector<MgrParameterEntry> entries;
  std::u16string askedList, askedModel;

  void add(std::u16string_view component, double weight) {
    MgrParameterEntry e{};
    e.parameterLength = 6;
    std::copy_n(u"WEIGHT", 6, e.parameter);
    e.componentLength = static_cast<int16_t>(component.size());
    std::copy(component.begin(), component.end(), e.component);
    e.values[0] = weight;
    entries.push_back(e);
  }
  static int32_t find(void* context, const char16_t*, int32_t, const char16_t* list,
                      int32_t listLength, const char16_t* model, int32_t modelLength,
                      const MgrParameterEntry** out, int32_t* count) {
    auto* self = static_cast<StoredWeights*>(context);
    if (std::u16string_view(list, static_cast<size_t>(listLength)) != u"*") return 1;
    self->askedList.assign(list, static_cast<size_t>(listLength));
    self->askedModel.assign(model, static_cast<size_t>(modelLength));
    *out = self->entries.data();
    *count = static_cast<int32_t>(self->entries.size());
    return 0;
  }
};

// Run mode 4 forecasts with the stored weights held as they are (they need not sum to one); a
// source no entry names takes no part. Weights that cannot be used (an entry naming no source)
// are reported and the weights are estimated by the combination's method.
TEST_F(CombinationTest, RunModeFourForecastsWithTheStoredWeights) {
  sources();
  const std::string list = R"(<ModelCombination><ModelSpec file="simple"/>
      <ModelSpec file="linear"/><ModelSpec file="ar1"/><WeightMethod name="AVERAGE"/>
      </ModelCombination>)";
  StoredWeights stored;
  stored.add(u"SIMPLE", 0.25);
  stored.add(u"linear", 0.8);
  parameters_ = &stored.store;
  runMode_ = 4;
  options_.wantEstimates = 1;
  useJournal();
  runList(list, y_);
  ASSERT_EQ(runStatus_, 0);
  EXPECT_EQ(stored.askedModel, u"LIST");
  std::vector<double> combined = predictions();
  for (size_t t = 0; t < combined.size(); ++t)
    if (present(t)) {
      EXPECT_NEAR(combined[t], 0.25 * alone_[0][t] + 0.8 * alone_[1][t], 1e-9) << t;
    }
  // The source given weight 0 is left out by the engine: the estimates list the kept sources
  // only. The weights were given, not estimated: OUTEST has no rows in run mode 4.
  EXPECT_EQ(weights(kMgrResultEstimates), (std::vector<double>{0.25, 0.8}));
  EXPECT_TRUE(rows<EstimatesRow>(kMgrResultOutest).empty());
  std::vector<uint32_t> ids = messageIds();
  EXPECT_EQ(std::find(ids.begin(), ids.end(), kMgrMsgCombineParamsUnused), ids.end());
  reset();

  stored.add(u"nosuch", 0.5);
  runList(list, y_);
  ASSERT_EQ(runStatus_, 0);
  combined = predictions();
  for (size_t t = 0; t < combined.size(); ++t)
    if (present(t)) {
      EXPECT_NEAR(combined[t], mean(t), 1e-9) << t;
    }
  ids = messageIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), kMgrMsgCombineParamsUnused), ids.end());
}

// The score and estimates of a combination that left its first source out (no given weight) carry
// the weights of the kept sources only, in child order, and in the mode of estimated correlations
// the correlations of those sources: with the sources' own standard errors s_i they give the
// combined standard error sqrt(sum_ij w_i w_j rho_ij s_i s_j) (the variance of a weighted sum),
// and the diagonal of a correlation matrix is 1.
TEST_F(CombinationTest, TheScoreAndEstimatesHoldTheKeptSourcesWeightsAndCorrelations) {
  std::vector<std::vector<double>> spread;
  for (const char* name : {"linear", "ar1"}) {
    run(name, y_);
    std::vector<double> se(kLength + 3);
    int64_t first = 0, count = 0;
    ASSERT_EQ(session_->block->getSeriesArrays(session_, kLength + 3, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, se.data(), &first, &count),
              0);
    spread.push_back(se);
    reset();
  }
  StoredWeights stored;
  stored.add(u"linear", 0.25);
  stored.add(u"AR1", 0.8);
  parameters_ = &stored.store;
  runMode_ = 4;
  options_.wantEstimates = 1;
  runList(R"(<ModelCombination><ModelSpec file="simple"/><ModelSpec file="linear"/>
      <ModelSpec file="ar1"/><WeightMethod name="AVERAGE"/><STDERRMode name="ESTCORR"/>
      </ModelCombination>)",
          y_);
  ASSERT_EQ(runStatus_, 0);
  std::vector<std::u16string> components;
  for (const EstimatesRow& row : combinationOutest(kMgrResultEstimates))
    components.emplace_back(mgrNameText(row.component));
  EXPECT_EQ(components, (std::vector<std::u16string>{u"linear", u"ar1"}));
  std::vector<double> se(kLength + 3);
  int64_t first = 0, count = 0;
  ASSERT_EQ(session_->block->getSeriesArrays(session_, kLength + 3, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, se.data(), &first, &count),
            0);

  manager_test::Capture capture;
  ASSERT_EQ(session_->block->writeScore(session_, &manager_test::gSink, &capture), 0);
  const auto doc = xmlis_test::parse(capture.text);
  ASSERT_NE(doc, nullptr);
  const std::string root = doc->at("rootScore")->value()->text;
  const std::string group = root.substr(root.find('"') + 1, root.rfind('"') - root.find('"') - 1);
  const auto csl = xmlis_test::parse(doc->at(group + "/XML")->value()->text);
  ASSERT_NE(csl, nullptr);
  auto reals = [&](const char* path) {
    std::vector<double> out;
    std::istringstream in(csl->at(path)->value()->text);
    for (std::string token; in >> token;) out.push_back(std::stod(token));
    return out;
  };
  EXPECT_EQ(std::stoi(csl->at("combineInfo/nSources")->value()->text), 2);
  EXPECT_EQ(reals("combineInfo/sourceWeights"), (std::vector<double>{0.25, 0.8}));
  const std::vector<double> rho = reals("estcorrMatrix");
  ASSERT_EQ(rho.size(), 4u);
  EXPECT_DOUBLE_EQ(rho[0], 1.0);
  EXPECT_DOUBLE_EQ(rho[3], 1.0);
  EXPECT_DOUBLE_EQ(rho[1], rho[2]);
  EXPECT_LT(std::abs(rho[1]), 1.0);
  const double w[2] = {0.25, 0.8};
  for (size_t t = kLength; t < static_cast<size_t>(kLength + 3); ++t) {
    double variance = 0;
    for (size_t i = 0; i < 2; ++i)
      for (size_t j = 0; j < 2; ++j)
        variance += w[i] * w[j] * rho[i * 2 + j] * spread[i][t] * spread[j][t];
    EXPECT_NEAR(se[t], std::sqrt(variance), 1e-9 * se[t]) << t;
  }
}

// The object made by the selection pass is kept, reset for the forecast pass and told to
// combine the sources as given; a combination the selection did not choose keeps its stored
// result and is not fitted again.
using CountingEngine = manager_test::CountingEngine<combineCreateExtension>;

TEST_F(CombinationTest, TheSelectionsObjectIsResetForTheForecastAndAnUnchosenOneIsNotRefitted) {
  host_->registerSibling("vxkestrel", CountingEngine::load);
  runList(R"(<ModelCombination><ModelSpec file="simple"/><ModelSpec file="linear"/>
      <ModelSpec file="ar1"/><WeightMethod name="AVERAGE"/></ModelCombination>)",
          y_);
  ASSERT_EQ(runStatus_, 0);
  EXPECT_EQ(CountingEngine::created, 1);
  EXPECT_EQ(CountingEngine::resets, 1);
  EXPECT_EQ(CountingEngine::restarts, 1);
  EXPECT_EQ(CountingEngine::fits, 2);
  reset();
  CountingEngine::clear();

  documents_["COMBO2"] = {'I', host::toUtf16(R"(<ModelCombination><ModelSpec file="simple"/>
      <ModelSpec file="linear"/><WeightMethod name="OLS"/></ModelCombination>)")};
  combination("AVERAGE");
  runList(R"(<ModelSelection><ModelSpec file="combo"/><ModelSpec file="combo2"/>
             <Holdout absolute="4"/></ModelSelection>)",
          y_);
  ASSERT_EQ(runStatus_, 0);
  EXPECT_EQ(session_->block->selected->nodeType, kMgrNodeCombination);
  // Two combined when selecting, only the chosen one again for the forecast.
  EXPECT_EQ(CountingEngine::created, 2);
  EXPECT_EQ(CountingEngine::fits, 3);
  EXPECT_EQ(CountingEngine::resets, 1);
  EXPECT_EQ(CountingEngine::restarts, 1);
}

// A combination at the root with the selection tables asked for: its selection rows mark the
// sources it combined as selected and the one its AICC rule left out (BESTN 2: the two of least
// AICC) as not, and so do its OUTSTATSELECT rows ("USED" and "NO"); the weights are the Akaike
// weights of the two kept sources; the engine is asked to keep its demand-record table
// (option 40) on every run, and only when the tables are wanted.
TEST_F(CombinationTest, ARootCombinationMarksTheSourcesItCombined) {
  sources();
  host_->registerSibling("vxkestrel", CountingEngine::load);
  const std::string list = R"(<ModelCombination><ModelSpec file="simple"/>
      <ModelSpec file="linear"/><ModelSpec file="ar1"/><WeightMethod name="AICC"/>
      <AICCOpts select="BESTN" value="2"/></ModelCombination>)";
  options_.wantModelSelect = options_.wantOutstatSelect = 1;
  runList(list, y_);
  ASSERT_EQ(runStatus_, 0);
  const char16_t* names[] = {u"simple", u"linear", u"ar1"};
  const size_t worst =
      static_cast<size_t>(std::max_element(aicc_.begin(), aicc_.end()) - aicc_.begin());
  const std::vector<ModelSelectRow> selection = rows<ModelSelectRow>(kMgrResultModelSelect);
  ASSERT_EQ(selection.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(mgrNameText(selection[i].model), std::u16string_view(names[i])) << i;
    EXPECT_EQ(selection[i].selected, i == worst ? 0 : 1) << i;
  }
  const std::vector<OutstatSelectRow> stats = rows<OutstatSelectRow>(kMgrResultOutstatSelect);
  ASSERT_EQ(stats.size(), 3u);
  for (const OutstatSelectRow& row : stats) {
    const size_t i = static_cast<size_t>(
        std::find(std::begin(names), std::end(names), mgrNameText(row.model)) - std::begin(names));
    ASSERT_LT(i, 3u);
    EXPECT_EQ(mgrNameText(row.selected), i == worst ? u"NO" : u"USED") << i;
  }
  double least = INFINITY, total = 0;
  for (size_t i = 0; i < 3; ++i)
    if (i != worst) least = std::min(least, aicc_[i]);
  for (size_t i = 0; i < 3; ++i)
    if (i != worst) total += std::exp(-(aicc_[i] - least) / 2);
  std::vector<double> want;
  for (size_t i = 0; i < 3; ++i)
    if (i != worst) want.push_back(std::exp(-(aicc_[i] - least) / 2) / total);
  const std::vector<double> w = weights();
  ASSERT_EQ(w.size(), 2u);
  for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(w[i], want[i], 1e-12) << i;
  EXPECT_EQ(CountingEngine::tablesWanted, 2);  // the selection's run and the forecast's
  reset();
  CountingEngine::clear();
  options_.wantModelSelect = options_.wantOutstatSelect = 0;
  runList(list, y_);
  ASSERT_EQ(runStatus_, 0);
  EXPECT_EQ(CountingEngine::tablesWanted, 0);
}

// A combination engine whose object factory traps (as an overflow while combining would).
struct TrappingEngine {
  ExtensionHeader header{};
  EngineInterfaceBlock block{};
  static ModelObject* create(ExtensionHeader*, const void*, const CreateSettings*) {
    rtRaiseTrap(4);
    return nullptr;
  }
  static int32_t destroy(ExtensionHeader* header) {
    delete reinterpret_cast<TrappingEngine*>(header);
    return 0;
  }
  static void* load(HostServices*, HostMessageSink*) {
    auto* engine = new TrappingEngine{};
    engine->header.magic = kExtensionMagic;
    engine->header.name = "VXKESTREL";
    engine->header.destroy = destroy;
    engine->header.interfaceBlock = &engine->block;
    engine->block.createFromSpec = create;
    return &engine->header;
  }
};

// A trap while combining is a trap in the runner itself (on the calling thread, outside the
// candidates' tasks): the selection fails with -19, which no retry or default list mends, so
// the series ends without a model (3000 with the failed-model kind, which these options keep),
// and the trap policy is not asked.
TEST_F(CombinationTest, ATrapWhileCombiningEndsTheSeriesWithoutAModel) {
  host_->registerSibling("vxkestrel", TrappingEngine::load);
  combination("AVERAGE");
  options_.keepFailedKind = 1;
  options_.trapPolicy = 2;  // a trap in RUN's own stretch would give 3005
  runList(R"(<ModelSelection><ModelSpec file="combo"/><Holdout absolute="4"/>
      </ModelSelection>)",
          y_);
  EXPECT_EQ(runStatus_, kMgrDefaultListUsed);
  EXPECT_EQ(session_->block->view->statusCode, kMgrLogNoModelRetry);
  EXPECT_EQ(session_->block->view->outcomeKind, kMgrKindFailedModel);
}

}  // namespace
