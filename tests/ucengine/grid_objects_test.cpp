// The distributed bootstrap's named objects: the series record and the model description with
// every variable part come back from their bytes as they were written (re-encoding the read
// records gives the same bytes), and a node refuses an object that is cut short at any byte,
// of another version or kind, whose counts disagree with what follows, or with bytes after its
// end, without reading past it (the sanitizer build checks the last).
#include "ucengine/grid_objects.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "engines/ucm/input_placement.h"
#include "engines/ucm/ucm_model_fixture.h"

namespace {

class GridObjectsTest : public ucmtest::ModelTest {
 protected:
  template <class T>
  T* array(std::initializer_list<T> values) {
    auto* out =
        static_cast<T*>(pool_->allocate(pool_, int64_t(sizeof(T) * values.size()), kPoolZeroFill));
    std::copy(values.begin(), values.end(), out);
    return out;
  }

  // Four fitted and three forecast rows, a lead of two, two regressors and one lag column.
  UvcSeriesData series() {
    UvcSeriesData s{};
    s.usedCount = s.estimationCount = 4;
    s.forecastCount = 3;
    s.lead = 2;
    s.regressorCount = 2;
    s.lagColumnCount = 1;
    s.estimationSeries = y_;
    s.forecastSeries = y_ + 1;
    s.estimationRegressors = x_;
    s.forecastRegressors = x_;
    s.estimationLagColumns = y_;
    s.forecastLagColumns = y_;
    return s;
  }

  // The log airline model with a part of every kind that travels in its own arrays.
  uv_ucm* model() {
    UcmDescription* d = describe(R"(<UCMSpec version="1" name="m"><Irregular/><Level/><Slope/>)"
                                 R"(<Season length="12" type="TRIG"/></UCMSpec>)");
    uv_ucm& u = d->ucm;
    u.nrandGroupSize = 2;
    u.randGroupSize = array<int32_t>({1, 2});
    u.nindep = 1;
    u.inputInfo = array<UvInputInfo>({UvInputInfo{}});
    u.inputInfo[0].splineType = 1;
    u.inputInfo[0].degree = 1;
    u.inputInfo[0].nKnots = 1;
    u.inputInfo[0].knots = array<double>({0.0, 0.5, 1.0});
    u.Irregular.narfact = 1;
    u.Irregular.arPoly =
        array<UvFilter>({UvFilter{2, array<int32_t>({1, 12}), array<double>({0.4, -0.2})}});
    u.ntrseason = 1;
    u.TrSeason = array<UvTrSeason>({UvTrSeason{}});
    u.TrSeason[0].slength = 12;
    u.TrSeason[0].nharm = 2;
    u.TrSeason[0].harm = array<int32_t>({1, 3});
    u.nsplseason = 1;
    u.SplineSeason = array<UvSplineSeason>({UvSplineSeason{}});
    u.SplineSeason[0].slength = 7;
    u.SplineSeason[0].knotSpace = array<UvKnotList>({UvKnotList{2, array<int32_t>({2, 5})}});
    u.SplineSeason[0].nGroups = 1;
    u.SplineSeason[0].knotGroups = array<UvKnotList>({UvKnotList{1, array<int32_t>({3})}});
    u.transferInputCount = 1;
    u.transferInputs = array<UcmInputItem>(
        {UcmInputItem{2, 0, 0, 1, 0, 0, 1, 0.5, 0, 0, 0, array<double>({0.4}), 1, 1}});
    return &u;
  }

  std::vector<uint8_t> specBytes(const uv_ucm& u) {
    UvcRunOptions options{};
    options.seed = 5;
    options.replications = 11;
    options.gridHandle = 99;  // means nothing to a node: it does not travel
    std::vector<uint8_t> bytes;
    EXPECT_EQ(uvcEncodeRunSpec(options, u, bytes), 0);
    return bytes;
  }

  double y_[6] = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  double x_[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
};

TEST_F(GridObjectsTest, SeriesAndModelComeBackAsTheyWereWritten) {
  std::vector<uint8_t> data;
  ASSERT_EQ(uvcEncodeSeriesData(series(), data), 0);
  UvcSeriesData s{};
  ASSERT_EQ(uvcDecodeSeriesData(data.data(), int64_t(data.size()), pool_, s), 0);
  EXPECT_EQ(s.estimationCount, 4);
  EXPECT_EQ(s.lead, 2);
  EXPECT_EQ(s.forecastSeries[2], 4.0);
  EXPECT_EQ(s.forecastRegressors[9], 10.0);  // 2 regressors x (3 + 2) rows
  EXPECT_EQ(s.forecastLagColumns[4], 5.0);
  EXPECT_EQ(s.usedSeries, nullptr);
  std::vector<uint8_t> again;
  uvcEncodeSeriesData(s, again);
  EXPECT_EQ(again, data);

  const std::vector<uint8_t> spec = specBytes(*model());
  UvcRunOptions options{};
  uv_ucm* u = nullptr;
  ASSERT_EQ(uvcDecodeRunSpec(spec.data(), int64_t(spec.size()), pool_, options, &u), 0);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(options.seed, 5);
  EXPECT_EQ(options.replications, 11);
  EXPECT_EQ(options.gridHandle, 0u);
  EXPECT_EQ(u->nseason, 1);
  EXPECT_EQ(u->Season[0].slength, 12);
  EXPECT_EQ(u->TrSeason[0].harm[1], 3);
  EXPECT_EQ(u->SplineSeason[0].knotSpace->knots[1], 5);
  EXPECT_EQ(u->SplineSeason[0].knotGroups[0].knots[0], 3);
  EXPECT_EQ(u->Irregular.arPoly[0].coefficients[1], -0.2);
  EXPECT_EQ(u->inputInfo[0].knots[2], 1.0);
  const UcmInputItem& item = static_cast<UcmInputItem*>(u->transferInputs)[0];
  EXPECT_EQ(item.startLevel, 0.5);
  // The denominator travels with its item.
  ASSERT_NE(item.denominator, nullptr);
  EXPECT_EQ(item.denominator[0], 0.4);
  EXPECT_EQ(item.denominatorFixed, 1);
  EXPECT_EQ(specBytes(*u), spec);

  // Given start values travel with their count.
  uv_ucm* given = model();
  given->estimation.startValuesGiven = 1;
  given->estimation.startValues = array<double>({1.5, 2.5});
  given->estimation.startValueCount = 2;
  const std::vector<uint8_t> withStart = specBytes(*given);
  ASSERT_EQ(uvcDecodeRunSpec(withStart.data(), int64_t(withStart.size()), pool_, options, &u), 0);
  ASSERT_EQ(u->estimation.startValueCount, 2);
  EXPECT_EQ(u->estimation.startValues[1], 2.5);
  EXPECT_EQ(specBytes(*u), withStart);
}

TEST_F(GridObjectsTest, ANodeRefusesObjectsThatAreShortTamperedOrInconsistent) {
  std::vector<uint8_t> data;
  uvcEncodeSeriesData(series(), data);
  const std::vector<uint8_t> spec = specBytes(*model());
  auto dataRefused = [&](const std::vector<uint8_t>& bytes, int64_t length) {
    UvcSeriesData s{};
    return uvcDecodeSeriesData(bytes.data(), length, pool_, s) == kUvcGridObjectRefused;
  };
  auto specRefused = [&](const std::vector<uint8_t>& bytes, int64_t length) {
    UvcRunOptions options{};
    uv_ucm* u = nullptr;
    return uvcDecodeRunSpec(bytes.data(), length, pool_, options, &u) == kUvcGridObjectRefused &&
           u == nullptr;
  };
  for (size_t cut = 0; cut < data.size(); ++cut) EXPECT_TRUE(dataRefused(data, cut)) << cut;
  for (size_t cut = 0; cut < spec.size(); ++cut) EXPECT_TRUE(specRefused(spec, cut)) << cut;
  EXPECT_TRUE(specRefused(data, int64_t(data.size()))) << "a data object read as a spec";

  // Envelope: magic 0-3, version 4-5, kind 6-7; the spec's payload: eleven image sizes, the
  // option block, then the model's image.
  const size_t modelAt = 16 + 11 * 4 + sizeof(UvcRunOptions);
  auto setInt = [](std::vector<uint8_t> bytes, size_t at, int32_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
  };
  struct Tamper {
    const char* what;
    size_t at;
    int32_t value;
  };
  const Tamper tampers[] = {
      {"version", 4, 2},
      {"an image size", 16, 12},
      {"more seasons than travelled", modelAt + offsetof(uv_ucm, nseason), 3},
      {"a negative count", modelAt + offsetof(uv_ucm, ncycle), -1},
      {"start values it cannot size", modelAt + offsetof(uv_ucm, estimation.startValuesGiven), 1},
      {"a negative start count", modelAt + offsetof(uv_ucm, estimation.startValueCount), -2},
  };
  for (const Tamper& t : tampers) {
    const std::vector<uint8_t> bytes = setInt(spec, t.at, t.value);
    EXPECT_TRUE(specRefused(bytes, int64_t(bytes.size()))) << t.what;
  }
  std::vector<uint8_t> longer = data;
  longer.push_back(0);
  EXPECT_TRUE(dataRefused(longer, int64_t(longer.size()))) << "a byte past the end";
  const std::vector<uint8_t> negativeLead =
      setInt(data, 16 + 4 + offsetof(UvcSeriesData, lead), -3);
  EXPECT_TRUE(dataRefused(negativeLead, int64_t(negativeLead.size())));

  // A model whose given start values cannot be sized is not sent at all.
  uv_ucm* u = model();
  u->estimation.startValuesGiven = 1;
  u->estimation.startValues = array<double>({1.0});
  std::vector<uint8_t> bytes;
  EXPECT_EQ(uvcEncodeRunSpec(UvcRunOptions{}, *u, bytes), kUvcModelRefused);
}

}  // namespace
