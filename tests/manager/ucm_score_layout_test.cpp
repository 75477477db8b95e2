// The UCMScore document from the engine's description to the reader's: a description holding
// every kind of component, each field given a value of its own, goes into the engine's pinned
// component record, is written from that record by the manager and read back by the score
// evaluator's reader, which must find every value where the engine had it.
#include <gtest/gtest.h>

#include <memory>

#include "engines/ucm/score_components.h"
#include "engines/ucm/ucm_description.h"
#include "host/host_fixture.h"
#include "manager/ucm_score.h"
#include "runtime/missing.h"
#include "score/item_store.h"
#include "score/score_readers.h"
#include "score/ucm_score_record.h"
#include "spec/xml_support.h"
#include "tidemark/host/container_abi.h"
#include "tidemark/host/service_loading.h"

namespace {

// Fixture that holds what the score round trip borrows: a host pool for the component record and
// the written text, the host's container service for the writer, and the XML support that both the
// reader and the item store need. SetUp obtains them once the base fixture has its services, and
// TearDown gives them back in reverse.
class UcmScoreLayoutTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    const unsigned char record[24] = {};
    pool_ = services_->createPool(services_, record, nullptr, nullptr);
    containers_ = hostLoadService<void>(services_, kHostContainerService, nullptr);
    ASSERT_EQ(specInitXml(&support_, nullptr), 0);
  }
  void TearDown() override {
    // Release runs opposite to SetUp. The base fixture goes last because the pool and the
    // container service were both obtained through its services_.
    specReleaseXml(&support_);
    static_cast<ContainerService*>(containers_)
        ->release(static_cast<ContainerService*>(containers_));
    pool_->release(pool_);
    HostTest::TearDown();
  }
  HostPool* pool_ = nullptr;
  // Kept untyped because it was loaded as void and is handed to the writer that way; only the
  // release casts it to ContainerService.
  void* containers_ = nullptr;
  XmlSupport support_{};
};

// Works in two passes over one description. The first leaves dependent lags out, so the reader
// accepts the document and its fields can be compared; the second adds them and inspects the
// document through the item store instead.
TEST_F(UcmScoreLayoutTest, EveryComponentFieldReadsBackAsWritten) {
  // A filter is a term count with two parallel arrays, so entry i of the lags belongs to entry i
  // of the coefficients: here 0.3 at lag 1 and -0.2 at lag 12. The filters only point at these
  // locals, which must stay alive until the second fill near the end of the test.
  int32_t maLags[] = {1, 12};
  double maCoefficients[] = {0.3, -0.2};
  UvFilter ma{2, maLags, maCoefficients};
  int32_t arLags[] = {1};
  double arCoefficients[] = {0.6};
  UvFilter ar{1, arLags, arCoefficients};
  int32_t groupSizes[] = {1};
  double knots[] = {1.5, 2.5};
  UvInputInfo input{};
  input.Random = 1;
  input.variance = 0.75;
  input.noest = 1;
  input.init_parm = 1;
  input.splineType = 1;
  input.degree = 3;
  input.nKnots = 2;
  input.knots = knots;
  input.minInput = -4.0;
  input.maxInput = 9.0;
  UvCycle cycle{};
  cycle.order = 2;
  cycle.lambda = 0.5;
  cycle.rho = 0.9;
  cycle.variance = 0.3;
  cycle.noest_rho = 1;
  cycle.noest_variance = 1;
  cycle.set_rho = 1;
  cycle.set_variance = 1;
  // 2 rather than the 1 used for the other components' checkBreak, so a writer or reader that
  // reduced it to a yes/no flag would fail the comparison.
  cycle.checkBreak = 2;
  UvSeason season{};
  season.slength = 12;
  season.variance = 0.5;
  season.type = 1;
  season.set = 1;
  season.sindex = 3;
  season.checkBreak = 1;
  int32_t harmonics[] = {1, 3};
  UvTrSeason trSeason{};
  trSeason.slength = 4;
  trSeason.variance = 0.25;
  trSeason.noest = 1;
  trSeason.init_parm = 1;
  trSeason.nharm = 2;
  trSeason.harm = harmonics;
  trSeason.sindex = 5;
  UvBlockSeason blockSeason{};
  blockSeason.slength = 7;
  blockSeason.blocksize = 24;
  blockSeason.offset = 3;
  blockSeason.variance = 0.125;
  blockSeason.type = 1;
  blockSeason.noest = 1;
  blockSeason.init_parm = 1;
  blockSeason.checkBreak = 1;
  // The two knot lists differ in length and content, three positions against two, so swapping
  // knotSpace and knotGroups shows up in the checks.
  int32_t knotSpacePositions[] = {1, 4, 8};
  int32_t groupPositions[] = {2, 6};
  UvKnotList knotSpace{3, knotSpacePositions};
  UvKnotList knotGroup{2, groupPositions};
  UvSplineSeason splineSeason{};
  splineSeason.slength = 12;
  splineSeason.offset = 2;
  splineSeason.degree = 3;
  splineSeason.knotSpace = &knotSpace;
  splineSeason.knotGroups = &knotGroup;
  // Must match the number of lists behind knotGroups, which points at a single UvKnotList here.
  splineSeason.nGroups = 1;
  splineSeason.variance = 0.0625;
  splineSeason.set = 1;
  splineSeason.checkBreak = 1;

  // Value-initialised, so whatever is not assigned below stays zero. That includes deplagsPresent,
  // which has to be off for the first read to succeed.
  uv_ucm u{};
  u.nindep = 1;
  u.inputInfo = &input;
  u.nx = 1;
  u.nrand = 1;
  u.nrandGroupSize = 1;
  u.randGroupSize = groupSizes;
  u.nfilt = 4;
  u.extraDiffuse_est = 2;
  u.extraDiffuse_for = 3;
  u.PROFILE = 1;
  u.noSmooth = 1;
  // Irregular, level, slope and autoregression are embedded in the description and switched on by
  // a present flag. Cycles and seasons are instead a count with a pointer, and the two must agree.
  u.irregPresent = 1;
  u.Irregular.narfact = 1;
  u.Irregular.arPoly = &ar;
  u.Irregular.p = 1;
  u.Irregular.noestar = 1;
  u.Irregular.variance = 0.5;
  u.Irregular.noest = 1;
  u.Irregular.init_parm = 1;
  u.Irregular.checkBreak = 1;
  u.Irregular.nmafact = 1;
  u.Irregular.maPoly = &ma;
  u.Irregular.q = 2;
  u.Irregular.noestma = 1;
  u.Irregular.smult = 12;
  u.levelPresent = 1;
  u.Level.variance = 0.125;
  u.Level.set = 1;
  u.Level.checkBreak = 1;
  u.slopePresent = 1;
  u.Slope.variance = 0.0625;
  u.Slope.noest = 1;
  u.Slope.init_parm = 1;
  u.autoregPresent = 1;
  u.Autoreg.rho = 0.8;
  u.Autoreg.variance = 0.4;
  u.Autoreg.noest_rho = 1;
  u.Autoreg.set_rho = 1;
  u.Autoreg.stationary = 1;
  u.Autoreg.checkBreak = 1;
  u.ncycle = 1;
  u.Cycle = &cycle;
  u.nseason = 1;
  u.Season = &season;
  u.ntrseason = 1;
  u.TrSeason = &trSeason;
  u.nbseason = 1;
  u.BlockSeason = &blockSeason;
  u.nsplseason = 1;
  u.SplineSeason = &splineSeason;
  u.checkAO = 1;
  u.nstsh = 2;
  u.checkSTBreak = 1;

  UcmScoreTransform transforms[2] = {{0, 0, kRtMissing}, {0, 0, kRtMissing}};
  UcmXDif dif{0, 0, nullptr};
  double block[] = {1.0, 2.0, 0.5};  // one state element: its value and variance, then spare
  double past[] = {3.0};
  double* tails[] = {past};
  int32_t tailLengths[] = {1};
  const UcmScoreComponents* components = nullptr;
  ASSERT_EQ(ucmFillScoreComponents(u, pool_, &components), 0);
  UcmScoreRecord snapshot{};
  snapshot.size = sizeof snapshot;
  snapshot.components = components;
  snapshot.stateElements = 1;
  // Counts the doubles in block, not the state elements: three values for one element.
  snapshot.stateBlockLength = 3;
  snapshot.stateBlock = block;
  snapshot.transforms = transforms;
  snapshot.differencing = &dif;
  snapshot.inputCount = 1;
  snapshot.tails = tails;
  snapshot.tailLengths = tailLengths;
  // The dependent variable comes first and the inputs follow, so there are two symbols while
  // inputCount is 1.
  const std::u16string_view symbols[] = {u"y", u"x"};
  const int32_t flags[] = {0};
  MgrUcmScoreInput in;
  in.containerService = containers_;
  in.pool = pool_;
  in.dependentName = u"y";
  in.modelName = u"all";
  in.symbols = symbols;
  in.inputCount = 1;
  in.inputFlags = flags;
  // The input keeps the address of snapshot, so replacing snapshot.components later is enough for
  // the second write; nothing in the input has to be set again.
  in.score = &snapshot;
  in.lastTimeIndex = 9;

  char16_t* text = nullptr;
  int64_t length = 0;
  ASSERT_EQ(mgrWriteUcmScore(in, &text, &length), 0);
  // The length counts char16_t units. The text is copied before its buffer goes back to the pool,
  // and the reader works on the copy.
  const std::u16string document(text, static_cast<size_t>(length));
  pool_->free(pool_, text);
  UcmScore read;
  ASSERT_EQ(scReadUcmScore(&support_, document, read), 0);
  // A reference into read, so read has to outlive all the comparisons below.
  const uv_ucm& r = read.description;

  const UvInputInfo& x = r.inputInfo[0];
  EXPECT_EQ(x.Random, 1);
  EXPECT_EQ(x.variance, 0.75);
  EXPECT_EQ(x.init_parm, 1);
  EXPECT_EQ(x.splineType, 1);
  EXPECT_EQ(x.degree, 3);
  EXPECT_EQ(x.nKnots, 2);
  EXPECT_EQ(x.knots[1], 2.5);
  EXPECT_EQ(x.minInput, -4.0);
  EXPECT_EQ(x.maxInput, 9.0);
  EXPECT_EQ(r.nx, 1);
  EXPECT_EQ(r.nrand, 1);
  // Assertions that stop the test guard the places where the next lines index an array; a plain
  // expectation would go on and dereference a missing one.
  ASSERT_EQ(r.nrandGroupSize, 1);
  EXPECT_EQ(r.randGroupSize[0], 1);
  EXPECT_EQ(r.nfilt, 4);
  EXPECT_EQ(r.extraDiffuse_est, 2);
  EXPECT_EQ(r.extraDiffuse_for, 3);
  EXPECT_EQ(r.PROFILE, 1);
  EXPECT_EQ(r.noSmooth, 1);
  EXPECT_EQ(r.checkAO, 1);
  EXPECT_EQ(r.nstsh, 2);
  EXPECT_EQ(r.checkSTBreak, 1);

  EXPECT_EQ(r.Irregular.variance, 0.5);
  EXPECT_EQ(r.Irregular.noest, 1);
  EXPECT_EQ(r.Irregular.init_parm, 1);
  EXPECT_EQ(r.Irregular.checkBreak, 1);
  EXPECT_EQ(r.Irregular.nmafact, 1);
  EXPECT_EQ(r.Irregular.q, 2);
  EXPECT_EQ(r.Irregular.noestma, 1);
  EXPECT_EQ(r.Irregular.smult, 12);
  ASSERT_NE(r.Irregular.maPoly, nullptr);
  // Checks the second term, so a reader that kept just the first, lost the minus sign or paired
  // lags with the wrong coefficients would be caught.
  EXPECT_EQ(r.Irregular.maPoly[0].lags[1], 12);
  EXPECT_EQ(r.Irregular.maPoly[0].coefficients[1], -0.2);
  ASSERT_EQ(r.Irregular.narfact, 1);
  EXPECT_EQ(r.Irregular.p, 1);
  EXPECT_EQ(r.Irregular.noestar, 1);
  ASSERT_NE(r.Irregular.arPoly, nullptr);
  EXPECT_EQ(r.Irregular.arPoly[0].termCount, 1);
  EXPECT_EQ(r.Irregular.arPoly[0].coefficients[0], 0.6);

  EXPECT_EQ(r.Level.variance, 0.125);
  EXPECT_EQ(r.Level.set, 1);
  EXPECT_EQ(r.Level.checkBreak, 1);
  EXPECT_EQ(r.Slope.variance, 0.0625);
  EXPECT_EQ(r.Slope.noest, 1);
  EXPECT_EQ(r.Slope.init_parm, 1);

  EXPECT_EQ(r.Autoreg.rho, 0.8);
  EXPECT_EQ(r.Autoreg.variance, 0.4);
  EXPECT_EQ(r.Autoreg.noest_rho, 1);
  EXPECT_EQ(r.Autoreg.set_rho, 1);
  EXPECT_EQ(r.Autoreg.stationary, 1);
  EXPECT_EQ(r.Autoreg.checkBreak, 1);

  const UvCycle& c = r.Cycle[0];
  EXPECT_EQ(c.order, 2);
  EXPECT_EQ(c.lambda, 0.5);
  // Doubles are compared for exact equality. 0.9 and 0.3 have no exact binary form, so the
  // document must carry enough digits to restore the same bits.
  EXPECT_EQ(c.rho, 0.9);
  EXPECT_EQ(c.variance, 0.3);
  EXPECT_EQ(c.noest_rho, 1);
  EXPECT_EQ(c.noest_variance, 1);
  EXPECT_EQ(c.set_rho, 1);
  EXPECT_EQ(c.set_variance, 1);
  EXPECT_EQ(c.checkBreak, 2);

  EXPECT_EQ(r.Season[0].slength, 12);
  EXPECT_EQ(r.Season[0].type, 1);
  EXPECT_EQ(r.Season[0].set, 1);
  EXPECT_EQ(r.Season[0].sindex, 3);
  EXPECT_EQ(r.Season[0].checkBreak, 1);

  const UvTrSeason& t = r.TrSeason[0];
  EXPECT_EQ(t.slength, 4);
  EXPECT_EQ(t.variance, 0.25);
  EXPECT_EQ(t.noest, 1);
  EXPECT_EQ(t.init_parm, 1);
  EXPECT_EQ(t.nharm, 2);
  EXPECT_EQ(t.harm[1], 3);
  EXPECT_EQ(t.sindex, 5);

  const UvBlockSeason& b = r.BlockSeason[0];
  EXPECT_EQ(b.slength, 7);
  EXPECT_EQ(b.blocksize, 24);
  EXPECT_EQ(b.offset, 3);
  EXPECT_EQ(b.variance, 0.125);
  EXPECT_EQ(b.type, 1);
  EXPECT_EQ(b.noest, 1);
  EXPECT_EQ(b.init_parm, 1);
  EXPECT_EQ(b.checkBreak, 1);

  const UvSplineSeason& s = r.SplineSeason[0];
  EXPECT_EQ(s.slength, 12);
  EXPECT_EQ(s.offset, 2);
  EXPECT_EQ(s.degree, 3);
  EXPECT_EQ(s.nGroups, 1);
  EXPECT_EQ(s.variance, 0.0625);
  EXPECT_EQ(s.set, 1);
  EXPECT_EQ(s.checkBreak, 1);
  EXPECT_EQ(s.knotSpace->nknots, 3);
  EXPECT_EQ(s.knotSpace->knots[2], 8);
  EXPECT_EQ(s.knotGroups[0].knots[1], 6);

  // The reader refuses dependent lags (its forecast does not carry them), so their group is
  // looked up item by item in the written document.
  int32_t lagLags[] = {1, 2};
  double lagCoefficients[] = {0.5, -0.25};
  int32_t seasonalLags[] = {12};
  double seasonalCoefficients[] = {0.125};
  UvFilter lagFactors[] = {{2, lagLags, lagCoefficients}, {1, seasonalLags, seasonalCoefficients}};
  u.deplagsPresent = 1;
  u.Deplags.noest = 1;
  u.Deplags.nfactor = 2;
  u.Deplags.filt = lagFactors;
  // 14 is the degree of the product of the two factors: highest lag 2 in the first plus 12 in the
  // second.
  u.Deplags.maxdegree = 14;
  u.Deplags.init_parm = 1;
  ASSERT_EQ(ucmFillScoreComponents(u, pool_, &components), 0);
  snapshot.components = components;
  ASSERT_EQ(mgrWriteUcmScore(in, &text, &length), 0);
  const std::u16string withLags(text, static_cast<size_t>(length));
  pool_->free(pool_, text);
  UcmScore refused;
  EXPECT_NE(scReadUcmScore(&support_, withLags, refused), 0);
  // The store is destroyed when the test body ends, before TearDown releases the XML support it
  // was opened with.
  std::unique_ptr<ItemStore> store;
  ASSERT_EQ(ItemStore::open(&support_, withLags, store), 0);
  const StoredItem* v = nullptr;
  auto integerAt = [&](std::u16string_view name) {
    // A failed lookup or an absent item gives -1, which none of the expected values equals, so a
    // missing item fails its comparison without a null dereference.
    return store->find(name, &v) == 0 && v != nullptr ? v->integer : int64_t{-1};
  };
  const std::u16string_view lags[] = {u"ucmScoreStorage", u"uv_ucm", u"Deplags"};
  ASSERT_EQ(store->select(0, 3, lags), 0);
  EXPECT_EQ(integerAt(u"noest"), 1);
  EXPECT_EQ(integerAt(u"nfactor"), 2);
  EXPECT_EQ(integerAt(u"maxdegree"), 14);
  EXPECT_EQ(integerAt(u"init_parm"), 1);
  // The path continues from the Deplags group selected above. Factors are numbered from zero, so
  // F1 is the seasonal one: one term, lag 12, coefficient 0.125.
  const std::u16string_view seasonalFactor[] = {u"filt", u"F1"};
  ASSERT_EQ(store->select(1, 2, seasonalFactor), 0);
  EXPECT_EQ(integerAt(u"df"), 1);
  ASSERT_EQ(store->find(u"dptr", &v), 0);
  // Lags come back in the item's integer list and coefficients in its real list; comparing whole
  // vectors checks the length as well.
  EXPECT_EQ(v->integers, std::vector<int64_t>{12});
  ASSERT_EQ(store->find(u"vptr", &v), 0);
  EXPECT_EQ(v->reals, std::vector<double>{0.125});
}

}  // namespace
