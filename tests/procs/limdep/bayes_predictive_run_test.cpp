// The posterior predictive statistics of models of two equations through the host's program
// runner: per equation the statistics of the linear predictors, residuals and simulated
// observations over the sub-sample of the OUTPOST= draws. The second equation's linear
// predictor statistics against the same computation on the stored draws and data, done here
// apart from the procedure (numpy: xb = D[use] @ X.T; xb.mean(0),
// np.quantile(xb, [0.005, 0.025, 0.5, 0.975, 0.995], axis=0) over the draws of one chain of
// fewer than 1000, every draw a sub-sample row); the simulated observations of a selected outcome about their linear predictors
// within Monte Carlo error; the residuals of the outcomes the selection leaves unobserved
// missing instead of failing the statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

}  // namespace
