// Tests of the model description: the deep copy with its input selection, the description
// built from a UCMSpec document (periods become frequencies), and the checks that refuse
// descriptions the set-up could not build from.
#include "engines/ucm/ucm_description.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "engines/ucm/description_check.h"
#include "engines/ucm/spec_description.h"
#include "engines/ucm/ucm_status.h"
#include "host/platform/host.h"
#include "host/host_fixture.h"
#include "runtime/missing.h"
#include "spec/ucm_spec.h"
#include "spec/xml_support.h"
#include "ucm_test_support.h"

namespace {

using ucmtest::PoolTest;

// Base for the tests that fill description records by hand. Descriptions and their arrays are made
// through the pool that PoolTest supplies, and the tests hold plain pointers to them without
// freeing any.
class UcmDescriptionTest : public PoolTest {
 protected:
  // A description with three inputs whose transforms, differencing and input records differ.
  UcmDescription* threeInputs() {
    // A null source with a count of 3 yields a fresh description with room for three inputs. The
    // status is tested with EXPECT because gtest's fatal ASSERT macros need a function returning
    // void.
    UcmDescription* d = nullptr;
    EXPECT_EQ(ucmSpecToEngine(pool_, nullptr, 3, nullptr, &d), 0);
    for (int32_t k = 0; k < 3; ++k) {
      // yxTrans has one entry per series, with slot 0 ahead of the inputs, so input k sits at k +
      // 1, while XDif and inputInfo start at input 0. Each value encodes its input: input 2 gets
      // code 3, delay 12, difference list {3} and degree 102, so a record copied to the wrong slot
      // shows up.
      d->yxTrans[k + 1].code = k + 1;
      d->XDif[k].delay = 10 + k;
      d->XDif[k].ndif = 1;
      d->XDif[k].difList = ints({k + 1});
      d->ucm.inputInfo[k].degree = 100 + k;
    }
    d->ucm.nseason = 1;
    d->ucm.Season[0].slength = 12;
    d->ucm.Season[0].variance = 2.0;
    d->ucm.deplagsPresent = 1;
    d->ucm.Deplags.nfactor = 1;
    // One factor with lags 1 and 2. The degree on the next line has to agree with it: 2 is the
    // factor's highest lag, and the checks below refuse 5.
    d->ucm.Deplags.filt = filters({{{1, 2}, {0.5, 0.25}}});
    d->ucm.Deplags.maxdegree = 2;
    return d;
  }
};

TEST_F(UcmDescriptionTest, CopyWithoutInputsHasOneSeries) {
  UcmDescription* source = nullptr;
  ASSERT_EQ(ucmSpecToEngine(pool_, nullptr, 0, nullptr, &source), 0);
  UcmDescription* copy = nullptr;
  // A count of -1 with no drop mask asks for the source's own inputs, here none.
  ASSERT_EQ(ucmSpecToEngine(pool_, source, -1, nullptr, &copy), 0);
  EXPECT_EQ(copy->seriesCount, 1);
  // With no inputs the per-input arrays are null, not empty, so readers must go by the count.
  EXPECT_EQ(copy->XDif, nullptr);
  EXPECT_EQ(copy->ucm.inputInfo, nullptr);
  EXPECT_EQ(copy->ucm.nindep, 0);
}

TEST_F(UcmDescriptionTest, DroppingAnInputKeepsTheOthersInOrder) {
  UcmDescription* source = threeInputs();
  // A nonzero entry drops that input. The count passed below is the number that remains, 2 of 3.
  const int32_t drop[3] = {0, 1, 0};
  UcmDescription* copy = nullptr;
  ASSERT_EQ(ucmSpecToEngine(pool_, source, 2, drop, &copy), 0);
  ASSERT_EQ(copy->seriesCount, 3);
  EXPECT_EQ(copy->ucm.nindep, 2);
  EXPECT_EQ(copy->ucm.nx, 2);
  const int32_t kept[2] = {0, 2};
  for (int32_t slot = 0; slot < 2; ++slot) {
    // Slot 1 must hold the former input 2: code 3, delay 12, list {3}, degree 102. The gap left by
    // input 1 is closed in every per-input array alike.
    const int32_t k = kept[slot];
    EXPECT_EQ(copy->yxTrans[slot + 1].code, k + 1);
    EXPECT_EQ(copy->XDif[slot].delay, 10 + k);
    EXPECT_EQ(copy->XDif[slot].difList[0], k + 1);
    // Equal contents at a different address: the list itself was duplicated, not just the pointer
    // to it.
    EXPECT_NE(copy->XDif[slot].difList, source->XDif[k].difList);
    EXPECT_EQ(copy->ucm.inputInfo[slot].degree, 100 + k);
  }
}

// One fixed input followed by a group of two random ones: a whole copy keeps the group's start
// (taking every input as fixed would put the group past the inputs, which the checks refuse).
TEST_F(UcmDescriptionTest, WholeCopyKeepsWhereTheRandomGroupsStart) {
  UcmDescription* source = threeInputs();
  source->ucm.nx = 1;
  source->ucm.inputInfo[1].Random = source->ucm.inputInfo[2].Random = 1;
  source->ucm.randGroupSize = ints({2});
  source->ucm.nrandGroupSize = 1;
  UcmDescription* copy = nullptr;
  ASSERT_EQ(ucmSpecToEngine(pool_, source, -1, nullptr, &copy), 0);
  EXPECT_EQ(copy->ucm.nx, 1);
  EXPECT_EQ(copy->ucm.nrandGroupSize, 1);
  EXPECT_EQ(copy->ucm.inputInfo[2].Random, 1);
}

TEST_F(UcmDescriptionTest, CopyIsIndependentOfItsSource) {
  UcmDescription* source = threeInputs();
  UcmDescription* copy = nullptr;
  ASSERT_EQ(ucmSpecToEngine(pool_, source, -1, nullptr, &copy), 0);
  copy->ucm.Season[0].variance = 7.0;
  // The coefficients lie two pointers down, behind the filter array. A copy that duplicated only
  // the outer records would turn the source's 0.25 into 9.0.
  copy->ucm.Deplags.filt[0].coefficients[1] = 9.0;
  EXPECT_EQ(source->ucm.Season[0].variance, 2.0);
  EXPECT_EQ(source->ucm.Deplags.filt[0].coefficients[1], 0.25);
  EXPECT_EQ(copy->ucm.Deplags.filt[0].lags[1], 2);
}

// Counts that do not fit their arrays are refused; more records than the standard capacity are
// copied into a table of their own size.
TEST_F(UcmDescriptionTest, CopySizesByTheCountOrRefuses) {
  UcmDescription* source = threeInputs();
  // The source only borrows this vector's storage, so the vector has to outlive the copy call.
  // Lengths run from 2 to 6, and reading 6 from Season[4] shows that the last record came across.
  std::vector<UvSeason> seasons(5);
  for (int32_t i = 0; i < 5; ++i) seasons[i].slength = 2 + i;
  source->ucm.Season = seasons.data();
  source->ucm.nseason = 5;
  UcmDescription* copy = nullptr;
  ASSERT_EQ(ucmSpecToEngine(pool_, source, -1, nullptr, &copy), 0);
  EXPECT_EQ(copy->ucm.Season[4].slength, 6);

  // A non-null marker that is never dereferenced. It lets the null test below prove that a refusal
  // clears the output, which a pointer starting as null could not show.
  UcmDescription* refused = reinterpret_cast<UcmDescription*>(uintptr_t{1});
  source->ucm.Cycle = nullptr;
  source->ucm.ncycle = 2;
  EXPECT_EQ(ucmSpecToEngine(pool_, source, -1, nullptr, &refused), -1);
  EXPECT_EQ(refused, nullptr);
  source->ucm.ncycle = -1;
  EXPECT_EQ(ucmSpecToEngine(pool_, source, -1, nullptr, &refused), -1);
}

// Takes XML text all the way to a description, keeping one XML support object for the length of
// each test.
class SpecDescriptionTest : public PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    ASSERT_EQ(specInitXml(&support_, nullptr), 0);
  }
  void TearDown() override {
    // Teardown mirrors SetUp: the XML support goes first, then the base fixture's state.
    specReleaseXml(&support_);
    PoolTest::TearDown();
  }
  int32_t describe(const std::string& xml, UcmDescription** out) {
    const std::u16string text = host::toUtf16(xml);
    UcmSpecRecord* record = nullptr;
    // The length is in bytes, two for each UTF-16 unit, so 10 units are passed as 20.
    EXPECT_EQ(specReadUcmSpec(&support_, pool_, 25, text.data(), int64_t(text.size() * 2), &record),
              0);
    // Keeps a failed read from being taken for success or passing a null record on.
    if (record == nullptr) return -99;
    const int32_t status = ucmDescriptionFromSpec(pool_, record, out);
    // The record is gone before any test looks at the description, so the description must not
    // point into it.
    specFreeUcmSpec(record);
    return status;
  }
  XmlSupport support_{};
};

TEST_F(SpecDescriptionTest, ComponentsAndFlagsReachTheRecord) {
  UcmDescription* d = nullptr;
  ASSERT_EQ(describe(R"(<UCMSpec version="1" name="m">
      <Irregular initialVariance="2" fixedVariance="1"/><Level/>
      <Season length="12" type="TRIG"/><BlockSeason length="7" blocksize="24" offset="3"/>
      <Cycle nCycles="1"><CycleTerm index="0" period="10" dampingFactor="0.9"/></Cycle>
      <Autoregression dampingFactor="0.5"/></UCMSpec>)",
                     &d),
            0);
  const uv_ucm& u = d->ucm;
  EXPECT_EQ(u.irregPresent, 1);
  EXPECT_EQ(u.Irregular.variance, 2.0);
  // A given variance marked as fixed sets noest and clears init_parm. The bare Level is the
  // opposite case: its variance is missing and init_parm is 1.
  EXPECT_EQ(u.Irregular.noest, 1);
  EXPECT_EQ(u.Irregular.init_parm, 0);
  EXPECT_EQ(u.levelPresent, 1);
  EXPECT_EQ(u.slopePresent, 0);
  EXPECT_TRUE(rtIsMissing(u.Level.variance));
  EXPECT_EQ(u.Level.init_parm, 1);
  ASSERT_EQ(u.nseason, 1);
  EXPECT_EQ(u.Season[0].slength, 12);
  EXPECT_EQ(u.Season[0].type, 1);
  ASSERT_EQ(u.nbseason, 1);
  EXPECT_EQ(u.BlockSeason[0].blocksize, 24);
  EXPECT_EQ(u.BlockSeason[0].offset, 3);
  ASSERT_EQ(u.ncycle, 1);
  // Period 10 becomes 2 pi / 10, about 0.628.
  EXPECT_DOUBLE_EQ(u.Cycle[0].lambda, 2.0 * std::numbers::pi / 10.0);
  EXPECT_EQ(u.Cycle[0].rho, 0.9);
  // The XML gives neither an order nor a stationary flag, nor the variance transform tested below,
  // so these are defaults.
  EXPECT_EQ(u.Cycle[0].order, 1);
  EXPECT_EQ(u.Cycle[0].stationary, 1);
  EXPECT_EQ(u.autoregPresent, 1);
  EXPECT_EQ(u.Autoreg.rho, 0.5);
  EXPECT_EQ(u.estimation.varianceTransform, 2);
}

TEST_F(SpecDescriptionTest, CyclePeriodOfTwoOrLessIsRefused) {
  // Period 2 gives exactly pi, the excluded upper end; 1.5 gives about 4.19, and -4 a negative
  // frequency. The XML reader accepts all three, so the refusal comes from building the
  // description.
  for (const char* period : {"2", "1.5", "-4"}) {
    UcmDescription* d = nullptr;
    const std::string xml = std::string(R"(<UCMSpec version="1" name="m"><Level/>)") +
                            R"(<Cycle nCycles="1"><CycleTerm index="0" period=")" + period +
                            R"("/></Cycle></UCMSpec>)";
    EXPECT_EQ(describe(xml, &d), kUcmBadCycle) << period;
    EXPECT_EQ(d, nullptr);
  }
}

// Descriptions the set-up cannot build from, each with the status that says why.
TEST_F(UcmDescriptionTest, ChecksRefuseWhatCannotBeBuilt) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas can't capture anything. The fixture is passed in to
    // give them its array builders.
    void (*spoil)(uv_ucm&, UcmDescriptionTest&);
    int32_t status;
  };
  // Each case breaks one rule. The frequency must lie strictly between 0 and pi, and 3.2 is just
  // above pi (3.1416); damping must lie within 0 and 1.
  const Case cases[] = {
      {"season count without array", [](uv_ucm& u, UcmDescriptionTest&) { u.Season = nullptr; },
       kUcmBadDescription},
      {"negative cycle count", [](uv_ucm& u, UcmDescriptionTest&) { u.ncycle = -1; },
       kUcmBadDescription},
      {"season of length 1", [](uv_ucm& u, UcmDescriptionTest&) { u.Season[0].slength = 1; },
       kUcmBadDescription},
      {"frequency of pi", [](uv_ucm& u, UcmDescriptionTest&) { u.Cycle[0].lambda = 3.2; },
       kUcmBadCycle},
      {"frequency 0", [](uv_ucm& u, UcmDescriptionTest&) { u.Cycle[0].lambda = 0.0; },
       kUcmBadCycle},
      {"damping above 1", [](uv_ucm& u, UcmDescriptionTest&) { u.Cycle[0].rho = 1.01; },
       kUcmBadCycle},
      {"damping below 0", [](uv_ucm& u, UcmDescriptionTest&) { u.Cycle[0].rho = -0.2; },
       kUcmBadCycle},
      {"lags out of order",
       [](uv_ucm& u, UcmDescriptionTest& t) {
         u.Deplags.filt = t.filters({{{2, 1}, {0.1, 0.2}}});
       },
       kUcmBadLagList},
      {"lag 0",
       [](uv_ucm& u, UcmDescriptionTest& t) {
         u.Deplags.filt = t.filters({{{0, 2}, {0.1, 0.2}}});
       },
       kUcmBadLagList},
      {"degree that is not the lags' sum",
       [](uv_ucm& u, UcmDescriptionTest&) { u.Deplags.maxdegree = 5; }, kUcmBadLagList},
      {"spline season offset 0",
       [](uv_ucm& u, UcmDescriptionTest& t) { t.splineSeason(u).offset = 0; }, kUcmBadSplineLayout},
      {"spline season group position beyond the season",
       [](uv_ucm& u, UcmDescriptionTest& t) {
         UvSplineSeason& s = t.splineSeason(u);
         s.knotGroups = t.knotLists({{1, 13}});
         s.nGroups = 1;
       },
       kUcmBadSplineLayout},
      {"spline season without knots",
       [](uv_ucm& u, UcmDescriptionTest& t) { t.splineSeason(u).knotSpace = t.knotLists({{}}); },
       kUcmBadSplineLayout},
      {"spline input of degree 0 without knots",
       [](uv_ucm& u, UcmDescriptionTest& t) {
         u.inputInfo[0].splineType = 1;
         u.inputInfo[0].degree = 0;
         u.inputInfo[0].knots = t.doubles({0.0});
       },
       kUcmBadSplineLayout},
      {"random group past the inputs",
       [](uv_ucm& u, UcmDescriptionTest& t) {
         // A group of 4 can't fit among three inputs wherever it starts.
         u.randGroupSize = t.ints({4});
         u.nrandGroupSize = 1;
       },
       kUcmBadDescription},
      {"harmonics out of order",
       [](uv_ucm& u, UcmDescriptionTest& t) {
         // The description keeps a pointer to this record after the lambda returns, hence static.
         // The assignment below resets it should the test run again in the same process.
         static UvTrSeason season{};
         season = UvTrSeason{};
         season.slength = 12;
         season.nharm = 2;
         // Both harmonics are within half the season length of 12, so only their order is wrong.
         season.harm = t.ints({6, 1});
         u.TrSeason = &season;
         u.ntrseason = 1;
       },
       kUcmBadDescription},
  };
  for (const Case& c : cases) {
    // A new description for each case, so that one case's damage can't reach the next. The helper
    // sets no cycle, and the cycle cases need a valid one to spoil.
    UcmDescription* d = threeInputs();
    d->ucm.ncycle = 1;
    d->ucm.Cycle[0].lambda = 1.0;
    d->ucm.Cycle[0].rho = 0.9;
    d->ucm.Cycle[0].stationary = 1;
    // The unspoiled description must pass first; otherwise the status below might come from
    // something other than the spoiled value.
    ASSERT_EQ(ucmCheckDescription(d->ucm), 0) << c.what;
    c.spoil(d->ucm, *this);
    EXPECT_EQ(ucmCheckDescription(d->ucm), c.status) << c.what;
  }
}

}  // namespace
