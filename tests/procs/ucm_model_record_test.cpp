// The component record the procedure fills from its statements: starting values brought into
// range and the checks of the whole model, each rejection with its message and status.
// Stationarity references are the closed-form AR(2) triangle (phi2 + phi1 < 1, phi2 - phi1 < 1,
// |phi2| < 1) and, for a single lag L, |c| < 1. The near-Nyquist frequency is R's
//   sprintf("%.17g", 2 * pi / 2.01)   # 3.1259628393928294
#include "procs/ucm/ucm_model_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "kept_catalogue.h"

namespace {

// Carries the captured texts beside the callback table, so that a plain function installed as the
// host's log can reach them from the host pointer it is handed. Texts stay in the order they were
// issued.
struct LoggingHost : ProcHost {
  std::vector<std::string> errors;
};

// The downcast holds only because the fixture installs this function on a LoggingHost and nowhere
// else. Messages of other levels are dropped, so an empty list means no error was issued, not that
// the log was silent.
void capture(ProcHost* host, int32_t level, int32_t, int32_t, const char* text) {
  if (level == kProcError) static_cast<LoggingHost*>(host)->errors.emplace_back(text);
}

// A context whose log is captured; only the components a case sets are present.
struct Fixture {
  testing_output::KeptCatalogue catalogue;
  LoggingHost host{};
  ucm::UcpContext context;
  ucm::UcpModelRecord record;
  // The context points at this object's own host member, so a copied Fixture would go on logging
  // into the one it was copied from. The tests construct each one in place.
  Fixture() {
    host.log = capture;
    context.host = &host;
  }
  // Status 0 means the record is filled and may be read; the tests assert that before they look
  // into it.
  int32_t describe() { return ucm::ucpDescribeModel(context, record); }
};

// A free variance is raised to at least 1e-6, while a fixed one is kept exactly as given: 1e-9
// becomes 1e-6 when free and stays 1e-9 when fixed. A missing variance stays missing and loses its
// fixed flag, since there is no value to hold it at.
TEST(UcmModelRecordTest, StartingVariancesOfTheIrregular) {
  struct Case {
    double variance;
    bool fixed;
    double expected;
    uint8_t expectedFixed;
  };
  for (const Case& c : {Case{kRtMissing, true, kRtMissing, 0}, Case{0, false, 1e-6, 0},
                        Case{0, true, 0, 1}, Case{0.5, false, 0.5, 0}, Case{1e-9, false, 1e-6, 0},
                        Case{1e-9, true, 1e-9, 1}}) {
    Fixture f;
    f.context.irregular.present = true;
    f.context.irregular.variance = c.variance;
    f.context.irregular.fixed = c.fixed;
    ASSERT_EQ(f.describe(), 0);
    const UvIrregular& r = f.record.ucm.Irregular;
    // Missing is recognised by its predicate, so the check does not depend on how the value
    // compares with itself.
    if (rtIsMissing(c.expected)) {
      EXPECT_TRUE(rtIsMissing(r.variance));
    } else {
      EXPECT_EQ(r.variance, c.expected) << c.variance;
    }
    EXPECT_EQ(r.noest, c.expectedFixed) << c.variance;
  }
}

TEST(UcmModelRecordTest, DampingFactorsAndFrequencies) {
  Fixture f;
  ucm::UcpCycle cycle;
  cycle.present = true;
  cycle.period = 2;
  cycle.rho = 1.2;
  ucm::UcpCycle fixedCycle = cycle;
  fixedCycle.period = 2;  // the same period, fixed: exactly pi, so no clash with the first
  fixedCycle.periodFixed = true;
  fixedCycle.rho = -0.5;
  ucm::UcpCycle unknown;
  unknown.present = true;
  f.context.cycles = {cycle, fixedCycle, unknown};
  f.context.autoreg.present = true;
  f.context.autoreg.rho = -1;
  ASSERT_EQ(f.describe(), 0);
  const uv_ucm& u = f.record.ucm;
  ASSERT_EQ(u.ncycle, 3);
  // Seventeen significant digits identify one double, so exact equality is meant here and a
  // differently rounded formula would fail.
  EXPECT_EQ(u.Cycle[0].lambda, 3.1259628393928294);
  EXPECT_EQ(u.Cycle[0].rho, 0.999);
  EXPECT_EQ(u.Cycle[1].lambda, std::numbers::pi);
  EXPECT_EQ(u.Cycle[1].rho, 1e-6);
  EXPECT_TRUE(rtIsMissing(u.Cycle[2].lambda));
  EXPECT_TRUE(rtIsMissing(u.Cycle[2].rho));
  EXPECT_EQ(u.Autoreg.rho, -0.999);
}

TEST(UcmModelRecordTest, StationarityOfLagPolynomials) {
  struct Case {
    std::vector<int32_t> lags;
    std::vector<double> coefficients;
    // 1 for a stationary polynomial and 0 for any other, the reverse of a status code where 0 is
    // success.
    int32_t accepted;
  };
  // A coefficient above 1 can still pass: for (1.2, -0.5) the sums are 0.7 and -1.7 and |phi2| is
  // 0.5. (0.5, 0.6) fails on phi2 + phi1 = 1.1 and (-0.5, 0.6) on phi2 - phi1 = 1.1. The boundary
  // itself, 1.0 or -1.0 at lag 1, is refused.
  const Case cases[] = {{{1}, {1.0}, 0},          {{1}, {0.99}, 1},
                        {{1}, {-1.0}, 0},         {{1, 2}, {1.2, -0.5}, 1},
                        {{1, 2}, {0.5, 0.6}, 0},  {{1, 2}, {-0.5, 0.6}, 0},
                        {{4}, {0.9}, 1},          {{4}, {-1.1}, 0}};
  for (const Case& c : cases) {
    // The check gets a writable copy, which leaves the case's own values to compare with
    // afterwards.
    std::vector<double> coefficients = c.coefficients;
    // The work space follows the highest lag, not the number of coefficients: a single coefficient
    // at lag 4 needs 8 doubles. Lags must be ascending for back() to be the highest.
    std::vector<double> work(2 * c.lags.back());
    EXPECT_EQ(ucm::ucpCheckLagPolynomial(c.lags.data(), coefficients.data(),
                                         static_cast<int32_t>(c.lags.size()), work.data()),
              c.accepted)
        << c.coefficients[0];
    EXPECT_EQ(coefficients, c.coefficients);  // restored
  }
}

// Orders left unset add no factor, so p = 2 gives one AR factor with lags 1 and 2, and sq = 1 with
// s = 12 gives one MA factor at lag 12.
TEST(UcmModelRecordTest, IrregularArmaFactors) {
  Fixture f;
  ucm::UcpIrregular& irregular = f.context.irregular;
  irregular.present = true;
  irregular.p = 2;
  irregular.ar = {1.2, -0.5};
  irregular.sq = 1;
  irregular.s = 12;
  ASSERT_EQ(f.describe(), 0);
  const UvIrregular& r = f.record.ucm.Irregular;
  ASSERT_EQ(r.narfact, 1);
  EXPECT_EQ(r.arPoly[0].lags[1], 2);
  EXPECT_EQ(r.arPoly[0].coefficients[0], 1.2);
  ASSERT_EQ(r.nmafact, 1);
  EXPECT_EQ(r.maPoly[0].lags[0], 12);
  EXPECT_EQ(r.maPoly[0].coefficients[0], 0.0);  // not given: left for estimation
}

// Each rejected model: its message (empty when none is issued) and status 3000.
TEST(UcmModelRecordTest, RejectedModels) {
  auto season = [](int32_t length, std::vector<int32_t> harmonics) {
    ucm::UcpSeason s;
    s.present = true;
    s.length = length;
    // Must be read before the move on the next line, which leaves the parameter without its
    // harmonics.
    s.hasHarmonicList = !harmonics.empty();
    s.harmonics = std::move(harmonics);
    return s;
  };
  auto block = [](int32_t blocks, int32_t size) {
    ucm::UcpBlockSeason b;
    b.present = true;
    b.blocks = blocks;
    b.blockSize = size;
    return b;
  };
  auto cycle = [](double period) {
    ucm::UcpCycle c;
    c.present = true;
    c.period = period;
    return c;
  };
  struct Case {
    const char* name;
    std::function<void(ucm::UcpContext&)> set;
    std::string message;
  };
  const Case cases[] = {
      {"negative irregular variance",
       [](ucm::UcpContext& c) {
         // A negative value is refused, not raised to 1e-6 as a free variance of 0 is.
         c.irregular.present = true;
         c.irregular.variance = -1;
       },
       "the IRREGULAR variance cannot be negative"},
      {"negative level variance",
       [](ucm::UcpContext& c) {
         c.level.present = true;
         c.level.variance = -0.1;
       },
       "the LEVEL variance cannot be negative"},
      {"cycle period below 2", [&](ucm::UcpContext& c) { c.cycles = {cycle(1.5)}; },
       "the cycle PERIOD= must be greater than 2"},
      {"two cycles of one period",
       [&](ucm::UcpContext& c) { c.cycles = {cycle(12), cycle(5), cycle(12)}; },
       "two CYCLE statements have the same period"},
      {"AR at the unit root",
       [](ucm::UcpContext& c) {
         c.irregular.present = true;
         c.irregular.p = 1;
         c.irregular.ar = {1.0};
       },
       "the AR= starting values of the IRREGULAR component are not stationary"},
      {"SMA outside the unit circle",
       [](ucm::UcpContext& c) {
         c.irregular.present = true;
         c.irregular.sq = 1;
         c.irregular.s = 4;
         c.irregular.sma = {1.5};
       },
       "the SMA= starting values of the IRREGULAR component are not stationary"},
      {"transfer denominator",
       [](ucm::UcpContext& c) {
         ucm::UcpTransfer tf;
         tf.present = true;
         tf.lags = {0};
         tf.den = 2;
         // The sum is 1.1, outside the AR(2) triangle, so the denominator is held to the same rule
         // as an AR polynomial.
         tf.denValues = {0.5, 0.6};
         c.transfers = {tf};
       },
       "the DENVAL= starting values of a transfer-function input are not stationary"},
      {"two plain seasons of length 12",
       [&](ucm::UcpContext& c) { c.seasons = {season(12, {}), season(12, {})}; },
       "two SEASON statements have the same LENGTH=12"},
      {"harmonic lists sharing a harmonic",
       [&](ucm::UcpContext& c) { c.seasons = {season(12, {1, 2}), season(12, {2})}; }, ""},
      {"one length with and without a harmonic list",
       [&](ucm::UcpContext& c) { c.seasons = {season(12, {}), season(12, {3})}; }, ""},
      {"two block seasons alike",
       [&](ucm::UcpContext& c) { c.blockSeasons = {block(7, 24), block(7, 24)}; },
       "two BLOCKSEASON statements have NBLOCKS=7 and BLOCKSIZE=24"},
  };
  for (const Case& c : cases) {
    // A new fixture for each case keeps components and captured errors from carrying over to the
    // next.
    Fixture f;
    c.set(f.context);
    EXPECT_EQ(f.describe(), kProcStatusStatementError) << c.name;
    if (c.message.empty()) {
      EXPECT_TRUE(f.host.errors.empty()) << c.name;
    } else {
      // Exactly one message is expected, and the assertion also guards the access to errors[0]
      // below.
      ASSERT_EQ(f.host.errors.size(), 1u) << c.name;
      EXPECT_EQ(f.host.errors[0], c.message) << c.name;
    }
  }
}

TEST(UcmModelRecordTest, SeasonsRegressorsAndBreakChecks) {
  Fixture f;
  ucm::UcpContext& c = f.context;
  ucm::UcpSeason plain;
  plain.present = true;
  plain.length = 6;
  plain.breakCheck = true;
  ucm::UcpSeason listed = plain;
  listed.length = 12;
  listed.hasHarmonicList = true;
  listed.harmonics = {3};
  listed.breakCheck = false;
  ucm::UcpSeason otherListed = listed;
  otherListed.length = 7;
  // The list order matters: sindex in the record is the position here, although plain seasons and
  // those with harmonic lists go to separate arrays. The plain season is second, hence its sindex
  // of 1.
  c.seasons = {listed, plain, otherListed};
  // Harmonic lists {1, 2} and {3} of one length share nothing: accepted.
  ucm::UcpSeason first = listed;
  first.length = 4;
  first.harmonics = {1};
  ucm::UcpSeason second = first;
  second.harmonics = {2};
  c.seasons.push_back(first);
  c.seasons.push_back(second);
  c.regressorCount = 2;
  ucm::UcpRandomReg random;
  random.present = true;
  random.variables = {3, 4};
  random.variance = 0;
  random.fixed = true;
  random.breakCheck = true;
  // The copy keeps fixed = true; only the variables, the variance and the break check differ.
  ucm::UcpRandomReg loose = random;
  loose.variables = {5};
  loose.variance = 0.2;
  loose.breakCheck = false;
  c.randomRegs = {random, loose};
  ucm::UcpSplineReg spline;
  spline.present = true;
  spline.degree = 2;
  spline.knots = {1.5, 2.5, 3.5};
  c.splineRegs = {spline};
  ASSERT_EQ(f.describe(), 0);
  const uv_ucm& u = f.record.ucm;
  ASSERT_EQ(u.nseason, 1);
  EXPECT_EQ(u.Season[0].sindex, 1);
  ASSERT_EQ(u.ntrseason, 4);
  EXPECT_EQ(u.TrSeason[0].sindex, 0);
  EXPECT_EQ(u.TrSeason[1].slength, 7);
  EXPECT_EQ(u.TrSeason[0].harm[0], 3);
  // 2 plain regressors, then 3 random ones (3 and 4 from the first statement, 5 from the second),
  // then 1 spline: indices 0-1, 2-4 and 5.
  ASSERT_EQ(u.nindep, 6);
  EXPECT_EQ(u.nx, 2);
  EXPECT_EQ(u.nrand, 3);
  EXPECT_EQ(u.nsplreg, 1);
  // One group per RANDOMREG statement, sized by its variables.
  ASSERT_EQ(u.nrandGroupSize, 2);
  EXPECT_EQ(u.randGroupSize[0], 2);
  EXPECT_EQ(u.inputInfo[0].Random, 0);
  EXPECT_EQ(u.inputInfo[2].noest, 1);  // given exactly 0 and fixed
  EXPECT_EQ(u.inputInfo[4].noest, 1);  // given 0.2 and fixed: held at 0.2
  EXPECT_EQ(u.inputInfo[4].variance, 0.2);
  EXPECT_EQ(u.inputInfo[5].noest, 0);  // the spline regressor's variance is estimated
  const UvInputInfo& s = u.inputInfo[5];
  EXPECT_EQ(s.splineType, 1);
  // Counts the interior knots only. They start in the array at the index equal to the degree, so
  // with degree 2 the knots 1.5, 2.5 and 3.5 sit at 2, 3 and 4.
  ASSERT_EQ(s.nKnots, 3);
  EXPECT_EQ(s.knots[2], 1.5);
  EXPECT_EQ(s.knots[4], 3.5);
  EXPECT_EQ(u.nstsh, 3);  // the plain season and both variables of the first RANDOMREG
}

}  // namespace
