// PROC SSM's data description and response series tables through `tidemark run`: the
// one-step-ahead forecasts, their standard errors, limits and residuals of the Nile local level
// model and of the airline basic structural model against statsmodels' exact diffuse filter at
// the same variances, and the ID and response descriptions against numpy; the system matrix
// tables (withheld after a program failure), the debug listing, and the aggregate of a
// DISTRIBUTEd response against its generalized least squares solution.
//
// Reference (statsmodels 0.14, numpy; /usr/bin/python3):
//   import numpy as np, statsmodels.api as sm
//   y = np.genfromtxt('examples/data/nile.csv', delimiter=',', skip_header=1, usecols=1)
//   r = sm.tsa.UnobservedComponents(y, 'llevel', use_exact_diffuse=True).filter(
//       [15098.518, 1469.1767])
//   a = np.genfromtxt('examples/data/airline_log.csv', delimiter=',', skip_header=1, usecols=1)
//   r = sm.tsa.UnobservedComponents(a, 'lltrend', freq_seasonal=[{'period': 12}],
//       use_exact_diffuse=True).filter([2.345030e-4, 2.979258e-4, 1e-8, 3.558724e-6])
//   for t in rows: r.forecasts[0][t], np.sqrt(r.forecasts_error_cov[0, 0][t]),
//                  r.forecasts_error[0][t]
//   y.min(), y.max(), y.mean(), y.std(ddof=1)
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "listing_cells.h"
#include "support/run_command.h"

namespace {

class RunSsmSeriesTest : public FitCommandTest {
 protected:
  RunResult runBody(const std::string& body) {
    return runTidemark("run " + write("p.tm", "libname ex '" + kExamples + "/data';\n" + body));
  }
};

struct ForecastRow {
  int obs;
  double forecast, stdErr, residual;
};

// The Forecasts row of observation `obs`: Obs, Time, Forecast, StdErr, LowerCL, UpperCL,
// Actual, Residual.
void expectForecastRow(const std::string& listing, const ForecastRow& e) {
  const std::vector<std::string> row =
      listedRow(listing, "One-Step-Ahead Forecasts", std::to_string(e.obs));
  ASSERT_EQ(row.size(), 8u) << "Obs " << e.obs;
  const double forecast = cellValue(row, 2), stdErr = cellValue(row, 3);
  EXPECT_NEAR(forecast, e.forecast, 1e-7 * std::fabs(e.forecast)) << "Obs " << e.obs;
  EXPECT_NEAR(stdErr, e.stdErr, 1e-6 * e.stdErr) << "Obs " << e.obs;
  EXPECT_NEAR(cellValue(row, 7), e.residual, 1e-6 * std::fabs(e.forecast)) << "Obs " << e.obs;
  // 95% limits: forecast -/+ 1.959963985 standard errors.
  EXPECT_NEAR(cellValue(row, 4), e.forecast - 1.959963985 * e.stdErr, 1e-6 * std::fabs(forecast));
  EXPECT_NEAR(cellValue(row, 5), e.forecast + 1.959963985 * e.stdErr, 1e-6 * std::fabs(forecast));
  // Actual = forecast + residual.
  EXPECT_NEAR(cellValue(row, 6), forecast + cellValue(row, 7), 1e-6 * std::fabs(forecast));
}

TEST_F(RunSsmSeriesTest, ForecastsMatchStatsmodelsFilter) {
  struct Case {
    const char* what;
    std::string body;
    int firstRow;  // the first row after the diffuse phase
    std::vector<ForecastRow> rows;
  };
  const Case cases[] = {
      {"Nile local level",
       "proc ssm data=ex.nile; id date interval=year;\n"
       "trend level(rw) variance=1469.1767; irregular wn variance=15098.518;\n"
       "model flow = level wn / print=(filter); run;\n",
       2,
       {{2, 1120, 177.9500287, 40},
        {3, 1140.927914, 156.4199699, -177.9279144},
        {28, 1145.196258, 143.5265407, -45.19625779},
        {100, 819.6341944, 143.526539, -79.63419435}}},
      {"airline basic structural model",
       "proc ssm data=ex.airline_log; id date interval=month;\n"
       "trend growth(ll) variance=2.979258e-4 slopevar=1e-8;\n"
       "state season(1) type=season(length=12) cov(d)=(3.558724e-6);\n"
       "comp seasonal = season[1]; irregular wn variance=2.345030e-4;\n"
       "model logair = growth seasonal wn / print=(filter); run;\n",
       14,
       {{14, 4.797117882, 0.04609481298, 0.03916402542},
        {15, 4.933590274, 0.04267246639, 0.01516961652},
        {81, 5.735297459, 0.03755302385, 0.007705728921},
        {144, 6.092115985, 0.03744726146, -0.02369039674}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult run = runBody(c.body);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const ForecastRow& row : c.rows) expectForecastRow(run.output, row);
    // The diffuse phase has no forecasts: the table starts after it.
    EXPECT_TRUE(
        listedRow(run.output, "One-Step-Ahead Forecasts", std::to_string(c.firstRow - 1)).empty());
  }
}

TEST_F(RunSsmSeriesTest, DataDescriptionShowsIdAndResponses) {
  const RunResult run = runBody(
      "proc ssm data=ex.nile; id date interval=year;\n"
      "trend level(rw); irregular wn; model flow = level wn; run;\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Name  EX.NILE"), std::string::npos) << run.output;
  const std::vector<std::string> id = listedRow(run.output, "ID Information", "date");
  ASSERT_EQ(id.size(), 6u) << run.output;
  EXPECT_EQ(id[1], "1871");
  EXPECT_EQ(id[2], "1970");
  EXPECT_EQ(id[3], "100");
  EXPECT_EQ(id[4], "1.00");
  EXPECT_EQ(id[5], "Regular");
  const std::vector<std::string> flow = listedRow(run.output, "Response Variables", "flow");
  ASSERT_EQ(flow.size(), 8u) << run.output;
  EXPECT_EQ(flow[1], "100");
  EXPECT_EQ(flow[2], "0");
  EXPECT_EQ(flow[3], "0");
  EXPECT_DOUBLE_EQ(cellValue(flow, 4), 456);
  EXPECT_DOUBLE_EQ(cellValue(flow, 5), 1370);
  EXPECT_NEAR(cellValue(flow, 6), 919.35, 1e-9);
  EXPECT_NEAR(cellValue(flow, 7), 169.22750063065095, 1e-6);
  // Without an ID variable the time index is the observation number.
  const RunResult plain = runBody(
      "proc ssm data=ex.nile; trend level(rw); irregular wn; model flow = level wn; run;\n");
  ASSERT_EQ(plain.exitCode, 0) << plain.output;
  const std::vector<std::string> obs = listedRow(plain.output, "ID Information", "OBS");
  ASSERT_EQ(obs.size(), 6u) << plain.output;
  EXPECT_EQ(obs[1], "1");
  EXPECT_EQ(obs[2], "100");
  EXPECT_EQ(obs[4], "1");
  // A BY group whose responses are all missing is described, then skipped with a message.
  std::string empty = "date,flow\n";
  for (int year = 1871; year <= 1900; ++year) empty += std::to_string(year) + "-01-01,.\n";
  write("empty.csv", empty);
  const RunResult none = runTidemark(
      "run " +
      write("empty.tm", "libname g '" + folder_.string() +
                            "';\nproc ssm data=g.empty; id date interval=year;\n"
                            "trend level(rw); irregular wn; model flow = level wn; run;\n"));
  const std::vector<std::string> missing = listedRow(none.output, "Response Variables", "flow");
  ASSERT_EQ(missing.size(), 8u) << none.output;
  EXPECT_EQ(missing[2], "30");
  EXPECT_EQ(missing[4], ".");
  EXPECT_NE(none.output.find("No response variable has a non-missing value"), std::string::npos);
  EXPECT_EQ(none.output.find("Model Parameter Estimates"), std::string::npos);
}

// The blocks' system matrices at given variances: the local linear trend's transition
// [[1 1] [0 1]] and its diagonal disturbance covariance, and the correlation of that covariance.
TEST_F(RunSsmSeriesTest, SystemMatricesOfRequestedBlocks) {
  const RunResult run = runBody(
      "proc ssm data=ex.airline_log; id date interval=month;\n"
      "trend growth(ll) variance=2.979258e-4 slopevar=1e-8 print=(T cov corr);\n"
      "state season(1) type=season(length=12) cov(d)=(3.558724e-6);\n"
      "comp seasonal = season[1]; irregular wn variance=2.345030e-4;\n"
      "model logair = growth seasonal wn; run;\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::vector<std::string> t1 = listedRow(run.output, "Transition Matrix of growth", "Row1");
  const std::vector<std::string> t2 = listedRow(run.output, "Transition Matrix of growth", "Row2");
  EXPECT_EQ(t1, (std::vector<std::string>{"Row1", "1", "1"})) << run.output;
  EXPECT_EQ(t2, (std::vector<std::string>{"Row2", "0", "1"}));
  const std::vector<std::string> q1 =
      listedRow(run.output, "Disturbance Covariance of growth", "Row1");
  const std::vector<std::string> q2 =
      listedRow(run.output, "Disturbance Covariance of growth", "Row2");
  ASSERT_EQ(q1.size(), 3u);
  ASSERT_EQ(q2.size(), 3u);
  EXPECT_DOUBLE_EQ(cellValue(q1, 1), 2.979258e-4);
  EXPECT_DOUBLE_EQ(cellValue(q1, 2), 0);
  EXPECT_DOUBLE_EQ(cellValue(q2, 2), 1e-8);
  EXPECT_EQ(listedRow(run.output, "Disturbance Correlation of growth", "Row2"),
            (std::vector<std::string>{"Row2", "0", "1"}));
  // The season asked for nothing: no subgroup, no matrices.
  EXPECT_EQ(run.output.find("of season"), std::string::npos);
}

// DBCHECK MODE=1 lists the starting values and the system with its derivatives: for a random
// walk level of variance v, Q = v and dQ/dv = 1, T = 1 and dT = 0.
TEST_F(RunSsmSeriesTest, DebugListingShowsParametersAndDerivatives) {
  const RunResult run = runBody(
      "proc ssm data=ex.nile; id date interval=year; parms v 1500;\n"
      "trend level(rw) variance=v; irregular wn; model flow = level wn;\n"
      "dbcheck mode=1; run;\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const auto only = [&](const std::string& heading) {
    const std::vector<std::string> row = listedRow(run.output, heading, "Row1");
    return row.size() == 2 ? cellValue(row, 1) : NAN;
  };
  EXPECT_DOUBLE_EQ(only("Named Parameters: 1"), 1500) << run.output;
  EXPECT_DOUBLE_EQ(only("\nT Matrix: 1"), 1);
  EXPECT_DOUBLE_EQ(only("\nQ Matrix: 1"), 1500);
  EXPECT_DOUBLE_EQ(only("DQ Matrix. Parm1 Index: 1"), 1);
  EXPECT_DOUBLE_EQ(only("DQ Matrix. Parm2 Index: 1"), 0);
  // The irregular's own variance moves every observation variance by 1: its derivative vector
  // over the first ten observation values.
  for (const char* row : {"Row1", "Row10"}) {
    const std::vector<std::string> d = listedRow(run.output, "DIrreg Vector. Parm2 Index: 1", row);
    ASSERT_EQ(d.size(), 2u) << row << run.output;
    EXPECT_DOUBLE_EQ(cellValue(d, 1), 1) << row;
  }
  EXPECT_TRUE(listedRow(run.output, "DIrreg Vector. Parm2 Index: 1", "Row11").empty());
  // The estimation after the listing still reaches the maximum (statsmodels: 1469.1767).
  const std::vector<std::string> v = listedRow(run.output, "Named Parameter Estimates", "v");
  ASSERT_EQ(v.size(), 4u);
  EXPECT_NEAR(cellValue(v, 1), 1469.1767, 0.05);
  // Without MODE= the listing is not written.
  const RunResult quiet = runBody(
      "proc ssm data=ex.nile; id date interval=year; parms v 1500;\n"
      "trend level(rw) variance=v; irregular wn; model flow = level wn; run;\n");
  EXPECT_EQ(quiet.output.find("Named Parameters: 1"), std::string::npos);
  // An irregular variance computed from a PARMS parameter: exp(2 theta) moves by 2 exp(2 theta),
  // 2 e^8 at the starting value 4, at every observation value; the irregular has no parameter
  // of its own.
  const RunResult named = runBody(
      "proc ssm data=ex.nile; id date interval=year; parms theta 4; w = exp(2 * theta);\n"
      "trend level(rw); irregular wn variance=w; model flow = level wn;\n"
      "dbcheck mode=1; run;\n");
  ASSERT_EQ(named.exitCode, 0) << named.output;
  for (const char* row : {"Row1", "Row10"}) {
    const std::vector<std::string> d =
        listedRow(named.output, "DIrreg Vector. Parm1 Index: 1", row);
    ASSERT_EQ(d.size(), 2u) << row << named.output;
    EXPECT_NEAR(cellValue(d, 1), 2 * std::exp(8.0), 1e-6 * std::exp(8.0)) << row;
  }
  EXPECT_EQ(named.output.find("DIrreg Vector. Parm2"), std::string::npos);
}

// When the program fails at the second time point, the system matrices at hand belong to
// another time point: a note replaces them. The same model without the failing statement shows
// them (log(0) raises the program's error flag; with a PARMS parameter the estimation goes on;
// the level's variance reads the data, so the program runs for the second time point).
TEST_F(RunSsmSeriesTest, MatricesAreNotShownAfterTheProgramFailsAtTheSecondTimePoint) {
  const std::string model =
      "trend level(rw) variance=q print=(t cov); irregular wn; model flow = level wn; run;\n";
  const std::string head =
      "proc ssm data=ex.nile; id date interval=year; parms lq 7;\n"
      "q = exp(lq) + 0 * flow;\n";
  const RunResult failing =
      runBody(head + "if flow = 1160 then junk = log(flow - 1160);\n" + model);
  ASSERT_EQ(failing.exitCode, 0) << failing.output;
  EXPECT_NE(failing.output.find("The system matrices are not shown"), std::string::npos)
      << failing.output;
  EXPECT_EQ(failing.output.find("Transition Matrix of level"), std::string::npos);
  EXPECT_EQ(failing.output.find("Disturbance Covariance of level"), std::string::npos);
  EXPECT_NE(failing.output.find("Named Parameter Estimates"), std::string::npos);

  const RunResult shown = runBody(head + model);
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  EXPECT_EQ(shown.output.find("The system matrices are not shown"), std::string::npos);
  EXPECT_EQ(listedRow(shown.output, "Transition Matrix of level", "Row1"),
            (std::vector<std::string>{"Row1", "1"}))
      << shown.output;
  // The level's variance is exp(lq) at the estimate.
  const std::vector<std::string> lq = listedRow(shown.output, "Named Parameter Estimates", "lq");
  const std::vector<std::string> cov =
      listedRow(shown.output, "Disturbance Covariance of level", "Row1");
  ASSERT_EQ(lq.size(), 4u) << shown.output;
  ASSERT_EQ(cov.size(), 2u);
  EXPECT_NEAR(cellValue(cov, 1), std::exp(cellValue(lq, 1)), 1e-4 * cellValue(cov, 1));
}

// A DISTRIBUTEd response: the quarterly totals of a monthly flow (a random walk level plus
// white noise), observed at the quarters' ends, with the start flag opening every quarter.
// AggregateResponse shows the smoothed running total of each month against a generalized least
// squares solution of the same model (tests/e2e/run_ssm_aggregate_reference.py); it is written
// under NOPRINT too.
TEST_F(RunSsmSeriesTest, AggregateResponseOfADistributedResponse) {
  const double y[] = {29.663819, 28.725858, 26.580611, 26.344358,
                      29.036077, 28.673004, 29.587063, 28.736702};
  std::string csv = "t,f,y\n";
  for (int t = 1; t <= 24; ++t)
    csv += std::to_string(t) + "," + (t % 3 == 1 ? "1" : "0") + "," +
           (t % 3 == 0 ? std::to_string(y[t / 3 - 1]) : std::string(".")) + "\n";
  write("agg.csv", csv);
  const std::string program =
      "trend lv(rw) variance=0.25; irregular wn variance=0.09;\n"
      "model y = lv wn / distribute(start=f); run;\n";
  const RunResult run =
      runTidemark("run " + write("agg.tm", "libname g '" + folder_.string() +
                                               "';\nproc ssm data=g.agg;\n" + program));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  struct Row {
    int obs;
    double aggregate, stdErr;
  };
  // At the quarters' ends the aggregate is the observed total.
  const Row rows[] = {{1, 10.320234629747041, 1.4352340403042008},
                      {2, 19.992026814873523, 0.7053185008292211},
                      {3, 29.663819000000004, 0},
                      {5, 19.315822316997405, 0.4067188069442587},
                      {13, 9.511012346490904, 0.3880461668027378},
                      {23, 19.221654148318443, 0.421270602190742},
                      {24, 28.73670200000001, 0}};
  for (const Row& e : rows) {
    const std::vector<std::string> row =
        listedRow(run.output, "Smoothed Aggregate of y", std::to_string(e.obs));
    ASSERT_EQ(row.size(), 7u) << e.obs << run.output;
    EXPECT_EQ(row[2], e.obs % 3 == 1 ? "1" : "0") << e.obs;
    if (e.obs % 3 == 0)
      EXPECT_NEAR(cellValue(row, 1), y[e.obs / 3 - 1], 1e-9) << e.obs;
    else
      EXPECT_EQ(row[1], ".") << e.obs;
    EXPECT_NEAR(cellValue(row, 3), e.aggregate, 1e-5) << e.obs;
    EXPECT_NEAR(cellValue(row, 4), e.stdErr, 1e-5) << e.obs;
    EXPECT_NEAR(cellValue(row, 5), cellValue(row, 3) - 1.959963985 * cellValue(row, 4), 1e-4);
    EXPECT_NEAR(cellValue(row, 6), cellValue(row, 3) + 1.959963985 * cellValue(row, 4), 1e-4);
  }
  const RunResult quiet =
      runTidemark("run " + write("quiet.tm", "libname g '" + folder_.string() +
                                                 "';\nproc ssm data=g.agg noprint;\n" + program));
  ASSERT_EQ(quiet.exitCode, 0) << quiet.output;
  EXPECT_EQ(listedRow(quiet.output, "Smoothed Aggregate of y", "24").size(), 7u) << quiet.output;
  EXPECT_EQ(quiet.output.find("Model Summary"), std::string::npos);
}

// A VARMA block's coefficient tables: given coefficients are shown as given; estimated full ones
// with their two orthogonal factors (U U' = I), and the coefficients equal the estimates.
TEST_F(RunSsmSeriesTest, VarmaCoefficientTables) {
  const std::string pair =
      "proc ssm data=ex.varma_pair; id t; comp c1 = v[1]; comp c2 = v[2];\n"
      "model y1 = c1; model y2 = c2;\n";
  const RunResult given =
      runBody(pair +
              "state v(2) type=varma(p=1 q=1 ar=(0.6 0.2 -0.1 0.4) ma=(0.3 0 0.2 0.25)) cov(g)"
              " print=(ar ma); run;\n");
  ASSERT_EQ(given.exitCode, 0) << given.output;
  EXPECT_EQ(listedRow(given.output, "AR Coefficient Matrix of v", "Row2"),
            (std::vector<std::string>{"Row2", "-0.1", "0.4"}))
      << given.output;
  EXPECT_EQ(listedRow(given.output, "MA Coefficient Matrix of v", "Row1"),
            (std::vector<std::string>{"Row1", "0.3", "0"}));
  EXPECT_EQ(given.output.find("Left Factor"), std::string::npos);

  const RunResult fitted = runBody(pair + "state v(2) type=varma(p=1) cov(g) print=(ar); run;\n");
  ASSERT_EQ(fitted.exitCode, 0) << fitted.output;
  for (const char* factor : {"Left Factor of the AR", "Right Factor of the AR"}) {
    const std::vector<std::string> r1 = listedRow(fitted.output, factor, "Row1");
    const std::vector<std::string> r2 = listedRow(fitted.output, factor, "Row2");
    ASSERT_EQ(r1.size(), 3u) << factor << fitted.output;
    ASSERT_EQ(r2.size(), 3u) << factor;
    const double a = cellValue(r1, 1), b = cellValue(r1, 2), c = cellValue(r2, 1),
                 d = cellValue(r2, 2);
    EXPECT_NEAR(a * a + b * b, 1, 1e-8) << factor;
    EXPECT_NEAR(c * c + d * d, 1, 1e-8) << factor;
    EXPECT_NEAR(a * c + b * d, 0, 1e-8) << factor;
  }
  const std::vector<std::string> ar =
      listedRow(fitted.output, "AR Coefficient Matrix of v", "Row1");
  ASSERT_EQ(ar.size(), 3u);
  const std::vector<std::string> estimate =
      listedRow(fitted.output, "Model Parameter Estimates", "v");
  ASSERT_GE(estimate.size(), 7u);
  EXPECT_EQ(ar[1], estimate[estimate.size() - 3]);
}

// The Nile series with the flows of 1890-1909 and 1930-1949 missing: the forecasts run on over
// the gaps (multi-step, with growing standard errors) and show no actual value or residual there
// (statsmodels as above, y[20:40] = y[60:80] = nan, variances 15099 and 1469.1). A response
// without a missing value that asks for smoothed values gets a note instead of a table.
TEST_F(RunSsmSeriesTest, ForecastsOverGapsInTheData) {
  std::ifstream in(kExamples + "/data/nile.csv");
  std::string line, gaps;
  for (int row = 0; std::getline(in, line); ++row) {
    const bool missing = (row >= 21 && row <= 40) || (row >= 61 && row <= 80);
    gaps += missing ? line.substr(0, line.find(',')) + ",.\n" : line + "\n";
  }
  write("nile_gaps.csv", gaps);
  const RunResult run = runTidemark(
      "run " + write("gaps.tm", "libname g '" + folder_.string() +
                                    "';\nproc ssm data=g.nile_gaps; id date interval=year;\n"
                                    "trend level(rw) variance=1469.1; irregular wn variance=15099;"
                                    "\nmodel flow = level wn / print=(filter); run;\n"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::vector<std::string> info = listedRow(run.output, "Response Variables", "flow");
  ASSERT_EQ(info.size(), 8u) << run.output;
  EXPECT_EQ(info[2], "40");
  for (const ForecastRow& e :
       std::vector<ForecastRow>{{41, 1026.141555, 223.5672073, -195.1415551},
                                {100, 819.5621919, 143.5280866, -79.56219189}})
    expectForecastRow(run.output, e);
  for (const ForecastRow& e : std::vector<ForecastRow>{{21, 1026.141555, 143.5280327, NAN},
                                                       {40, 1026.141555, 220.2571138, NAN},
                                                       {80, 834.2614178, 220.2570925, NAN}}) {
    const std::vector<std::string> row =
        listedRow(run.output, "One-Step-Ahead Forecasts", std::to_string(e.obs));
    ASSERT_EQ(row.size(), 8u) << e.obs;
    EXPECT_NEAR(cellValue(row, 2), e.forecast, 1e-7 * e.forecast) << e.obs;
    EXPECT_NEAR(cellValue(row, 3), e.stdErr, 1e-6 * e.stdErr) << e.obs;
    EXPECT_EQ(row[6], ".") << e.obs;
    EXPECT_EQ(row[7], ".") << e.obs;
  }

  const RunResult full = runBody(
      "proc ssm data=ex.nile; id date interval=year; trend level(rw) variance=1469.1;\n"
      "irregular wn variance=15099; model flow = level wn / print=(smooth); run;\n");
  ASSERT_EQ(full.exitCode, 0) << full.output;
  EXPECT_NE(full.output.find("The response flow has no missing values"), std::string::npos)
      << full.output;
  EXPECT_EQ(full.output.find("Smoothed Estimates"), std::string::npos);
}

}  // namespace
