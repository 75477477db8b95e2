// An ARMA TREND on the stored-model path (VXCMP$) against the exact likelihood of an AR state
// observed with white noise (statsmodels' SARIMAX, and a closed form where the noise variance
// is 0) and against the main path on the same program: the likelihood at parameters given by
// the parameter data set (INPARM$), the trend's variance as an estimated parameter with its
// row in the estimates table and its analytic gradient, and the fits, on LakeHuron's centred
// levels and on ten times them. Every expected number comes from
// tests/e2e/run_ssm_stored_arma_trend_reference.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "ssm_listing.h"
#include "support/run_command.h"

namespace {

double relative(double a, double b) {
  return std::fabs(a - b) / std::max({std::fabs(a), std::fabs(b), 1e-300});
}

class RunSsmStoredArmaTrendTest : public FitCommandTest {
 protected:
  void SetUp() override {
    FitCommandTest::SetUp();
    // Ten times LakeHuron's centred levels, as the data set `my.lh10`.
    std::ifstream in(kExamples + "/data/lakehuron.csv");
    std::ostringstream csv;
    csv.precision(17);
    csv << "date,centred10\n";
    std::string line;
    std::getline(in, line);  // date,level,centred
    while (std::getline(in, line)) {
      std::istringstream cells(line);
      std::string date, level, centred;
      std::getline(cells, date, ',');
      std::getline(cells, level, ',');
      std::getline(cells, centred, ',');
      csv << date << "," << 10.0 * std::stod(centred) << "\n";
    }
    write("lh10.csv", csv.str());
    // The centred levels with indicators of the even-numbered (a) and odd-numbered (b) years
    // of the series, for a trend replicated over them (CROSS=): `my.lhx`.
    std::ifstream again(kExamples + "/data/lakehuron.csv");
    std::ostringstream cross;
    cross << "date,centred,a,b\n";
    std::getline(again, line);
    for (int row = 0; std::getline(again, line); ++row) {
      const size_t first = line.find(','), second = line.find(',', first + 1);
      cross << line.substr(0, first) << "," << line.substr(second + 1) << ","
            << (row % 2 == 0 ? "1,0" : "0,1") << "\n";
    }
    write("lhx.csv", cross.str());
  }

  std::string libraries() const {
    return "libname ex '" + kExamples + "/data';\nlibname my '" + path("") + "';\n";
  }

  // The parameter data set `name` in the layout INPARM$ reads: one value a row, in the model's
  // order (named parameters first).
  std::string parameterSet(const std::string& name, const std::vector<double>& values) const {
    writeParameterSet(name, values);
    return " inparm$=my." + name;
  }

  // One PROC SSM step: an ARMA trend plus white noise on the response of the data set. `trend`
  // is the trend's kind, "arma(...)", followed by its options.
  static std::string step(const std::string& data, const std::string& response,
                          const std::string& options, const std::string& statements,
                          const std::string& trend, const std::string& irregular = "") {
    size_t close = trend.find('(');
    for (int depth = 0; close < trend.size(); ++close) {
      if (trend[close] == '(') ++depth;
      if (trend[close] == ')' && --depth == 0) break;
    }
    const std::string kind = trend.substr(0, close + 1), trendOptions = trend.substr(close + 1);
    return "proc ssm data=" + data + options + ";\n   id date interval=year;\n" + statements +
           "   trend ar(" + kind + ")" + trendOptions + ";\n   irregular wn" + irregular +
           ";\n   model " + response + " = ar wn;\nrun;\n";
  }

  std::vector<std::string> run(const std::string& program, size_t stepCount) {
    const RunResult result = runTidemark("run " + write("p.tm", libraries() + program));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
    std::vector<std::string> found = ssmSteps(result.output);
    EXPECT_EQ(found.size(), stepCount) << result.output;
    found.resize(stepCount);
    return found;
  }
};

struct Data {
  const char* set;
  const char* response;
};
const Data kLevels{"ex.lakehuron", "centred"};
const Data kTenTimes{"my.lh10", "centred10"};
const Data kIndicators{"my.lhx", "centred"};

// The likelihood at given parameters, with a scoring store and without, against statsmodels: the
// trend's variance is its first parameter (after the named ones; one per series), its partial
// autocorrelations follow, and the irregular's variance comes last.
TEST_F(RunSsmStoredArmaTrendTest, LikelihoodAtGivenParametersIsTheExactOne) {
  struct Case {
    const char* what;
    Data data;
    std::string trend, statements, irregular;
    std::vector<double> parameters;
    double logLikelihood;
  };
  const Case cases[] = {
      {"AR(1) at the main path's maximum",
       kLevels,
       "arma(p=1)",
       "",
       "",
       {0.509676606, 0.837419157, 1.1e-8},
       -106.63512161869436},
      {"AR(1) inside", kLevels, "arma(p=1)", "", "", {0.4, 0.7, 0.2}, -118.63974574790937},
      // The variance exp(lv) that the program computes from a named parameter.
      {"AR(1) with its variance through the program",
       kLevels,
       "arma(p=1) variance=v",
       "   parms lv;\n   v = exp(lv);\n",
       "",
       {std::log(0.4), 0.7, 0.2},
       -118.63974574790937},
      {"AR(1), ten times the data",
       kTenTimes,
       "arma(p=1)",
       "",
       "",
       {40.0, 0.7, 20.0},
       -344.2930848617274},
      {"AR(2) after a named irregular variance",
       kLevels,
       "arma(p=2)",
       "   parms s2 = 0.3;\n",
       " variance=s2",
       {0.2, 0.4, 0.7, -0.3},
       -119.30900658526797},
      // Two AR(1) series, each seen in its own years: per series a variance, then per series
      // its coefficient; shared (MATCH), one of each.
      {"AR(1) over two series",
       kIndicators,
       "arma(p=1) cross=(a b)",
       "",
       "",
       {0.4, 0.6, 0.7, 0.5, 0.2},
       -153.58394792062265},
      {"AR(1) over two series sharing their parameters",
       kIndicators,
       "arma(p=1) cross(match)=(a b)",
       "",
       "",
       {0.4, 0.7, 0.2},
       -148.14501561205216},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string parameters = parameterSet("given", c.parameters);
    const std::vector<std::string> listed =
        // The first step writes a scoring store beside the evaluation (OUTSTORE$=).
        run(step(c.data.set, c.data.response, parameters + " vxcmp$ outstore$=work.keep",
                 c.statements, c.trend, c.irregular) +
                step(c.data.set, c.data.response, parameters, c.statements, c.trend, c.irregular),
            2);
    for (const std::string& s : listed) {
      EXPECT_NE(
          s.find("Number of Parameters                 " + std::to_string(c.parameters.size())),
          std::string::npos)
          << s;
      EXPECT_LT(relative(ssmListedValue(s, "Diffuse Log Likelihood"), c.logLikelihood), 1e-9) << s;
    }
  }
}

// The AR coefficient given, the trend's variance and the irregular's estimated: the maximum has
// the noise variance at 0 and the closed-form AR(1) variance. The variance has its row in the
// estimates table, the analytic gradient (adjoint and sensitivity) is the central difference
// at the start and about 0 at the estimates, and the stored fit is the main path's.
TEST_F(RunSsmStoredArmaTrendTest, TrendVarianceIsEstimatedWithTheCoefficientGiven) {
  struct Case {
    Data data;
    double scale, variance, logLikelihood;
  };
  const Case cases[] = {{kLevels, 1.0, 0.5131359183673447, -106.87329035767233},
                        {kTenTimes, 10.0, 51.31359183673448, -332.5266294710888}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data.set);
    const std::string trend = "arma(p=1 ar=0.8)";
    const std::vector<std::string> listed =
        run(step(c.data.set, c.data.response, " vxcmp$ gradcheck$", "", trend) +
                step(c.data.set, c.data.response, " vxcmp$ gradcheck$ noadjoint$", "", trend) +
                step(c.data.set, c.data.response, "", "", trend),
            3);
    for (const std::string& s : listed) {
      EXPECT_NE(s.find("The optimization converged"), std::string::npos) << s;
      EXPECT_LT(relative(ssmModelEstimate(s, "ar", "Variance"), c.variance), 1e-6) << s;
      EXPECT_LT(ssmModelEstimate(s, "wn", "Variance"), 1e-6 * c.scale * c.scale) << s;
      // The noise variance stops at its bound 1.05e-8 instead of 0: about 1e-6 of log L.
      EXPECT_LT(relative(ssmListedValue(s, "Diffuse Log Likelihood"), c.logLikelihood), 1e-8) << s;
    }
    for (int k = 0; k < 2; ++k) {
      const std::vector<SsmCheckRow> start = ssmGradCheckRows(listed[k], "Starting values");
      ASSERT_EQ(start.size(), 2u) << listed[k];
      for (const SsmCheckRow& row : start)
        EXPECT_NEAR(row.analytic, row.central, 1e-6 * std::fabs(row.central) + 1e-6)
            << listed[k] << "parameter " << row.index;
      // At the estimates the variance's gradient is about 0 (the irregular's sits at its bound
      // and has no central difference).
      const std::vector<SsmCheckRow> solution = ssmGradCheckRows(listed[k], "Solution");
      ASSERT_GE(solution.size(), 1u) << listed[k];
      EXPECT_EQ(solution[0].index, 0);
      EXPECT_NEAR(solution[0].analytic, solution[0].central, 1e-5) << listed[k];
      EXPECT_LT(std::fabs(solution[0].analytic) * c.variance, 1e-4) << listed[k];
    }
  }
}

// The variance's gradient where the block has more than one state: a difference carried in a
// state of its own (which takes the ARMA state's disturbance), an MA term, and a differenced
// trend that is all diffuse; the coefficients given. Adjoint and sensitivity gradients against
// central differences at the start.
TEST_F(RunSsmStoredArmaTrendTest, TrendVarianceGradientOnEveryBlockForm) {
  const char* trends[] = {"arma(p=1 d=1 ar=0.5)", "arma(p=1 q=1 ar=0.5 ma=0.3)",
                          "arma(p=1 d=1 ar=0.5) diffuse"};
  for (const char* trend : trends) {
    SCOPED_TRACE(trend);
    const std::vector<std::string> listed =
        run(step(kLevels.set, kLevels.response, " vxcmp$ gradcheck$", "", trend) +
                step(kLevels.set, kLevels.response, " vxcmp$ gradcheck$ noadjoint$", "", trend),
            2);
    for (const std::string& s : listed) {
      const std::vector<SsmCheckRow> rows = ssmGradCheckRows(s, "Starting values");
      ASSERT_EQ(rows.size(), 2u) << s;
      for (const SsmCheckRow& row : rows)
        EXPECT_NEAR(row.analytic, row.central, 1e-6 * std::fabs(row.central) + 1e-6)
            << s << "parameter " << row.index;
    }
  }
}

// The ARIMA(1,1,0) trend with its coefficient given and its difference carried in a state of its
// own, the diffuse one, beside the AR state, which starts from its stationary variance: both
// gradients reach the maximum of the exact likelihood (the adjoint one once the trend's variance
// reached the AR state's initial covariance in it), and the gradient check at the estimates is
// about 0. Reference (statsmodels, the differenced state diffuse and the AR state stationary):
//   import pandas as pd, statsmodels.api as sm
//   from statsmodels.tsa.statespace.initialization import Initialization
//   y = pd.read_csv('examples/data/lakehuron.csv')['centred'].values
//   m = sm.tsa.SARIMAX(y, order=(1, 1, 0), measurement_error=True, simple_differencing=False)
//   init = Initialization(m.k_states); init.set(0, 'diffuse'); init.set((1, 2), 'stationary')
//   m.ssm.initialization = init
//   with m.fix_params({'ar.L1': 0.5}):
//       r = m.fit(disp=False, method='bfgs', gtol=1e-12, maxiter=2000)
//   print(r.params, r.llf)   # noise 0.07373065, trend 0.37855722, log L -112.36517073
TEST_F(RunSsmStoredArmaTrendTest, DifferencedTrendReachesTheMaximumWithEitherGradient) {
  const std::string trend = "arma(p=1 d=1 ar=0.5)";
  const std::vector<std::string> listed =
      run(step(kLevels.set, kLevels.response, " gradcheck$", "", trend) +
              step(kLevels.set, kLevels.response, " gradcheck$ noadjoint$", "", trend),
          2);
  for (const std::string& s : listed) {
    EXPECT_NE(s.find("The optimization converged"), std::string::npos) << s;
    EXPECT_LT(relative(ssmModelEstimate(s, "ar", "Variance"), 0.37855722), 1e-5) << s;
    EXPECT_LT(relative(ssmModelEstimate(s, "wn", "Variance"), 0.07373065), 1e-5) << s;
    EXPECT_LT(relative(ssmListedValue(s, "Diffuse Log Likelihood"), -112.36517073), 1e-9) << s;
    const std::vector<SsmCheckRow> solution = ssmGradCheckRows(s, "Solution");
    ASSERT_EQ(solution.size(), 2u) << s;
    for (const SsmCheckRow& row : solution) {
      EXPECT_NEAR(row.analytic, row.central, 1e-5) << s << "parameter " << row.index;
      EXPECT_LT(std::fabs(row.analytic), 1e-4) << s << "parameter " << row.index;
    }
  }
}

// The model kept in a scoring store after 1875-1954 at given parameters (OUTSTORE$=), then
// 1955-1972 scored from it (INSTORE$=): the store keeps the ARMA trend's orders and
// coefficients, and the scoring run lays its series out again. The one-step predictions and
// their standard errors continue the main path's filter over the whole series at the same
// parameters, and the first three are statsmodels'.
TEST_F(RunSsmStoredArmaTrendTest, ScoringContinuesTheWholeSeriesFilter) {
  struct Case {
    const char* trend;
    std::vector<double> parameters;
    double predictions[3], standardError;
  };
  const Case cases[] = {
      {"arma(p=1)",
       {0.4, 0.7, 0.2},
       {0.6579822174599993, 0.4370457930890663, -0.02625036212924198},
       0.8177340101481102},
      {"arma(p=2)",
       {0.4, 0.7, -0.3, 0.2},
       {0.4109260202130882, 0.22268230614271867, -0.24275175172439528},
       0.8435979494242826},
  };
  std::ifstream in(kExamples + "/data/lakehuron.csv");
  std::string line, head, fit, score;
  std::getline(in, head);
  for (int row = 0; std::getline(in, line); ++row) (row < 80 ? fit : score) += line + "\n";
  write("fit.csv", head + "\n" + fit);
  write("score.csv", head + "\n" + score);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trend);
    const std::string parameters = parameterSet("given", c.parameters);
    const std::string output = "   output out=my.";
    run(step("my.fit", "centred", parameters + " vxcmp$ outstore$=work.fit", "", c.trend) +
            step("my.score", "centred", " vxcmp$ instore$=work.fit", output + "scored;\n",
                 c.trend) +
            step("ex.lakehuron", "centred", parameters, output + "whole;\n", c.trend),
        3);
    const host::DataSet scored = read(path("scored.csv")), whole = read(path("whole.csv"));
    ASSERT_EQ(scored.rowCount, 18);
    ASSERT_EQ(whole.rowCount, 98);
    for (const char* name : {"FP_centred", "SEFP_centred"}) {
      const host::DataColumn* a = scored.find(name);
      const host::DataColumn* b = whole.find(name);
      ASSERT_NE(a, nullptr) << name;
      ASSERT_NE(b, nullptr) << name;
      for (int i = 0; i < 18; ++i)
        EXPECT_NEAR(a->values[i], b->values[80 + i], 1e-10) << name << " " << i + 1;
    }
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(scored.find("FP_centred")->values[i], c.predictions[i], 1e-9) << i;
      EXPECT_NEAR(scored.find("SEFP_centred")->values[i], c.standardError, 1e-9) << i;
    }
  }
}

// Every parameter estimated: the fit that writes a scoring store (VXCMP$ OUTSTORE$=) is the
// one without and statsmodels'.
TEST_F(RunSsmStoredArmaTrendTest, FullFitsEqualTheMainPathAndTheExactMaximum) {
  struct Case {
    Data data;
    double phi, variance, logLikelihood;
  };
  // The AR(1) maxima have the noise variance at 0 (closed form, maximised over phi).
  const Case cases[] = {{kLevels, 0.8374191587806568, 0.5096766079464943, -106.635121267942},
                        {kTenTimes, 0.8374191463646874, 50.96766083085246, -332.2884603813585}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data.set);
    const std::vector<std::string> listed =
        run(step(c.data.set, c.data.response, " vxcmp$ outstore$=work.keep", "", "arma(p=1)") +
                step(c.data.set, c.data.response, "", "", "arma(p=1)"),
            2);
    for (const std::string& s : listed) {
      EXPECT_NE(s.find("The optimization converged"), std::string::npos) << s;
      EXPECT_LT(relative(ssmModelEstimate(s, "ar", "AR 1"), c.phi), 1e-5) << s;
      EXPECT_LT(relative(ssmModelEstimate(s, "ar", "Variance"), c.variance), 1e-5) << s;
      EXPECT_LT(relative(ssmListedValue(s, "Diffuse Log Likelihood"), c.logLikelihood), 1e-8) << s;
    }
  }
  // AR(2) with the trend's variance exp(lv) through a named parameter: statsmodels' maximum,
  // coefficients from the partial autocorrelations (0.8351263832044987, -0.2503212840620088).
  const double r1 = 0.8351263832044987, r2 = -0.2503212840620088;
  const std::string statements = "   parms lv = -0.5;\n   v = exp(lv);\n";
  const std::string trend = "arma(p=2) variance=v";
  const std::vector<std::string> listed =
      run(step(kLevels.set, kLevels.response, " vxcmp$ gradcheck$", statements, trend) +
              step(kLevels.set, kLevels.response, "", statements, trend),
          2);
  // Away from zero partial autocorrelations the chain rule to them matters: the analytic
  // gradient is the central difference at the estimates too (the noise variance at its bound
  // has none).
  for (const char* title : {"Starting values", "Solution"}) {
    const std::vector<SsmCheckRow> rows = ssmGradCheckRows(listed[0], title);
    EXPECT_GE(rows.size(), 3u) << listed[0];
    for (const SsmCheckRow& row : rows)
      EXPECT_NEAR(row.analytic, row.central, 1e-5 * std::fabs(row.central) + 1e-4)
          << title << " parameter " << row.index;
  }
  for (const std::string& s : listed) {
    EXPECT_NE(s.find("The optimization converged"), std::string::npos) << s;
    EXPECT_NEAR(ssmModelEstimate(s, "ar", "AR 1"), r1 - r2 * r1, 1e-4) << s;
    EXPECT_NEAR(ssmModelEstimate(s, "ar", "AR 2"), r2, 1e-4) << s;
    EXPECT_NEAR(ssmNamedEstimate(s, "lv"), std::log(0.478912418), 1e-4) << s;
    EXPECT_LT(relative(ssmListedValue(s, "Diffuse Log Likelihood"), -103.64339610808108), 1e-8)
        << s;
  }
}

}  // namespace
