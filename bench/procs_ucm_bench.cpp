// Procedure benchmarks: parsing a program of 1,000 PROC UCM steps with the procedure's grammar
// (time per program and per step), reading a data set of 10^6 rows in 1,000 BY groups
// through a step's host table: the CSV read and the sorted-order check (time per data set), and
// the tables and plots of 1,000 BY groups of a monthly model through the output protocol into
// the listing's tables and the HTML report's SVG figures (time per BY group).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/data/library_folders.h"
#include "host/output/output_system.h"
#include "host/procedure/proc_host.h"
#include "host/compiler/program_text.h"
#include "host/procedure/statement_parser.h"
#include "procs/common/output_protocol.h"
#include "procs/ucm/output_parameter_tables.h"
#include "procs/ucm/output_plots.h"
#include "procs/ucm/output_tables.h"
#include "procs/ucm/ucm_grammar.h"
#include "runtime/missing.h"

namespace {

// Times three separate stages of the procedure: parsing program text, reading a grouped data set,
// and writing tables and plots. Parsing tokenizes one generated program, splits it into parts and
// parses each with ucpGrammar. Reading writes a CSV into the work folder once, then opens it
// through a new step's host table and finds its BY groups. Output fills one MonthlyGroup by hand
// and sends it a thousand times through a single manager object, which needs the host vector bound
// before it is created and until it is released. Each stage prepares its input before its timing
// loop, and they share no state.
std::string programOfSteps(int steps) {
  std::ostringstream text;
  for (int i = 0; i < steps; ++i)
    text << "proc ucm data=lib.series" << i << " plots(noclm)=(residual(acf hist) smooth);\n"
         << "  by region;\n  id date interval=month align=end;\n  model sales = price promo;\n"
         << "  irregular p=1 ar=0.5;\n  level variance=0.5 noest;\n  slope;\n"
         << "  season length=12 type=trig keeph=(1 2 3);\n  cycle period=40 rho=0.9;\n"
         << "  estimate skipfirst=2 outest=work.est" << i << ";\n"
         << "  forecast lead=24 alpha=0.1 outfor=work.for" << i << ";\nrun;\n";
  return text.str();
}

void BM_ParseProgramOf1000Steps(benchmark::State& state) {
  const std::string program = programOfSteps(1000);
  for (auto _ : state) {
    std::vector<host::Token> tokens;
    std::vector<host::ProgramMessage> errors;
    host::tokenizeProgram(program, tokens, errors);
    int64_t records = 0;
    for (const host::ProgramPart& part : host::splitProgram(tokens)) {
      // One arena per step, so the statement records live only for this pass of the loop and must
      // be walked before it ends.
      host::StatementArena arena;
      const host::StatementParse parse = host::parseStep(ucm::ucpGrammar(), part.tokens, arena);
      for (const ProcStatement* s = parse.first; s != nullptr; s = s->next) ++records;
    }
    benchmark::DoNotOptimize(records);
  }
  // The rate flag divides the steps by the measured seconds and the invert flag turns the result
  // over, giving seconds per step: 10 iterations in 0.2 s give 0.2 / 10000 = 0.00002.
  state.counters["us_per_step"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1000,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseProgramOf1000Steps)->Unit(benchmark::kMillisecond);

void BM_ReadMillionRowsIn1000ByGroups(benchmark::State& state) {
  host::Libraries libraries;
  {
    // The enclosing block closes the stream, and so flushes the file, before the first read.
    std::ofstream out(libraries.workFolder() / "long.csv");
    out << "group,date,value\n";
    // Adding 1000 keeps the names equally long, g1000 to g1999, so text order matches the order of
    // writing. Without it g10 would sort before g2 and the groups would not be in sorted order.
    for (int g = 0; g < 1000; ++g)
      for (int r = 0; r < 1000; ++r)
        out << "g" << (1000 + g) << "," << (1900 + r / 12) << "-" << (r % 12 < 9 ? "0" : "")
            << (r % 12 + 1) << "-01," << (g * 0.5 + r) << "\n";
  }
  const ProcWord name{"work.long", 1, 1, 0, 0};
  std::ostringstream log;
  for (auto _ : state) {
    host::ProcedureStep step({nullptr, &libraries, nullptr, nullptr, &log, {}}, {});
    ProcHost* table = step.table();
    ProcDataSet* data = nullptr;
    if (table->openDataSet(table, &name, &data) != 0) state.SkipWithError("read failed");
    const int32_t by = table->findVariable(data, "group");
    ProcByGroups groups{};
    table->byGroups(table, data, &by, nullptr, 1, 0, &groups);
    // Any other count would mean that the time belongs to different work from the one named.
    if (groups.count != 1000) state.SkipWithError("wrong group count");
    benchmark::DoNotOptimize(groups.starts);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_ReadMillionRowsIn1000ByGroups)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// One BY group of a monthly model over 144 observations with a lead of 24: level, slope, season
// and irregular, every residual plot, the component tables and plots, and the forecasts.
struct MonthlyGroup {
  // These vectors own the numbers, while g and its components hold raw pointers into them. They
  // must not grow once the pointers are taken, and a copied MonthlyGroup would still point into
  // the original.
  std::vector<double> y, times, predicted, errors, variances, level, levelVar, season, seasonVar,
      irregular, irregularVar;
  ucm::UcpOutputGroup g;
  MonthlyGroup() {
    const int n = 144, lead = 24;
    // Each vector gets 168 entries: 0 to 143 are the observations and 144 to 167 the forecast
    // period.
    for (int t = 0; t < n + lead; ++t) {
      const double trend = 5 + 0.01 * t, s = 0.1 * std::sin(t * 3.14159265358979 / 6);
      const double noise = 0.02 * std::sin(t * 1.7) * std::cos(t * 0.3);
      y.push_back(trend + s + noise);
      times.push_back(-3653 + 30.4 * t);
      predicted.push_back(t == 0 ? kRtMissing : trend + s);
      // The first entry has no prediction and so no error; from t = 144 on there is no observation
      // to compare with.
      errors.push_back(t == 0 || t >= n ? kRtMissing : noise);
      // The variance is flat over the sample and then grows with the horizon: 0.0004 at t = 144,
      // 0.0008 at t = 145 and 0.0096 at t = 167.
      variances.push_back(t == 0 ? kRtMissing : 0.0004 * (1 + (t >= n ? t - n : 0)));
      level.push_back(trend);
      levelVar.push_back(0.0001);
      season.push_back(s);
      seasonVar.push_back(0.00005);
      irregular.push_back(t < n ? noise : 0);
      irregularVar.push_back(0.0002);
    }
    g.depName = "sales";
    g.hasId = true;
    g.idName = "date";
    g.idFormat = "MONYY7.";
    g.idWidth = 7;
    // The lengths count the observations alone; the entries of the lead lie directly behind them
    // in the same arrays.
    g.spanLength = g.estimationLength = g.groupLength = n;
    g.lead = lead;
    g.spanValues = g.estimationValues = y.data();
    g.spanTimeValues = g.estimationTimeValues = times.data();
    g.predictions = g.estimationPredictions = predicted.data();
    g.predictionErrors = g.estimationErrors = errors.data();
    g.predictionVariances = g.estimationVariances = variances.data();
    // Matches the four variances listed below.
    g.fit.parameterCount = 4;
    g.fit.diffuseCount = 13;
    using G = ucm::UcpParameterGroup;
    const struct {
      G group;
      const char* component;
      double estimate, standardError;
    } parameters[] = {{G::kIrregularVariance, "Irregular", 0.0002, 0.00004},
                      {G::kLevelVariance, "Level", 0.0001, 0.00003},
                      {G::kSlopeVariance, "Slope", 1e-7, 1e-6},
                      {G::kSeasonVariance, "Season", 0.00005, 0.00001}};
    for (const auto& v : parameters) {
      ucm::UcpParameterOut p;
      p.group = v.group;
      p.component = v.component;
      p.parameter = "Error Variance";
      p.estimate = v.estimate;
      p.uncertainty = v.standardError;
      p.initial = 0.001;
      g.parameters.push_back(p);
    }
    g.plotModel = g.plotResidualPanel = g.plotCusum = g.plotCusumSq = true;
    const struct {
      int32_t code;
      std::vector<double>*value, *variance;
    } parts[] = {{ucm::kUcpLevel, &level, &levelVar},
                 {ucm::kUcpSeason, &season, &seasonVar},
                 {ucm::kUcpIrregular, &irregular, &irregularVar}};
    for (const auto& part : parts) {
      ucm::UcpSeriesOut c;
      c.code = part.code;
      c.seasonLength = 12;
      // Filtered and smoothed series share one array, so both views of a component show the same
      // numbers.
      c.filtered = c.smoothed = part.value->data();
      c.filteredVariance = c.smoothedVariance = part.variance->data();
      c.printSmoothed = c.plotSmoothed = true;
      g.components.push_back(c);
    }
  }
};

void BM_TablesAndPlotsOf1000ByGroups(benchmark::State& state) {
  const MonthlyGroup group;
  int64_t figures = 0, tables = 0;
  for (auto _ : state) {
    host::Report report;
    host::OutputSinks sinks;
    // The sinks capture report by reference. It is declared before system and is therefore
    // destroyed after it.
    sinks.table = [&](host::ReportTable t) { report.add(std::move(t)); };
    sinks.figure = [&](const std::string& title, std::string svg) {
      report.addFigure(title, std::move(svg));
    };
    host::OutputSystem system(std::move(sinks));
    host::OutputSystem::Scope scope(&system);
    procs::procKeepHostVector(system.hostVector());
    void* root = nullptr;
    hostOutputInit(&root, system.stepContext());
    procs::OutputRecords r;
    r.counted(kKeyFamily, "pxo").counted(kKeyObjectKind, "manager");
    // The new-object record goes in as null and is filled by the create operation, which is why
    // the manager is read back from the same records afterwards.
    r.handle(kKeyNewObject, nullptr).integer(kKeyMessageGroup, 727);
    ucpDispatchObjectOp(root, nullptr, kOpCreate, r.size(), r.data());
    void* manager = r.handleOf(kKeyNewObject);
    for (int b = 0; b < 1000; ++b) {
      ucm::ucpWriteParameterEstimates(manager, group.g);
      ucm::ucpWriteFitSummary(manager, group.g);
      ucm::ucpPlotModel(manager, group.g);
      ucm::ucpWriteForecastsTable(manager, group.g);
      ucm::ucpWriteComponentSeries(manager, group.g);
      ucm::ucpPlotComponents(manager, group.g);
      ucm::ucpPlotForecasts(manager, group.g, 0);
    }
    std::ostringstream html;
    // Rendering the HTML is part of the measured time; using its size keeps the result from being
    // discarded.
    report.writeHtml(html);
    benchmark::DoNotOptimize(html.str().size());
    // Copied out here because system ends with the iteration, while the counters are set after the
    // loop.
    figures = system.graphCount();
    tables = system.tableCount();
    ucpReleaseObject(manager);
    // Unbinds the vector before system, which supplied it, is destroyed; the manager has to be
    // released first.
    procs::procKeepHostVector(nullptr);
  }
  state.counters["graphs"] = static_cast<double>(figures);
  state.counters["tables"] = static_cast<double>(tables);
  // The value is scaled by the iteration count, divided by time and inverted, so 1000 groups in 5
  // s give 0.005.
  state.counters["seconds_per_by_group"] = benchmark::Counter(
      1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TablesAndPlotsOf1000ByGroups)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
