// The OUT= data set of the stored-model and scoring paths through a host that keeps the rows:
// its variables in their fixed order (the ID, Obs, the response with its nine derived
// variables and its IRREG item's four, the shock statistic, the TREND item's six), and the row
// values from the Nile run of ssm_nile_series.h (the numpy filter and smoother; forecast limits
// with scipy's normal quantile 1.959963984540054, printed by that script).
#include "procs/statespace/ssm_run_out_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "procs/statespace/ssm_out_dataset_table.h"
#include "procs/statespace/ssm_out_datasets.h"
#include "runtime/missing.h"
#include "ssm_run_nile_fixture.h"

namespace ssm_test {
namespace {

struct Written {
  std::vector<std::string> names;
  std::vector<std::vector<double>> rows;
  bool committed = false;
};
Written* written(ProcOutputDataSet* out) { return reinterpret_cast<Written*>(out); }

struct OutData : NileSeries {
  static inline Written data;
  ProcHost host{};
  ProcWord word{"o", 1, 1, 0, 0};
  int dataHandle = 0;
  std::vector<ssm::SspIrregular> irregs{1};
  ssm::SspIrregular* linked[1] = {nullptr};
  std::vector<double> noise, noiseVar;

  OutData() {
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
    host.variableName = [](ProcDataSet*, int32_t) { return "year"; };
    host.variableKind = [](ProcDataSet*, int32_t) { return int32_t{kProcVarNumeric}; };
    context.host = &host;
    context.inputData.handle = reinterpret_cast<ProcDataSet*>(&dataHandle);
    output.out = ssm::SspDataSetSpec{nullptr, &word, 1};
    run.idInfo.variable = 1;
    context.idVar = 1;
    // The response's IRREG item, its values per response value.
    irregs[0].name = exeSymbol("noise");
    irregs[0].used = 1;
    linked[0] = &irregs[0];
    responses[0].irregCount = 1;
    responses[0].irregs = linked;
    run.model.irregRecords = irregs.data();
    run.model.irregCount = 1;
    noise.assign(100, 0.0);
    noiseVar.assign(100, 0.0);
    for (int t = 0; t < 100; ++t) {
      noise[t] = rtIsMissing(flow[t]) ? 0.0 : flow[t] - signal[t];
      noiseVar[t] = 5000.0;
    }
    results.irregularValue = noise.data();
    results.irregularVariance = noiseVar.data();
    context.maxShockOut = 1;
    shock.assign(100, 0.0);
    shock[0] = 4.5;
    bind();
  }
  double at(size_t row, size_t column) const { return data.rows.at(row).at(column); }
};

TEST(SspRunOutData, VariablesInTheirFixedOrder) {
  OutData f;
  ssm::sspCreateOutDataB(f.context, f.run);
  const std::vector<std::string>& names = OutData::data.names;
  // ID, Obs, flow + 9, noise 4, shock, level 6.
  ASSERT_EQ(names.size(), 23u);
  EXPECT_EQ(names[0], "year");
  EXPECT_EQ(names[1], "Obs");
  EXPECT_EQ(names[2], "flow");
  const int32_t derived[] = {1003, 1005, 1007, 1009, 1011, 1013, 1015, 1020, 1022};
  for (size_t i = 0; i < 9; ++i)
    EXPECT_EQ(names[3 + i], ssm::sspMessageText(derived[i], {"flow"}).substr(0, 32)) << i;
  const int32_t irregular[] = {1013, 1015, 1017, 1019};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(names[12 + i], ssm::sspMessageText(irregular[i], {"noise"}).substr(0, 32)) << i;
  EXPECT_EQ(names[16], ssm::sspMessageText(1025).substr(0, 32));
  const int32_t item[] = {1003, 1007, 1013, 1015, 1017, 1019};
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(names[17 + i], ssm::sspMessageText(item[i], {"level"}).substr(0, 32)) << i;
  ssm::sspCloseOutputDataSets(f.context, 0);
}

TEST(SspRunOutData, NileRowsAgainstNumpy) {
  OutData f;
  ssm::sspCreateOutDataB(f.context, f.run);
  ASSERT_EQ(ssm::sspWriteOutRowsB(f.context, f.run), 0);
  ASSERT_EQ(ssm::sspCloseOutputDataSets(f.context, 1), 0);
  EXPECT_TRUE(OutData::data.committed);
  ASSERT_EQ(OutData::data.rows.size(), 100u);
  // 1872: the flow, forecast, error, its standard error and limits (numpy, scipy).
  EXPECT_EQ(f.at(1, 0), 1872);
  EXPECT_EQ(f.at(1, 1), 2);
  EXPECT_EQ(f.at(1, 2), 1160);
  EXPECT_NEAR(f.at(1, 3), 1119.9999830891204, 1e-9);
  EXPECT_NEAR(f.at(1, 4), 1160 - 1119.9999830891204, 1e-9);
  EXPECT_NEAR(f.at(1, 5), 177.95252096328696, 1e-9);
  EXPECT_NEAR(f.at(1, 6), 771.219451042969, 1e-8);
  EXPECT_NEAR(f.at(1, 7), 1468.7805151352718, 1e-8);
  // An observed flow is its own smoothed value with standard error 0.
  EXPECT_EQ(f.at(1, 8), 1160);
  EXPECT_EQ(f.at(1, 9), 0);
  // 1896, missing: the smoothed level with its standard error.
  EXPECT_TRUE(rtIsMissing(f.at(25, 2)));
  EXPECT_NEAR(f.at(25, 8), 922.5045070271042, 1e-9);
  EXPECT_NEAR(f.at(25, 9), 77.6777886735048, 1e-9);
  // The irregular's limits: e -/+ z sqrt(v).
  const double se = std::sqrt(f.noiseVar[1]);
  EXPECT_NEAR(f.at(1, 12), f.noise[1], 1e-12);
  EXPECT_NEAR(f.at(1, 14), f.noise[1] - 1.959963984540054 * se, 1e-8);
  // The shock statistic of time point 0 is shown from the first row of time point 1 on.
  EXPECT_EQ(f.at(0, 16), 0);
  EXPECT_EQ(f.at(1, 16), 4.5);
  EXPECT_EQ(f.at(2, 16), 0);
  // The level: filtered 1921 and its standard error, smoothed limits of 1896 (numpy).
  EXPECT_NEAR(f.at(50, 17), 848.9166222063386, 1e-9);
  EXPECT_NEAR(f.at(50, 18), 74.1706216735806, 1e-9);
  EXPECT_NEAR(f.at(25, 21), 770.2588388283214, 1e-8);
  EXPECT_NEAR(f.at(25, 22), 1074.750175225887, 1e-8);
}

TEST(SspRunOutData, NoRequestNoDataSet) {
  OutData f;
  f.output.out.set = 0;
  ssm::sspCreateOutDataB(f.context, f.run);
  EXPECT_EQ(f.context.outputDataSets, nullptr);
  EXPECT_EQ(ssm::sspWriteOutRowsB(f.context, f.run), 0);
}

TEST(SspRunOutData, ExecutorSymbolsStopAtTheFirstUnknownName) {
  struct Program {
    KinbexProgram program{};
    KinbexProgramOps ops{};
    KinbexSymbol a{}, c{};
  } p;
  p.a.name = "a";
  p.a.length = 1;
  p.c.name = "c";
  p.c.length = 1;
  p.program.ops = &p.ops;
  static Program* current = nullptr;
  current = &p;
  p.ops.findSymbol = [](KinbexProgram*, const char* name, uint16_t, int32_t) -> KinbexSymbol* {
    if (name[0] == 'a') return &current->a;
    if (name[0] == 'c') return &current->c;
    return nullptr;
  };
  HostProgramSymbol a{}, b{}, c{};
  a.name = "a";
  a.length = 1;
  b.name = "b";
  b.length = 1;
  c.name = "c";
  c.length = 1;
  HostProgramSymbol* symbols[] = {&a, &b, &c};
  std::vector<ssm::SspExeSymbol*> out;
  EXPECT_EQ(ssm::sspCollectExecutorSymbols(symbols, 3, out, &p.program), -1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], &p.a);
  out.clear();
  HostProgramSymbol* known[] = {&c, &a};
  EXPECT_EQ(ssm::sspCollectExecutorSymbols(known, 2, out, &p.program), 0);
  EXPECT_EQ(out, (std::vector<ssm::SspExeSymbol*>{&p.c, &p.a}));
}

}  // namespace
}  // namespace ssm_test
