// The score evaluator: stored forecasts with limits from the object's alpha, post adjustments
// in their stated order, item-store documents with control variables and the start time, the
// options and their statuses, and the refusals of documents that cannot be scored.
#include "score/score_evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "interval/probability.h"
#include "runtime/missing.h"
#include "score_documents.h"
#include "score_fixture.h"
#include "tidemark/host/service_loading.h"

namespace {

constexpr double M = kRtMissing;
using score_test::utf16;

class EvaluatorTest : public ScoreTest {
 protected:
  void TearDown() override {
    evaluator_.reset();  // the combinations' engine objects before the engine
    if (combiner_ != nullptr) combiner_->destroy(combiner_);
    ScoreTest::TearDown();
  }
  // An evaluator whose combinations use the combination engine loaded by name (as the score
  // object's module loads it), or, without `withEngine`, find no engine.
  ScoreEvaluator& fresh(bool withEngine = true) {
    evaluator_.reset();
    evaluator_ = std::make_unique<ScoreEvaluator>(&support_, scratch_);
    if (withEngine) evaluator_->setCombiner(CombinerAccess{loadCombiner, this, nullptr});
    return *evaluator_;
  }
  static ExtensionHeader* loadCombiner(void* context) {
    auto* self = static_cast<EvaluatorTest*>(context);
    if (self->combiner_ == nullptr)
      self->combiner_ = hostLoadService<ExtensionHeader>(self->services_, u"vxkestrel", nullptr);
    return self->combiner_;
  }
  ExtensionHeader* combiner_ = nullptr;
  std::vector<double> out(uint32_t type) {
    const auto values = evaluator_->output(type);
    return {values.begin(), values.end()};
  }
  std::unique_ptr<ScoreEvaluator> evaluator_;
};

TEST_F(EvaluatorTest, StoredForecastsTakeTheirLimitsFromAlpha) {
  ScoreEvaluator& e = fresh();
  ASSERT_EQ(e.load(utf16(score_test::storedText({10, 20, 30}, {1, 2, M}))), 0);
  ASSERT_EQ(e.setLead(4), 0);
  ASSERT_EQ(e.setAlpha(0.1), 0);
  ASSERT_EQ(e.compute(kScorePredicted | kScoreStandardError | kScoreUpper | kScoreLower), 0);
  // z = qnorm(0.95) = 1.6448536269514722 (R).
  const double z = 1.6448536269514722;
  const auto p = out(kScorePredicted), se = out(kScoreStandardError), up = out(kScoreUpper),
             low = out(kScoreLower);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0], 10.0);
  EXPECT_EQ(se[1], 2.0);
  EXPECT_NEAR(up[1], 20 + 2 * z, 1e-12);
  EXPECT_NEAR(low[0], 10 - z, 1e-12);
  // A missing standard error leaves the limits missing; the lead past the stored horizon is
  // missing throughout.
  EXPECT_TRUE(rtIsMissing(up[2]));
  EXPECT_EQ(p[2], 30.0);
  EXPECT_TRUE(rtIsMissing(p[3]));
  // Outputs not asked for are empty; so is any type that is not exactly one output.
  ASSERT_EQ(e.compute(kScoreUpper), 0);
  EXPECT_TRUE(out(kScorePredicted).empty());
  EXPECT_EQ(out(kScoreUpper).size(), 4u);
  EXPECT_TRUE(e.output(3).empty());
}

TEST_F(EvaluatorTest, PostAdjustmentsInTheirStatedOrder) {
  // Predictions 10, 20, 30 with standard errors 1, 2, 3 (variances 1, 4, 9). Two blocks of
  // three entries: the first block acts on each period, then the second.
  struct Case {
    const char* what;
    PostAdjustments post;
    std::vector<double> predicted, standardError;
  };
  const Case cases[] = {
      {"add, subtract, multiply", {{1, 2, 3}, {5, 5, 2}}, {15, 15, 60}, {1, 2, 6}},
      {"divide by 4, by 0 and by a missing value",
       {{4, 4, 4}, {4, 0, M}},
       {2.5, M, 30},
       {0.25, M, 3}},
      {"min and max", {{5, 6, 5}, {12, 25, 12}}, {10, 25, 12}, {1, 2, 3}},
      {"two passes: add then multiply",
       {{1, 1, 1, 3, 3, 3}, {1, 1, 1, -2, -2, -2}},
       {-22, -42, -62},
       {2, 4, 6}},
      {"an unknown operation does nothing", {{9, 0, 1}, {100, 100, 1}}, {10, 20, 31}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScoreEvaluator& e = fresh();
    ASSERT_EQ(e.load(utf16(score_test::storedText({10, 20, 30}, {1, 2, 3}, c.post))), 0);
    ASSERT_EQ(e.setLead(3), 0);
    // A second computation gives the same: the adjustments act on the outputs, not on the
    // stored forecasts.
    ASSERT_EQ(e.compute(kScorePredicted | kScoreStandardError), 0);
    ASSERT_EQ(e.compute(kScorePredicted | kScoreStandardError), 0);
    const auto p = out(kScorePredicted), se = out(kScoreStandardError);
    for (int k = 0; k < 3; ++k) {
      if (rtIsMissing(c.predicted[k])) {
        EXPECT_TRUE(rtIsMissing(p[k])) << k;
      } else {
        EXPECT_DOUBLE_EQ(p[k], c.predicted[k]) << k;
      }
      if (rtIsMissing(c.standardError[k])) {
        EXPECT_TRUE(rtIsMissing(se[k])) << k;
      } else {
        EXPECT_DOUBLE_EQ(se[k], c.standardError[k]) << k;
      }
    }
  }
}

TEST_F(EvaluatorTest, PostAdjustmentsNotAMultipleOfTheHorizonAreRefused) {
  // The model information carries four entries for a horizon of three.
  score_test::ItemStoreDocument d;
  d.actLead = 3;
  d.times = {1, 2, 3};
  d.post = {{1, 1, 1, 1}, {1, 1, 1, 1}};
  d.groups = {{"SCORE_1", score_test::storedText({1, 2, 3}, {1, 1, 1}), '9'}};
  ScoreEvaluator& e = fresh();
  ASSERT_EQ(e.load(score_test::itemStoreText(d)), 0);
  EXPECT_EQ(e.compute(kScorePredicted), scStatus(kScoreInconsistent));
  EXPECT_EQ(e.state(), 3);
}

TEST_F(EvaluatorTest, ItemStoreDocumentWithControlVariablesAndStartTime) {
  // An ARIMA model w = e (white noise, sigma2 4), mu 1, with one input x of coefficient 2 and
  // no history needs: y = 1 + 2 x. The input's future values are a control variable of the
  // document; the caller may bind new ones.
  ArimaScoreState state{};
  ResponseState response{};
  double ar[] = {1.0}, ma[] = {1.0};
  response.arPolynomial = ar;
  response.maPolynomial = ma;
  response.errorVariance = 4.0;
  response.mu = 1.0;
  response.transform = {0, M, 0};
  InputState input{};
  double num[] = {2.0}, den[] = {1.0};
  input.numPolynomial = num;
  input.denPolynomial = den;
  input.transform = {0, M, 0};
  state.response = &response;
  state.inputCount = 1;
  state.inputs = &input;
  score_test::ItemStoreDocument d;
  d.actLead = 4;
  d.leadOption = 4;
  d.times = {100, 131, 159, 190};
  d.controls = {{"Price", {1, 2, 3, 4}}};
  d.groups = {{"SCORE_1", score_test::arimaxText(state, 4, {{"price"}, {}}), '7'}};
  ScoreEvaluator& e = fresh();
  ASSERT_EQ(e.load(score_test::itemStoreText(d)), 0);
  EXPECT_EQ(e.documentKind(), 28);
  EXPECT_EQ(e.storedHorizon(), 4);
  EXPECT_EQ(e.intervalName(), u"MONTH");
  ASSERT_EQ(e.symbols().size(), 1u);  // the control variable and the input are one symbol
  ASSERT_EQ(e.setLead(4), 0);
  ASSERT_EQ(e.compute(kScorePredicted | kScoreStandardError), 0);
  EXPECT_EQ(out(kScorePredicted), (std::vector<double>{3, 5, 7, 9}));
  EXPECT_EQ(out(kScoreStandardError), (std::vector<double>{2, 2, 2, 2}));

  // A start time between two stored times starts at the later one; binding from there on
  // replaces the values after it and leaves the earlier ones.
  ASSERT_EQ(e.setFirstTime(140), 0);
  EXPECT_EQ(e.startIndex(), 2);
  const double fresh_values[] = {10, 20, 30};
  ASSERT_EQ(e.bindInput(u"PRICE", 3, fresh_values), 0);  // only two fit
  EXPECT_EQ(e.symbol(u"price")->values, (std::vector<double>{1, 2, 10, 20}));
  ASSERT_EQ(e.compute(kScorePredicted), 0);
  const auto p = out(kScorePredicted);
  EXPECT_EQ(p[0], 21.0);
  EXPECT_EQ(p[1], 41.0);
  EXPECT_TRUE(rtIsMissing(p[2]));  // past the stored horizon
  EXPECT_EQ(e.setFirstTime(191), scStatus(kScoreBadArgument));
  EXPECT_EQ(e.setFirstTime(99), scStatus(kScoreBadArgument));
  EXPECT_EQ(e.bindInput(u"other", 1, fresh_values), scStatus(kScoreNoSymbol));
}

TEST_F(EvaluatorTest, NewFutureInputValuesReplaceTheStoredOnes) {
  // y(t) = 5 + 2 x(t) - 0.5 x(t-1) + w(t), w(t) = 0.6 w(t-1) + e(t), the input's last value 3
  // and the last noise value 2.4; the document stores the future values 1, 1, 1 of x. The
  // reference, with the same fixed parameters (R 4):
  //   y <- c(11.5, 9.8, 12.1, 13.0, 12.4, 11.1, 12.9); x <- c(2, 0, 3, 4, 2, 1, 3)
  //   xlag <- c(1, 2, 0, 3, 4, 2, 1)
  //   fit <- arima(y, order = c(1, 0, 0), xreg = cbind(x, xlag), fixed = c(0.6, 5, 2, -0.5),
  //                transform.pars = FALSE, method = "ML")
  //   xnew <- c(0.5, 2, -1)
  //   p <- predict(fit, n.ahead = 3, newxreg = cbind(xnew, c(3, xnew[1:2])))
  //   fit$sigma2 # 7.4678857142857149; p$pred and p$se below
  ArimaScoreState state{};
  ResponseState response{};
  double ar[] = {1.0, -0.6}, ma[] = {1.0}, noise[] = {2.4}, predict[] = {0.0};
  response.arPolynomial = ar;
  response.arMaxDegree = 1;
  response.maPolynomial = ma;
  response.errorVariance = 7.4678857142857149;
  response.mu = 5.0;
  response.noise = noise;
  response.numNoise = 1;
  response.predict = predict;
  response.numPredict = 1;
  response.transform = {0, M, 0};
  InputState input{};
  double num[] = {2.0, -0.5}, den[] = {1.0}, last[] = {3.0};
  input.numPolynomial = num;
  input.numMaxDegree = 1;
  input.denPolynomial = den;
  input.origInput = last;
  input.numInputs = 1;
  input.transform = {0, M, 0};
  state.response = &response;
  state.inputCount = 1;
  state.inputs = &input;
  ScoreEvaluator& e = fresh();
  ASSERT_EQ(e.load(utf16(score_test::arimaxText(state, 3, {{"x"}, {{1, 1, 1}}}))), 0);
  ASSERT_EQ(e.setLead(3), 0);
  // The input is a symbol that holds the stored values until the caller binds others.
  ASSERT_NE(e.symbol(u"X"), nullptr);
  EXPECT_EQ(e.symbol(u"X")->values, (std::vector<double>{1, 1, 1}));
  ASSERT_EQ(e.compute(kScorePredicted), 0);
  // 5 + 2 - 1.5 + 0.6 * 2.4, then 5 + 2 - 0.5 + 0.36 * 2.4, ...
  EXPECT_NEAR(out(kScorePredicted)[0], 6.94, 1e-12);
  EXPECT_NEAR(out(kScorePredicted)[1], 7.364, 1e-12);

  const double xnew[] = {0.5, 2, -1};
  ASSERT_EQ(e.bindInput(u"x", 3, xnew), 0);
  ASSERT_EQ(e.compute(kScorePredicted | kScoreStandardError), 0);
  const double pred[] = {5.9400000000000004, 9.6140000000000008, 2.5184000000000002};
  const double se[] = {2.7327432580258457, 3.1868988957023050, 3.3352904761054920};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(out(kScorePredicted)[k], pred[k], 1e-12) << k;
    EXPECT_NEAR(out(kScoreStandardError)[k], se[k], 1e-12) << k;
  }
  // A missing new value makes the forecasts that use it missing, directly or through the lag.
  const double gap[] = {0.5, M, -1};
  ASSERT_EQ(e.bindInput(u"x", 3, gap), 0);
  ASSERT_EQ(e.compute(kScorePredicted), 0);
  EXPECT_NEAR(out(kScorePredicted)[0], pred[0], 1e-12);
  EXPECT_TRUE(rtIsMissing(out(kScorePredicted)[1]));
  EXPECT_TRUE(rtIsMissing(out(kScorePredicted)[2]));
}

// An item-store document whose ARIMA score group holds the one-step predictions before the
// forecast origin (a model forecast with BACK), written as the manager writes it.
// The stored arrays of backDocument: exp(2), exp(2.5); the limits exp(y -/+ qnorm(0.95) s) for
// s = 0.1, 0.2 (R: exp(c(2, 2.5) -/+ qnorm(0.95) * c(0.1, 0.2))).
const std::string kBackArrays =
    "<Item name=\"predicted\"><Array n=\"2\" type=\"real\">7.38905609893065 "
    "12.182493960703473 </Array></Item>"
    "<Item name=\"std\"><Array n=\"2\" type=\"real\">0.5 . </Array></Item>"
    "<Item name=\"lower\"><Array n=\"2\" type=\"real\">6.2683592469944687 "
    "8.7673033610109723 </Array></Item>"
    "<Item name=\"upper\"><Array n=\"2\" type=\"real\">8.7101182114478792 "
    "16.9280282649490559 </Array></Item>";

std::u16string backDocument(const std::string& arimax, int32_t count,
                            const std::string& arrays = kBackArrays) {
  const std::string text =
      "<XMLIS version=\"1.0\" content=\"ZOLMScore\" source=\"ZEBENGINE\" "
      "semantic=\"ARIMAXScore\">\n"
      "<Item name=\"modelInfo\"><Item name=\"actLead\"><INT-NUMBER> 3</INT-NUMBER></Item>"
      "<Item name=\"LEAD=\"><INT-NUMBER> 1</INT-NUMBER></Item>"
      "<Item name=\"timeValues\"><Array n=\"3\" type=\"real\">1 2 3 </Array></Item>"
      "<Item name=\"INTERVAL=\"><String> \"YEAR\"</String></Item></Item>\n"
      "<Item name=\"SCORE_1\"><Item name=\"XML\"><XML><![CDATA[" +
      arimax +
      "]]></XML></Item>"
      "<Item name=\"XDESCR\"><Array n=\"18\" type=\"char\">49 48 55 48 49 49 49 48 48 48 48 48 "
      "48 48 48 48 48 48 </Array></Item>"
      "<Item name=\"beforeOrigin\"><Item name=\"count\"><INT-NUMBER> " +
      std::to_string(count) +
      "</INT-NUMBER></Item>"
      "<Item name=\"alpha\"><REAL-NUMBER> 0.1</REAL-NUMBER></Item>" +
      arrays +
      "</Item></Item>\n"
      "<Item name=\"ncontrol\"><INT-NUMBER> 0</INT-NUMBER></Item>"
      "<Item name=\"rootScore\"><String> \"SCORE_1\"</String></Item>\n</XMLIS>\n";
  return utf16(text);
}

TEST_F(EvaluatorTest, PositionsBeforeTheOriginTakeTheStoredPredictions) {
  // White noise about mu = 1 on the log scale, sigma2 0.04, medians brought back. Two stored
  // positions come before the origin; the forecast follows them.
  ArimaScoreState state{};
  ResponseState response{};
  double ar[] = {1.0}, ma[] = {1.0};
  response.arPolynomial = ar;
  response.maPolynomial = ma;
  response.errorVariance = 0.04;
  response.mu = 1.0;
  response.transform = {kArmTransformLog, M, kArmInverseMedian};
  state.response = &response;
  const std::string arimax = score_test::arimaxText(state, 3, {});
  ScoreEvaluator& e = fresh();
  ASSERT_EQ(e.load(backDocument(arimax, 2)), 0);
  ASSERT_EQ(e.setLead(3), 0);
  ASSERT_EQ(e.compute(kScorePredicted | kScoreStandardError | kScoreUpper | kScoreLower), 0);
  const auto p = out(kScorePredicted), se = out(kScoreStandardError), up = out(kScoreUpper),
             low = out(kScoreLower);
  // The limits at alpha 0.05 from the stored ones at 0.1: exp(y -/+ z s), z = qnorm(0.975).
  const double z = 1.959963984540054;
  EXPECT_NEAR(p[0], std::exp(2.0), 1e-12);
  EXPECT_EQ(se[0], 0.5);
  EXPECT_NEAR(low[0], std::exp(2.0 - z * 0.1), 1e-9);
  EXPECT_NEAR(up[0], std::exp(2.0 + z * 0.1), 1e-9);
  // A stored missing standard error stays missing, and so do the limits there.
  EXPECT_NEAR(p[1], std::exp(2.5), 1e-12);
  EXPECT_TRUE(rtIsMissing(se[1]));
  EXPECT_TRUE(rtIsMissing(up[1]));
  EXPECT_NEAR(p[2], std::exp(1.0), 1e-12);
  EXPECT_NEAR(low[2], std::exp(1.0 - z * 0.2), 1e-12);
  // More positions before the origin than the score holds: refused.
  EXPECT_EQ(fresh().load(backDocument(arimax, 4)), scStatus(kScoreInconsistent));
}

// A document like backDocument's with the stored arrays given (alpha 0.1).
std::u16string beforeOriginDocument(const std::string& arimax, const std::vector<double>& predicted,
                                    const std::vector<double>& std,
                                    const std::vector<double>& lower,
                                    const std::vector<double>& upper) {
  auto array = [](const char* name, const std::vector<double>& values) {
    std::string text = "<Item name=\"" + std::string(name) + "\"><Array n=\"" +
                       std::to_string(values.size()) + "\" type=\"real\">";
    char number[40];
    for (double v : values) {
      std::snprintf(number, sizeof number, "%.17g ", v);
      text += number;
    }
    return text + "</Array></Item>";
  };
  return backDocument(arimax, static_cast<int32_t>(predicted.size()),
                      array("predicted", predicted) + array("std", std) + array("lower", lower) +
                          array("upper", upper));
}

TEST_F(EvaluatorTest, PositionsBeforeTheOriginByTransformAndStart) {
  // White noise about mu on the response's scale; two stored positions with limits at alpha
  // 0.1 (z90 = qnorm(0.95) = 1.6448536269514722), outputs at alpha 0.05 (z = 1.959963984540054).
  const double z90 = 1.6448536269514722, z = 1.959963984540054;
  ArimaScoreState state{};
  ResponseState response{};
  double ar[] = {1.0}, ma[] = {1.0};
  response.arPolynomial = ar;
  response.maPolynomial = ma;
  state.response = &response;
  struct Stored {
    std::vector<double> predicted, std, lower, upper;
  };
  {
    SCOPED_TRACE("log-normal means");
    // LOG with means brought back: stored positions on the log scale (2, 0.1) and (2.5, 0.2):
    // means exp(mu + s^2 / 2), standard errors sqrt((exp(s^2) - 1) exp(2 mu + s^2)), limits
    // exp(mu -/+ z90 s) (python3 math). The centre of the limits on the log scale is mu, not the
    // logarithm of the mean; the outputs' limits are exp(mu -/+ z s).
    response.errorVariance = 0.04;
    response.mu = 1.0;
    response.transform = {kArmTransformLog, M, kArmInverseMean};
    const Stored stored{{7.426093896757824, 12.428596663577544},
                        {0.7444697867152127, 2.5107849176535306},
                        {6.268359246994469, 8.767303361010972},
                        {8.71011821144788, 16.928028264949056}};
    ScoreEvaluator& e = fresh();
    ASSERT_EQ(e.load(beforeOriginDocument(score_test::arimaxText(state, 3, {}), stored.predicted,
                                          stored.std, stored.lower, stored.upper)),
              0);
    ASSERT_EQ(e.setLead(3), 0);
    ASSERT_EQ(e.compute(kScorePredicted | kScoreStandardError | kScoreUpper | kScoreLower), 0);
    const auto p = out(kScorePredicted), se = out(kScoreStandardError), up = out(kScoreUpper),
               low = out(kScoreLower);
    const double mu[] = {2.0, 2.5}, s[] = {0.1, 0.2};
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(p[k], stored.predicted[k]) << k;
      EXPECT_EQ(se[k], stored.std[k]) << k;
      EXPECT_NEAR(low[k], std::exp(mu[k] - z * s[k]), 1e-12 * up[k]) << k;
      EXPECT_NEAR(up[k], std::exp(mu[k] + z * s[k]), 1e-12 * up[k]) << k;
    }
    // The forecast at the origin: exp(1 + 0.02), limits exp(1 -/+ 0.2 z).
    EXPECT_NEAR(p[2], std::exp(1.02), 1e-12);
    EXPECT_NEAR(up[2], std::exp(1 + 0.2 * z), 1e-12);
  }
  {
    SCOPED_TRACE("no transform, a later start, a lead within the stored positions");
    // mu 10, sigma2 4: the stored limits (at alpha 0.1) are not taken; the outputs' limits are
    // the prediction -/+ z times the stored standard error.
    response.errorVariance = 4.0;
    response.mu = 10.0;
    response.transform = {kArmTransformNone, M, 0};
    const Stored stored{
        {11, 12}, {1.5, 2}, {11 - z90 * 1.5, 12 - z90 * 2}, {11 + z90 * 1.5, 12 + z90 * 2}};
    const std::u16string doc =
        beforeOriginDocument(score_test::arimaxText(state, 3, {}), stored.predicted, stored.std,
                             stored.lower, stored.upper);
    ScoreEvaluator& e = fresh();
    ASSERT_EQ(e.load(doc), 0);
    ASSERT_EQ(e.setLead(3), 0);
    ASSERT_EQ(e.compute(kScorePredicted | kScoreStandardError | kScoreLower), 0);
    EXPECT_EQ(out(kScorePredicted), (std::vector<double>{11, 12, 10}));
    EXPECT_EQ(out(kScoreStandardError), (std::vector<double>{1.5, 2, 2}));
    EXPECT_NEAR(out(kScoreLower)[1], 12 - z * 2, 1e-12);
    EXPECT_NEAR(out(kScoreLower)[2], 10 - z * 2, 1e-12);
    // From the second score time (2) on: the second stored position, then the forecast.
    ScoreEvaluator& later = fresh();
    ASSERT_EQ(later.load(doc), 0);
    ASSERT_EQ(later.setFirstTime(2), 0);
    ASSERT_EQ(later.setLead(2), 0);
    ASSERT_EQ(later.compute(kScorePredicted | kScoreStandardError), 0);
    EXPECT_EQ(out(kScorePredicted), (std::vector<double>{12, 10}));
    EXPECT_EQ(out(kScoreStandardError), (std::vector<double>{2, 2}));
    // A lead of 1 from the start: the first stored position alone.
    ScoreEvaluator& one = fresh();
    ASSERT_EQ(one.load(doc), 0);
    ASSERT_EQ(one.setLead(1), 0);
    ASSERT_EQ(one.compute(kScorePredicted | kScoreStandardError), 0);
    EXPECT_EQ(out(kScorePredicted), (std::vector<double>{11}));
    EXPECT_EQ(out(kScoreStandardError), (std::vector<double>{1.5}));
    // Every score position before the origin (BACK as long as the lead): the stored values only.
    ScoreEvaluator& all = fresh();
    ASSERT_EQ(all.load(beforeOriginDocument(score_test::arimaxText(state, 3, {}), {11, 12, 13},
                                            {1.5, 2, 2.5}, {0, 0, 0}, {30, 30, 30})),
              0);
    ASSERT_EQ(all.setLead(3), 0);
    ASSERT_EQ(all.compute(kScorePredicted | kScoreStandardError), 0);
    EXPECT_EQ(out(kScorePredicted), (std::vector<double>{11, 12, 13}));
    EXPECT_EQ(out(kScoreStandardError), (std::vector<double>{1.5, 2, 2.5}));
  }
}

// With positions before the origin, the forecast from the origin takes the input's value of
// its own score position: y(t) = 5 + 2 x(t) + e(t), white noise of variance 1, two stored
// positions, x = 1, 2, 3 at the three score positions. By hand: the forecast at the third
// position is 5 + 2 * 3 = 11 with standard error 1 (x of the first position would give 7, of
// the second 9).
TEST_F(EvaluatorTest, TheForecastAfterStoredPositionsReadsItsOwnInputValue) {
  ArimaScoreState state{};
  ResponseState response{};
  double ar[] = {1.0}, ma[] = {1.0};
  response.arPolynomial = ar;
  response.maPolynomial = ma;
  response.errorVariance = 1.0;
  response.mu = 5.0;
  response.transform = {0, M, 0};
  InputState input{};
  double num[] = {2.0}, den[] = {1.0}, last[] = {0.0};
  input.numPolynomial = num;
  input.numMaxDegree = 0;
  input.denPolynomial = den;
  input.origInput = last;
  input.numInputs = 1;
  input.transform = {0, M, 0};
  state.response = &response;
  state.inputCount = 1;
  state.inputs = &input;
  ScoreEvaluator& e = fresh();
  ASSERT_EQ(e.load(backDocument(score_test::arimaxText(state, 3, {{"x"}, {{1, 2, 3}}}), 2)), 0);
  ASSERT_EQ(e.setLead(3), 0);
  ASSERT_EQ(e.compute(kScorePredicted | kScoreStandardError), 0);
  const auto p = out(kScorePredicted), se = out(kScoreStandardError);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_NEAR(p[0], std::exp(2.0), 1e-12);  // the stored positions
  EXPECT_NEAR(p[1], std::exp(2.5), 1e-12);
  EXPECT_EQ(se[0], 0.5);
  EXPECT_NEAR(p[2], 11.0, 1e-12);
  EXPECT_NEAR(se[2], 1.0, 1e-12);
  // New values bound to the input: the third one counts.
  const double fresh_values[] = {-4, 10, 0.5};
  ASSERT_EQ(e.bindInput(u"x", 3, fresh_values), 0);
  ASSERT_EQ(e.compute(kScorePredicted), 0);
  EXPECT_NEAR(out(kScorePredicted)[2], 6.0, 1e-12);
  EXPECT_NEAR(out(kScorePredicted)[0], std::exp(2.0), 1e-12);
}

TEST_F(EvaluatorTest, OptionsAndStates) {
  ScoreEvaluator& e = fresh();
  EXPECT_EQ(e.compute(kScorePredicted), scStatus(kScoreWrongState));
  EXPECT_EQ(e.setFirstTime(M), scStatus(kScoreWrongState));
  EXPECT_EQ(e.setAlpha(1.0), scStatus(kScoreBadArgument));
  EXPECT_EQ(e.alpha(), 0.05);
  EXPECT_EQ(e.setAlpha(M), 0);
  EXPECT_EQ(e.alpha(), 0.05);
  EXPECT_EQ(e.setLead(0), scStatus(kScoreBadArgument));
  EXPECT_EQ(e.setLead(-3), scStatus(kScoreBadArgument));
  const std::u16string text = utf16(score_test::storedText({1, 2}, {1, 1}));
  ASSERT_EQ(e.load(text), 0);
  EXPECT_EQ(e.load(text), scStatus(kScoreWrongState));
  ASSERT_EQ(e.setLead(2), 0);
  ASSERT_EQ(e.compute(kScorePredicted), 0);
  // A longer lead discards the outputs until the next compute; a shorter one keeps them.
  ASSERT_EQ(e.setLead(1), 0);
  EXPECT_EQ(out(kScorePredicted).size(), 1u);
  ASSERT_EQ(e.setLead(3), 0);
  EXPECT_TRUE(out(kScorePredicted).empty());
  e.reset();
  EXPECT_EQ(e.state(), 0);
  EXPECT_EQ(e.load(text), 0);
}

TEST_F(EvaluatorTest, RefusesDocumentsThatCannotBeScored) {
  score_test::ItemStoreDocument good;
  good.actLead = 2;
  good.times = {1, 2};
  good.groups = {{"SCORE_1", score_test::storedText({1, 2}, {1, 1}), '9'}};
  auto withGroup = [&](score_test::ScoreGroup g, int32_t actLead = 2) {
    score_test::ItemStoreDocument d = good;
    d.actLead = actLead;
    d.times.resize(actLead, 0.0);
    d.groups = {std::move(g)};
    return score_test::itemStoreText(d);
  };
  score_test::ItemStoreDocument noRoot = good;
  noRoot.rootScore = "SCORE_9";
  struct Case {
    const char* what;
    std::u16string text;
    uint32_t status;
  };
  const Case cases[] = {
      {"not a score document", u"<ESMSpec/>", kScoreUnscorable},
      {"not XML", u"plain text", kScoreUnscorable},
      {"a plain UCMScore", u"<UCMScore lead=\"2\"/>", kScoreUnscorable},
      {"a truncated stored forecast", u"<ESMScore lead=\"2\"><Predicted index=\"0\" valu",
       kScoreStoredReadFailed},
      {"a stored forecast index past the lead",
       utf16("<ESMScore lead=\"1\"><Predicted index=\"1\" value=\"3\"/></ESMScore>"),
       kScoreStoredReadFailed},
      {"a lead beyond the cap", utf16("<ESMScore lead=\"1e12\"/>"), kScoreStoredReadFailed},
      {"an ARIMAX method it does not know",
       utf16("<ARIMAXScore Method=\"LS\"><ResponseState/></ARIMAXScore>"), kScoreArimaReadFailed},
      {"an ARIMAX score without a model state", utf16("<ARIMAXScore Method=\"ML\"/>"),
       kScoreArimaReadFailed},
      // Declared sizes are held against their caps before anything is sized by them.
      {"an input count beyond the cap",
       utf16("<ARIMAXScore NumInputs=\"100000\"><ResponseState/></ARIMAXScore>"),
       kScoreArimaReadFailed},
      {"a polynomial degree beyond the cap",
       utf16("<ARIMAXScore><ResponseState><ARPolynomial MaxDegree=\"1e9\"/></ResponseState>"
             "</ARIMAXScore>"),
       kScoreArimaReadFailed},
      {"future values beyond the cap",
       utf16("<ARIMAXScore NumInputs=\"1\"><ResponseState/>"
             "<FutureInput numInputs=\"1000\" lead=\"60000\"/></ARIMAXScore>"),
       kScoreArimaReadFailed},
      {"a root score that is not there", score_test::itemStoreText(noRoot), kScoreItemStoreFailed},
      {"a score group of another horizon",
       withGroup({"SCORE_1", score_test::storedText({1, 2, 3}, {1, 1, 1}), '9'}),
       kScoreInconsistent},
      {"a UCM score without its items",
       withGroup({"SCORE_1", "<XMLIS content=\"UCMScore\"/>", 'K'}), kScoreUcmReadFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScoreEvaluator& e = fresh();
    EXPECT_EQ(e.load(c.text), scStatus(static_cast<ScoreStatus>(c.status)));
    EXPECT_EQ(e.state(), 0);
  }
}

TEST_F(EvaluatorTest, ArimaxStateCovarianceWholeOrCompletedByTheFillRule) {
  // An ARMA(1,1) under ML without the Kalman flag: c1 = -0.5 (phi 0.5), d1 = 0.3, sigma2 1,
  // state a = (1, 0.5), m = 2, psi = (1, 0.8). Forecasts: a moves to (a1, 0.5 a1), so the
  // predictions are 0.5 and 0.25 whatever the covariance. Variances by hand from
  // P <- T P T' + R R' with T = [[0, 1], [0, 0.5]], R = (1, 0.8): T P T' has P11 at [0][0], so
  // f0 = P11 + 1, and after that step P11' = 0.25 P11 + 0.64, f1 = P11' + 1.
  const std::string head =
      "<ARIMAXScore Method=\"ML\" NumInputs=\"0\" lead=\"2\"><ResponseState ErrorVariance=\"1\" "
      "Mu=\"0\" Kalman=\"0\"><ARPolynomial MaxDegree=\"1\"><Coefficient Index=\"0\" Value=\"1\"/>"
      "<Coefficient Index=\"1\" Value=\"-0.5\"/></ARPolynomial><MAPolynomial MaxDegree=\"1\">"
      "<Coefficient Index=\"0\" Value=\"1\"/><Coefficient Index=\"1\" Value=\"0.3\"/>"
      "</MAPolynomial><State Order=\"2\"><LastState Index=\"0\" Value=\"1\"/>"
      "<LastState Index=\"1\" Value=\"0.5\"/>";
  const auto partForm = [&](const char* p00, const char* p10) {
    return head + "<LastStateV Index=\"0\" Value=\"" + p00 +
           "\"/><LastStateV Index=\"1\" Value=\"" + p10 + "\"/>";
  };
  const std::string tail = "</State></ResponseState>";
  struct Case {
    const char* what;
    std::string state;
    double f0, f1;
  };
  const Case cases[] = {
      // The m = 2 entries other writers give (P00, P10): P00 >= 1/2 marks a prediction
      // covariance, P11 is taken from R R' (0.64): f0 = 1.64, P11' = 0.8, f1 = 1.8. P10 (0.1)
      // lies in a row given only in part and is replaced by psi0 psi1, which the variances do
      // not read here.
      {"prediction covariance, filled from R R'", partForm("1.4", "0.1"), 1.64, 1.8},
      // P00 = 0: the covariance after an update; P11 = 0: f0 = 1, f1 = 1 + 0.64 (the psi form).
      {"covariance after an update, filled with 0", partForm("0", "0"), 1.0, 1.64},
      // The whole triangle in LastStateCov: P11 = 0.9, f0 = 1.9, P11' = 0.865, f1 = 1.865.
      {"whole covariance",
       partForm("1.4", "0.1") +
           "<LastStateCov Index=\"0\" Value=\"1.4\"/><LastStateCov Index=\"1\" Value=\"0.1\"/>"
           "<LastStateCov Index=\"2\" Value=\"0.9\"/>",
       1.9, 1.865},
      // Our older documents: the whole triangle as LastStateV.
      {"whole covariance as LastStateV",
       partForm("1.4", "0.1") + "<LastStateV Index=\"2\" Value=\"0.9\"/>", 1.9, 1.865},
      // Without P00 the Steady flag chooses; Steady 0: zeros, as after an update.
      {"nothing given", head, 1.0, 1.64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScoreEvaluator& e = fresh();
    ASSERT_EQ(e.load(utf16(c.state + tail + "</ARIMAXScore>")), 0);
    ASSERT_EQ(e.setLead(2), 0);
    ASSERT_EQ(e.compute(kScorePredicted | kScoreStandardError), 0);
    const auto p = out(kScorePredicted), se = out(kScoreStandardError);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_DOUBLE_EQ(p[0], 0.5);
    EXPECT_DOUBLE_EQ(p[1], 0.25);
    EXPECT_NEAR(se[0], std::sqrt(c.f0), 1e-14);
    EXPECT_NEAR(se[1], std::sqrt(c.f1), 1e-14);
  }
  // With the Steady flag and nothing given the fill is R R', and the first step keeps it:
  // f0 = P00 = 1, then f1 = P11 + 1 = 1.64.
  std::string steady = head + tail + "</ARIMAXScore>";
  steady.replace(steady.find("Kalman="), 0, "Steady=\"1\" ");
  ScoreEvaluator& e = fresh();
  ASSERT_EQ(e.load(utf16(steady)), 0);
  ASSERT_EQ(e.setLead(2), 0);
  ASSERT_EQ(e.compute(kScoreStandardError), 0);
  EXPECT_NEAR(out(kScoreStandardError)[0], 1.0, 1e-14);
  EXPECT_NEAR(out(kScoreStandardError)[1], std::sqrt(1.64), 1e-14);
}

TEST_F(EvaluatorTest, ArimaxScoresThatCannotBeComputedAreRefused) {
  // A covariance index past the packed triangle (3 values for m = 2), in either element, and
  // future inputs that do not match the inputs are refused.
  const std::string head =
      "<ARIMAXScore Method=\"ML\" NumInputs=\"0\" lead=\"2\"><ResponseState ErrorVariance=\"1\" "
      "Mu=\"0\" Kalman=\"0\"><ARPolynomial MaxDegree=\"1\"><Coefficient Index=\"0\" Value=\"1\"/>"
      "<Coefficient Index=\"1\" Value=\"-0.5\"/></ARPolynomial><MAPolynomial MaxDegree=\"1\">"
      "<Coefficient Index=\"0\" Value=\"1\"/><Coefficient Index=\"1\" Value=\"0.3\"/>"
      "</MAPolynomial><State Order=\"2\"><LastState Index=\"0\" Value=\"1\"/>"
      "<LastState Index=\"1\" Value=\"0.5\"/><LastStateV Index=\"0\" Value=\"1\"/>"
      "<LastStateV Index=\"1\" Value=\"0.1\"/>";
  const std::string tail = "</State></ResponseState>";
  EXPECT_EQ(fresh().load(utf16(head + tail + "</ARIMAXScore>")), 0);
  EXPECT_EQ(
      fresh().load(utf16(head + tail + "<FutureInput numInputs=\"1\" lead=\"2\"/></ARIMAXScore>")),
      scStatus(kScoreArimaReadFailed));
  for (const char* element : {"LastStateV", "LastStateCov"})
    EXPECT_EQ(fresh().load(utf16(head + "<" + element + " Index=\"3\" Value=\"0\"/>" + tail +
                                 "</ARIMAXScore>")),
              scStatus(kScoreArimaReadFailed))
        << element;
}

// A combination score (an XMLIS document with content "CSLScore") written from its layout.
std::string cslText(const std::vector<std::string>& sources, const std::vector<double>& weights,
                    int seMode, const std::vector<double>& correlations = {}) {
  auto item = [](const std::string& name, const std::string& body) {
    return "<Item name=\"" + name + "\">" + body + "</Item>\n";
  };
  std::string names, values, corr;
  for (const std::string& s : sources) names += "\"" + s + "\" ";
  for (double w : weights) values += std::to_string(w) + " ";
  for (double r : correlations) corr += std::to_string(r) + " ";
  std::string doc = "<XMLIS version=\"1.0\" content=\"CSLScore\" source=\"ZEBENGINE\">\n";
  doc += item("modelInfo",
              item("depVar", "<String> \"sales\"</String>") +
                  item("modelName", "<String> \"COMBINED\"</String>") +
                  item("modelLabel", "<String></String>") +
                  item("lead", "<INT-NUMBER> 3</INT-NUMBER>") +
                  item("seMode", "<INT-NUMBER> " + std::to_string(seMode) + "</INT-NUMBER>"));
  const std::string n = std::to_string(sources.size());
  doc += item(
      "combineInfo",
      item("nSources", "<INT-NUMBER> " + n + "</INT-NUMBER>") +
          item("sourceScores", "<Array n=\"" + n + "\" type=\"string\">" + names + "</Array>") +
          item("sourceWeights", "<Array n=\"" + n + "\" type=\"real\">" + values + "</Array>"));
  if (!correlations.empty())
    doc += item("estcorrMatrix", "<Array n=\"" + std::to_string(correlations.size()) +
                                     "\" type=\"real\">" + corr + "</Array>");
  return doc + "</XMLIS>\n";
}

score_test::ItemStoreDocument threeMembers(const std::string& combination) {
  score_test::ItemStoreDocument d;
  d.actLead = 3;
  d.times = {1, 2, 3};
  d.groups = {{"SCORE_1", score_test::storedText({10, 20, 30}, {1, 2, 3}), '9'},
              {"SCORE_2", score_test::storedText({20, 20, 20}, {2, 2, 2}), '9'},
              {"SCORE_3", score_test::storedText({0, 3, M}, {1, 1, 1}), '9'},
              {"SCORE_4", combination, 'O'}};
  d.rootScore = "SCORE_4";
  return d;
}

TEST_F(EvaluatorTest, CombinationOfThreeStoredMembers) {
  // Members: predictions (10, 20, 30), (20, 20, 20), (0, 3, missing); standard errors (1, 2, 3),
  // (2, 2, 2), (1, 1, 1). Weights w: predictions sum_i w_i p_i; variances sum_ij w_i w_j rho_ij
  // s_i s_j (rho the identity for independent errors). Weights 0.5, 0.3, 0.2: variance 0.25 +
  // 0.09 * 4 + 0.04 = 0.65 at the first period, 1 + 0.36 + 0.04 = 1.4 at the second; the
  // correlation 0.5 between the first two adds 2 (0.5)(0.3)(0.5) s1 s2 (0.3, then 0.6). The
  // stored weights are used as they are, also when they do not sum to 1 (least-squares weights
  // need not): 0.8, 0.5, -0.1 give 18 and 25.7, variances 0.64 + 1 + 0.01 = 1.65 and
  // 2.56 + 1 + 0.01 = 3.57, and a correlation 0.4 between the first and third sources adds
  // 2 (0.8)(-0.1)(0.4) s1 s3 (-0.064, then -0.128). The third period has a missing member.
  struct Case {
    const char* what;
    std::vector<double> weights;
    int seMode;
    std::vector<double> correlations;
    double p0, p1, v0, v1;
  };
  const Case cases[] = {
      {"independent errors", {0.5, 0.3, 0.2}, 0, {}, 11.0, 16.6, 0.65, 1.4},
      {"correlated errors (packed triangle)",
       {0.5, 0.3, 0.2},
       1,
       {1, 0.5, 1, 0, 0, 1},
       11.0,
       16.6,
       0.95,
       2.0},
      {"correlated errors (full matrix)",
       {0.5, 0.3, 0.2},
       1,
       {1, 0.5, 0, 0.5, 1, 0, 0, 0, 1},
       11.0,
       16.6,
       0.95,
       2.0},
      {"weights not summing to 1", {0.8, 0.5, -0.1}, 0, {}, 18.0, 25.7, 1.65, 3.57},
      {"a negative weight correlated (packed triangle)",
       {0.8, 0.5, -0.1},
       1,
       {1, 0, 1, 0.4, 0, 1},
       18.0,
       25.7,
       1.586,
       3.442},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScoreEvaluator& e = fresh();
    const std::string csl =
        cslText({"SCORE_1", "SCORE_2", "SCORE_3"}, c.weights, c.seMode, c.correlations);
    ASSERT_EQ(e.load(score_test::itemStoreText(threeMembers(csl))), 0);
    ASSERT_EQ(e.setLead(3), 0);
    ASSERT_EQ(e.compute(kScorePredicted | kScoreStandardError), 0);
    const auto p = out(kScorePredicted), se = out(kScoreStandardError);
    EXPECT_NEAR(p[0], c.p0, 1e-12);
    EXPECT_NEAR(p[1], c.p1, 1e-12);
    EXPECT_NEAR(se[0] * se[0], c.v0, 1e-12);
    EXPECT_NEAR(se[1] * se[1], c.v1, 1e-12);
    EXPECT_TRUE(rtIsMissing(p[2]));  // a member is missing there
    EXPECT_TRUE(rtIsMissing(se[2]));
  }
  // Without the combination engine every compute of a combination fails with 0x88BFF805; the
  // document still loads.
  ScoreEvaluator& engineless = fresh(false);
  ASSERT_EQ(engineless.load(score_test::itemStoreText(
                threeMembers(cslText({"SCORE_1", "SCORE_2", "SCORE_3"}, {0.5, 0.3, 0.2}, 0)))),
            0);
  ASSERT_EQ(engineless.setLead(3), 0);
  EXPECT_EQ(engineless.compute(kScorePredicted), scStatus(kScoreNoResource));
  EXPECT_EQ(engineless.compute(kScorePredicted), scStatus(kScoreNoResource));
  // Correlations that are no 3 by 3 matrix are refused when read.
  EXPECT_EQ(fresh().load(score_test::itemStoreText(threeMembers(
                cslText({"SCORE_1", "SCORE_2", "SCORE_3"}, {0.5, 0.3, 0.2}, 1, {1, 0.5})))),
            scStatus(kScoreCombinationReadFailed));
  EXPECT_EQ(fresh().load(score_test::itemStoreText(
                threeMembers(cslText({"SCORE_1", "SCORE_2", "SCORE_3"}, {0.5, 0.3, 0.2}, 1)))),
            scStatus(kScoreCombinationReadFailed));
}

// The caller's resolver of sources: the texts of three stored members by name, their model
// codes (the third character '9') and the names and depths it was asked for.
struct Members {
  std::map<std::u16string, std::u16string> texts;
  std::vector<std::pair<std::u16string, int32_t>> asked;
  int32_t status = 0;
  static int32_t resolve(void* data, const char16_t* name, int32_t length, int32_t depth,
                         char* code, const char16_t** text, int64_t* textLength) {
    auto* self = static_cast<Members*>(data);
    const std::u16string key(name, static_cast<size_t>(length));
    self->asked.emplace_back(key, depth);
    code[2] = '9';
    const auto it = self->texts.find(key);
    *text = it == self->texts.end() ? nullptr : it->second.data();
    *textLength = it == self->texts.end() ? 0 : static_cast<int64_t>(it->second.size());
    return self->status;
  }
};

TEST_F(EvaluatorTest, ACombinationOnItsOwnTakesItsSourcesFromTheResolver) {
  Members members;
  members.texts = {{u"SCORE_1", utf16(score_test::storedText({10, 20, 30}, {1, 2, 3}))},
                   {u"SCORE_2", utf16(score_test::storedText({20, 20, 20}, {2, 2, 2}))},
                   {u"SCORE_3", utf16(score_test::storedText({0, 3, 4}, {1, 1, 1}))}};
  const std::u16string csl =
      utf16(cslText({"SCORE_1", "SCORE_2", "SCORE_3"}, {0.5, 0.3, 0.2}, 0, {}));
  // Without a resolver a bare combination cannot find its sources.
  EXPECT_EQ(fresh().load(csl), scStatus(kScoreWrongState));
  ScoreEvaluator& e = fresh();
  e.setSourceResolver(Members::resolve, &members);
  ASSERT_EQ(e.load(csl), 0);
  ASSERT_EQ(members.asked.size(), 3u);
  EXPECT_EQ(members.asked[1], (std::pair<std::u16string, int32_t>{u"SCORE_2", 1}));
  ASSERT_EQ(e.setLead(3), 0);
  ASSERT_EQ(e.compute(kScorePredicted | kScoreStandardError), 0);
  // 0.5 p1 + 0.3 p2 + 0.2 p3; variance 0.25 s1^2 + 0.09 s2^2 + 0.04 s3^2.
  EXPECT_EQ(out(kScorePredicted), (std::vector<double>{11.0, 16.6, 21.8}));
  EXPECT_NEAR(out(kScoreStandardError)[0], std::sqrt(0.65), 1e-12);
  // A resolver that fails, and one that has no text for a name.
  members.status = 1;
  ScoreEvaluator& failing = fresh();
  failing.setSourceResolver(Members::resolve, &members);
  EXPECT_EQ(failing.load(csl), scStatus(kScoreResolverFailed));
  members.status = 0;
  members.texts.erase(u"SCORE_3");
  ScoreEvaluator& missing = fresh();
  missing.setSourceResolver(Members::resolve, &members);
  EXPECT_EQ(missing.load(csl), scStatus(kScoreUnscorable));
}

TEST_F(EvaluatorTest, CombinationCyclesAndDepthAreRefused) {
  auto document = [](std::vector<score_test::ScoreGroup> groups, const std::string& root) {
    score_test::ItemStoreDocument d;
    d.actLead = 3;
    d.times = {1, 2, 3};
    d.groups = std::move(groups);
    d.rootScore = root;
    return score_test::itemStoreText(d);
  };
  const std::string member = score_test::storedText({1, 2, 3}, {1, 1, 1});
  // Itself; through another combination; and a source named twice (shared, no cycle).
  EXPECT_EQ(fresh().load(document({{"SCORE_1", cslText({"SCORE_1"}, {1}, 0), 'O'}}, "SCORE_1")),
            scStatus(kScoreCombinationFailed));
  EXPECT_EQ(fresh().load(document({{"SCORE_1", cslText({"SCORE_2"}, {1}, 0), 'O'},
                                   {"SCORE_2", cslText({"score_1"}, {1}, 0), 'O'}},
                                  "SCORE_1")),
            scStatus(kScoreCombinationFailed));
  ScoreEvaluator& shared = fresh();
  ASSERT_EQ(shared.load(document({{"SCORE_1", member, '9'},
                                  {"SCORE_2", cslText({"SCORE_1", "SCORE_1"}, {0.5, 0.5}, 0), 'O'}},
                                 "SCORE_2")),
            0);
  ASSERT_EQ(shared.setLead(3), 0);
  ASSERT_EQ(shared.compute(kScorePredicted), 0);
  EXPECT_EQ(out(kScorePredicted), (std::vector<double>{1, 2, 3}));
  // A chain of 40 combinations, each the single source of the one before: deeper than allowed.
  std::vector<score_test::ScoreGroup> chain;
  for (int i = 1; i <= 40; ++i)
    chain.push_back(
        {"SCORE_" + std::to_string(i), cslText({"SCORE_" + std::to_string(i + 1)}, {1}, 0), 'O'});
  chain.push_back({"SCORE_41", member, '9'});
  EXPECT_EQ(fresh().load(document(chain, "SCORE_1")), scStatus(kScoreCombinationFailed));
}

}  // namespace
