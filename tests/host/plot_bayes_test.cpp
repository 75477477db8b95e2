// The Bayesian graph templates: the kernel density and the autocorrelations they draw against R
// and numpy on the same chain, and every template's SVG well-formed (parsed with expat).
//
// The chain: x_0 = 0, x_i = 0.7 x_{i-1} + u_i, u_i = ((7919 i) mod 1000) / 1000 - 0.5, i = 1..400.
// R 4.2 (plot_bayes_reference.R beside this file):
//   bw.nrd0(x); d <- density(x); d$x[c(1, 100, 256, 400, 512)]; d$y[c(100, 256, 400)]
//   acf(x, lag.max = 10, plot = FALSE)$acf[2:11]
// numpy, the exact kernel sum at chosen points (R's density bins the draws first):
//   bw = 0.9 * min(x.std(ddof=1), iqr / 1.34) * n ** -0.2 (iqr from np.quantile, linear)
//   exp(-0.5 ((p - x) / bw) ** 2).sum() / (n bw sqrt(2 pi)) at p = -1, 0, 0.5, 1.7
#include "host/output/bayes_graphs.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/output/kernel_density.h"
#include "host/output/residual_statistics.h"
#include "runtime/missing.h"

namespace host {
namespace {

std::vector<double> chain() {
  std::vector<double> x;
  double previous = 0;
  for (int i = 1; i <= 400; ++i) {
    const double u = ((i * 7919) % 1000) / 1000.0 - 0.5;
    previous = 0.7 * previous + u;
    x.push_back(previous);
  }
  return x;
}

TEST(KernelDensityTest, AgreesWithRAndAnExactKernelSum) {
  const std::vector<double> x = chain();
  EXPECT_NEAR(ruleOfThumbBandwidth(x), 0.12993510328846594, 1e-15);
  const std::vector<double> points = {-1.0, 0.0, 0.5, 1.7};
  const double exact[] = {0.22607657238213996, 0.5415952951112077, 0.927283290458688,
                          1.6408153255896877e-15};
  const std::vector<double> at = gaussianKernelDensityAt(x, ruleOfThumbBandwidth(x), points);
  for (size_t k = 0; k < points.size(); ++k) EXPECT_NEAR(at[k], exact[k], 1e-13 * (1 + exact[k]));

  const KernelDensity d = gaussianKernelDensity(x);
  ASSERT_EQ(d.at.size(), 512u);
  EXPECT_NEAR(d.at[0], -1.4525530614880902, 1e-13);
  EXPECT_NEAR(d.at[99], -0.96021339658790361, 1e-13);
  EXPECT_NEAR(d.at[255], -0.18440543977548862, 1e-13);
  EXPECT_NEAR(d.at[399], 0.53172498189751005, 1e-13);
  EXPECT_NEAR(d.at[511], 1.0887153098653979, 1e-13);
  // R's values come from binned draws: they agree to the binning error.
  EXPECT_NEAR(d.density[99], 0.2557232335093032, 2e-3);
  EXPECT_NEAR(d.density[255], 0.57175037770743831, 2e-3);
  EXPECT_NEAR(d.density[399], 0.86145395078027154, 2e-3);
}

TEST(KernelDensityTest, LongChainsAreBinnedWithoutVisibleChange) {
  // 50000 draws of a skewed chain: the binned estimate against the exact sum of 4096-draw
  // pieces (each exact), which add up to the whole sample's density.
  std::vector<double> x;
  for (int i = 0; i < 50000; ++i)
    x.push_back(std::exp(std::sin(i * 0.61) + 0.3 * std::cos(i * 1.7)));
  const double h = ruleOfThumbBandwidth(x);
  const std::vector<double> points = {0.4, 0.9, 1.6, 2.7, 3.9};
  const std::vector<double> binned = gaussianKernelDensityAt(x, h, points);
  std::vector<double> exact(points.size(), 0.0);
  for (size_t from = 0; from < x.size(); from += 4000) {
    const std::vector<double> piece(x.begin() + static_cast<long>(from),
                                    x.begin() + static_cast<long>(std::min(x.size(), from + 4000)));
    const std::vector<double> d = gaussianKernelDensityAt(piece, h, points);
    for (size_t k = 0; k < points.size(); ++k)
      exact[k] += d[k] * static_cast<double>(piece.size()) / static_cast<double>(x.size());
  }
  for (size_t k = 0; k < points.size(); ++k)
    EXPECT_NEAR(binned[k], exact[k], 1e-4 * std::max(1.0, exact[k])) << points[k];
}

TEST(KernelDensityTest, DegenerateSamples) {
  EXPECT_TRUE(gaussianKernelDensity({1.0}).at.empty());
  EXPECT_TRUE(gaussianKernelDensity({kRtMissing, 2.0}).at.empty());
  // A constant chain: sd and IQR are 0, so the spread falls back to |x_1| (as bw.nrd0 does).
  const KernelDensity constant = gaussianKernelDensity({2.0, 2.0, 2.0, 2.0});
  ASSERT_EQ(constant.at.size(), 512u);
  EXPECT_NEAR(constant.bandwidth, 0.9 * 2.0 * std::pow(4.0, -0.2), 1e-15);
}

TEST(KernelDensityTest, AutocorrelationsOfTheChainAgreeWithR) {
  const double r[] = {0.80322615571465228,  0.42075122747656185,  -0.0053275005650391559,
                      -0.37925370702261701, -0.63940309673148266, -0.75046286758244529,
                      -0.70357507816823639, -0.5051485203271372,  -0.18208959302830138,
                      0.2146357129783856};
  const std::vector<double> acf = sampleAutocorrelations(chain(), 10);
  ASSERT_EQ(acf.size(), 10u);
  for (size_t k = 0; k < 10; ++k) EXPECT_NEAR(acf[k], r[k], 1e-13) << k + 1;
}

bool wellFormed(const std::string& svg, std::string& error) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  const bool ok =
      XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), 1) != XML_STATUS_ERROR;
  if (!ok) error = XML_ErrorString(XML_GetErrorCode(parser));
  XML_ParserFree(parser);
  return ok;
}

PlotColumn numeric(const std::string& name, std::vector<double> values) {
  PlotColumn c;
  c.name = c.header = name;
  c.values = std::move(values);
  return c;
}

// Two chains of 400 draws of two parameters, iterations 1..400 each.
PlotData sample() {
  PlotData d;
  d.name = "MCMCPlotSample";
  std::vector<double> iteration, a, b;
  const std::vector<double> x = chain();
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 400; ++i) {
      iteration.push_back(i + 1);
      a.push_back(x[static_cast<size_t>(i)] + c);
      b.push_back(std::exp(x[static_cast<size_t>((i + 37 * c) % 400)]));
    }
  d.columns = {numeric("Iteration", iteration), numeric("alpha", a), numeric("sigma", b)};
  return d;
}

PlotData densityGrid() {
  PlotData d;
  d.name = "DensityPrior";
  std::vector<double> observation, px, py, mx;
  for (int j = 0; j < 100; ++j) {
    observation.push_back(j + 1);
    px.push_back(-2 + 5.0 * j / 99);
    mx.push_back(-2 + 5.0 * j / 99);
    py.push_back(std::exp(-0.5 * px.back() * px.back() / 4) / std::sqrt(8 * M_PI));
  }
  d.columns = {numeric("Observation", observation), numeric("prior_x", px),
               numeric("prior_density", py), numeric("mle_x", mx)};
  return d;
}

PlotData predictive(const std::string& prefix) {
  PlotData d;
  d.name = "Stat" + prefix + "Obsrv";
  std::vector<double> obs, mean, p005, p025, p50, p975, p995, y, mle;
  PlotColumn reg;
  reg.name = reg.header = prefix + "Reg";
  for (int v = 1; v <= 30; ++v)
    for (const char* r : {"income", "age"}) {
      obs.push_back(v);
      const double m = std::sin(v * 0.3) + (prefix == "Prior" ? 0.2 : 0);
      mean.push_back(m);
      p005.push_back(m - 2.6);
      p025.push_back(m - 2);
      p50.push_back(m);
      p975.push_back(m + 2);
      p995.push_back(m + 2.6);
      y.push_back(m + std::cos(v * 1.7));
      mle.push_back(std::string(r) == "age" ? 20 + v : 8 + 0.1 * v);
      reg.texts.push_back(r);
    }
  d.columns = {numeric("Observation", obs),
               numeric(prefix + "Mean", mean),
               numeric(prefix + "P005", p005),
               numeric(prefix + "P025", p025),
               numeric(prefix + "P50", p50),
               numeric(prefix + "P975", p975),
               numeric(prefix + "P995", p995),
               numeric("Obs", y),
               numeric("Mle", mle),
               reg};
  return d;
}

struct TemplateCase {
  const char* templateName;
  std::vector<std::pair<std::string, std::string>> dynamics;
  int data;  // 0 the sample, 1 sample + density grid, 2 posterior + prior predictive
};

TEST(BayesTemplatesTest, EveryTemplateDrawsWellFormedSvg) {
  const PlotData draws = sample(), grid = densityGrid();
  const PlotData post = predictive("Post"), prior = predictive("Prior");
  const std::vector<TemplateCase> cases = {
      {"Prav.Bayes.Graphics.Trace", {{"_YVAR", "alpha"}, {"X_for_Smooth", "Iteration"}}, 0},
      {"Prav.Bayes.Graphics.Autocorr", {{"_YVAR", "alpha"}, {"MaxLags", "50"}}, 0},
      {"Prav.Bayes.Graphics.Density", {{"_YVAR", "sigma"}, {"plotFringe", "1"}}, 0},
      {"Prav.Bayes.Graphics.TracePanel",
       {{"_NROWS", "2"}, {"_NCOLS", "1"}, {"_YVAR1", "alpha"}, {"_YVAR2", "sigma"}},
       0},
      {"Prav.Bayes.Graphics.DensityPanel",
       {{"_NROWS", "1"}, {"_NCOLS", "2"}, {"_YVAR1", "alpha"}, {"_YVAR2", "sigma"}},
       0},
      {"Prav.Bayes.Graphics.AutoCorrPanel",
       {{"_NROWS", "1"},
        {"_NCOLS", "2"},
        {"_YVAR1", "alpha"},
        {"_YVAR2", "sigma"},
        {"MaxLags", "30"}},
       0},
      {"Prav.Bayes.Graphics.TA", {{"_YVAR1", "alpha"}, {"_YVAR2", "sigma"}, {"MaxLags", "20"}}, 0},
      {"Prav.Bayes.Graphics.TD", {{"_YVAR1", "alpha"}}, 0},
      {"Prav.Bayes.Graphics.AD", {{"_YVAR1", "alpha"}, {"_YVAR2", "sigma"}}, 0},
      {"Prav.Bayes.Graphics.TAD", {{"_yVar", "sigma"}, {"MaxLags", "50"}}, 0},
      {"Nuv.Drav.Graphics.PriorPostDensity",
       {{"_YVAR", "alpha"},
        {"mle", "0.4"},
        {"mle_sd", "0.5"},
        {"min", "-2"},
        {"max", "3"},
        {"p025", "-0.9"},
        {"p975", "1.8"}},
       1},
      {"Nuv.Drav.Graphics.PriorPostPredictivePanel",
       {{"_post_flag", "1"}, {"_prior_flag", "1"}, {"_yvar", "y"}},
       2},
      {"Nuv.Drav.Graphics.PriorPostPredictivePlot",
       {{"_post_flag", "0"}, {"_prior_flag", "1"}, {"_yvar", "y"}},
       2},
      {"Nuv.Drav.Graphics.PriorPostPredictiveActualPanel",
       {{"_post_flag", "1"}, {"_prior_flag", "1"}, {"_post_reg", "age"}, {"_yvar", "y"}},
       2},
  };
  const char* keep = std::getenv("TM_BAYES_SVG_DIR");  // to look at the graphs
  for (const TemplateCase& c : cases) {
    SCOPED_TRACE(c.templateName);
    ASSERT_TRUE(bayesTemplate(c.templateName));
    GraphRequest request;
    request.label = c.templateName;
    for (const auto& [k, v] : c.dynamics) request.dynamics[k] = v;
    request.data = c.data == 2 ? &post : &draws;
    request.second = c.data == 1 ? &grid : c.data == 2 ? &prior : nullptr;
    std::string message, error;
    const std::string svg = renderGraph(c.templateName, request, message);
    ASSERT_FALSE(svg.empty()) << message;
    EXPECT_TRUE(wellFormed(svg, error)) << error;
    if (keep != nullptr) std::ofstream(std::string(keep) + "/" + c.templateName + ".svg") << svg;
  }
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Against a regressor the observations' predictions also depend on their other regressors, so a
// line through them would zig-zag: each of the 30 observations gets its own interval and mean
// marker, and no predictive line is drawn; a discrete response's interval spans every level and
// is left out, by observation number too.
TEST(BayesTemplatesTest, AgainstARegressorEachObservationHasItsOwnInterval) {
  const PlotData post = predictive("Post");
  for (const bool discrete : {false, true}) {
    SCOPED_TRACE(discrete ? "discrete" : "continuous");
    GraphRequest request;
    request.label = "predictive";
    request.dynamics = {{"_post_flag", "1"},
                        {"_prior_flag", "0"},
                        {"_post_reg", "age"},
                        {"_yvar", "y"},
                        {"_discrete_flag", discrete ? "1" : "0"}};
    request.data = &post;
    std::string message;
    const std::string svg =
        renderGraph("Nuv.Drav.Graphics.PriorPostPredictiveActualPanel", request, message);
    ASSERT_FALSE(svg.empty()) << message;
    EXPECT_EQ(occurrences(svg, "stroke-opacity=\"0.35\""), discrete ? 0u : 30u);
    EXPECT_EQ(occurrences(svg, "<circle"), 60u);  // 30 means and 30 observed values
    EXPECT_EQ(occurrences(svg, "<polygon"), 0u);
    EXPECT_EQ(occurrences(svg, "stroke-width=\"1.5\""), 0u);  // no line mark
  }
  GraphRequest byObservation;
  byObservation.label = "predictive";
  byObservation.dynamics = {{"_post_flag", "1"}, {"_prior_flag", "0"}, {"_yvar", "y"},
                            {"_discrete_flag", "1"}};
  byObservation.data = &post;
  std::string message;
  const std::string svg =
      renderGraph("Nuv.Drav.Graphics.PriorPostPredictivePanel", byObservation, message);
  ASSERT_FALSE(svg.empty()) << message;
  EXPECT_EQ(occurrences(svg, "stroke-width=\"1.5\""), 0u);
  EXPECT_EQ(occurrences(svg, "<polygon"), 0u);
  EXPECT_EQ(occurrences(svg, "<circle"), 60u);
}

TEST(BayesTemplatesTest, LongChainsAreDrawnThroughBucketExtremes) {
  // 10^5 draws: the trace goes through each bucket's lowest and highest draw, so the SVG stays
  // small; the extremes of the chain are on it.
  PlotData d;
  std::vector<double> iteration, value;
  for (int i = 0; i < 100000; ++i) {
    iteration.push_back(i + 1);
    value.push_back(std::sin(i * 0.001) + (i == 77777 ? 5 : 0));
  }
  d.columns = {numeric("Iteration", iteration), numeric("theta", value)};
  GraphRequest request;
  request.data = &d;
  request.dynamics["_YVAR"] = "theta";
  request.dynamics["X_for_Smooth"] = "Iteration";
  std::string message, error;
  const std::string svg = renderGraph("Prav.Bayes.Graphics.Trace", request, message);
  ASSERT_FALSE(svg.empty()) << message;
  EXPECT_TRUE(wellFormed(svg, error)) << error;
  EXPECT_LT(svg.size(), 200000u);
  // The spike at draw 77778 is a bucket's highest draw: the y axis reaches it.
  EXPECT_NE(svg.find(">6</text>"), std::string::npos);
}

TEST(BayesTemplatesTest, MissingColumnsGiveAMessageInsteadOfAGraph) {
  const PlotData draws = sample();
  GraphRequest request;
  request.data = &draws;
  request.dynamics["_YVAR"] = "beta";
  std::string message;
  EXPECT_TRUE(renderGraph("Prav.Bayes.Graphics.Trace", request, message).empty());
  EXPECT_NE(message.find("beta"), std::string::npos);
  // The summary plot without its density grid.
  request.dynamics["_YVAR"] = "alpha";
  message.clear();
  EXPECT_TRUE(renderGraph("Nuv.Drav.Graphics.PriorPostDensity", request, message).empty());
  EXPECT_FALSE(message.empty());
  // Predictive statistics without rows (an intercept-only equation).
  PlotData empty = predictive("Post");
  for (PlotColumn& c : empty.columns) c.values.clear(), c.texts.clear();
  request.data = &empty;
  message.clear();
  EXPECT_TRUE(renderGraph("Nuv.Drav.Graphics.PriorPostPredictivePanel", request, message).empty());
  EXPECT_FALSE(message.empty());
}

}  // namespace
}  // namespace host
