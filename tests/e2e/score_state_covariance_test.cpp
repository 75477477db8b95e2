// The state covariance of a maximum-likelihood ARIMA score, run as a user runs it: a series with
// a value missing near its end leaves the Kalman state uncertain, so the first forecast's
// standard error needs the whole covariance. `tidemark score` of the manager's document gives the
// manager's forecasts and the exact Gaussian conditional forecasts of the fitted model; the same
// document cut to the element every reader knows (LastStateV) is still scored.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "host/data/data_set.h"
#include "runtime/missing.h"

namespace {

class ScoreStateCovariance : public FitCommandTest {
 protected:
  static std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// The conditional mean and variance of the future values of a stationary Gaussian series with
// mean mu and autocovariances gamma (zero past their length) given the observed values
// (missing ones left out): mu + S_fo S_oo^-1 (y_o - mu) and S_ff - S_fo S_oo^-1 S_of, by a
// Cholesky factor of S_oo. An oracle independent of the Kalman filter.
struct Conditional {
  std::vector<double> mean, variance;
};
Conditional gaussianForecast(const std::vector<double>& y, double mu,
                             const std::vector<double>& gamma, int lead) {
  std::vector<int> obs;
  for (int t = 0; t < static_cast<int>(y.size()); ++t)
    if (!rtIsMissing(y[t])) obs.push_back(t);
  const size_t n = obs.size();
  auto cov = [&](int s, int t) {
    const size_t lag = static_cast<size_t>(std::abs(s - t));
    return lag < gamma.size() ? gamma[lag] : 0.0;
  };
  std::vector<double> L(n * n, 0.0);  // S_oo = L L'
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j <= i; ++j) {
      double sum = cov(obs[i], obs[j]);
      for (size_t k = 0; k < j; ++k) sum -= L[i * n + k] * L[j * n + k];
      L[i * n + j] = i == j ? std::sqrt(sum) : sum / L[j * n + j];
    }
  auto solveLower = [&](std::vector<double> b) {  // L^-1 b
    for (size_t i = 0; i < n; ++i) {
      for (size_t k = 0; k < i; ++k) b[i] -= L[i * n + k] * b[k];
      b[i] /= L[i * n + i];
    }
    return b;
  };
  std::vector<double> centred(n);
  for (size_t i = 0; i < n; ++i) centred[i] = y[obs[i]] - mu;
  const std::vector<double> z = solveLower(centred);
  Conditional out;
  const int end = static_cast<int>(y.size());
  for (int h = 0; h < lead; ++h) {
    std::vector<double> c(n);
    for (size_t i = 0; i < n; ++i) c[i] = cov(end + h, obs[i]);
    const std::vector<double> v = solveLower(c);
    double mean = mu, reduction = 0;
    for (size_t i = 0; i < n; ++i) {
      mean += v[i] * z[i];
      reduction += v[i] * v[i];
    }
    out.mean.push_back(mean);
    out.variance.push_back(cov(end + h, end + h) - reduction);
  }
  return out;
}

// The value of the first attribute `name="..."` of the document.
double attribute(const std::string& document, const std::string& name) {
  const std::string key = name + "=\"";
  const size_t at = document.find(key);
  EXPECT_NE(at, std::string::npos) << name;
  if (at == std::string::npos) return kRtMissing;
  const size_t from = at + key.size();
  return std::stod(document.substr(from, document.find('"', from) - from));
}

TEST_F(ScoreStateCovariance, TheWholeCovarianceGivesTheFitsForecasts) {
  // The Nile flow with the value of 1969 (the second last) missing, as an MA(1) with mean
  // under maximum likelihood: the state at the end has the covariance entry P11 > 0.
  write("nile_ma1.xml", R"spec(<ARIMAXSpec version="1.0" name="NILEMA1" label="MA(1)">
      <ARIMAXTable estMethod="ML"><DependentInfo symbol="flow"/></ARIMAXTable>
      <Filter type="MA" numPolynomials="1"><Polynomial index="0" numCoefficients="1"
      type="SIMPLE"><Coefficient index="0" degree="1" coefficient="."/></Polynomial></Filter>
      </ARIMAXSpec>)spec");
  write("list.xml", R"(<ModelSelection><ModelSpec file="nile_ma1"/></ModelSelection>)");
  std::string data;
  {
    std::ifstream in(kExamples + "/data/nile.csv");
    std::string line;
    while (std::getline(in, line))
      data += (line.rfind("1969-", 0) == 0 ? "1969-01-01," : line) + "\n";
  }
  write("gap.csv", data);
  const int lead = 3;
  RunResult run = runTidemark("forecast " + path("gap.csv") + " --select " + path("list.xml") +
                              " --lead 3 --out " + path("managed.csv") + " --outest " +
                              path("est.csv") + " --score " + path("whole.xml"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string document = slurp(path("whole.xml"));

  // Every reader of LastStateV finds exactly Order of them; the whole triangle is LastStateCov.
  const auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  ASSERT_NE(document.find("<State Order=\"2\">"), std::string::npos);
  EXPECT_EQ(count(document, "<LastStateV "), 2u);
  EXPECT_EQ(count(document, "<LastStateCov "), 3u);
  EXPECT_NE(document.find("Kalman=\"0\""), std::string::npos);

  // The model: w = y - mu = e + d1 e(t-1), d1 the negated MA1_1 estimate, sigma2 the document's
  // error variance; autocovariances sigma2 (1 + d1^2) and sigma2 d1.
  const host::DataSet est = read(path("est.csv"));
  const host::DataColumn* parameter = est.find("Parameter");
  const host::DataColumn* estimate = est.find("Estimate");
  ASSERT_TRUE(parameter && estimate);
  double mu = kRtMissing, d1 = kRtMissing;
  for (size_t r = 0; r < parameter->texts.size(); ++r) {
    if (parameter->texts[r] == "CONSTANT") mu = estimate->values[r];
    if (parameter->texts[r] == "MA1_1") d1 = -estimate->values[r];
  }
  ASSERT_FALSE(rtIsMissing(mu) || rtIsMissing(d1));
  const double sigma2 = attribute(document, "ErrorVariance");
  const host::DataSet series = read(path("gap.csv"));
  const Conditional want = gaussianForecast(series.find("flow")->values, mu,
                                            {sigma2 * (1 + d1 * d1), sigma2 * d1}, lead);
  // The missing value still counts: the first forecast's variance exceeds sigma2 noticeably.
  ASSERT_GT(want.variance[0], sigma2 * 1.005);

  run = runTidemark("score " + path("whole.xml") + " --lead 3 --out " + path("whole.csv"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const host::DataSet managed = read(path("managed.csv")), whole = read(path("whole.csv"));
  ASSERT_EQ(whole.rowCount, lead);
  const size_t first = static_cast<size_t>(managed.rowCount - lead);
  for (int h = 0; h < lead; ++h) {
    SCOPED_TRACE(h);
    const double p = whole.find("PREDICT")->values[h], se = whole.find("STD")->values[h];
    EXPECT_NEAR(p, want.mean[h], 1e-7 * want.mean[h]);
    EXPECT_NEAR(se, std::sqrt(want.variance[h]), 1e-7 * se);
    EXPECT_NEAR(p, managed.find("PREDICT")->values[first + h], 1e-9 * p);
    EXPECT_NEAR(se, managed.find("STD")->values[first + h], 1e-9 * se);
  }

  // Cut to LastStateV alone, the form other writers give: the first two packed entries (P00 and
  // P10, both 0 after the update at 1970). The evaluator completes the covariance with zeros
  // (the covariance the filter settles to after an update), so the first standard error is
  // sigma, the psi-weight form sigma sqrt(psi0^2); the predictions and the later standard
  // errors, sigma sqrt(1 + d1^2), do not depend on it.
  std::string cut;
  {
    std::istringstream lines(document);
    std::string line;
    while (std::getline(lines, line))
      if (line.find("<LastStateCov ") == std::string::npos) cut += line + "\n";
  }
  write("cut.xml", cut);
  run = runTidemark("score " + path("cut.xml") + " --lead 3 --out " + path("cut.csv"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const host::DataSet partial = read(path("cut.csv"));
  ASSERT_EQ(partial.rowCount, lead);
  EXPECT_NEAR(partial.find("STD")->values[0], std::sqrt(sigma2), 1e-9 * std::sqrt(sigma2));
  for (int h = 0; h < lead; ++h) {
    SCOPED_TRACE(h);
    EXPECT_NEAR(partial.find("PREDICT")->values[h], want.mean[h], 1e-7 * want.mean[h]);
    if (h > 0) {
      EXPECT_NEAR(partial.find("STD")->values[h], std::sqrt(sigma2 * (1 + d1 * d1)),
                  1e-9 * std::sqrt(sigma2));
    }
  }
}

}  // namespace
