// The starting values of the built-in parameters (the parameters the STATE, TREND, IRREG and
// DEPLAG statements create), which both run paths take from one rule by what each parameter
// stands for. For a model of each kind of built-in parameter (a cycle's damping, period and
// variance with a TREND's and an irregular's variance; a local linear element's level and slope
// variances, a season's and a white-noise element's; a random walk element of two series with a
// full covariance (its factor) and two irregulars; general blocks with a full transition, a full
// disturbance covariance and a diagonal initial covariance, and with all three diagonal; VAR(1)
// blocks with a diagonal and a full AR side, VARMA(1,1) blocks with two diagonal and two full
// sides (the full sides kept apart); a DEPLAG coefficient; a damped, a decay and a growth
// trend's variances and dampings, a local linear trend's initial variances (NODIFFUSE); an ARMA
// trend's variance and AR coefficients), with no iterations (MAXITER=0) and then fitted:
//  - both paths list the same parameters, in the same order, at the same starting values, to the
//    last printed digit;
//  - the starting values are those of each kind (tests/e2e/run_ssm_stored_starts_reference.py
//    gives the rules) and both paths' diffuse log likelihood there equals statsmodels' of the
//    model written out by hand with those values (the reference script): a parameter started
//    by another kind's rule gives another likelihood;
//  - from those starts both paths reach the same estimates.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "ssm_listing.h"
#include "support/run_command.h"

namespace {

class RunSsmStoredStartsTest : public FitCommandTest {};

struct Case {
  const char* kind;
  const char* data;
  const char* statements;
  // The starting values in the order the estimates table lists them (a general block's COV1
  // before its COV); empty: the same on both paths only (a full VARMA side's matrix, of its
  // factors and angles).
  std::vector<double> starts;
  double logLikelihood;  // statsmodels' at the starts; NaN: not compared
  int diffuse;           // the diffuse states, whose ln(2 pi) / 2 the listing leaves out
  bool fits = true;      // the fits are compared
};

// The estimates table's rows: their labels (component, type, parameter) and printed estimates.
struct TableRow {
  std::string label, estimate;
};
std::vector<TableRow> estimateRows(const std::string& step) {
  std::vector<TableRow> rows;
  for (const std::vector<std::string>& c : ssmTableRows(step, "Model Parameter Estimates")) {
    if (c.size() < 4) break;
    std::string label;
    for (size_t k = 0; k + 3 < c.size(); ++k) label += c[k] + " ";
    rows.push_back({label, c[c.size() - 3]});
  }
  return rows;
}

TEST_F(RunSsmStoredStartsTest, BothPathsStartEveryKindOfBuiltInParameterAlike) {
  // The reference script's mean square and variance of the changes of ex.damped_trend.
  const double changes = 2.7467763204, square = 428.28096086;
  const Case cases[] = {
      {"a cycle's damping, period and variance, a TREND's and an irregular's variance",
       "ex.lynx_log",
       "id date interval=year; trend lv(rw); state c(1) type=cycle cov(d); comp cy = c[1];"
       " irregular wn; model logtrappings = lv cy wn;",
       {0.9, 38, 1, 1, 1}, -194.922585405, 1},
      {"a local linear element's COV and SLOPECOV, a season's and a white-noise element's COV",
       "ex.airline_log",
       "id date interval=month; state lt(1) type=ll(slopecov(d)) cov(d); comp trend = lt[1];"
       " state s(1) type=season(length=12) cov(d); comp seas = s[1];"
       " state w(1) type=wn cov(d); comp noise = w[1]; model logair = trend seas noise;",
       {1, 1, 1, 1}, -467.282975284, 13},
      {"a random walk element of two series with a full covariance, two irregulars",
       "ex.varma_pair",
       "id t; state r(2) type=rw cov(g); comp c1 = r[1]; comp c2 = r[2]; irregular w1;"
       " irregular w2; model y1 = c1 w1; model y2 = c2 w2;",
       {1, 0, 1, 1, 1}, -381.293499002, 2},
      {"a general block: full T, full COV (a factor), diagonal COV1",
       "ex.varma_pair",
       "id t; state x(2) t(g) cov(g) cov1(d); comp c1 = x[1]; comp c2 = x[2];"
       " model y1 = c1; model y2 = c2;",
       {0, 0, 0, 0, 1, 1, 1, 0, 1}, -422.749736247, 0},
      {"a general block: diagonal T, COV and COV1, an irregular",
       "ex.varma_pair",
       "id t; state x(2) t(d) cov(d) cov1(d); comp c1 = x[1]; comp c2 = x[2]; irregular w1;"
       " model y1 = c1 w1; model y2 = c2;",
       {0, 0, 1, 1, 1, 1, 1}, -393.492935246, 0},
      {"a diagonal VAR(1) block's coefficients and innovation factor",
       "ex.varma_pair",
       "id t; comp c1 = v[1]; comp c2 = v[2]; state v(2) type=varma(p(d)=1) cov(g);"
       " model y1 = c1; model y2 = c2;",
       {0.1, 0.1, 1, 0, 1}, -396.129285418, 0},
      {"a full VAR(1) block", "ex.varma_pair",
       "id t; comp c1 = v[1]; comp c2 = v[2]; state v(2) type=varma(p=1) cov(g);"
       " model y1 = c1; model y2 = c2;",
       {}, NAN, 0},
      {"a VARMA(1,1) block with diagonal AR and MA sides", "ex.varma_pair",
       "id t; comp c1 = v[1]; comp c2 = v[2]; state v(2) type=varma(p(d)=1 q(d)=1) cov(g);"
       " model y1 = c1; model y2 = c2;",
       {0.8, 0.8, 0.15, 0.15, 1, 0, 1}, -324.120809477, 0},
      {"a VARMA(1,1) block with full AR and MA sides", "ex.varma_pair",
       "id t; comp c1 = v[1]; comp c2 = v[2]; state v(2) type=varma(p=1 q=1) cov(g);"
       " model y1 = c1; model y2 = c2;",
       {}, NAN, 0},
      {"a DEPLAG coefficient after a TREND's and an irregular's variance", "ex.nile",
       "id date interval=year; trend lv(rw); deplag lags(flow) flow(lags=1); irregular wn;"
       " model flow = lv wn;",
       {1, 1, 0}, -421730.174343, 2},
      {"a damped trend's level and slope variances and damping, an irregular",
       "ex.damped_trend", "id date interval=year; trend dl(dll); irregular wn; model y = dl wn;",
       {1, 1, 0.5, 1}, -466.834635693, 1},
      {"a local linear trend's variances and initial variances (NODIFFUSE), an irregular",
       "ex.damped_trend",
       "id date interval=year; trend lt(ll) nodiffuse; irregular wn; model y = lt wn;",
       {changes, changes, square, square, changes}, -578.485967531, 0},
      {"a decay trend's variance and rate", "ex.damped_trend",
       "id date interval=year; trend dc(decay); irregular wn; model y = dc wn;", {1, -1, 1}, NAN,
       0},
      {"a growth trend's variance and rate", "ex.damped_trend",
       "id date interval=year; trend gr(growth); irregular wn; model y = gr wn;", {1, 0.005, 1},
       NAN, 0,
       // The rate goes to its lower bound and neither path's search converges in its
       // iterations; they stop at different points.
       false},
      {"an ARMA trend's variance and two AR coefficients (partial autocorrelations), an "
       "irregular",
       "ex.lakehuron",
       "id date interval=year; trend ar(arma(p=2)); irregular wn; model centred = ar wn;",
       {1, 0, 0, 1}, -166.164938101, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto step = [&](const std::string& options) {
      return std::string("proc ssm data=") + c.data + options + "; " + c.statements + " run;\n";
    };
    // The VXCMP$ steps write a scoring store (OUTSTORE$=), whose run model is copied beside the
    // fit and evaluated at its values after every group: every kind of parameter is stored
    // without an error and leaves the fit's tables as a step without a store has them.
    const std::string program = "libname ex '" + kExamples + "/data';\n" +
                                step(" vxcmp$ outstore$=work.keep maxiter=0") + step(" maxiter=0") +
                                step(" vxcmp$ outstore$=work.keep") + step("");
    const RunResult result = runTidemark("run " + write("starts.tm", program));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
    const std::vector<std::string> listed = ssmSteps(result.output);
    ASSERT_EQ(listed.size(), 4u) << result.output;

    // The starts: the same rows on both paths, printed alike.
    const std::vector<TableRow> stored = estimateRows(listed[0]);
    const std::vector<TableRow> main = estimateRows(listed[1]);
    ASSERT_FALSE(main.empty()) << listed[1];
    ASSERT_EQ(stored.size(), main.size()) << listed[0];
    for (size_t i = 0; i < main.size(); ++i) {
      EXPECT_EQ(stored[i].label, main[i].label) << "row " << i;
      EXPECT_EQ(stored[i].estimate, main[i].estimate) << main[i].label;
    }
    if (!c.starts.empty()) {
      ASSERT_EQ(main.size(), c.starts.size()) << listed[1];
      for (size_t i = 0; i < main.size(); ++i)
        EXPECT_NEAR(ssmNumber(main[i].estimate), c.starts[i], 1e-10 * std::fabs(c.starts[i]))
            << main[i].label;
    }
    // The likelihood there, less the ln(2 pi) / 2 of the diffuse states' observations that
    // statsmodels counts; the printed digits (1e-9 relative) and the filters' difference
    // (about 1e-9 relative, 2.3e-8 with the season's thirteen diffuse states).
    for (size_t k = 0; k < 2 && !std::isnan(c.logLikelihood); ++k) {
      const double llf = ssmListedValue(listed[k], "Diffuse Log Likelihood");
      EXPECT_NEAR(llf - 0.5 * c.diffuse * std::log(2.0 * M_PI), c.logLikelihood,
                  5e-8 * std::fabs(c.logLikelihood))
          << (k == 0 ? "stored" : "main") << " path at the start";
    }

    // The fits from there: the same rows at the same estimates.
    if (!c.fits) continue;
    const std::vector<TableRow> storedFit = estimateRows(listed[2]);
    const std::vector<TableRow> mainFit = estimateRows(listed[3]);
    ASSERT_EQ(storedFit.size(), mainFit.size()) << listed[2];
    for (size_t i = 0; i < mainFit.size(); ++i) {
      EXPECT_EQ(storedFit[i].label, mainFit[i].label) << "row " << i;
      const double m = ssmNumber(mainFit[i].estimate);
      EXPECT_NEAR(ssmNumber(storedFit[i].estimate), m, 1e-6 * std::fabs(m) + 1e-12)
          << mainFit[i].label;
    }
  }
}

}  // namespace
