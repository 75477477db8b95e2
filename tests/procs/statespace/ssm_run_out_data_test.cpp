// The OUT= data set of the stored-model and scoring paths through a host that keeps the rows:
// its variables in their fixed order (the ID, Obs, the response with its nine derived
// variables and its IRREG item's four, the shock statistic, the TREND item's six), and the row
// values from the Nile run of ssm_nile_series.h (the numpy filter and smoother; forecast limits
// with scipy's normal quantile 1.959963984540054, printed by that script).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "procs/statespace/output/dataset_outputs.h"
#include "procs/statespace/output/dataset_table.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/stored/run_out_data.h"
#include "runtime/missing.h"
#include "ssm_run_nile_fixture.h"
#include "tidemark/host/program_compiler_abi.h"
#include "tidemark/host/step_services_abi.h"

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
    context.data.inputData.handle = reinterpret_cast<ProcDataSet*>(&dataHandle);
    output.out = ssm::SspDataSetSpec{nullptr, &word, 1};
    run.idInfo.variable = 1;
    context.decls.idVar = 1;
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
    context.decls.maxShockOut = 1;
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

// The BY variable, the ID and the response come from the input data set and keep its spelling,
// labels and formats (the response's derived variables are named after that spelling); the
// procedure's own variables carry their catalogue labels and no format.
TEST(SspRunOutData, InputVariablesKeepTheirLabelsAndFormats) {
  OutData f;
  struct Described {
    std::vector<int32_t> columns;
    std::vector<std::string> labels, formats;
  };
  static Described described;
  described = Described{};
  // Input variables: year (the ID), FLOW (the response), site (the BY variable).
  static const char* const kNames[] = {"year", "FLOW", "site"};
  static const char* const kLabels[] = {"Year of the reading", "Annual flow at Aswan", "Gauge"};
  static const char* const kFormats[] = {"4.", "8.1", "$6."};
  f.host.variableCount = [](ProcDataSet*) { return int32_t{3}; };
  f.host.variableName = [](ProcDataSet*, int32_t v) { return kNames[v]; };
  f.host.variableInfo = [](ProcDataSet*, int32_t v, ProcVariableInfo* out) {
    *out = ProcVariableInfo{};
    out->name = kNames[v];
    out->label = kLabels[v];
    out->format = kFormats[v];
    out->kind = kProcVarNumeric;
    return int32_t{0};
  };
  int32_t byNumbers[1] = {3};
  f.context.decls.copyVarCount = 1;
  f.context.decls.copyVarNumbers = byNumbers;
  f.host.defineVariables = [](ProcOutputDataSet*, const int32_t* numbers, int32_t count,
                              const ProcVariableAttrs* attrs) {
    for (int32_t i = 0; i < count; ++i) {
      described.columns.push_back(numbers[i]);
      described.labels.emplace_back(attrs[i].label != nullptr ? attrs[i].label : "");
      described.formats.emplace_back(attrs[i].format != nullptr ? attrs[i].format : "");
    }
    return int32_t{0};
  };
  ssm::sspCreateOutDataB(f.context, f.run);
  const std::vector<std::string>& names = OutData::data.names;
  ASSERT_GE(names.size(), 5u);
  EXPECT_EQ(names[0], "site");
  EXPECT_EQ(names[3], "FLOW");  // the input's spelling of the response
  auto attrsOf = [](int32_t column) {
    for (size_t i = 0; i < described.columns.size(); ++i)
      if (described.columns[i] == column)
        return std::make_pair(described.labels[i], described.formats[i]);
    return std::make_pair(std::string("(none)"), std::string("(none)"));
  };
  EXPECT_EQ(attrsOf(1), std::make_pair(std::string("Gauge"), std::string("$6.")));
  EXPECT_EQ(attrsOf(2), std::make_pair(std::string("Year of the reading"), std::string("4.")));
  EXPECT_EQ(attrsOf(3), std::make_pair(ssm::sspMessageText(1001), std::string()));
  EXPECT_EQ(attrsOf(4), std::make_pair(std::string("Annual flow at Aswan"), std::string("8.1")));
  EXPECT_EQ(names[4], ssm::sspMessageText(1003, {"FLOW"}).substr(0, 32));
  EXPECT_EQ(attrsOf(5), std::make_pair(ssm::sspMessageText(1002, {"FLOW"}), std::string()));
  ssm::sspCloseOutputDataSets(f.context, 0);
}

TEST(SspRunOutData, NileRowsAgainstNumpy) {
  OutData f;
  ssm::sspCreateOutDataB(f.context, f.run);
  ASSERT_EQ(ssm::sspWriteOutRows(f.context, ssm::sspRunOutRowsView(f.context, f.run)), 0);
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

TEST(SspRunOutData, SmallestLayoutAndItemsWithoutColumns) {
  // No ID, no shock statistic, one response without IRREG item: Obs, the response and its nine
  // derived variables. An unused TREND item, a COMP item on a STATE item held among the
  // regression columns and a COMP item of a TREND that no MODEL uses (it gets no values) add
  // none.
  OutData f;
  f.run.idInfo.variable = 0;
  f.context.decls.maxShockOut = 0;
  f.responses[0].irregCount = 0;
  f.trends[0].used = 0;
  std::vector<ssm::SspElement> states{1};
  states[0].noStateElements = 1;
  std::vector<ssm::SspCompItem> comps{2};
  comps[0].name = f.exeSymbol("beta");
  comps[0].blockIndex = 0;
  comps[0].used = 1;
  comps[1].name = f.exeSymbol("idle");
  comps[1].isTrend = 1;
  f.run.model.stateRecords = states.data();
  f.run.model.stateCount = 1;
  f.run.model.compRecords = comps.data();
  f.run.model.compCount = 2;
  ssm::sspCreateOutDataB(f.context, f.run);
  const std::vector<std::string>& names = OutData::data.names;
  ASSERT_EQ(names.size(), 11u);
  EXPECT_EQ(names[0], "Obs");
  EXPECT_EQ(names[1], "flow");
  EXPECT_EQ(names[10], ssm::sspMessageText(1022, {"flow"}).substr(0, 32));
  ssm::sspCloseOutputDataSets(f.context, 0);
}

// OUTPUT PDV: the program's own numeric variables stand between the ID and Obs, each row with
// the values the program computes for that row; the response, the automatic variables and
// character variables are left out.
TEST(SspRunOutData, ProgramVariablesHoldEachRowsValues) {
  OutData f;
  f.output.programVariables = 1;
  struct Symbols {
    HostProgramSymbol response{}, error{}, rate{}, label{}, scale{};
    double values[5] = {};
  };
  static Symbols s;
  s = Symbols{};
  auto make = [](HostProgramSymbol& x, const char* name, char type, double* value,
                 HostProgramSymbol* next) {
    x.name = name;
    x.length = static_cast<uint16_t>(std::strlen(name));
    x.type = type;
    x.value = value;
    x.next = next;
  };
  make(s.scale, "scale", 'n', &s.values[4], nullptr);
  make(s.label, "label", 'c', &s.values[3], &s.scale);
  make(s.rate, "rate", 'n', &s.values[2], &s.label);
  make(s.error, "_ERROR_", 'n', &s.values[1], &s.rate);
  make(s.response, "flow", 'n', &s.values[0], &s.error);
  HostCompilerOps ops{};
  ops.firstSymbol = [](HostCompiler*) { return &s.response; };
  ops.findSymbol = [](const char* name, int32_t length, HostCompiler*) -> HostProgramSymbol* {
    return std::string(name, static_cast<size_t>(length)) == "_ERROR_" ? &s.error : nullptr;
  };
  int compiler = 0;
  f.context.compilerOps = &ops;
  f.context.compiler = reinterpret_cast<HostCompiler*>(&compiler);
  ssm::SspModelDecl model{};
  model.response = &s.response;
  f.context.decls.modelDecls = &model;
  f.context.decls.modelCount = 1;
  // The executor knows both variables by name; its values follow the row the program ran for.
  struct Executor {
    KinbexProgram program{};
    KinbexProgramOps ops{};
    KinbexSymbol rate{}, scale{};
    int32_t row = -1;
  };
  static Executor x;
  x = Executor{};
  x.program.ops = &x.ops;
  x.ops.findSymbol = [](KinbexProgram*, const char* name, uint16_t, int32_t) -> KinbexSymbol* {
    return name[0] == 'r' ? &x.rate : name[0] == 's' ? &x.scale : nullptr;
  };
  f.run.program = &x.program;
  f.items.program.runAt = [](void*, int32_t row, double, int32_t*) {
    x.row = row;
    return 0;
  };
  f.items.program.symbolValue = [](void*, const ssm::SspExeSymbol* symbol) {
    return symbol == &x.rate ? 0.5 * x.row : 100.0 + x.row;
  };
  ssm::sspCreateOutDataB(f.context, f.run);
  const std::vector<std::string>& names = OutData::data.names;
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names[0], "year");
  EXPECT_EQ(names[1], "rate");
  EXPECT_EQ(names[2], "scale");
  EXPECT_EQ(names[3], "Obs");
  ASSERT_EQ(ssm::sspWriteOutRows(f.context, ssm::sspRunOutRowsView(f.context, f.run)), 0);
  ASSERT_EQ(OutData::data.rows.size(), 100u);
  EXPECT_EQ(f.at(7, 1), 3.5);
  EXPECT_EQ(f.at(7, 2), 107.0);
  EXPECT_EQ(f.at(7, 3), 8);
  ssm::sspCloseOutputDataSets(f.context, 0);
}

TEST(SspRunOutData, NoRequestNoDataSet) {
  OutData f;
  f.output.out.set = 0;
  ssm::sspCreateOutDataB(f.context, f.run);
  EXPECT_EQ(f.context.output.outputDataSets, nullptr);
  EXPECT_EQ(ssm::sspWriteOutRows(f.context, ssm::sspRunOutRowsView(f.context, f.run)), 0);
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
