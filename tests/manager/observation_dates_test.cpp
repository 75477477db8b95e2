// The dates of the data that the engines are handed (model option 43): one per time position of
// the working series, from the first date and the session's interval, for an intermittent-demand
// model and for a combination of such models; every window an engine is given lies within them.
#include "manager/observation_dates.h"

#include <gtest/gtest.h>

#include <vector>

#include "counting_engine.h"
#include "engines/combine/combine_engine.h"
#include "engines/idm/idm_engine.h"
#include "interval/name_parser.h"
#include "manager/session_state.h"
#include "manager_run_fixture.h"
#include "runtime/missing.h"

namespace {

using CountingIdm = manager_test::CountingEngine<idmCreateExtension>;
using CountingCombine = manager_test::CountingEngine<combineCreateExtension>;

std::u16string idmSpec(const std::string& name) {
  return host::toUtf16("<IDMSpec version=\"1.0\" name=\"" + name +
                       "\"><IDMSpecTable modelCode=\"BEST\" selectionCode=\"RMSE\" "
                       "base=\"0\"/></IDMSpec>");
}

// 48 months of demand with zeros between the demands.
std::vector<double> demand() {
  std::vector<double> y(48, 0.0);
  for (int t = 2; t < 48; t += 3 + t % 4) y[static_cast<size_t>(t)] = 2.0 + t % 5;
  return y;
}

// The first day of each month from January 1960 to February 1961, in days since 1 January
// 1960, counted by hand: 31 January, 29 February (1960 is a leap year), 31 March, 30 April, 31
// May, 30 June, 31 July, 31 August, 30 September, 31 October, 30 November, 31 December, 31
// January.
const std::vector<double> kMonthStarts = {0,   31,  60,  91,  121, 152, 182,
                                          213, 244, 274, 305, 335, 366, 397};

class ObservationDatesTest : public manager_test::ManagerRunTest {
 protected:
  void SetUp() override {
    ManagerRunTest::SetUp();
    documents_["IDMA"] = {'C', idmSpec("IDMA")};
    documents_["IDMB"] = {'C', idmSpec("IDMB")};
    documents_["COMBO"] = {'I', host::toUtf16(R"(<ModelCombination><ModelSpec file="idma"/>
        <ModelSpec file="idmb"/><WeightMethod name="AVERAGE"/></ModelCombination>)")};
  }
  // The session's dates: the month starts above at the first positions, one per position of
  // the working series (48 values and 3 forecasts).
  void expectMonthStarts() {
    const std::vector<double>& dates = mgrStateOf(session_)->observationDates;
    ASSERT_EQ(dates.size(), 51u);
    for (size_t t = 0; t < kMonthStarts.size(); ++t) EXPECT_EQ(dates[t], kMonthStarts[t]) << t;
    // 1 March 1964, 50 months on: 1960 to 1963 (366 + 3 x 365 days), then January and February
    // 1964 (31 + 29).
    EXPECT_EQ(dates[50], 366 + 3 * 365 + 31 + 29);
  }
  // Every object of the engine was handed the session's dates, which cover its longest window.
  template <typename Engine>
  void expectHandedOver() {
    const std::vector<double>& dates = mgrStateOf(session_)->observationDates;
    ASSERT_FALSE(Engine::dates.empty());
    for (const double* handed : Engine::dates) EXPECT_EQ(handed, dates.data());
    EXPECT_GT(Engine::longestWindow, 0);
    EXPECT_LE(Engine::longestWindow, static_cast<int64_t>(dates.size()));
  }
};

TEST_F(ObservationDatesTest, AnIntermittentDemandModelIsHandedTheDateOfEveryPosition) {
  host_->registerSibling("vxtamber", CountingIdm::load);
  runList(R"(<ModelSelection><ModelSpec file="idma"/><Holdout absolute="6"/></ModelSelection>)",
          demand());
  ASSERT_EQ(runStatus_, 0);
  ASSERT_EQ(session_->block->view->intermittent, 1);
  expectMonthStarts();
  expectHandedOver<CountingIdm>();
}

TEST_F(ObservationDatesTest, ACombinationIsHandedTheSameDates) {
  host_->registerSibling("vxtamber", CountingIdm::load);
  host_->registerSibling("vxkestrel", CountingCombine::load);
  runList(R"(<ModelSelection><ModelSpec file="combo"/><Holdout absolute="6"/></ModelSelection>)",
          demand());
  ASSERT_EQ(runStatus_, 0);
  EXPECT_EQ(session_->block->selected->nodeType, kMgrNodeCombination);
  expectMonthStarts();
  expectHandedOver<CountingIdm>();
  expectHandedOver<CountingCombine>();
}

// Without a first date there are no dates to hand over; a datetime interval steps in seconds.
TEST_F(ObservationDatesTest, DatesFollowTheFirstDateAndTheInterval) {
  MgrSessionState s;
  mgrBuildObservationDates(s, 4);
  EXPECT_TRUE(s.observationDates.empty());
  const double missing = kRtMissing;
  s.settings.firstDate = &missing;
  mgrBuildObservationDates(s, 4);
  EXPECT_TRUE(s.observationDates.empty());
  // HOUR from 1960-01-01T06:00 (21600 seconds): one hour (3600 seconds) apart.
  s.interval = TimeInterval{};
  ASSERT_EQ(ivlParseName(u"HOUR", 4, &s.interval), 0);
  const double six = 21600;
  s.settings.firstDate = &six;
  mgrBuildObservationDates(s, 3);
  EXPECT_EQ(s.observationDates, (std::vector<double>{21600, 25200, 28800}));
  // QTR from 15 May 1960 (day 135): the quarters' first days, 1 April (91), 1 July (182) and 1
  // October 1960 (274), the first aligned to the start of its quarter as asked by default.
  s.interval = TimeInterval{};
  ASSERT_EQ(ivlParseName(u"QTR", 3, &s.interval), 0);
  const double may15 = 135;
  s.settings.firstDate = &may15;
  mgrBuildObservationDates(s, 3);
  EXPECT_EQ(s.observationDates, (std::vector<double>{91, 182, 274}));
}

}  // namespace
