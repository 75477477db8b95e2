// The OUT= rows of one BY group from the smoothing stage's arrays, through a host that keeps
// the rows: the smoothed value of a missing observation, standard errors at the rounding
// tolerance, the limits, and the maximal-shock column, which shows from the first row of time
// point l on the statistic stored for time point l - 1 (0 on the first time point and where the
// statistic is not a positive number).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/output/dataset_outputs.h"
#include "procs/statespace/output/obs_columns.h"
#include "procs/statespace/statements/declaration_records.h"
#include "runtime/missing.h"

namespace {

using namespace ssm;

// The one output data set of the fake host: its column names and rows.
struct Written {
  std::vector<std::string> names;
  std::vector<std::vector<double>> rows;
  bool committed = false;
};
Written* written(ProcOutputDataSet* out) { return reinterpret_cast<Written*>(out); }

struct Fixture {
  static inline Written data;
  ProcHost host{};
  ProcWord word{"o", 1, 1, 0, 0};
  SspContext c{};
  SspOutputDecl decl{};
  SspModelDecl model{};
  HostProgramSymbol response{};
  SspEngineBinding binding{};
  SspObservationRecord observations{};
  SspFilterSetup setup{};
  int dataHandle = 0;

  explicit Fixture(int32_t times) {
    data = Written{};
    host.createOutput = [](ProcHost*, const ProcWord*, const ProcColumnDef* columns, int32_t count,
                           int32_t, ProcOutputDataSet** out) {
      for (int32_t k = 0; k < count; ++k) data.names.emplace_back(columns[k].name);
      *out = reinterpret_cast<ProcOutputDataSet*>(&data);
      return 0;
    };
    host.putRow = [](ProcOutputDataSet* out, const double* numbers, const char* const*) {
      Written* w = written(out);
      w->rows.emplace_back(numbers, numbers + w->names.size());
      return 0;
    };
    host.closeOutput = [](ProcHost*, ProcOutputDataSet* out, int32_t commit) {
      written(out)->committed = commit != 0;
      return 0;
    };
    host.variableName = [](ProcDataSet*, int32_t) { return "v"; };
    host.variableKind = [](ProcDataSet*, int32_t) { return int32_t{kProcVarNumeric}; };
    c.host = &host;
    c.data.inputData.handle = reinterpret_cast<ProcDataSet*>(&dataHandle);
    decl.out = SspDataSetSpec{nullptr, &word, 1};
    decl.alpha = 0.05;
    c.decls.outputDecl = &decl;
    response.name = "y";
    response.length = 1;
    model.response = &response;
    c.decls.modelCount = 1;
    c.decls.modelDecls = &model;
    c.model.stateDim = 1;
    c.decls.maxShockOut = 1;
    binding.layout.n = times;
    c.estimation.engineBinding = &binding;
    setup.observations = &observations;
    c.model.filterData = &setup;
  }
  // The columns by position (their names are catalogue texts, which these tests do not load):
  // Obs, the response, then the response's ten values, then the shock statistic.
  double at(size_t row, const std::string& name) const {
    static const std::vector<std::string> kColumns{"Obs",   "y",     "FP_y",  "R_y",
                                                    "SEFP_y", "LFP_y", "UFP_y", "SM_y",
                                                    "SESM_y", "AO_y",  "SEAO_y", "MaxShockChiSq"};
    for (size_t k = 0; k < kColumns.size(); ++k)
      if (kColumns[k] == name) return data.rows.at(row).at(k);
    ADD_FAILURE() << name;
    return NAN;
  }
};

TEST(SsmOutRowsTest, RowsFollowTheSmoothingStageArrays) {
  Fixture f(4);
  double y[] = {10, 12, kRtMissing, 11};
  double predicted[] = {kRtMissing, 10, 11, 11.5};
  double predictedVar[] = {kRtMissing, 4, -1e-9, -1e-7};
  double residual[] = {kRtMissing, 2, kRtMissing, -0.5};
  double signal[] = {0, 0, 11.25, 0};
  double signalVar[] = {0, 0, 2.25, 0};
  double ao[] = {1, 2, kRtMissing, 3};
  double aoVar[] = {9, 16, kRtMissing, -4};
  double shock[] = {5, kRtMissing, 3, 7};
  int64_t offsets[] = {0, 1, 2, 3, 4};
  f.observations.responses = y;
  f.c.smoothing.predicted = predicted;
  f.c.smoothing.predictedVar = predictedVar;
  f.c.smoothing.residual = residual;
  f.c.smoothing.smoothedSignal = signal;
  f.c.smoothing.smoothedSignalVar = signalVar;
  f.c.smoothing.aoEstimate = ao;
  f.c.smoothing.aoVariance = aoVar;
  f.c.smoothing.maxShockChiSq = shock;
  f.c.smoothing.valueOffsets = offsets;
  f.c.smoothing.smoothValueCount = 4;
  sspCreateOutputDataSets(f.c);
  ASSERT_EQ(sspWriteOutRows(f.c, sspOutRowsViewOf(f.c)), 0);
  sspCloseOutputDataSets(f.c, 1);
  EXPECT_TRUE(Fixture::data.committed);
  ASSERT_EQ(Fixture::data.rows.size(), 4u);
  ASSERT_EQ(Fixture::data.names.size(), 12u);
  EXPECT_EQ(Fixture::data.names[0], "Obs");
  EXPECT_EQ(Fixture::data.names[1], "y");
  const double z = 1.959963984540054;  // scipy.stats.norm.ppf(0.975)
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(f.at(k, "Obs"), k + 1.0);
  // No prediction in the diffuse phase: no standard error, no limits.
  EXPECT_TRUE(rtIsMissing(f.at(0, "SEFP_y")));
  EXPECT_TRUE(rtIsMissing(f.at(0, "LFP_y")));
  EXPECT_DOUBLE_EQ(f.at(1, "SEFP_y"), 2.0);
  EXPECT_DOUBLE_EQ(f.at(1, "LFP_y"), 10 - 2 * z);
  EXPECT_DOUBLE_EQ(f.at(1, "UFP_y"), 10 + 2 * z);
  // A variance just below zero by rounding has sqrt(|v|); one further below has none.
  EXPECT_DOUBLE_EQ(f.at(2, "SEFP_y"), std::sqrt(1e-9));
  EXPECT_TRUE(rtIsMissing(f.at(3, "SEFP_y")));
  EXPECT_TRUE(rtIsMissing(f.at(3, "UFP_y")));
  // Observed values are their own smoothed values; the missing one shows the smoothed signal.
  EXPECT_EQ(f.at(1, "SM_y"), 12.0);
  EXPECT_EQ(f.at(1, "SESM_y"), 0.0);
  EXPECT_EQ(f.at(2, "SM_y"), 11.25);
  EXPECT_EQ(f.at(2, "SESM_y"), 1.5);
  EXPECT_EQ(f.at(1, "SEAO_y"), 4.0);
  EXPECT_TRUE(rtIsMissing(f.at(2, "SEAO_y")));
  EXPECT_EQ(f.at(3, "SEAO_y"), 2.0);  // sqrt of |v|, whatever its sign
  // Time point 0 shows 0; then the statistic of the point before (missing: 0).
  const double shocks[] = {0, 5, 0, 3};
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(f.at(k, "MaxShockChiSq"), shocks[k]) << k;
}

// Two observations per time point (an ID with repeated values): every row of a time point shows
// the statistic of the point before; a group of one time point shows 0 throughout.
TEST(SsmOutRowsTest, TheShockOfATimePointStandsOnAllItsRows) {
  for (const int32_t times : {2, 1}) {
    Fixture f(times);
    double values[6] = {1, 2, 3, 4, 5, 6};
    double shock[] = {8, 0, 9, 0, 0, 0};
    int64_t offsets2[] = {0, 2, 4};
    int64_t offsets1[] = {0, 4};
    int32_t starts[] = {0, 2};
    f.observations.responses = values;
    f.c.smoothing.predicted = f.c.smoothing.predictedVar = f.c.smoothing.residual = values;
    f.c.smoothing.smoothedSignal = f.c.smoothing.smoothedSignalVar = f.c.smoothing.aoEstimate =
        f.c.smoothing.aoVariance = values;
    f.c.smoothing.maxShockChiSq = shock;
    f.c.smoothing.valueOffsets = times == 2 ? offsets2 : offsets1;
    f.c.data.timeStartObs = times == 2 ? starts : nullptr;
    f.c.smoothing.smoothValueCount = 4;
    sspCreateOutputDataSets(f.c);
    ASSERT_EQ(sspWriteOutRows(f.c, sspOutRowsViewOf(f.c)), 0);
    sspCloseOutputDataSets(f.c, 1);
    ASSERT_EQ(Fixture::data.rows.size(), 4u);
    const double two[] = {0, 0, 8, 8};
    for (size_t k = 0; k < 4; ++k)
      EXPECT_EQ(f.at(k, "MaxShockChiSq"), times == 2 ? two[k] : 0.0) << times << " row " << k;
  }
}

}  // namespace
