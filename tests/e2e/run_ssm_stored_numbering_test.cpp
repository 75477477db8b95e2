// The numbering of the built-in parameters (the parameters the STATE, TREND, IRREG and DEPLAG
// statements create), which both run paths take from one rule: it decides which row of an
// INPARM$ data set sets which parameter and the index of each GRADCHECK$ row (the estimates
// table lists them by their owners' options: a general block's COV1 before its COV). For a
// model of each kind of built-in parameter (a cycle's damping, period and variance with a
// TREND's level variance and an irregular's; a local linear element's level and slope
// variances, a season's and a white-noise element's; a random walk element of two series with a
// full covariance (its factor) and two irregulars; general blocks with a full transition, a
// full disturbance covariance and a diagonal initial covariance, and with all three diagonal; a
// diagonal VAR(1) block's coefficients and innovation factor, and those of a VARMA(1,1) block
// with diagonal sides; a DEPLAG coefficient; a damped trend's variances and damping; an ARMA
// trend's variance and AR coefficients), at a point given by INPARM$:
//  - both paths' diffuse log likelihood at the point as fixed parameters equals statsmodels' of
//    the model written out by hand with the point's values in that order
//    (tests/e2e/run_ssm_stored_numbering_reference.py): a parameter numbered in another order
//    would take another parameter's value;
//  - the stored path's gradient check at the point as the start lists index i with statsmodels'
//    derivative by parameter i;
//  - from that start both paths list the same parameters, in the same order, at the same
//    estimates.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "ssm_listing.h"
#include "support/run_command.h"

namespace {

class RunSsmStoredNumberingTest : public FitCommandTest {
 protected:
  // The parameter data set INPARM$ reads: one parameter a row, in the model's order.
  std::string pointSet(const std::vector<double>& values) {
    writeParameterSet("point", values);
    return " inparm$=sp.point";
  }
};

struct Case {
  const char* kind;
  const char* data;
  const char* statements;
  std::vector<double> point;     // in the order the parameters are numbered
  double logLikelihood;          // statsmodels' at the point
  std::vector<double> gradient;  // statsmodels' gradient of minus the log likelihood there
};

// The number after `label` in a step's listing (NaN when absent).
double listedValue(const std::string& step, const std::string& label) {
  const size_t at = step.find(label);
  if (at == std::string::npos) return NAN;
  std::istringstream cells(step.substr(at + label.size()));
  double value = NAN;
  cells >> value;
  return value;
}

struct CheckRow {
  int index;
  double analytic;
  double resolution;  // a unit of the last digit the table prints
};

// The rows of the gradient check at the starting values.
std::vector<CheckRow> startCheck(const std::string& step) {
  std::vector<CheckRow> rows;
  for (const std::vector<std::string>& c : ssmTableRows(step, "Gradient Check: Starting values")) {
    if (c.size() < 6) break;
    rows.push_back({std::stoi(c[0]), std::stod(c[1]), ssmLastDigit(c[1])});
  }
  return rows;
}

// The estimates table's rows: their labels (component, type, parameter) and estimates.
struct TableRow {
  std::string label;
  double estimate;
};
std::vector<TableRow> estimateRows(const std::string& step) {
  std::vector<TableRow> rows;
  for (const std::vector<std::string>& c : ssmTableRows(step, "Model Parameter Estimates")) {
    if (c.size() < 4) break;
    std::string label;
    for (size_t k = 0; k + 3 < c.size(); ++k) label += c[k] + " ";
    rows.push_back({label, ssmNumber(c[c.size() - 3])});
  }
  return rows;
}

TEST_F(RunSsmStoredNumberingTest, BothPathsNumberEveryKindOfBuiltInParameterAlike) {
  const Case cases[] = {
      {"a cycle's damping, period and variance, a TREND's and an irregular's variance",
       "ex.lynx_log",
       "id date interval=year; trend lv(rw); state c(1) type=cycle cov(d); comp cy = c[1];"
       " irregular wn; model logtrappings = lv cy wn;",
       {0.8, 9, 0.05, 0.01, 0.02},
       -203.046607214,
       {-846.6239257, -16.98260621, -2535.290078, -2131.785468, -472.778412}},
      {"a local linear element's COV and SLOPECOV, a season's and a white-noise element's COV",
       "ex.airline_log",
       "id date interval=month; state lt(1) type=ll(slopecov(d)) cov(d); comp trend = lt[1];"
       " state s(1) type=season(length=12) cov(d); comp seas = s[1];"
       " state w(1) type=wn cov(d); comp noise = w[1]; model logair = trend seas noise;",
       {3e-4, 2e-5, 1e-5, 2e-4},
       202.437655767,
       {13202.30751, 215587.9054, 1293857.748, 16606.07234}},
      {"a random walk element of two series with a full covariance, two irregulars",
       "ex.varma_pair",
       "id t; state r(2) type=rw cov(g); comp c1 = r[1]; comp c2 = r[2]; irregular w1;"
       " irregular w2; model y1 = c1 w1; model y2 = c2 w2;",
       {1.0, 0.3, 0.8, 0.2, 0.1},
       -325.821668457,
       {11.47722268, -7.14994641, 25.40554866, 22.40093117, 34.39479164}},
      {"a general block: full T, full COV (a factor), diagonal COV1",
       "ex.varma_pair",
       "id t; state x(2) t(g) cov(g) cov1(d); comp c1 = x[1]; comp c2 = x[2];"
       " model y1 = c1; model y2 = c2;",
       {0.6, 0.2, -0.1, 0.6, 1.0, 0.3, 0.7, 1.5, 2.0},
       -295.990171583,
       {-33.41894414, -8.635267452, 10.7975475, -10.77555373, 4.068015221, -11.10495211,
        8.237484504, 0.05944900712, -0.3402468402}},
      {"a general block: diagonal T, COV and COV1, an irregular",
       "ex.varma_pair",
       "id t; state x(2) t(d) cov(d) cov1(d); comp c1 = x[1]; comp c2 = x[2]; irregular w1;"
       " model y1 = c1 w1; model y2 = c2;",
       {0.7, 0.5, 0.8, 0.6, 1.2, 1.8, 0.1},
       -316.132772219,
       {-25.92818753, -22.74873526, -9.57403303, -2.217229035, -0.06301454007, -0.4509220247,
        8.800064723}},
      {"a diagonal VAR(1) block's coefficients and innovation factor",
       "ex.varma_pair",
       "id t; comp c1 = v[1]; comp c2 = v[2]; state v(2) type=varma(p(d)=1) cov(g);"
       " model y1 = c1; model y2 = c2;",
       {0.5, 0.3, 1.0, 0.2, 0.8},
       -321.070474336,
       {-77.4334259, -46.82256574, -13.32268202, -35.21808797, 7.683551944}},
      {"a DEPLAG coefficient after a TREND's and an irregular's variance",
       "ex.nile",
       "id date interval=year; trend lv(rw); deplag lags(flow) flow(lags=1); irregular wn;"
       " model flow = lv wn;",
       {1000, 15000, 0.3},
       -628.581910052,
       {0.001761127815, -0.0003468535356, 15.36775464}},
      {"a damped trend's level and slope variances and damping, an irregular",
       "ex.damped_trend",
       "id date interval=year; trend dl(dll); irregular wn; model y = dl wn;",
       {0.01, 0.1, 0.8, 1.2},
       -441.546646008,
       {-3.287005474, -27.70299037, -14.80751907, -1.684686371}},
      {"an ARMA trend's variance and two AR coefficients (partial autocorrelations), an "
       "irregular",
       "ex.lakehuron",
       "id date interval=year; trend ar(arma(p=2)); irregular wn; model centred = ar wn;",
       {0.4, 0.7, -0.3, 0.2},
       -119.309006585,
       {-14.18744555, -91.85746737, -11.79085269, 44.81078309}},
      // The AR states follow the MA part's shift rows: an AR coefficient's state is not its
      // index.
      {"a VARMA(1,1) block with diagonal AR and MA sides",
       "ex.varma_pair",
       "id t; comp c1 = v[1]; comp c2 = v[2]; state v(2) type=varma(p(d)=1 q(d)=1) cov(g);"
       " model y1 = c1; model y2 = c2;",
       {0.5, 0.3, 0.4, 0.2, 1.0, 0.2, 0.8},
       -379.87488759,
       {-248.457438, -72.91320769, 225.384804, 72.22357689, -105.4782929, -27.73153834,
        -26.45236687}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string point = pointSet(c.point);
    const auto step = [&](const std::string& options) {
      return std::string("proc ssm data=") + c.data + options + "; " + c.statements + " run;\n";
    };
    const std::string program = "libname ex '" + kExamples + "/data';\nlibname sp '" + path("") +
                                "';\n" + step(" vxcmp$" + point) + step(point) +
                                step(" vxcmp$ gradcheck$" + point + " inparmstart$") +
                                step(point + " inparmstart$");
    const RunResult result = runTidemark("run " + write("numbering.tm", program));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
    const std::vector<std::string> listed = ssmSteps(result.output);
    ASSERT_EQ(listed.size(), 4u) << result.output;

    // At the point: the listing's diffuse likelihood leaves out ln(2 pi) / 2 for each diffuse
    // state's observation, which statsmodels counts (the reference script). The two agree to
    // about 1e-9 relative, except the model with thirteen diffuse states (the season's), where
    // they differ by up to 2.3e-8 relative as the season variance grows (on the main path before
    // the shared numbering too); 5e-8 relative, while a parameter given another's value moves
    // the likelihood by far more.
    for (size_t k = 0; k < 2; ++k) {
      const double d = listedValue(listed[k], "Initialized Diffuse State Elements");
      const double llf = listedValue(listed[k], "Diffuse Log Likelihood");
      EXPECT_NEAR(llf - 0.5 * d * std::log(2.0 * M_PI), c.logLikelihood,
                  5e-8 * std::fabs(c.logLikelihood))
          << (k == 0 ? "stored" : "main") << " path at the point";
    }

    // The gradient check's rows at the start: index i is parameter i of the point, its
    // analytic gradient statsmodels' derivative by that parameter to the Richardson
    // differences' truncation (about 1e-6 relative for the small variances) and the difference
    // of the likelihoods above (2e-5 relative; the parameters' derivatives differ by far more).
    const std::vector<CheckRow> check = startCheck(listed[2]);
    ASSERT_EQ(check.size(), c.point.size()) << listed[2];
    for (size_t i = 0; i < check.size(); ++i) {
      EXPECT_EQ(check[i].index, static_cast<int>(i));
      const double g = c.gradient[i];
      EXPECT_NEAR(check[i].analytic, g, 2e-5 * std::fabs(g) + check[i].resolution + 1e-9)
          << "gradient check row " << i;
    }

    // The fits: the same rows in the same order at the same estimates.
    const std::vector<TableRow> stored = estimateRows(listed[2]);
    const std::vector<TableRow> main = estimateRows(listed[3]);
    ASSERT_EQ(main.size(), c.point.size()) << listed[3];
    ASSERT_EQ(stored.size(), main.size()) << listed[2];
    for (size_t i = 0; i < main.size(); ++i) {
      EXPECT_EQ(stored[i].label, main[i].label) << "row " << i;
      EXPECT_NEAR(stored[i].estimate, main[i].estimate, 1e-6 * std::fabs(main[i].estimate))
          << main[i].label;
    }
  }
}

}  // namespace
