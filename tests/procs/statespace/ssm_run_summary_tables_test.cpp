// The data and model summary tables of the stored-model path. ModelSummary and the state
// summaries of run models laid out for the Nile local level model and the airline basic
// structural model (counts checked by hand: a random-walk level gives one state and one
// diffuse element, a local linear trend two of each, a trigonometric season of length 12 eleven
// of each; the variances are the parameters) and of a hand-made model with every kind of row;
// IdInformation and ResponseInfo of a BY group with and without time IDs. Nile statistics from
// R: range(Nile) = 456 1370, mean(Nile) = 919.35, sd(Nile) = 169.2275.
#include "procs/statespace/stored/run_summary_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/model_summary_tables.h"
#include "ssm_layout_fixture.h"
#include "ssm_run_layout_fixture.h"
#include "ssm_run_out_fixture.h"

namespace {

using layout_test::LayoutModel;
using run_layout_test::RunCase;
using ssm_test::RunOutFixture;
using ssm_test::text;
using Rows = std::vector<std::vector<std::string>>;
using namespace ssm;

// Writes the three summaries of the stored-model run into a capture of its own.
struct Summaries : ssm_test::OutFixture {
  void write(const SspRunModel& run, const SspLayoutInputs& inputs) {
    EXPECT_EQ(sspTabModelSummary(context, sspRunSummaryView(run, inputs)), 0);
    sspTabStateSummary(context, sspRunSummaryView(run, inputs));
  }
  Rows rows(const std::string& name) { return table(name).rows; }
};

TEST(SspRunSummaryTables, NileAndAirlineLaidOut) {
  // Nile: a random-walk level and an irregular.
  {
    LayoutModel m;
    m.trend("level", kSspTrendRandomWalk);
    m.irreg("wn");
    m.model("flow", {"level", "wn"});
    ASSERT_EQ(m.layout(), 0);
    RunCase r;
    r.trend(kSspTrendRandomWalk, m.trends[0].width);
    r.irregular(m.irregs[0].carriedInState);
    r.response();
    ASSERT_EQ(r.layOut(m.context.model.stateDim, m.context.model.augDim,
                       m.context.model.transNonzeroCount, m.context.model.elementParmCount),
              0);
    RunOutFixture names(1, 1);
    r.run.model.trendRecords[0].name = names.exeSymbol("level");
    r.run.model.irregRecords[0].name = names.exeSymbol("wn");
    r.run.model.responses[0].name = names.exeSymbol("flow");
    r.run.model.stateDim = m.context.model.stateDim;
    r.run.model.augmentedDim = m.context.model.augDim;
    Summaries s;
    s.context.decls.maxCompNameLen = 5;
    s.write(r.run, r.inputs);
    EXPECT_EQ(s.rows("ModelSummary"),
              (Rows{{text(1301), "1"}, {text(1302), "1"}, {text(1303), "1"}, {text(1305), "2"}}));
    EXPECT_EQ(s.rows("StateSummary"), (Rows{{"level", "1"}}));
    EXPECT_EQ(s.rows("DiffuseStateSummary"), (Rows{{"level", "1"}}));
  }
  // Airline: a local linear trend, a trigonometric season of length 12 and an irregular.
  {
    LayoutModel m;
    SspStateDecl& season = m.state("season", 1, kSspStateSeason);
    season.seasonLength = 12;
    season.harmonicCount = 6;
    season.harmonics = m.intArray({1, 2, 3, 4, 5, 6});
    season.cov.form = kSspFormIdentity;
    season.cov.freeElements = 1;
    m.comp("s", "season").coefficientCount = 11;
    m.trend("trend", kSspTrendLocalLinear);
    m.irreg("wn");
    m.model("logair", {"trend", "s", "wn"});
    ASSERT_EQ(m.layout(), 0);
    RunCase r;
    int32_t harmonics[6] = {1, 2, 3, 4, 5, 6};
    SspElement& el = r.element(kSspStateSeason, m.states[0].width, m.states[0].diffuseCount);
    el.seasonLength = 12;
    el.harmonicCount = 6;
    el.harmonics = harmonics;
    el.cov.form = kSspFormIdentity;
    el.cov.freeElements = 1;
    r.trend(kSspTrendLocalLinear, m.trends[0].width);
    r.irregular(m.irregs[0].carriedInState);
    r.response();
    ASSERT_EQ(r.layOut(m.context.model.stateDim, m.context.model.augDim,
                       m.context.model.transNonzeroCount, m.context.model.elementParmCount),
              0);
    RunOutFixture names(1, 1);
    r.run.model.stateRecords[0].name = names.exeSymbol("season");
    r.run.model.trendRecords[0].name = names.exeSymbol("trend");
    r.run.model.irregRecords[0].name = names.exeSymbol("wn");
    r.run.model.responses[0].name = names.exeSymbol("logair");
    r.run.model.stateDim = m.context.model.stateDim;
    r.run.model.augmentedDim = m.context.model.augDim;
    Summaries s;
    s.context.decls.maxCompNameLen = 6;
    s.write(r.run, r.inputs);
    EXPECT_EQ(s.rows("ModelSummary"), (Rows{{text(1301), "1"},
                                            {text(1302), "13"},
                                            {text(1303), "13"},
                                            {text(1305), "4"}}));
    EXPECT_EQ(s.rows("StateSummary"), (Rows{{"season", "11"}, {"trend", "2"}}));
    EXPECT_EQ(s.rows("DiffuseStateSummary"), (Rows{{"season", "11"}, {"trend", "2"}}));
  }
}

// Every kind of row: a STATE block A (width 3, one diffuse element), a regression block F (two
// diffuse elements), an unused block U, a TREND "level" (width 2, both diffuse), an irregular
// "wn" carried in the state, a response "flow" with its own diffuse element and a regressor x,
// and a response y; the rows of the main path's summaries of the same model.
struct HandModel : ssm_test::OutFixture {
  RunOutFixture names{1, 2};
  std::vector<SspElement> elements = std::vector<SspElement>(3);
  SspTrend trend{};
  SspIrregular irregular{};
  SspLayoutIrregular irregularInState{1, 4, -1, nullptr};
  SspLayoutInputs inputs{};
  std::vector<SspExeSymbol*> regressors;

  HandModel() {
    SspRunModel& run = names.run;
    const char* blockNames[3] = {"A", "F", "U"};
    for (int32_t b = 0; b < 3; ++b) elements[b].name = names.exeSymbol(blockNames[b]);
    elements[0].used = 1;
    elements[0].width = 3;
    elements[0].diffuseCount = 1;
    elements[1].used = 1;
    elements[1].noStateElements = 1;
    elements[1].width = elements[1].diffuseCount = 2;
    elements[2].width = 4;
    trend.name = names.exeSymbol("level");
    trend.used = 1;
    trend.width = trend.diffuseCount = 2;
    irregular.name = names.exeSymbol("wn");
    irregular.used = 1;
    run.model.stateCount = 3;
    run.model.stateRecords = elements.data();
    run.model.trendCount = 1;
    run.model.trendRecords = &trend;
    run.model.irregCount = 1;
    run.model.irregRecords = &irregular;
    inputs.irregulars = &irregularInState;
    names.responses[0].name = names.exeSymbol("flow");
    names.responses[0].distribute = 1;
    regressors.push_back(names.exeSymbol("x"));
    names.responses[0].regressionVariables.count = 1;
    names.responses[0].regressionVariables.entries = regressors.data();
    names.responses[1].name = names.exeSymbol("y");
    run.model.stateDim = run.model.augmentedDim = 7;
    run.model.parmCount = 4;
    context.decls.maxCompNameLen = 5;
    context.decls.maxResponseNameWidth = 4;
    context.decls.maxRegressorNameWidth = 1;
  }
};

TEST(SspRunSummaryTables, EveryKindOfStateAndDiffuseRow) {
  HandModel f;
  SspRunModel& run = f.names.run;
  run.model.responses[1].accumulate = 1;  // its own state is not counted among the model's
  EXPECT_EQ(sspTabModelSummary(f.context, sspRunSummaryView(run, f.inputs)), 0);
  const host::ReportTable& m = f.table("ModelSummary");
  EXPECT_EQ(m.templateName, "nuv.ssm.ModelSummary");
  EXPECT_EQ(m.columnNames, (std::vector<std::string>{"ModelProperty", "Value"}));
  EXPECT_EQ(m.rows,
            (Rows{{text(1301), "2"}, {text(1302), "6"}, {text(1303), "7"}, {text(1305), "4"}}));
  sspTabStateSummary(f.context, sspRunSummaryView(run, f.inputs));
  const host::ReportTable& s = f.table("StateSummary");
  EXPECT_EQ(s.title, text(1450));
  EXPECT_EQ(s.columnNames, (std::vector<std::string>{"SubSection", "Dimension"}));
  EXPECT_EQ(s.rows, (Rows{{"A", "3"}, {"level", "2"}, {"wn", "1"}, {"flow_AGGR", "1"}}));
  const host::ReportTable& d = f.table("DiffuseStateSummary");
  EXPECT_EQ(d.title, text(1454));
  EXPECT_EQ(d.rows, (Rows{{"A", "1"}, {"level", "2"}, {"F", "2"}, {"x", "1"}, {"flow_AGGR", "1"}}));
}

TEST(SspRunSummaryTables, EdgeCasesOfTheModelAndStateSummaries) {
  // Two responses accumulated in the state and a state dimension of 7: 5 model states.
  HandModel two;
  SspRunModel& run = two.names.run;
  run.model.responses[0].accumulate = run.model.responses[1].accumulate = 1;
  sspTabModelSummary(two.context, sspRunSummaryView(run, two.inputs));
  EXPECT_EQ(two.table("ModelSummary").rows.at(1), (std::vector<std::string>{text(1302), "5"}));

  // A 30-character response name: the aggregate row is cut to 32 characters.
  HandModel longName;
  const std::string name30(30, 'r');
  longName.names.responses[0].name = longName.names.exeSymbol(name30);
  longName.context.decls.maxResponseNameWidth = 30;
  sspTabStateSummary(longName.context, sspRunSummaryView(longName.names.run, longName.inputs));
  EXPECT_EQ(longName.table("StateSummary").rows.back(),
            (std::vector<std::string>{name30 + "_A", "1"}));

  // No diffuse elements: no DiffuseStateSummary; no states: no StateSummary; no-print: none.
  HandModel noDiffuse;
  noDiffuse.names.run.model.augmentedDim = 0;
  sspTabStateSummary(noDiffuse.context, sspRunSummaryView(noDiffuse.names.run, noDiffuse.inputs));
  EXPECT_TRUE(noDiffuse.has("StateSummary"));
  EXPECT_FALSE(noDiffuse.has("DiffuseStateSummary"));
  HandModel noStates;
  noStates.names.run.model.stateDim = 0;
  sspTabStateSummary(noStates.context, sspRunSummaryView(noStates.names.run, noStates.inputs));
  EXPECT_FALSE(noStates.has("StateSummary"));
  EXPECT_TRUE(noStates.has("DiffuseStateSummary"));
  HandModel quiet;
  quiet.context.options.noPrint = 1;
  EXPECT_EQ(sspTabModelSummary(quiet.context, sspRunSummaryView(quiet.names.run, quiet.inputs)), 0);
  sspTabStateSummary(quiet.context, sspRunSummaryView(quiet.names.run, quiet.inputs));
  EXPECT_TRUE(quiet.out.tables.empty());
}

TEST(SspRunDataTables, IdInformation) {
  // Time IDs 1871 .. 1970, one row per year.
  RunOutFixture f(100, 1);
  std::vector<double> years;
  for (int32_t t = 0; t < 100; ++t) years.push_back(1871 + t);
  f.withIds(years, "year", "F", 4);
  f.run.idInfo.continuous = 0;
  SspTimePattern layout{};
  layout.timePoints = 100;
  layout.maxSpacing = 1.0;
  layout.maxPerPoint = 1;
  EXPECT_EQ(sspTabIdInformation(f.context, sspRunIdInformation(f.run, layout)), 0);
  const host::ReportTable& t = f.table("IdInformation");
  EXPECT_EQ(t.columnNames, (std::vector<std::string>{"Name", "Start", "End", "NDistinct",
                                                     "MaxDelta", "Type"}));
  EXPECT_EQ(t.rows, (Rows{{"year", "1871", "1970", "100", "1.00", text(1256)}}));

  // Without an ID: OBS from 1 to the row count, spacing 1 shown without decimals.
  RunOutFixture plain(100, 1);
  layout.maxSpacing = 0.05;  // not read without an ID
  sspTabIdInformation(plain.context, sspRunIdInformation(plain.run, layout));
  EXPECT_EQ(plain.table("IdInformation").rows, (Rows{{"OBS", "1", "100", "100", "1", text(1256)}}));

  // The decimals of the largest spacing, and the kind of spacing when it varies.
  struct Case {
    double maxDelta;
    std::string shown;
  };
  for (const Case& k : {Case{0.05, "0.0500"}, Case{5e-9, "0"}}) {
    RunOutFixture g(100, 1);
    g.withIds(years, "year", "F", 4);
    g.run.idInfo.continuous = 2;
    g.run.idInfo.minSpacing = 1e-9;
    g.run.idInfo.maxSpacing = k.maxDelta;
    layout.maxSpacing = k.maxDelta;
    sspTabIdInformation(g.context, sspRunIdInformation(g.run, layout));
    EXPECT_EQ(g.table("IdInformation").rows.at(0).at(4), k.shown);
    EXPECT_EQ(g.table("IdInformation").rows.at(0).at(5), text(1258));
  }
}

TEST(SspRunDataTables, ResponseInfo) {
  RunOutFixture f(100, 2);
  f.responses[0].name = f.exeSymbol("flow");
  const double missing = sspOutMissing();
  SspRunResponseStats stats[2] = {{0, 0, 456, 1370, 919.35, 169.2275},
                                  {100, 3, missing, missing, missing, missing}};
  EXPECT_EQ(sspTabResponseInfo(f.context, sspRunResponseInfo(f.run, stats)), 0);
  const host::ReportTable& t = f.table("ResponseInfo");
  EXPECT_EQ(t.columnNames,
            (std::vector<std::string>{"Name", "NObs", "NMiss", "InducedNMiss", "Minimum",
                                      "Maximum", "Mean", "StdDev"}));
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0].at(0), "flow");
  EXPECT_EQ(t.rows[0].at(1), "100");
  EXPECT_NEAR(f.number("ResponseInfo", 0, "Mean"), 919.35, 1e-9);
  EXPECT_NEAR(f.number("ResponseInfo", 0, "StdDev"), 169.2275, 1e-9);
  EXPECT_EQ(t.rows[1].at(2), "100");
  EXPECT_EQ(t.rows[1].at(3), "3");

  // Both responses entirely missing: both rows, then -1.
  RunOutFixture none(100, 2);
  stats[0] = stats[1];
  EXPECT_EQ(sspTabResponseInfo(none.context, sspRunResponseInfo(none.run, stats)), -1);
  EXPECT_EQ(none.table("ResponseInfo").rows.size(), 2u);
  // A scoring run forecasts such a group: the table alone, no refusal.
  RunOutFixture ahead(100, 2);
  EXPECT_EQ(sspTabResponseInfo(ahead.context,
                               sspRunResponseInfo(ahead.run, stats, SspResponseValues::Optional)),
            0);
  EXPECT_EQ(ahead.table("ResponseInfo").rows.size(), 2u);
  // No-print: no table, but the same check (a group without values must not go on to a fit).
  RunOutFixture quiet(100, 2);
  quiet.context.options.noPrint = 1;
  EXPECT_EQ(sspTabResponseInfo(quiet.context, sspRunResponseInfo(quiet.run, stats)), -1);
  EXPECT_FALSE(quiet.has("ResponseInfo"));
  stats[0] = {0, 0, 456, 1370, 919.35, 169.2275};
  EXPECT_EQ(sspTabResponseInfo(quiet.context, sspRunResponseInfo(quiet.run, stats)), 0);
  EXPECT_FALSE(quiet.has("ResponseInfo"));
}

}  // namespace
