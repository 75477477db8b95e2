// The posterior predictive statistics of models of two equations through the host's program
// runner: per equation the statistics of the linear predictors, residuals and simulated
// observations over the sub-sample of the OUTPOST= draws. The second equation's linear
// predictor statistics against the same computation on the stored draws and data, done here
// apart from the procedure (numpy: xb = D[use] @ X.T; xb.mean(0),
// np.quantile(xb, [0.005, 0.025, 0.5, 0.975, 0.995], axis=0) over the draws of one chain of
// fewer than 1000, every draw a sub-sample row); the simulated observations of a selected outcome about their linear predictors
// within Monte Carlo error; the residuals of the outcomes the selection leaves unobserved
// missing instead of failing the statistics. And the run order: the statistics are published
// under NOPRINT; PLOTS(PRIOR) draws the prior sample and overlays its statistics; OUTPRIOR=.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../program_run_fixture.h"
#include "runtime/missing.h"

namespace {

class BayesPredictiveRunTest : public procs_test::ProgramRunFixture {
 protected:
  BayesPredictiveRunTest() : ProgramRunFixture("ldv-bayes-predictive") {}
  void SetUp() override {
    ProgramRunFixture::SetUp();
    plotData_ = [this](const host::PlotData& data) { plots.push_back(data); };
  }
  // The plot data object of the name whose rows name the regressors of `equation`, or null.
  const host::PlotData* data(const std::string& name, const std::string& equation) const {
    for (const host::PlotData& d : plots) {
      const host::PlotColumn* reg = d.column(d.name.rfind("StatPrior", 0) == 0 ? "PriorReg" : "PostReg");
      if (d.name == name && reg != nullptr && !reg->texts.empty() &&
          reg->texts[0].rfind(equation + ".", 0) == 0)
        return &d;
    }
    return nullptr;
  }
  std::vector<host::PlotData> plots;
};

// numpy's default (linear) quantile of sorted values.
double quantile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const double h = (static_cast<double>(v.size()) - 1) * p;
  const auto lo = static_cast<size_t>(std::floor(h));
  const size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (h - static_cast<double>(lo)) * (v[hi] - v[lo]);
}

double mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return s / static_cast<double>(v.size());
}

// The linear predictors of one observation over the sub-sample: fewer than 1000 draws, so
// every row.
std::vector<double> subsampleXbeta(const std::map<std::string, std::vector<std::string>>& post,
                                   const std::vector<std::string>& coefficients,
                                   const std::vector<double>& x) {
  std::vector<double> out;
  const size_t rows = post.at(coefficients[0]).size();
  for (size_t r = 0; r < rows; ++r) {
    double xb = 0;
    for (size_t k = 0; k < coefficients.size(); ++k)
      xb += std::stod(post.at(coefficients[k])[r]) * x[k];
    out.push_back(xb);
  }
  return out;
}

constexpr double kProbabilities[] = {0.005, 0.025, 0.5, 0.975, 0.995};

TEST_F(BayesPredictiveRunTest, BivariateProbitSecondEquationXbetaMatchesTheStoredDraws) {
  copyExample("psid1976.csv", "psid1976.csv");
  run("proc drav data=t.psid1976 plots=(bayespred xbeta residual);\n"
      "  model participation = age education youngkids / discrete;\n"
      "  model college = age meducation / discrete;\n"
      "  bayes nbi=100 nmc=300 ntu=100 mintune=1 maxtune=2 seed=7 ntrds=1 outpost=t.post;\n"
      "  prior _regressors ~ normal(mean=0, var=1e6);\n"
      "run;\n",
      folder_ / "r.html");
  ASSERT_EQ(listing_.str().find("could not be computed"), std::string::npos) << listing_.str();
  const auto post = procs_test::readCsv(folder_ / "post.csv");
  ASSERT_EQ(post.at("college_age").size(), 300u);
  const auto input = procs_test::readCsv(folder_ / "psid1976.csv");
  const host::PlotData* xbeta = data("StatPostXbeta", "college");  // the second equation's
  ASSERT_NE(xbeta, nullptr);
  ASSERT_NE(data("StatPostXbeta", "participation"), nullptr);
  // Discrete equations have no residual statistics.
  EXPECT_EQ(data("StatPostResid", "college"), nullptr);
  EXPECT_EQ(data("StatPostResid", "participation"), nullptr);
  ASSERT_NE(data("StatPostObsrv", "college"), nullptr);
  const host::PlotColumn* observation = xbeta->column("Observation");
  const host::PlotColumn* reg = xbeta->column("PostReg");
  ASSERT_NE(observation, nullptr);
  ASSERT_NE(reg, nullptr);
  // Two rows per observation: one per plotted regressor (age, meducation).
  ASSERT_EQ(observation->values.size(), 2 * input.at("age").size());
  EXPECT_EQ(reg->texts[0], "college.age");
  EXPECT_EQ(reg->texts[1], "college.meducation");
  const char* quantileColumns[] = {"PostP005", "PostP025", "PostP50", "PostP975", "PostP995"};
  for (size_t v : {1u, 200u, 753u}) {
    const size_t row = 2 * (v - 1);
    EXPECT_EQ(observation->values[row], static_cast<double>(v));
    const std::vector<double> x = {1, std::stod(input.at("age")[v - 1]),
                                   std::stod(input.at("meducation")[v - 1])};
    const std::vector<double> xb = subsampleXbeta(
        post, {"college_Intercept", "college_age", "college_meducation"}, x);
    ASSERT_EQ(xb.size(), 300u);
    EXPECT_NEAR(xbeta->column("PostMean")->values[row], mean(xb), 1e-10) << v;
    for (int q = 0; q < 5; ++q)
      EXPECT_NEAR(xbeta->column(quantileColumns[q])->values[row], quantile(xb, kProbabilities[q]),
                  1e-10)
          << v << " " << quantileColumns[q];
    EXPECT_EQ(xbeta->column("Mle")->values[row], x[1]);  // the regressor's value
  }
}

TEST_F(BayesPredictiveRunTest, SelectedOutcomeSimulatesAboutItsLinearPredictor) {
  copyExample("psid1976_lwage.csv", "lwage.csv");
  run("proc drav data=t.lwage plots=(bayespred xbeta residual);\n"
      "  model participation = nwifeinc education age youngkids / discrete;\n"
      "  model lwage = education experience / select(participation='yes');\n"
      "  bayes nbi=200 nmc=1000 seed=5 ntrds=1 outpost=t.post;\n"
      "run;\n",
      folder_ / "r.html");
  ASSERT_EQ(listing_.str().find("could not be computed"), std::string::npos) << listing_.str();
  const auto post = procs_test::readCsv(folder_ / "post.csv");
  const auto input = procs_test::readCsv(folder_ / "lwage.csv");
  const host::PlotData* xbeta = data("StatPostXbeta", "lwage");
  const host::PlotData* residual = data("StatPostResid", "lwage");  // only the outcome has one
  const host::PlotData* simulated = data("StatPostObsrv", "lwage");
  ASSERT_NE(xbeta, nullptr);
  ASSERT_NE(residual, nullptr);
  ASSERT_NE(simulated, nullptr);
  EXPECT_EQ(data("StatPostResid", "participation"), nullptr);
  const size_t n = input.at("lwage").size();
  ASSERT_EQ(residual->column("Observation")->values.size(), 2 * n);
  size_t selected = 0, unselected = 0;
  for (size_t v = 1; v <= n; ++v) {
    const size_t row = 2 * (v - 1);
    const bool observed = input.at("participation")[v - 1] == "yes";
    const double r = residual->column("PostMean")->values[row];
    if (observed) {
      ++selected;
      EXPECT_TRUE(std::isfinite(r) && !rtIsMissing(r)) << v;
    } else {
      ++unselected;
      EXPECT_TRUE(rtIsMissing(r) || std::isnan(r)) << v;
    }
  }
  EXPECT_GT(selected, 0u);
  EXPECT_GT(unselected, 0u);
  // Simulated outcomes: normal about the linear predictor with the draw's sigma, so their mean
  // over the 1000 draws lies within four standard errors of the linear predictors' mean.
  for (size_t v : {1u, 500u, 700u}) {
    const size_t row = 2 * (v - 1);
    const std::vector<double> x = {1, std::stod(input.at("education")[v - 1]),
                                   std::stod(input.at("experience")[v - 1])};
    const std::vector<double> xb =
        subsampleXbeta(post, {"lwage_Intercept", "lwage_education", "lwage_experience"}, x);
    EXPECT_NEAR(xbeta->column("PostMean")->values[row], mean(xb), 1e-10) << v;
    std::vector<double> sigma;
    for (const std::string& cell : post.at("_Sigma_lwage")) sigma.push_back(std::stod(cell));
    double spread = 0;
    for (double s : sigma) spread += s * s;
    const double sd = std::sqrt(spread / 1000.0 + std::pow(quantile(xb, 0.84) - mean(xb), 2));
    EXPECT_NEAR(simulated->column("PostMean")->values[row], mean(xb), 4 * sd / std::sqrt(1000.0))
        << v;
  }
}

// The predictive statistics are made for the graphs whenever the host draws them: under NOPRINT
// the StatPost* data sets are still published though nothing is printed or drawn.
TEST_F(BayesPredictiveRunTest, NoPrintStillPublishesThePredictiveStatistics) {
  copyExample("swisslabor.csv", "swisslabor.csv");
  const procs_test::fs::path html = folder_ / "r.html";
  run("proc drav data=t.swisslabor noprint plots=(bayespred xbeta);\n"
      "  model participation = income age / discrete;\n"
      "  bayes nbi=100 nmc=300 ntu=100 mintune=1 maxtune=2 seed=7 ntrds=1;\n"
      "run;\n",
      html);
  std::vector<std::string> names;
  for (const host::PlotData& d : plots) names.push_back(d.name);
  EXPECT_NE(std::find(names.begin(), names.end(), "StatPostXbeta"), names.end()) << log_.str();
  EXPECT_NE(std::find(names.begin(), names.end(), "StatPostObsrv"), names.end()) << log_.str();
  // No prior sample was asked for; nothing was printed or drawn.
  EXPECT_EQ(std::find(names.begin(), names.end(), "StatPriorObsrv"), names.end());
  EXPECT_EQ(listing_.str().find("Posterior Summaries"), std::string::npos) << listing_.str();
  std::ifstream in(html);
  std::stringstream report;
  report << in.rdbuf();
  EXPECT_EQ(report.str().find("<svg"), std::string::npos);
}

// PLOTS(PRIOR) draws the prior sample without OUTPRIOR=: its predictive statistics are published
// and overlaid on the posterior's in the predictive plots. Under the default priors, normal of
// mean 0 and variance 1e6 and independent, the prior linear predictor at income x1 and age x2 is
// normal of mean 0 and standard deviation 1000 sqrt(1 + x1^2 + x2^2): over the 1000 prior draws
// of the sub-sample (every second of NMCPRIOR=2000) its mean and 97.5 % point lie within Monte
// Carlo error of 0 and 1.96 of that deviation.
TEST_F(BayesPredictiveRunTest, PlotsPriorDrawsThePriorSampleAndOverlaysItsStatistics) {
  copyExample("swisslabor.csv", "swisslabor.csv");
  const procs_test::fs::path html = folder_ / "r.html";
  run("proc drav data=t.swisslabor plots(prior)=(bayespred xbeta);\n"
      "  model participation = income age / discrete;\n"
      "  bayes nbi=100 nmc=300 ntu=100 mintune=1 maxtune=2 seed=7 ntrds=1 nmcprior=2000;\n"
      "run;\n",
      html);
  const host::PlotData* xbeta = nullptr;
  bool priorObservations = false;
  for (const host::PlotData& d : plots) {
    if (d.name == "StatPriorXbeta") xbeta = &d;
    priorObservations = priorObservations || d.name == "StatPriorObsrv";
  }
  ASSERT_NE(xbeta, nullptr) << log_.str();
  EXPECT_TRUE(priorObservations);
  // The prior's statistics come first, then the posterior's.
  std::vector<std::string> names;
  for (const host::PlotData& d : plots) names.push_back(d.name);
  const auto priorAt = std::find(names.begin(), names.end(), "StatPriorXbeta");
  const auto postAt = std::find(names.begin(), names.end(), "StatPostXbeta");
  EXPECT_TRUE(postAt != names.end() && priorAt < postAt);
  const auto input = procs_test::readCsv(folder_ / "swisslabor.csv");
  const host::PlotColumn* mean = xbeta->column("PriorMean");
  const host::PlotColumn* upper = xbeta->column("PriorP975");
  ASSERT_TRUE(mean != nullptr && upper != nullptr);
  // Two rows per observation, one per regressor (income, age).
  ASSERT_EQ(mean->values.size(), 2 * input.at("income").size());
  for (size_t v : {1u, 300u, 872u}) {
    const double x1 = std::stod(input.at("income")[v - 1]), x2 = std::stod(input.at("age")[v - 1]);
    const double sd = 1000 * std::sqrt(1 + x1 * x1 + x2 * x2);
    const size_t row = 2 * (v - 1);
    EXPECT_NEAR(mean->values[row], 0, 4 * sd / std::sqrt(1000.0)) << v;
    // The standard error of a 97.5 % point: sqrt(p (1 - p) / n) / density at it.
    const double error = std::sqrt(0.975 * 0.025 / 1000) * sd / 0.05844;
    EXPECT_NEAR(upper->values[row], 1.959964 * sd, 4 * error) << v;
  }
  std::ifstream in(html);
  std::stringstream report;
  report << in.rdbuf();
  // The overlay of the prior: of a discrete response the plots draw the means (an interval of
  // a draw would span both levels).
  EXPECT_NE(report.str().find("Prior mean"), std::string::npos);
}

// OUTPRIOR= alone writes the prior sample; under ONLY without a predictive request no
// predictive statistics are made.
TEST_F(BayesPredictiveRunTest, OutPriorWritesThePriorSample) {
  copyExample("swisslabor.csv", "swisslabor.csv");
  run("proc drav data=t.swisslabor plots(only)=bayessum;\n"
      "  model participation = income age / discrete;\n"
      "  bayes nbi=100 nmc=300 ntu=100 mintune=1 maxtune=2 seed=7 ntrds=1 nmcprior=50\n"
      "        outprior=t.prior;\n"
      "run;\n",
      folder_ / "r.html");
  const auto prior = procs_test::readCsv(folder_ / "prior.csv");
  ASSERT_EQ(prior.count("Iteration"), 1u) << log_.str();
  EXPECT_EQ(prior.at("Iteration").size(), 50u);
  EXPECT_EQ(prior.at("Iteration").back(), "50");
  for (const char* name : {"Intercept", "income", "age"}) EXPECT_EQ(prior.count(name), 1u) << name;
  for (const host::PlotData& d : plots) EXPECT_NE(d.name.rfind("Stat", 0), 0u) << d.name;
}

// Without ONLY a Bayesian run draws every plot it has: the predictive statistics are made and
// the diagnostic and summary plots drawn with no PLOTS option at all. The posterior and prior
// samples are published as the data objects "PosteriorSample" (its first column counting the
// rows from 1) and "PriorSample", holding the OUTPOST= and OUTPRIOR= rows, and the diagnostic
// graphs read the former; NOPRINT still publishes them.
TEST_F(BayesPredictiveRunTest, DefaultPlotsAndPublishedSamples) {
  copyExample("swisslabor.csv", "swisslabor.csv");
  for (const bool print : {true, false}) {
    SCOPED_TRACE(print ? "print" : "noprint");
    plots.clear();
    const procs_test::fs::path html = folder_ / (print ? "r.html" : "n.html");
    run(std::string("proc drav data=t.swisslabor") + (print ? "" : " noprint") +
            ";\n"
            "  model participation = income age / discrete;\n"
            "  bayes nbi=100 nmc=300 ntu=100 mintune=1 maxtune=2 seed=7 ntrds=1 nmcprior=40\n"
            "        outpost=t.post outprior=t.prior;\n"
            "run;\n",
        html);
    const host::PlotData* posterior = nullptr;
    const host::PlotData* prior = nullptr;
    bool predictive = false;
    for (const host::PlotData& d : plots) {
      if (d.name == "PosteriorSample") posterior = &d;
      if (d.name == "PriorSample") prior = &d;
      predictive = predictive || d.name == "StatPostObsrv";
    }
    ASSERT_NE(posterior, nullptr) << log_.str();
    ASSERT_NE(prior, nullptr) << log_.str();
    EXPECT_TRUE(predictive);
    for (const auto& [data, file] :
         {std::pair{posterior, "post.csv"}, std::pair{prior, "prior.csv"}}) {
      const auto stored = procs_test::readCsv(folder_ / file);
      for (const char* name : {"Iteration", "Intercept", "income", "age"}) {
        const host::PlotColumn* c = data->column(name);
        ASSERT_NE(c, nullptr) << file << " " << name;
        ASSERT_EQ(c->values.size(), stored.at(name).size()) << file << " " << name;
        for (size_t r = 0; r < c->values.size(); ++r) {
          // The posterior's first column is the row counter; the rest are the draws.
          const double want = data == posterior && std::string(name) == "Iteration"
                                  ? static_cast<double>(r + 1)
                                  : std::stod(stored.at(name)[r]);
          ASSERT_NEAR(c->values[r], want, 1e-9 * (1 + std::fabs(want))) << file << " " << name << r;
        }
      }
    }
    EXPECT_EQ(prior->column("Iteration")->values.back(), 40);
    std::ifstream in(html);
    std::stringstream report;
    report << in.rdbuf();
    if (print) {
      EXPECT_NE(report.str().find("<svg"), std::string::npos);
      // The diagnostic graphs read the published draws, which carry "Iteration": no copy.
      for (const host::PlotData& d : plots) EXPECT_NE(d.name, "MCMCPlotSample");
      EXPECT_NE(log_.str().find("The Bayesian plots are drawn."), std::string::npos) << log_.str();
    } else {
      EXPECT_EQ(report.str().find("<svg"), std::string::npos);
    }
  }
}

}  // namespace
