// UCM scores through the score evaluator: the UCMScore document read from its item paths, the
// forecasts continued from its stored final state (closed forms of a local level with and
// without a regression input and a LOG response), the periods after a missing input, and the
// refusals of documents whose state or inputs cannot be used.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/missing.h"
#include "score/score_evaluator.h"
#include "score_documents.h"
#include "score_fixture.h"

namespace {

constexpr double M = kRtMissing;
using score_test::utf16;

std::string item(const std::string& name, const std::string& body) {
  return "<Item name=\"" + name + "\">" + body + "</Item>\n";
}
std::string integer(const std::string& name, long long v) {
  return item(name, "<INT-NUMBER> " + std::to_string(v) + "</INT-NUMBER>");
}
std::string number(double v) {
  if (rtIsMissing(v)) return ".";
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}
std::string real(const std::string& name, double v) {
  return item(name, "<REAL-NUMBER> " + number(v) + "</REAL-NUMBER>");
}
std::string reals(const std::string& name, const std::vector<double>& v) {
  std::string body;
  for (double x : v) body += number(x) + " ";
  return item(name,
              "<Array n=\"" + std::to_string(v.size()) + "\" type=\"real\">" + body + "</Array>");
}
std::string ints(const std::string& name, const std::vector<int>& v) {
  std::string body;
  for (int x : v) body += std::to_string(x) + " ";
  return item(name,
              "<Array n=\"" + std::to_string(v.size()) + "\" type=\"int\">" + body + "</Array>");
}

// A UCM score of irregular and level (the Nile variances of R's StructTS, 15099 and 1469.1)
// and optionally one fixed regression input x, laid out as the model manager writes it.
struct UcmDocument {
  std::vector<double> state{798.4};
  std::vector<double> covariance{4032.5};
  bool separateCovariance = true;  // finalStateCov, else after the state in finalStateInfo
  int32_t lead = 6;
  bool withInput = false;
  bool storedFuture = true;
  std::vector<double> futureX;
  std::vector<double> pastX;
  int delay = 0;
  std::vector<int> difList;
  int inputTransform = 0;
  int responseTransform = 0;
  double irregularVariance = 15099;
  double levelVariance = 1469.1;
  std::string seasons = integer("nbseason", 0) + integer("nsplseason", 0);
};

std::string walk(const std::string& name, double variance) {
  return item(name, integer("noest", 1) + integer("set", 0) + integer("init_parm", 0) +
                        integer("checkBreak", 0) + real("variance", variance));
}

std::string ucmScoreText(const UcmDocument& d) {
  const int n = d.withInput ? 1 : 0;
  const int m = static_cast<int>(d.state.size());
  std::string doc = "<XMLIS version=\"1.0\" content=\"UCMScore\" source=\"ZEBENGINE\">\n";
  doc += item("modelInfo", item("depVar", "<String> \"flow\"</String>") +
                               item("modelName", "<String> \"UCM1\"</String>") +
                               item("modelLabel", "<String> \"Level\"</String>"));
  std::string ds =
      integer("nSymbols", n + 1) +
      item("symbols", std::string("<Array n=\"") + std::to_string(n + 1) +
                          "\" type=\"string\">\"flow\" " + (n ? "\"x\"" : "") + "</Array>") +
      integer("nPredict", n);
  if (n) ds += ints("useInput", {d.storedFuture ? 1 : 0});
  doc += item("DSInfo", ds);
  doc += item("futureXData", integer("lead", d.lead) +
                                 (n && d.storedFuture ? reals("x0", d.futureX) : std::string()));
  doc += item("postAdjustData", integer("postLength", 0));
  std::vector<double> info = d.state;
  std::string cov;
  if (d.separateCovariance)
    cov = reals("finalStateCov", d.covariance);
  else
    info.insert(info.end(), d.covariance.begin(), d.covariance.end());
  std::string storage = integer("nindep", n);
  storage += item("ucmScoreInfo", integer("m", m) + integer("d", 0) + integer("invalidPrior", 0) +
                                      integer("checkEst", 0) + integer("lastTimeIndex", 100) +
                                      integer("stateInfoL", static_cast<long long>(info.size())) +
                                      reals("finalStateInfo", info) + cov);
  std::string inputs;
  if (n)
    inputs = item("X0", integer("Random", 0) + real("variance", M) + integer("noest", 0) +
                            integer("set", 0) + integer("init_parm", 0) + integer("splineType", 0) +
                            integer("nknotsGiven", 0) + integer("degree", 0) + real("minInput", M) +
                            real("maxInput", M) + integer("nKnots", 0));
  std::string u = integer("nindep", n) + integer("nx", n) + integer("nsplreg", 0) +
                  integer("nrand", 0) + integer("nrandGroupSize", 0) + item("inputInfo", inputs) +
                  integer("nfilt", 0) + integer("extraDiffuse_est", 0) +
                  integer("extraDiffuse_for", 0) + integer("syntaxPROFILE", 0) +
                  integer("PROFILE", 0) + integer("noEstCheck", 0) + integer("useUtil", 0) +
                  integer("noSmooth", 0) + integer("irregPresent", 1);
  u += item("Irregular", integer("noest", 1) + integer("set", 0) + integer("init_parm", 0) +
                             integer("checkBreak", 0) + real("variance", d.irregularVariance) +
                             integer("narfact", 0) + integer("nmafact", 0) + integer("p", 0) +
                             integer("sp", 0) + integer("q", 0) + integer("sq", 0) +
                             integer("noestar", 0) + integer("noestsar", 0) +
                             integer("noestma", 0) + integer("noestsma", 0) + integer("smult", 0));
  u += integer("levelPresent", 1) + walk("Level", d.levelVariance) + integer("slopePresent", 0) +
       integer("autoregPresent", 0) + integer("deplagsPresent", 0) + integer("ncycle", 0) +
       integer("nseason", 0) + integer("ntrseason", 0) + d.seasons + integer("nstsh", 0) + integer("checkAO", 0) +
       integer("checkSTBreak", 0);
  storage += item("uv_ucm", u);
  auto transform = [](int k, int code) {
    return item("yxTrans" + std::to_string(k),
                integer("trnscode", code) + integer("trnsopt", 3) + real("trnsparm", M));
  };
  storage += item("vTrans", transform(0, d.responseTransform) +
                                (n ? transform(1, d.inputTransform) : std::string()));
  if (n) {
    storage +=
        item("difLag",
             item("XDif0", integer("delay", d.delay) + integer("ndif", int(d.difList.size())) +
                               (d.difList.empty() ? std::string() : ints("difList", d.difList))));
    storage += item("pastXData", ints("xlengths", {int(d.pastX.size())}) +
                                     item("X0", reals("pastXData", d.pastX)));
  }
  doc += item("ucmScoreStorage", storage);
  return doc + "</XMLIS>\n";
}

class UcmScoreTest : public ScoreTest {
 protected:
  // Loads the UCM score as the root of an item-store document of `lead` score positions.
  int32_t load(const UcmDocument& u) {
    evaluator_ = std::make_unique<ScoreEvaluator>(&support_, scratch_);
    score_test::ItemStoreDocument d;
    d.actLead = u.lead;
    for (int i = 0; i < u.lead; ++i) d.times.push_back(i + 1);
    d.groups = {{"SCORE_1", ucmScoreText(u), 'K'}};
    return evaluator_->load(score_test::itemStoreText(d));
  }
  std::vector<double> out(uint32_t type) {
    const auto values = evaluator_->output(type);
    return {values.begin(), values.end()};
  }
  std::unique_ptr<ScoreEvaluator> evaluator_;
};

// Local level: at lead h the forecast is the filtered level a and its variance
// p + h 1469.1 + 15099, whether the covariance comes in its own item or after the state.
TEST_F(UcmScoreTest, LocalLevelFromTheStoredState) {
  for (bool separate : {true, false}) {
    UcmDocument u;
    u.separateCovariance = separate;
    ASSERT_EQ(load(u), 0);
    ASSERT_EQ(evaluator_->setLead(6), 0);
    ASSERT_EQ(evaluator_->compute(kScorePredicted | kScoreStandardError), 0);
    const auto p = out(kScorePredicted), se = out(kScoreStandardError);
    ASSERT_EQ(p.size(), 6u);
    for (int h = 1; h <= 6; ++h) {
      EXPECT_DOUBLE_EQ(p[h - 1], 798.4);
      EXPECT_NEAR(se[h - 1], std::sqrt(4032.5 + h * 1469.1 + 15099), 1e-9) << h;
    }
  }
  // The UCMScore document alone, outside a score document, scores the same.
  evaluator_ = std::make_unique<ScoreEvaluator>(&support_, scratch_);
  ASSERT_EQ(evaluator_->load(utf16(ucmScoreText(UcmDocument{}))), 0);
  ASSERT_EQ(evaluator_->setLead(2), 0);
  ASSERT_EQ(evaluator_->compute(kScoreStandardError), 0);
  EXPECT_NEAR(out(kScoreStandardError)[1], std::sqrt(4032.5 + 2 * 1469.1 + 15099), 1e-9);
}

// A fixed regression input x with coefficient b in the state (level, b): the forecast at lead h
// is a + b x(h), its variance z P z' + h 1469.1 + 15099 with z = (1, x(h)). With past values
// and the lag-1 difference the regressor is x(h) - x(h - 1), read `delay` periods back.
TEST_F(UcmScoreTest, RegressionInputEntersThroughTheLoadings) {
  UcmDocument u;
  u.withInput = true;
  u.state = {100, 2};
  u.covariance = {30, 5, 4};  // P = [[30, 5], [5, 4]]
  u.futureX = {1, 3, 6, 10, 15, 21};
  auto variance = [](int h, double x) { return 30 + 2 * 5 * x + 4 * x * x + h * 1469.1 + 15099; };
  ASSERT_EQ(load(u), 0);
  ASSERT_EQ(evaluator_->setLead(6), 0);
  ASSERT_EQ(evaluator_->compute(kScorePredicted | kScoreStandardError), 0);
  auto p = out(kScorePredicted), se = out(kScoreStandardError);
  for (int h = 1; h <= 6; ++h) {
    const double x = u.futureX[size_t(h - 1)];
    EXPECT_NEAR(p[h - 1], 100 + 2 * x, 1e-9) << h;
    EXPECT_NEAR(se[h - 1] * se[h - 1], variance(h, x), 1e-7) << h;
  }
  // Differenced at lag 1 with the past values 0 and -1, delayed one period: the regressor of
  // lead h is x(h - 1) - x(h - 2) over the series -1, 0, 1, 3, 6, ...
  u.pastX = {-1, 0};
  u.difList = {1};
  u.delay = 1;
  ASSERT_EQ(load(u), 0);
  ASSERT_EQ(evaluator_->setLead(6), 0);
  ASSERT_EQ(evaluator_->compute(kScorePredicted | kScoreStandardError), 0);
  p = out(kScorePredicted);
  se = out(kScoreStandardError);
  const double regressors[6] = {1, 1, 2, 3, 4, 5};
  for (int h = 1; h <= 6; ++h) {
    EXPECT_NEAR(p[h - 1], 100 + 2 * regressors[h - 1], 1e-9) << h;
    EXPECT_NEAR(se[h - 1] * se[h - 1], variance(h, regressors[h - 1]), 1e-7) << h;
  }
}

// A UCM forecast with BACK stores the one-step predictions of the score positions before its
// origin (group "beforeOrigin" of its score group); the forecasts from the origin on take the
// input's values of their own positions and count their leads from the origin. With the state
// (level 100, coefficient 2) and P = [[30, 5], [5, 4]] of the test above, one stored position
// and x = 1, 3, 6: position 0 is the stored 50 (standard error 4), position 1 is 100 + 2 * 3 =
// 106 with variance z P z' + 1469.1 + 15099 at z = (1, 3) (lead 1), position 2 is 112 with
// z = (1, 6) at lead 2.
TEST_F(UcmScoreTest, PositionsBeforeTheOriginThenTheForecastWithItsOwnInputs) {
  UcmDocument u;
  u.withInput = true;
  u.state = {100, 2};
  u.covariance = {30, 5, 4};
  u.futureX = {1, 3, 6};
  u.lead = 3;
  const std::string text =
      "<XMLIS version=\"1.0\" content=\"ZOLMScore\" source=\"ZEBENGINE\" "
      "semantic=\"UCMScore\">\n"
      "<Item name=\"modelInfo\"><Item name=\"actLead\"><INT-NUMBER> 3</INT-NUMBER></Item>"
      "<Item name=\"LEAD=\"><INT-NUMBER> 2</INT-NUMBER></Item>"
      "<Item name=\"timeValues\"><Array n=\"3\" type=\"real\">1 2 3 </Array></Item>"
      "<Item name=\"INTERVAL=\"><String> \"YEAR\"</String></Item></Item>\n"
      "<Item name=\"SCORE_1\"><Item name=\"XML\"><XML><![CDATA[" +
      ucmScoreText(u) +
      "]]></XML></Item>"
      "<Item name=\"XDESCR\"><Array n=\"18\" type=\"char\">49 48 75 48 48 48 48 48 48 48 48 48 "
      "48 48 48 48 48 48 </Array></Item>"
      "<Item name=\"beforeOrigin\"><Item name=\"count\"><INT-NUMBER> 1</INT-NUMBER></Item>"
      "<Item name=\"alpha\"><REAL-NUMBER> 0.05</REAL-NUMBER></Item>"
      "<Item name=\"predicted\"><Array n=\"1\" type=\"real\">50 </Array></Item>"
      "<Item name=\"std\"><Array n=\"1\" type=\"real\">4 </Array></Item>"
      "<Item name=\"lower\"><Array n=\"1\" type=\"real\">42.16 </Array></Item>"
      "<Item name=\"upper\"><Array n=\"1\" type=\"real\">57.84 </Array></Item>"
      "</Item></Item>\n"
      "<Item name=\"ncontrol\"><INT-NUMBER> 0</INT-NUMBER></Item>"
      "<Item name=\"rootScore\"><String> \"SCORE_1\"</String></Item>\n</XMLIS>\n";
  evaluator_ = std::make_unique<ScoreEvaluator>(&support_, scratch_);
  ASSERT_EQ(evaluator_->load(utf16(text)), 0);
  ASSERT_EQ(evaluator_->setLead(3), 0);
  ASSERT_EQ(evaluator_->compute(kScorePredicted | kScoreStandardError), 0);
  const auto p = out(kScorePredicted), se = out(kScoreStandardError);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0], 50.0);
  EXPECT_EQ(se[0], 4.0);
  auto variance = [](int h, double x) { return 30 + 2 * 5 * x + 4 * x * x + h * 1469.1 + 15099; };
  EXPECT_NEAR(p[1], 106.0, 1e-9);
  EXPECT_NEAR(se[1] * se[1], variance(1, 3), 1e-7);
  EXPECT_NEAR(p[2], 112.0, 1e-9);
  EXPECT_NEAR(se[2] * se[2], variance(2, 6), 1e-7);
}

// Level plus a dummy season of two blocks of three periods (offset 2): inside a block the
// season keeps its value, at the start of a block it changes sign; the disturbances enter every
// period. From the state (100, 5) at time 99 with P = [[50, 3], [3, 20]], level variance 2,
// season variance 1 and irregular variance 10, propagated by hand (python3):
//   a=[100.0,5.0]; P=[[50.0,3.0],[3.0,20.0]]; H=10.0; q=[2.0,1.0]; bs=3; off=2; L=100
//   for k in range(6):
//       t=L-1+k; s=-1.0 if (off+t)%bs==0 else 1.0
//       a=[a[0],s*a[1]]; P=[[P[0][0]+q[0],s*P[0][1]],[s*P[1][0],P[1][1]+q[1]]]
//       print(a[0]+a[1], P[0][0]+2*P[0][1]+P[1][1]+H)
TEST_F(UcmScoreTest, BlockSeasonSwitchesAtBlockBoundaries) {
  UcmDocument u;
  u.state = {100, 5};
  u.covariance = {50, 3, 20};
  u.irregularVariance = 10;
  u.levelVariance = 2;
  u.seasons = integer("nbseason", 1) +
              item("BlockSeason",
                   item("S0", integer("type", 0) + integer("slength", 2) + integer("offset", 2) +
                                  integer("blocksize", 3) + integer("noest", 1) +
                                  integer("set", 0) + integer("init_parm", 0) +
                                  integer("checkBreak", 0) + real("variance", 1))) +
              integer("nsplseason", 0);
  ASSERT_EQ(load(u), 0);
  ASSERT_EQ(evaluator_->setLead(6), 0);
  ASSERT_EQ(evaluator_->compute(kScorePredicted | kScoreStandardError), 0);
  const auto p = out(kScorePredicted), se = out(kScoreStandardError);
  const double mean[6] = {105, 95, 95, 95, 105, 105};
  const double var[6] = {89, 80, 83, 86, 101, 104};
  for (int k = 0; k < 6; ++k) {
    EXPECT_NEAR(p[size_t(k)], mean[k], 1e-9) << k;
    EXPECT_NEAR(se[size_t(k)] * se[size_t(k)], var[k], 1e-8) << k;
  }
}

// An input bound by the caller with four values (missing from period 5 on): four periods are
// computed and the rest stay missing; a LOG-transformed input with a zero value fails the node.
TEST_F(UcmScoreTest, MissingAndUntransformableInputs) {
  UcmDocument u;
  u.withInput = true;
  u.storedFuture = false;
  u.state = {100, 2};
  u.covariance = {30, 5, 4};
  ASSERT_EQ(load(u), 0);
  ASSERT_EQ(evaluator_->setLead(6), 0);
  const double x[4] = {1, 2, 3, 4};
  ASSERT_EQ(evaluator_->bindInput(u"x", 4, x), 0);
  ASSERT_EQ(evaluator_->compute(kScorePredicted), 0);
  const auto p = out(kScorePredicted);
  EXPECT_NEAR(p[3], 108, 1e-9);
  EXPECT_TRUE(rtIsMissing(p[4]));
  EXPECT_TRUE(rtIsMissing(p[5]));

  u.storedFuture = true;
  u.futureX = {1, 0, 2, 2, 2, 2};
  u.inputTransform = 1;  // LOG
  ASSERT_EQ(load(u), 0);
  ASSERT_EQ(evaluator_->setLead(6), 0);
  EXPECT_EQ(evaluator_->compute(kScorePredicted), scStatus(kScoreUcmFailed));
}

// A LOG response: the forecasts come back on the response's scale by the median inverse,
// exp(a), with the root mean square error about the median of a lognormal of log-scale
// variance v: exp(a) sqrt(exp(2 v) - 2 exp(v / 2) + 1). With the Nile variances on the log
// scale the back-transformed variance overflows and the node fails.
TEST_F(UcmScoreTest, LogResponseIsTransformedBack) {
  UcmDocument u;
  u.state = {2.0};
  u.covariance = {0.01};
  u.responseTransform = 1;
  u.irregularVariance = 0.01;
  u.levelVariance = 0.002;
  u.lead = 3;
  ASSERT_EQ(load(u), 0);
  ASSERT_EQ(evaluator_->setLead(3), 0);
  ASSERT_EQ(evaluator_->compute(kScorePredicted | kScoreStandardError), 0);
  const auto p = out(kScorePredicted), se = out(kScoreStandardError);
  for (int h = 1; h <= 3; ++h) {
    const double v = 0.01 + h * 0.002 + 0.01;
    EXPECT_NEAR(p[h - 1], std::exp(2.0), 1e-12) << h;
    EXPECT_NEAR(se[h - 1], std::exp(2.0) * std::sqrt(std::exp(2 * v) - 2 * std::exp(v / 2) + 1),
                1e-10)
        << h;
  }
  u.irregularVariance = 15099;
  u.levelVariance = 1469.1;
  ASSERT_EQ(load(u), 0);
  ASSERT_EQ(evaluator_->setLead(3), 0);
  EXPECT_EQ(evaluator_->compute(kScorePredicted), scStatus(kScoreUcmFailed));
}

// Documents whose state cannot be used are refused when read: a covariance triangle short of
// m (m + 1) / 2 values (in its own item or after the state), a state shorter than m.
TEST_F(UcmScoreTest, IncompleteStatesAreRefused) {
  struct Case {
    const char* what;
    std::vector<double> state, covariance;
    bool separate;
  } cases[] = {
      {"two of the three triangle values", {1, 2}, {1, 0}, true},
      {"the triangle short after the state", {1, 2}, {1, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UcmDocument u;
    u.withInput = true;
    u.futureX = {1, 1, 1, 1, 1, 1};
    u.state = c.state;
    u.covariance = c.covariance;
    u.separateCovariance = c.separate;
    EXPECT_EQ(load(u), scStatus(kScoreUcmReadFailed));
  }
  // A state whose size does not fit the model (level only, two states) fails the computation.
  UcmDocument u;
  u.state = {1, 2};
  u.covariance = {1, 0, 1};
  ASSERT_EQ(load(u), 0);
  ASSERT_EQ(evaluator_->setLead(3), 0);
  EXPECT_EQ(evaluator_->compute(kScorePredicted), scStatus(kScoreUcmFailed));
}

}  // namespace

namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The items the reader checks: stored future values no longer than the lead (shorter ones leave
// the rest of the horizon missing), the counts that size the lists, and the components this
// forecast cannot carry (dependent lags); a season count must come with its seasons.
TEST_F(UcmScoreTest, ReaderChecksItsItems) {
  UcmDocument u;
  u.withInput = true;
  u.state = {100, 2};
  u.covariance = {30, 5, 4};
  u.futureX = {1, 2, 3};  // three of the six periods
  ASSERT_EQ(load(u), 0);
  ASSERT_EQ(evaluator_->setLead(6), 0);
  ASSERT_EQ(evaluator_->compute(kScorePredicted), 0);
  const auto p = out(kScorePredicted);
  EXPECT_NEAR(p[2], 106, 1e-9);
  EXPECT_TRUE(rtIsMissing(p[3]));

  const std::string text = ucmScoreText(u);
  struct Case {
    const char* what;
    std::string from, to;
  } cases[] = {
      {"more future values than the lead", "<INT-NUMBER> 6</INT-NUMBER>",
       "<INT-NUMBER> 2</INT-NUMBER>"},
      {"more symbols declared than given", "\"nSymbols\"><INT-NUMBER> 2",
       "\"nSymbols\"><INT-NUMBER> 3"},
      {"an input count beyond the cap", "\"nindep\"><INT-NUMBER> 1",
       "\"nindep\"><INT-NUMBER> 99999"},
      {"a state dimension beyond the cap", "\"m\"><INT-NUMBER> 2", "\"m\"><INT-NUMBER> 1000000"},
      {"dependent lags", "\"deplagsPresent\"><INT-NUMBER> 0", "\"deplagsPresent\"><INT-NUMBER> 1"},
      {"a block season count without its seasons", "\"nbseason\"><INT-NUMBER> 0", "\"nbseason\"><INT-NUMBER> 1"},
      {"no model information", "\"modelInfo\"", "\"modelInformation\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScoreEvaluator e(&support_, scratch_);
    EXPECT_EQ(e.load(utf16(replaced(text, c.from, c.to))), scStatus(kScoreUcmReadFailed));
  }
}

}  // namespace
