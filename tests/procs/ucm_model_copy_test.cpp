// The deep copy of the component record: every array the record points at is the copy's own
// (equal values, other storage), so changing the copy leaves the original as it was; a count
// without its array and a pool that runs short give 101 and no copy.
#include "procs/ucm/ucm_model_copy.h"

#include <gtest/gtest.h>

#include <vector>

#include "engines/ucm/input_placement.h"
#include "host/host_fixture.h"

namespace {

// A record with one of each kind of array, its storage held by the fixture.
struct Source {
  int32_t groupSizes[2] = {2, 1};
  double knots[5] = {0.5, 1.0, 1.5, 2.0, 2.5};  // 1 interior knot + 2 * degree 2 pads
  UvInputInfo inputs[2] = {};
  int32_t arLags[2] = {1, 2};
  double arCoefficients[2] = {0.3, -0.2};
  UvFilter ar[1] = {};
  int32_t depLags[1] = {12};
  double depCoefficients[1] = {0.4};
  UvFilter dep[1] = {};
  UvSeason seasons[1] = {};
  int32_t harmonics[2] = {1, 3};
  UvTrSeason trSeasons[1] = {};
  UvBlockSeason blockSeasons[1] = {};
  int32_t knotPositions[2] = {4, 9};
  int32_t groupPositions[2] = {1, 12};
  UvKnotList knotSpace[1] = {};
  UvKnotList knotGroups[1] = {};
  UvSplineSeason splineSeasons[1] = {};
  UvCycle cycles[1] = {};
  UcmInputItem transfers[1] = {};
  uv_ucm u{};

  Source() {
    u.nrandGroupSize = 2;
    u.randGroupSize = groupSizes;
    u.nindep = 2;
    inputs[1].splineType = 1;
    inputs[1].degree = 2;
    inputs[1].nKnots = 1;
    inputs[1].knots = knots;
    u.inputInfo = inputs;
    ar[0] = UvFilter{};
    ar[0].termCount = 2;
    ar[0].lags = arLags;
    ar[0].coefficients = arCoefficients;
    u.irregPresent = 1;
    u.Irregular.narfact = 1;
    u.Irregular.arPoly = ar;
    dep[0].termCount = 1;
    dep[0].lags = depLags;
    dep[0].coefficients = depCoefficients;
    u.deplagsPresent = 1;
    u.Deplags.nfactor = 1;
    u.Deplags.filt = dep;
    seasons[0].slength = 12;
    u.nseason = 1;
    u.Season = seasons;
    trSeasons[0].slength = 7;
    trSeasons[0].nharm = 2;
    trSeasons[0].harm = harmonics;
    u.ntrseason = 1;
    u.TrSeason = trSeasons;
    blockSeasons[0].slength = 4;
    blockSeasons[0].blocksize = 3;
    u.nbseason = 1;
    u.BlockSeason = blockSeasons;
    knotSpace[0] = {2, knotPositions};
    knotGroups[0] = {2, groupPositions};
    splineSeasons[0].slength = 12;
    splineSeasons[0].knotSpace = knotSpace;
    splineSeasons[0].knotGroups = knotGroups;
    splineSeasons[0].nGroups = 1;
    u.nsplseason = 1;
    u.SplineSeason = splineSeasons;
    cycles[0].order = 2;
    cycles[0].rho = 0.9;
    u.ncycle = 1;
    u.Cycle = cycles;
    transfers[0].inputCount = 3;
    transfers[0].arOrder = 1;
    u.transferInputCount = 1;
    u.transferInputs = transfers;
  }
};

class UcmModelCopyTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    const char zeros[24] = {};
    pool_ = services_->createPool(services_, zeros, nullptr, "copy-test");
    ASSERT_NE(pool_, nullptr);
  }
  void TearDown() override {
    pool_->release(pool_);
    HostTest::TearDown();
  }
  HostPool* pool_ = nullptr;
};

TEST_F(UcmModelCopyTest, EveryArrayIsTheCopysOwn) {
  Source s;
  uv_ucm* copy = nullptr;
  ASSERT_EQ(ucm::ucpCopyModelRecord(s.u, pool_, &copy), 0);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, &s.u);
  // Values copied, storage not shared.
  const std::vector<std::pair<const void*, const void*>> arrays = {
      {copy->randGroupSize, s.groupSizes},
      {copy->inputInfo, s.inputs},
      {copy->inputInfo[1].knots, s.knots},
      {copy->Irregular.arPoly, s.ar},
      {copy->Irregular.arPoly[0].lags, s.arLags},
      {copy->Irregular.arPoly[0].coefficients, s.arCoefficients},
      {copy->Deplags.filt, s.dep},
      {copy->Deplags.filt[0].lags, s.depLags},
      {copy->Deplags.filt[0].coefficients, s.depCoefficients},
      {copy->Season, s.seasons},
      {copy->TrSeason, s.trSeasons},
      {copy->TrSeason[0].harm, s.harmonics},
      {copy->BlockSeason, s.blockSeasons},
      {copy->SplineSeason, s.splineSeasons},
      {copy->SplineSeason[0].knotSpace, s.knotSpace},
      {copy->SplineSeason[0].knotSpace->knots, s.knotPositions},
      {copy->SplineSeason[0].knotGroups, s.knotGroups},
      {copy->SplineSeason[0].knotGroups[0].knots, s.groupPositions},
      {copy->Cycle, s.cycles},
      {copy->transferInputs, s.transfers}};
  for (size_t i = 0; i < arrays.size(); ++i) {
    EXPECT_NE(arrays[i].first, nullptr) << i;
    EXPECT_NE(arrays[i].first, arrays[i].second) << i;
  }
  EXPECT_EQ(copy->inputInfo[0].knots, nullptr);  // an input without knots has none
  EXPECT_EQ(copy->Irregular.maPoly, nullptr);
  for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(copy->inputInfo[1].knots[k], s.knots[k]);
  EXPECT_EQ(copy->Irregular.arPoly[0].coefficients[1], -0.2);
  EXPECT_EQ(copy->Deplags.filt[0].lags[0], 12);
  EXPECT_EQ(copy->TrSeason[0].harm[1], 3);
  EXPECT_EQ(copy->SplineSeason[0].knotGroups[0].knots[1], 12);
  EXPECT_EQ(copy->Cycle[0].rho, 0.9);
  EXPECT_EQ(static_cast<const UcmInputItem*>(copy->transferInputs)[0].inputCount, 3);

  // Changing the copy (as fixing it at a group's estimates, or the engine placing its inputs,
  // does) leaves the original alone.
  copy->Irregular.arPoly[0].coefficients[0] = 0.9;
  copy->Deplags.filt[0].coefficients[0] = -0.7;
  copy->Cycle[0].rho = 0.1;
  copy->Season[0].variance = 5.0;
  copy->inputInfo[1].knots[2] = 99.0;
  copy->SplineSeason[0].knotSpace->knots[0] = 7;
  static_cast<UcmInputItem*>(copy->transferInputs)[0].diffuseOffset = 4;
  EXPECT_EQ(s.arCoefficients[0], 0.3);
  EXPECT_EQ(s.depCoefficients[0], 0.4);
  EXPECT_EQ(s.cycles[0].rho, 0.9);
  EXPECT_EQ(s.seasons[0].variance, 0.0);
  EXPECT_EQ(s.knots[2], 1.5);
  EXPECT_EQ(s.knotPositions[0], 4);
  EXPECT_EQ(s.transfers[0].diffuseOffset, 0);
}

// A pool that gives out only the first `allowed` blocks.
struct RationedPool : HostPool {
  HostPool* real = nullptr;
  int32_t allowed = 0;
};
void* rationedAllocate(HostPool* pool, int64_t size, uint32_t flags) {
  auto* p = static_cast<RationedPool*>(pool);
  if (p->allowed <= 0) return nullptr;
  --p->allowed;
  return p->real->allocate(p->real, size, flags);
}

TEST_F(UcmModelCopyTest, ACopyThatCannotBeCompletedIsRefused) {
  Source s;
  uv_ucm* copy = nullptr;
  // Every shortfall point, from the head to the last array.
  for (int32_t allowed = 0; allowed < 20; ++allowed) {
    RationedPool rationed{};
    rationed.allocate = rationedAllocate;
    rationed.real = pool_;
    rationed.allowed = allowed;
    EXPECT_EQ(ucm::ucpCopyModelRecord(s.u, &rationed, &copy), 101) << allowed;
    EXPECT_EQ(copy, nullptr);
  }
  // A count whose array is missing.
  Source broken;
  broken.u.TrSeason[0].harm = nullptr;
  EXPECT_EQ(ucm::ucpCopyModelRecord(broken.u, pool_, &copy), 101);
  EXPECT_EQ(copy, nullptr);
}

}  // namespace
