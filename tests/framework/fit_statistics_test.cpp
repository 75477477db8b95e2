// Tests of the statistics of fit: the full record and every selection code on the 1949 airline
// totals with a two-month moving-average forecast, the edge cases (perfect fit, zero actual
// value, constant series, no MASE scale, k >= n', overflow), the error series, R-square
// failures, the guarded division, the forecast-span record and the series summary.
// Reference values: tests/framework/fit_statistics_reference.py (plain python3 from the
// textbook formulas) or hand calculations in the comments.
#include "framework/fit_statistics.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/missing.h"

namespace {

constexpr double M = kRtMissing;

bool sameBits(double x, double y) {
  return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y);
}

// Expects value to be the reference: a missing reference must be matched by the very same
// missing value, a number to a relative 1e-12.
void expectValue(double value, double expected, const std::string& what) {
  if (rtIsMissing(expected)) {
    EXPECT_TRUE(sameBits(value, expected)) << what << " = " << value << ", expected missing";
  } else {
    EXPECT_FALSE(rtIsMissing(value)) << what << " is missing";
    EXPECT_NEAR(value, expected, 1e-12 * std::fmax(1.0, std::fabs(expected))) << what;
  }
}

// The first twelve monthly airline passenger totals (1949) and the mean of the two previous
// months as the forecast: none for January and February, none given for December.
const std::vector<double> kAirline = {112, 118, 132, 129, 121, 135, 148, 148, 136, 119, 104, 118};
std::vector<double> twoMonthForecast() {
  std::vector<double> forecast(12, M);
  for (int i = 2; i < 11; ++i) forecast[i] = (kAirline[i - 1] + kAirline[i - 2]) / 2;
  return forecast;
}

struct Field {
  const char* name;
  double FitStatistics::*member;
};

// Every statistic field of FitStatistics, for the checks that sweep the record.
const std::vector<Field>& allFields() {
  using F = FitStatistics;
  static const std::vector<Field> fields = {{"meanActual", &F::meanActual},
                                            {"ussActual", &F::ussActual},
                                            {"cssActual", &F::cssActual},
                                            {"SSE", &F::SSE},
                                            {"MSE", &F::MSE},
                                            {"RMSE", &F::RMSE},
                                            {"UMSE", &F::UMSE},
                                            {"URMSE", &F::URMSE},
                                            {"RSQUARE", &F::RSQUARE},
                                            {"ADJ_RSQ", &F::ADJ_RSQ},
                                            {"A_ADJ_RSQ", &F::A_ADJ_RSQ},
                                            {"RW_RSQ", &F::RW_RSQ},
                                            {"AIC", &F::AIC},
                                            {"AICC", &F::AICC},
                                            {"SBC", &F::SBC},
                                            {"APC", &F::APC},
                                            {"MAE", &F::MAE},
                                            {"ME", &F::ME},
                                            {"MAXERR", &F::MAXERR},
                                            {"MINERR", &F::MINERR},
                                            {"MASE", &F::MASE},
                                            {"GMAPE", &F::GMAPE},
                                            {"MDAPE", &F::MDAPE},
                                            {"MAPE", &F::MAPE},
                                            {"MPE", &F::MPE},
                                            {"MAXPE", &F::MAXPE},
                                            {"MINPE", &F::MINPE},
                                            {"GMAPES", &F::GMAPES},
                                            {"MDAPES", &F::MDAPES},
                                            {"MAPES", &F::MAPES},
                                            {"MAXAPES", &F::MAXAPES},
                                            {"MINAPES", &F::MINAPES},
                                            {"GMASPE", &F::GMASPE},
                                            {"MDASPE", &F::MDASPE},
                                            {"SMAPE", &F::SMAPE},
                                            {"MSPE", &F::MSPE},
                                            {"MAXSPE", &F::MAXSPE},
                                            {"MINSPE", &F::MINSPE},
                                            {"GMRAE", &F::GMRAE},
                                            {"MDRAE", &F::MDRAE},
                                            {"MRAE", &F::MRAE},
                                            {"MRE", &F::MRE},
                                            {"MAXRE", &F::MAXRE},
                                            {"MINRE", &F::MINRE},
                                            {"GMAPPE", &F::GMAPPE},
                                            {"MDAPPE", &F::MDAPPE},
                                            {"MAPPE", &F::MAPPE},
                                            {"MPPE", &F::MPPE},
                                            {"MAXPPE", &F::MAXPPE},
                                            {"MINPPE", &F::MINPPE}};
  return fields;
}

struct FitRun {
  int32_t status;
  FitStatistics stats;
};

FitRun runFit(const std::vector<double>& actual, const std::vector<double>& predicted, int32_t k,
              double b0 = M) {
  std::vector<double> work(2 * actual.size() + 1, -7.0);
  FitRun run{};
  run.status = moFitStatistics(work.data(), b0, actual.data(), predicted.data(),
                               static_cast<int32_t>(actual.size()), k, &run.stats);
  return run;
}

struct CodeRun {
  int32_t status;
  double value;
};

CodeRun runCode(const std::vector<double>& actual, const std::vector<double>& predicted, int32_t k,
                FitStatisticCode code, double b0 = M) {
  std::vector<double> work(actual.size(), -7.0);
  CodeRun run{0, 0.0};
  run.status =
      moFitStatistic(b0, actual.data(), predicted.data(), static_cast<int32_t>(actual.size()), k,
                     code, work.data(), &run.value);
  return run;
}

// Every field of the record on the airline data, k = 2, b0 missing. The span is March to
// November: the two leading and the trailing missing forecasts only count in nmissPredicted, and
// the random-walk R-square and the relative errors take February as March's benchmark.
TEST(FitStatistics, AirlineRecordMatchesReference) {
  const FitRun run = runFit(kAirline, twoMonthForecast(), 2);
  // July and August are both 148: August's relative error has a zero denominator, which is
  // only a warning of its error series.
  EXPECT_EQ(run.status, 0);
  const FitStatistics& s = run.stats;
  EXPECT_EQ(s.nobs, 12);
  EXPECT_EQ(s.nobsSpan, 9);
  EXPECT_EQ(s.nmissPredicted, 3);
  EXPECT_EQ(s.nmissActual, 0);
  EXPECT_EQ(s.nparms, 2);
  EXPECT_EQ(s.dfError, 7);
  // python3 fit_statistics_reference.py, "moFitStatistics, data set A".
  const std::vector<double> expected = {130.22222222222223,
                                        154212,
                                        1591.5555555555557,  // meanActual, ussActual, css
                                        2162.75,
                                        240.30555555555554,
                                        15.501792011104895,  // SSE, MSE, RMSE
                                        308.9642857142857,
                                        17.57737994452773,  // UMSE, URMSE
                                        -0.35889067299636945,
                                        -0.5530179119958507,  // RSQUARE, ADJ_RSQ
                                        -1.135399628994295,
                                        -0.6149566905615291,  // A_ADJ_RSQ, RW_RSQ
                                        53.33720135551838,
                                        55.33720135551838,  // AIC, AICC
                                        53.73165051019082,
                                        377.62301587301585,  // SBC, APC
                                        13.944444444444445,
                                        -1.1666666666666667,
                                        20.0,
                                        -23.5,              // MAE, ME, MAXERR, MINERR
                                        1.322318007542724,  // MASE
                                        9.321154584661427,
                                        8.823529411764707,
                                        11.09900332279735,  // GMAPE, MDAPE, MAPE
                                        -1.9229197927086532,
                                        13.513513513513514,
                                        -22.596153846153847,  // MPE, MAXPE, MINPE
                                        85.59114756503718,
                                        85.07762114480701,
                                        98.8633467932711,  // GMAPES, MDAPES, MAPES
                                        166.6103414085804,
                                        28.359207048269003,  // MAXAPES, MINAPES
                                        9.250089173894056,
                                        8.450704225352112,
                                        10.835847082308497,  // GMASPE, MDASPE, SMAPE
                                        -1.149102490197082,
                                        14.492753623188406,
                                        -20.302375809935207,  // MSPE, MAXSPE, MINSPE
                                        1.206114172716365,
                                        1.2738095238095237,
                                        1.2384342679379443,  // GMRAE, MDRAE, MRAE
                                        0.905100934604611,
                                        1.5666666666666667,
                                        -1.3333333333333333,  // MRE, MAXRE, MINRE
                                        9.21391492719435,
                                        8.108108108108109,
                                        10.69084505710369,  // GMAPPE, MDAPPE, MAPPE
                                        -0.4239009967428221,
                                        15.625,
                                        -18.43137254901961};  // MPPE, MAXPPE, MINPPE
  ASSERT_EQ(expected.size(), allFields().size());
  for (size_t i = 0; i < expected.size(); ++i) {
    expectValue(s.*allFields()[i].member, expected[i], allFields()[i].name);
  }
  for (int32_t count : s.reservedCounts) EXPECT_EQ(count, 0);
  for (double value : s.reservedValues) EXPECT_TRUE(sameBits(value, M));
}

// Every selection code on the same arrays (k = 2). Over the whole arrays only the standard
// deviation of the scaled errors (all twelve months) and the R-squares (all twelve actual
// values in the total sum of squares) differ from the record's span values.
TEST(FitStatistic, EveryCodeOnAirline) {
  using C = FitStatisticCode;
  struct Case {
    C code;
    double expected;
  };
  // python3 fit_statistics_reference.py, "moFitStatistic, data set A over the whole arrays".
  const Case cases[] = {
      {C::SSE, 2162.75},
      {C::MSE, 240.30555555555554},
      {C::RMSE, 15.501792011104895},
      {C::UMSE, 308.9642857142857},
      {C::URMSE, 17.57737994452773},
      {C::RSQUARE, -0.3926271732131359},
      {C::ADJ_RSQ, -0.11410173857050876},
      {C::A_ADJ_RSQ, -0.5318898905344496},
      {C::RW_RSQ, -0.6149566905615291},
      {C::AIC, 53.33720135551838},
      {C::SBC, 53.73165051019082},
      {C::APC, 377.62301587301585},
      {C::AICC, 55.33720135551838},
      {C::MINERR, -23.5},
      {C::MAXERR, 20.0},
      {C::ME, -1.1666666666666667},
      {C::MAE, 13.944444444444445},
      {C::MINPE, -22.596153846153847},
      {C::MAXPE, 13.513513513513514},
      {C::MPE, -1.9229197927086532},
      {C::MAPE, 11.09900332279735},
      {C::MDAPE, 8.823529411764707},
      {C::GMAPE, 9.321154584661427},
      {C::MINSPE, -20.302375809935207},
      {C::MAXSPE, 14.492753623188406},
      {C::MSPE, -1.149102490197082},
      {C::SMAPE, 10.835847082308497},
      {C::MDASPE, 8.450704225352112},
      {C::GMASPE, 9.250089173894056},
      {C::MINRE, -1.3333333333333333},
      {C::MAXRE, 1.5666666666666667},
      {C::MRE, 0.905100934604611},
      {C::MRAE, 1.2384342679379443},
      {C::MDRAE, 1.2738095238095237},
      {C::GMRAE, 1.206114172716365},
      {C::MINPPE, -18.43137254901961},
      {C::MAXPPE, 15.625},
      {C::MPPE, -0.4239009967428221},
      {C::MAPPE, 10.69084505710369},
      {C::MDAPPE, 8.108108108108109},
      {C::GMAPPE, 9.21391492719435},
      {C::MINAPES, 29.154207316437862},
      {C::MAXAPES, 171.28096798407245},
      {C::MAPES, 101.63480606147088},
      {C::MDAPES, 87.46262194931359},
      {C::GMAPES, 87.99054417550192},
      {C::MASE, 1.322318007542724},
  };
  ASSERT_EQ(std::size(cases), 47u);
  const std::vector<double> forecast = twoMonthForecast();
  for (const Case& c : cases) {
    const std::string what = "code " + std::to_string(static_cast<int>(c.code));
    const CodeRun run = runCode(kAirline, forecast, 2, c.code);
    EXPECT_EQ(run.status, 0) << what;
    expectValue(run.value, c.expected, what);
  }
}

// With a benchmark value given (the last actual value before a holdout), every observation is
// measured against it instead of the previous month.
TEST(FitStatistic, FixedBenchmarkForRelativeErrors) {
  using C = FitStatisticCode;
  // python3 fit_statistics_reference.py, "relative errors with b0 = 118".
  const std::pair<C, double> cases[] = {
      {C::MINRE, -23.0},  // November: e = -23 over 119 - 118
      {C::MAXRE, 1.6785714285714286},
      {C::MRE, -2.4561412443765387},
      {C::MRAE, 3.5068217185864246},
      {C::MDRAE, 0.6666666666666666},
      {C::GMRAE, 1.132232012091934},
      {C::RW_RSQ, -0.3922685721642847},
  };
  for (const auto& [code, expected] : cases) {
    const CodeRun run = runCode(kAirline, twoMonthForecast(), 2, code, 118.0);
    EXPECT_EQ(run.status, 0);
    expectValue(run.value, expected, "code " + std::to_string(static_cast<int>(code)));
  }
}

TEST(FitStatistics, PerfectFit) {
  const std::vector<double> actual = {3, 5, 4, 6};
  const FitRun run = runFit(actual, actual, 1);
  EXPECT_EQ(run.status, 0);
  const FitStatistics& s = run.stats;
  // SSE / n' = 0 is below the smallest normal double: no information criterion.
  for (double v : {s.AIC, s.AICC, s.SBC}) EXPECT_TRUE(sameBits(v, M));
  // R = 0: every R-square is 1 (the changes 2, -1, 2 have a variance for RW_RSQ).
  for (double v : {s.RSQUARE, s.ADJ_RSQ, s.A_ADJ_RSQ, s.RW_RSQ}) EXPECT_DOUBLE_EQ(v, 1.0);
  // Every other error statistic is 0 (a geometric mean of zeros is exp(-709.78...), nil).
  for (const Field& f : allFields()) {
    const std::string name = f.name;
    if (name == "meanActual" || name == "ussActual" || name == "cssActual" || name == "AIC" ||
        name == "AICC" || name == "SBC" || name.find("RSQ") != std::string::npos ||
        name == "RSQUARE") {
      continue;
    }
    EXPECT_FALSE(rtIsMissing(s.*f.member)) << name;
    EXPECT_NEAR(s.*f.member, 0.0, 1e-300) << name;
  }
  // mean 4.5, 9 + 25 + 16 + 36 = 86, 2.25 + 0.25 + 0.25 + 2.25 = 5.
  EXPECT_DOUBLE_EQ(s.meanActual, 4.5);
  EXPECT_DOUBLE_EQ(s.ussActual, 86.0);
  EXPECT_DOUBLE_EQ(s.cssActual, 5.0);

  // One by one the undefined criteria are a warning, not a value.
  for (FitStatisticCode code :
       {FitStatisticCode::AIC, FitStatisticCode::SBC, FitStatisticCode::AICC}) {
    const CodeRun c = runCode(actual, actual, 1, code);
    EXPECT_EQ(c.status, kMoStatCriterionMissing);
    EXPECT_TRUE(sameBits(c.value, M));
  }
}

// A zero actual value with a non-zero error has no percent error; the others still count.
TEST(FitStatistics, ZeroActualIsSkippedByPercentErrors) {
  const std::vector<double> actual = {2, 0, 4, 5};
  const std::vector<double> predicted = {1, 1, 2, 4};
  std::vector<double> series(4);
  EXPECT_EQ(
      moErrorSeries(M, actual.data(), predicted.data(), 4, ErrorKind::kPercentError, series.data()),
      kMoStatQuotientMissing);
  expectValue(series[1], M, "e / a at a = 0");

  const FitRun run = runFit(actual, predicted, 1);
  EXPECT_EQ(run.status, 0);
  // Percent errors 1/2, 2/4, 1/5 (hand): mean 0.4, median 0.5, extremes 0.2 and 0.5.
  EXPECT_DOUBLE_EQ(run.stats.MAPE, 40.0);
  EXPECT_DOUBLE_EQ(run.stats.MPE, 40.0);
  EXPECT_DOUBLE_EQ(run.stats.MDAPE, 50.0);
  EXPECT_DOUBLE_EQ(run.stats.MINPE, 20.0);
  EXPECT_DOUBLE_EQ(run.stats.MAXPE, 50.0);
}

// A constant actual series has no spread: no R-square of the total sum of squares, and the
// errors scaled by its standard deviation are 0. 0.1 is not exact in binary, so a corrected sum
// of squares formed as sum(a^2) - sum(a)^2 / n would leave a residue here.
TEST(FitStatistics, ConstantActualSeries) {
  const std::vector<double> actual(5, 0.1);
  const std::vector<double> predicted = {0.1, 0.2, 0.05, 0.1, 0.15};
  const FitRun run = runFit(actual, predicted, 0);
  const FitStatistics& s = run.stats;
  EXPECT_EQ(s.cssActual, 0.0);
  for (double v : {s.RSQUARE, s.ADJ_RSQ, s.A_ADJ_RSQ}) EXPECT_TRUE(sameBits(v, M));
  for (double v : {s.MAPES, s.MDAPES, s.MINAPES, s.MAXAPES, s.GMAPES}) EXPECT_EQ(v, 0.0);
  // The changes of a constant series have no variance either: RW_RSQ fails last with -2.
  EXPECT_TRUE(sameBits(s.RW_RSQ, M));
  EXPECT_EQ(run.status, kMoStatNoRatio);

  double r = 0.0;
  EXPECT_EQ(moRSquare(M, actual.data(), predicted.data(), 5, 0, FitStatisticCode::RSQUARE, &r),
            kMoStatNoRatio);
  EXPECT_TRUE(sameBits(r, M));
}

// MASE needs two consecutive actual values for its scale.
TEST(FitStatistics, NoScaleForMase) {
  struct Case {
    std::vector<double> actual, predicted;
  };
  const Case cases[] = {
      {{5}, {4}},
      {{1, M, 3, M, 5}, {2, 2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    const FitRun run = runFit(c.actual, c.predicted, 0);
    EXPECT_EQ(run.status, kMoStatNoRatio);
    EXPECT_TRUE(sameBits(run.stats.MASE, M));
    EXPECT_DOUBLE_EQ(run.stats.MAE, c.actual.size() == 1 ? 1.0 : 5.0 / 3.0);  // hand
    const CodeRun code = runCode(c.actual, c.predicted, 0, FitStatisticCode::MASE);
    EXPECT_EQ(code.status, kMoStatNoRatio);
    EXPECT_TRUE(sameBits(code.value, M));
    // The error series keeps no unscaled values that could pass for scaled ones.
    std::vector<double> series(c.actual.size(), -1.0);
    EXPECT_EQ(
        moErrorSeries(M, c.actual.data(), c.predicted.data(), static_cast<int32_t>(c.actual.size()),
                      ErrorKind::kNaiveScaledError, series.data()),
        kMoStatNoRatio);
    for (double v : series) EXPECT_TRUE(sameBits(v, M));
  }
}

// The mean squared errors over gaps inside the span: a missing actual and a missing predicted
// value leave n' = 5 errors of the 7 span positions (8 values): 1, -1, -1, 2, -0.5, so SSE =
// 7.25. By hand: MSE = SSE / n' = 1.45, RMSE = sqrt(1.45); with k = 2 parameters UMSE = SSE /
// (n' - k) = 7.25 / 3, URMSE = sqrt(7.25 / 3). The span's length (7), the array's (8) or n' - k
// in MSE would each give another value. The record and each selection code agree.
TEST(FitStatistics, MeanSquaredErrorsCountTheErrorsNotThePositions) {
  const std::vector<double> actual = {10, 12, M, 15, 11, 14, 13, 16};
  const std::vector<double> predicted = {M, 11, 12, M, 12, 15, 11, 16.5};
  const int32_t k = 2;
  const FitRun run = runFit(actual, predicted, k);
  EXPECT_EQ(run.stats.nobsSpan, 7);
  EXPECT_EQ(run.stats.dfError, 3);
  using C = FitStatisticCode;
  const struct {
    const char* name;
    double FitStatistics::*member;
    C code;
    double expected;
  } cases[] = {
      {"SSE", &FitStatistics::SSE, C::SSE, 7.25},
      {"MSE", &FitStatistics::MSE, C::MSE, 7.25 / 5},
      {"RMSE", &FitStatistics::RMSE, C::RMSE, std::sqrt(7.25 / 5)},
      {"UMSE", &FitStatistics::UMSE, C::UMSE, 7.25 / 3},
      {"URMSE", &FitStatistics::URMSE, C::URMSE, std::sqrt(7.25 / 3)},
  };
  for (const auto& c : cases) {
    expectValue(run.stats.*c.member, c.expected, c.name);
    const CodeRun one = runCode(actual, predicted, k, c.code);
    EXPECT_EQ(one.status, 0) << c.name;
    expectValue(one.value, c.expected, std::string(c.name) + " by code");
  }
  // Without parameters the unbiased forms are the plain ones.
  const FitRun none = runFit(actual, predicted, 0);
  expectValue(none.stats.UMSE, 7.25 / 5, "UMSE, k = 0");
  expectValue(none.stats.URMSE, std::sqrt(7.25 / 5), "URMSE, k = 0");
}

// k >= n': no unbiased variance, APC or AICC; AIC and SBC remain.
TEST(FitStatistics, AsManyParametersAsErrors) {
  const std::vector<double> actual = {1, 2, 4};
  const std::vector<double> predicted = {1.5, 2.5, 3};
  const FitRun run = runFit(actual, predicted, 3);
  const FitStatistics& s = run.stats;
  EXPECT_EQ(s.dfError, 0);
  for (double v : {s.UMSE, s.URMSE, s.APC, s.AICC, s.ADJ_RSQ, s.A_ADJ_RSQ}) {
    EXPECT_TRUE(sameBits(v, M));
  }
  // SSE = 0.25 + 0.25 + 1 = 1.5: AIC = 3 ln(0.5) + 6, SBC = 3 ln(0.5) + 3 ln(3) (hand).
  EXPECT_DOUBLE_EQ(s.AIC, 3 * std::log(0.5) + 6);
  EXPECT_DOUBLE_EQ(s.SBC, 3 * std::log(0.5) + 3 * std::log(3.0));
  EXPECT_EQ(run.status, kMoStatNoRatio);  // the adjusted R-squares

  using C = FitStatisticCode;
  const std::pair<C, int32_t> codes[] = {
      {C::UMSE, kMoStatNoRatio},
      {C::URMSE, kMoStatNoRatio},
      {C::APC, kMoStatNoRatio},
      {C::AICC, kMoStatCriterionMissing},
  };
  for (const auto& [code, status] : codes) {
    const CodeRun c = runCode(actual, predicted, 3, code);
    EXPECT_EQ(c.status, status) << static_cast<int>(code);
    EXPECT_TRUE(sameBits(c.value, M));
  }
}

TEST(FitStatistics, OverflowingSumsOfSquares) {
  // 2e152 squared is 4e304, beyond the guard of the sum of squares of the actual values.
  const FitRun run = runFit({1, 2e152, 3}, {1.5, 2e152, 2.5}, 0);
  EXPECT_EQ(run.status, kMoStatOverflow);
  EXPECT_TRUE(sameBits(run.stats.ussActual, M));
  EXPECT_TRUE(sameBits(run.stats.RSQUARE, M));
  EXPECT_DOUBLE_EQ(run.stats.meanActual, (4 + 2e152) / 3);
  EXPECT_DOUBLE_EQ(run.stats.SSE, 0.5);  // the errors themselves are small

  // An error of 2e152: its square trips the guard of SSE.
  const CodeRun sse = runCode({1, 2e152, 3}, {1, 0, 3}, 0, FitStatisticCode::SSE);
  EXPECT_EQ(sse.status, kMoStatOverflow);
  EXPECT_TRUE(sameBits(sse.value, M));
  // The information criteria keep the failure of the sum rather than a mere warning.
  EXPECT_EQ(runCode({1, 2e152, 3}, {1, 0, 3}, 0, FitStatisticCode::AIC).status, kMoStatOverflow);
}

TEST(FitStatistics, BadArgumentsAndEmptySeries) {
  const double a[] = {1, 2};
  double work[4];
  FitStatistics s;
  EXPECT_EQ(moFitStatistics(work, M, nullptr, a, 2, 0, &s), kMoStatBadArguments);
  EXPECT_TRUE(sameBits(s.SSE, M));  // the record is still cleared
  EXPECT_EQ(moFitStatistics(work, M, a, a, 2, 0, nullptr), kMoStatBadArguments);
  EXPECT_EQ(moFitStatistics(work, M, a, a, -1, 0, &s), kMoStatBadArguments);
  EXPECT_EQ(moFitStatistics(work, M, a, a, 2, -1, &s), kMoStatBadArguments);
  EXPECT_EQ(moFitStatistics(nullptr, M, a, a, 2, 0, &s), kMoStatBadArguments);
  EXPECT_EQ(moFitStatistics(work, M, a, a, 0, 0, &s), kMoStatNoValues);
  EXPECT_EQ(s.nmissActual, 0);
  // No predicted value at all: the span is empty, dfError is -k.
  const double none[] = {M, M};
  EXPECT_EQ(moFitStatistics(work, M, a, none, 2, 1, &s), kMoStatNoValues);
  EXPECT_EQ(s.nmissPredicted, 2);
  EXPECT_EQ(s.dfError, -1);

  double out = 0.0;
  EXPECT_EQ(moFitStatistic(M, a, a, 2, 0, FitStatisticCode::SSE, nullptr, &out),
            kMoStatBadArguments);
  EXPECT_EQ(moFitStatistic(M, a, a, 0, 0, FitStatisticCode::SSE, work, &out), kMoStatBadArguments);
  for (int32_t code : {0, 6, 14, 24, 34, 46, 86}) {
    EXPECT_EQ(moFitStatistic(M, a, a, 2, 0, static_cast<FitStatisticCode>(code), work, &out),
              kMoStatBadArguments)
        << code;
    EXPECT_TRUE(sameBits(out, M));
  }
}

TEST(SafeRatio, SpecialResults) {
  const double I = rtMissingFromChar(u'I');
  const double Mi = rtMissingFromChar(u'M');
  struct Case {
    double x, y, expected;
    int32_t status;
  };
  const Case cases[] = {
      {6, 3, 2, 0},
      {0.5, 0.25, 2, 0},  // a small denominator whose quotient fits
      {M, 1, M, kMoStatNoRatio},
      {1, rtMissingFromChar(u'A'), M, kMoStatNoRatio},
      {1, 0, M, kMoStatNoRatio},
      {0, 0, M, kMoStatNoRatio},
      {1e10, 1e-150, I, kMoStatNoRatio},  // 1e160 overflows the guard
      {-1e10, -1e-150, I, kMoStatNoRatio},
      {-1e10, 1e-150, Mi, kMoStatNoRatio},
      {1e10, -1e-150, Mi, kMoStatNoRatio},
      {1e-160, 1e-320, I, kMoStatNoRatio},  // x * y underflows to 0; the signs still agree
  };
  for (const Case& c : cases) {
    double out = -1.0;
    EXPECT_EQ(moSafeRatio(c.x, c.y, &out), c.status) << c.x << " / " << c.y;
    expectValue(out, c.expected, testing::PrintToString(c.x) + " / " + testing::PrintToString(c.y));
  }
  EXPECT_EQ(moSafeRatio(1, 1, nullptr), kMoStatBadArguments);
}

// Every kind on actual 4, 6, 3 against predicted 5, 6, 1 (errors -1, 0, 2) with b0 = 2, by hand.
TEST(ErrorSeries, EveryKind) {
  const double actual[] = {4, 6, 3};
  const double predicted[] = {5, 6, 1};
  const double s = std::sqrt(7.0 / 3.0);  // sample deviation of 4, 6, 3: sqrt((1+25+16)/9/2)
  struct Case {
    ErrorKind kind;
    double expected[3];
  };
  const Case cases[] = {
      {ErrorKind::kError, {-1, 0, 2}},
      {ErrorKind::kAbsoluteError, {1, 0, 2}},
      {ErrorKind::kSquaredError, {1, 0, 4}},
      {ErrorKind::kPercentError, {-0.25, 0, 2.0 / 3}},
      {ErrorKind::kAbsolutePercentError, {0.25, 0, 2.0 / 3}},
      {ErrorKind::kPredictedPercentError, {-0.2, 0, 2}},
      {ErrorKind::kAbsolutePredictedPercentError, {0.2, 0, 2}},
      {ErrorKind::kSymmetricPercentError, {-1 / 4.5, 0, 1}},
      {ErrorKind::kAbsoluteSymmetricPercentError, {1 / 4.5, 0, 1}},
      {ErrorKind::kRelativeError, {-0.5, 0, 2}},  // a - b = 2, 4, 1
      {ErrorKind::kAbsoluteRelativeError, {0.5, 0, 2}},
      {ErrorKind::kStdDevScaledError, {1 / s, 0, 2 / s}},
      {ErrorKind::kNaiveScaledError, {0.4, 0, 0.8}},  // q = (2 + 3) / 2
  };
  for (const Case& c : cases) {
    const std::string what = "kind " + std::to_string(static_cast<int>(c.kind));
    double out[3];
    EXPECT_EQ(moErrorSeries(2, actual, predicted, 3, c.kind, out), 0) << what;
    for (int i = 0; i < 3; ++i) expectValue(out[i], c.expected[i], what);
  }
  double out[3];
  for (int32_t kind : {0, 4, 13, 14, 17}) {
    EXPECT_EQ(moErrorSeries(2, actual, predicted, 3, static_cast<ErrorKind>(kind), out),
              kMoStatBadArguments);
  }
  EXPECT_EQ(moErrorSeries(2, nullptr, predicted, 3, ErrorKind::kError, out), kMoStatBadArguments);
  EXPECT_EQ(moErrorSeries(2, actual, predicted, 0, ErrorKind::kError, out), kMoStatBadArguments);
  EXPECT_EQ(moErrorSeries(2, actual, predicted, 3, ErrorKind::kError, nullptr),
            kMoStatBadArguments);
}

// Quotients that cannot be formed, the naive benchmark, and huge values.
TEST(ErrorSeries, QuotientsAndBenchmarks) {
  const double I = rtMissingFromChar(u'I');
  const double Mi = rtMissingFromChar(u'M');
  struct Case {
    const char* what;
    ErrorKind kind;
    double b0;
    std::vector<double> actual, predicted, expected;
    int32_t status;
  };
  const Case cases[] = {
      // e = 1e160 over a = 1e-160 overflows; the absolute kind overflows upwards whatever the sign.
      {"overflow up", ErrorKind::kPercentError, M, {1e-160}, {-1e160}, {I}, 3},
      {"overflow down", ErrorKind::kPercentError, M, {1e-160}, {1e160}, {Mi}, 3},
      {"absolute overflow", ErrorKind::kAbsolutePercentError, M, {1e-160}, {1e160}, {I}, 3},
      {"zero predicted", ErrorKind::kPredictedPercentError, M, {1, 2}, {0, 4}, {M, -0.5}, 3},
      // (a + f) itself overflows: the mean of 1.5e308 and 1e308 is 1.25e308, e / it 0.4.
      {"huge mean", ErrorKind::kSymmetricPercentError, M, {1.5e308}, {1e308}, {0.4}, 0},
      // The benchmark is the last present actual value: 10 for the third value, 12 (not the
      // missing fourth) for the fifth: 1 / (12 - 10), 2 / (15 - 12).
      {"naive benchmark",
       ErrorKind::kRelativeError,
       M,
       {M, 10, 12, M, 15},
       {1, 11, 11, 2, 13},
       {M, M, 0.5, M, 2.0 / 3},
       0},
      // A value with a tiny error still becomes the next benchmark: 2 / (15 - 12).
      {"after a zero error",
       ErrorKind::kRelativeError,
       M,
       {10, 12, 15},
       {M, 12, 13},
       {M, 0, 2.0 / 3},
       0},
      // a equals its benchmark: e / 0.
      {"no change", ErrorKind::kAbsoluteRelativeError, 7, {7, 9}, {6, 8}, {M, 0.5}, 3},
  };
  for (const Case& c : cases) {
    std::vector<double> out(c.actual.size());
    EXPECT_EQ(moErrorSeries(c.b0, c.actual.data(), c.predicted.data(),
                            static_cast<int32_t>(c.actual.size()), c.kind, out.data()),
              c.status)
        << c.what;
    for (size_t i = 0; i < out.size(); ++i) expectValue(out[i], c.expected[i], c.what);
  }
}

TEST(RSquare, FailuresLeaveTheValueMissing) {
  using C = FitStatisticCode;
  struct Case {
    const char* what;
    std::vector<double> actual, predicted;
    int32_t k;
    C code;
    int32_t status;
  };
  const Case cases[] = {
      {"not an R-square", {1, 2}, {1, 2}, 0, C::SSE, kMoStatBadArguments},
      {"negative k", {1, 2}, {1, 2}, -1, C::RSQUARE, kMoStatBadArguments},
      {"no actual value", {M, M}, {1, 2}, 0, C::RSQUARE, kMoStatNoValues},
      {"no pair", {1, 2, 3}, {M, M, M}, 0, C::RSQUARE, kMoStatNoRatio},
      {"k not below m", {1, 2, 4}, {1.5, 2.5, 3}, 3, C::ADJ_RSQ, kMoStatNoRatio},
      {"k not below m", {1, 2, 4}, {1.5, 2.5, 3}, 3, C::A_ADJ_RSQ, kMoStatNoRatio},
      {"one change", {1, 2}, {1, 2.5}, 0, C::RW_RSQ, kMoStatNoRatio},
  };
  for (const Case& c : cases) {
    double out = -1.0;
    EXPECT_EQ(moRSquare(M, c.actual.data(), c.predicted.data(),
                        static_cast<int32_t>(c.actual.size()), c.k, c.code, &out),
              c.status)
        << c.what;
    EXPECT_TRUE(sameBits(out, M)) << c.what;
  }
  // k plays no part in the plain R-square: TSS = 21 - 49/3 = 14/3, R = (1.5/3) / (14/9) = 9/28.
  const double a[] = {1, 2, 4}, f[] = {1.5, 2.5, 3};
  double out = 0.0;
  EXPECT_EQ(moRSquare(M, a, f, 3, 3, C::RSQUARE, &out), 0);
  EXPECT_DOUBLE_EQ(out, 1.0 - 9.0 / 28.0);
  EXPECT_EQ(moRSquare(M, nullptr, f, 3, 0, C::RSQUARE, &out), kMoStatBadArguments);
  EXPECT_EQ(moRSquare(M, a, f, 0, 0, C::RSQUARE, &out), kMoStatBadArguments);
}

// A span with missing ends, a missing actual value inside (which breaks the chain of one-step
// changes) and an actual value without a forecast (which has no error).
TEST(ForecastStatistics, SpanWithGaps) {
  const double actual[] = {M, 12, 11, M, 15, 14, 13};
  const double predicted[] = {M, 11, M, 13, 14, 16, M};
  ForecastSpanStatistics s;
  EXPECT_EQ(moForecastStatistics(9, actual, predicted, 7, 1, &s), 5);  // present actual values
  EXPECT_EQ(s.nobs, 7);
  EXPECT_EQ(s.nobsSpan, 5);
  EXPECT_EQ(s.nmissActual, 2);
  EXPECT_EQ(s.nmissPredicted, 3);
  EXPECT_EQ(s.nparms, 1);
  EXPECT_EQ(s.dfError, 2);  // three errors: 1, 1, -2
  // python3 fit_statistics_reference.py, "moForecastStatistics (b0 = 9, k = 1)". The corrected
  // sum of squares is that of the four actual values of the span (mean 13): 1 + 4 + 4 + 1.
  const std::pair<double ForecastSpanStatistics::*, double> expected[] = {
      {&ForecastSpanStatistics::ussActual, 686},
      {&ForecastSpanStatistics::cssActual, 10},
      {&ForecastSpanStatistics::SSE, 6},
      {&ForecastSpanStatistics::MSE, 2},
      {&ForecastSpanStatistics::RMSE, 1.4142135623730951},
      {&ForecastSpanStatistics::UMSE, 3},
      {&ForecastSpanStatistics::URMSE, 1.7320508075688772},
      {&ForecastSpanStatistics::MAPE, 9.761904761904761},
      {&ForecastSpanStatistics::MAE, 1.3333333333333333},
      {&ForecastSpanStatistics::RSQUARE, 0.4},
      {&ForecastSpanStatistics::ADJ_RSQ, 0.4},
      {&ForecastSpanStatistics::A_ADJ_RSQ, -0.19999999999999996},
      {&ForecastSpanStatistics::RW_RSQ, 0.4375},
      {&ForecastSpanStatistics::AIC, 4.079441541679836},
      {&ForecastSpanStatistics::SBC, 3.1780538303479453},
      {&ForecastSpanStatistics::APC, 4},
      {&ForecastSpanStatistics::MAXERR, 1},
      {&ForecastSpanStatistics::MINERR, -2},
      {&ForecastSpanStatistics::MAXPE, 8.333333333333332},
      {&ForecastSpanStatistics::MINPE, -14.285714285714285},
      {&ForecastSpanStatistics::ME, 0},
      {&ForecastSpanStatistics::MPE, 0.23809523809523817},
  };
  int i = 0;
  for (const auto& [member, value] : expected) expectValue(s.*member, value, std::to_string(i++));
}

TEST(ForecastStatistics, EmptyAndBadArguments) {
  ForecastSpanStatistics s;
  const double a[] = {1, 2};
  EXPECT_EQ(moForecastStatistics(0, a, a, 0, 0, &s), 0);
  EXPECT_EQ(s.nobs, 0);
  EXPECT_TRUE(sameBits(s.SSE, M));
  EXPECT_TRUE(sameBits(s.MPE, M));
  EXPECT_EQ(moForecastStatistics(0, nullptr, a, 2, 0, &s), kMoStatBadArguments);
  EXPECT_EQ(moForecastStatistics(0, a, a, 2, 0, nullptr), kMoStatBadArguments);
  // No pair: the counts are filled, every statistic is missing.
  const double none[] = {M, 5, M};
  const double f[] = {4, M, 6};
  EXPECT_EQ(moForecastStatistics(0, none, f, 3, 0, &s), 1);
  EXPECT_EQ(s.nmissActual, 2);
  EXPECT_EQ(s.nmissPredicted, 1);
  EXPECT_TRUE(sameBits(s.ussActual, M));
  EXPECT_TRUE(sameBits(s.MAE, M));
}

TEST(SeriesSummary, CountsRunsAndMoments) {
  struct Case {
    const char* what;
    std::vector<double> values;
    SeriesSummary expected;
  };
  const Case cases[] = {
      // Runs of 2 (leading), 1, 3 and 1 (trailing); values 1, 3, 5.
      {"runs", {M, M, 1, M, 3, M, M, M, 5, M}, {10, 3, 7, 1, 3, 1, 5, 3, 2, 9}},
      {"all missing", {M, M, M}, {3, 0, 3, 3, 3, M, M, M, M, M}},
      {"one value", {7}, {1, 1, 0, 0, 0, 7, 7, 7, M, 7}},
      {"constant", {0.1, 0.1, 0.1}, {3, 3, 0, 0, 0, 0.1, 0.1, 0.1, 0, 0.30000000000000004}},
      // The sum overflows; the spread of two equal values is still 0.
      {"huge", {1e308, 1e308}, {2, 2, 0, 0, 0, 1e308, 1e308, M, 0, M}},
  };
  for (const Case& c : cases) {
    SeriesSummary s;
    moSeriesSummary(c.values.data(), static_cast<int32_t>(c.values.size()), &s);
    EXPECT_EQ(s.nobs, c.expected.nobs) << c.what;
    EXPECT_EQ(s.nonmissing, c.expected.nonmissing) << c.what;
    EXPECT_EQ(s.nmiss, c.expected.nmiss) << c.what;
    EXPECT_EQ(s.minMissingRun, c.expected.minMissingRun) << c.what;
    EXPECT_EQ(s.maxMissingRun, c.expected.maxMissingRun) << c.what;
    expectValue(s.minimum, c.expected.minimum, c.what);
    expectValue(s.maximum, c.expected.maximum, c.what);
    expectValue(s.mean, c.expected.mean, c.what);
    expectValue(s.stdDev, c.expected.stdDev, c.what);
    expectValue(s.sum, c.expected.sum, c.what);
  }
  SeriesSummary s;
  moSeriesSummary(nullptr, 3, &s);
  EXPECT_EQ(s.nobs, 0);
  EXPECT_TRUE(sameBits(s.mean, M));
  moSeriesSummary(nullptr, 3, nullptr);  // nothing to fill, nothing happens
}

}  // namespace
