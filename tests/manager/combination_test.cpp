// Tests of combinations through a session: three candidates (simple and linear smoothing and an
// AR(1) model) combined by AVERAGE, OLS and AICC. Each source is also run alone, in a session of
// its own, for its forecasts and statistics; the combination must be
//   AVERAGE  the mean of the three forecasts at every position,
//   OLS      least squares without intercept over the fit span: its errors are orthogonal to
//            every source's predictions (the normal equations, F'(y - F w) = 0),
//   AICC     Akaike weights exp(-(AICC_i - min AICC) / 2) / sum over the sources' own AICC
//            (Burnham and Anderson 2002, section 2.9),
// and the score document of a selected combination names its sources' groups.
#include <gtest/gtest.h>

#include <cmath>

#include "manager/output_rows.h"
#include "manager_run_fixture.h"

namespace {

constexpr char kLinear[] = R"(<ESMSpec version="1.0"><ESMSpecTable modelCode="LINEAR"
    selectionCode="RMSE" name="LINEAR"><ESMTransform code="NONE"/></ESMSpecTable></ESMSpec>)";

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
  void close() {
    session_->close(session_, 0, 0, 0);
    session_ = nullptr;
    node_->destroy(node_);
    node_ = nullptr;
  }
  template <typename Row>
  std::vector<Row> rows(int32_t id) {
    void* table = nullptr;
    EXPECT_EQ(session_->block->getResult(session_, id, &table), 0);
    std::vector<Row> out;
    rtTableForEach(
        static_cast<NamedRecordTable*>(table),
        [](NamedRecordTable*, void* argument, void* record) -> int32_t {
          static_cast<std::vector<Row>*>(argument)->push_back(*static_cast<Row*>(record));
          return kRtVisitUnchanged;
        },
        &out);
    return out;
  }
  // The chosen model's predictions over the window (the series and three forecasts).
  std::vector<double> predictions() {
    std::vector<double> p(static_cast<size_t>(kLength + 3));
    int64_t first = 0, count = 0;
    EXPECT_EQ(session_->block->getSeriesArrays(session_, kLength + 3, nullptr, p.data(), nullptr,
                                               nullptr, nullptr, nullptr, &first, &count),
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
      close();
    }
    ASSERT_EQ(aicc_.size(), 3u);
  }
  void runCombination() {
    runList(R"(<ModelSelection><ModelSpec file="combo"/><Holdout absolute="4"/>
               </ModelSelection>)",
            y_);
    ASSERT_EQ(runStatus_, 0);
  }
  std::vector<double> weights() {
    std::vector<double> w;
    for (const EstimatesRow& row : rows<EstimatesRow>(kMgrResultOutest)) w.push_back(row.estimate);
    return w;
  }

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

}  // namespace
