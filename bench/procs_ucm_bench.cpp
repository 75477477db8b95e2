// Procedure benchmarks: parsing a program of 1,000 PROC UCM steps with the procedure's grammar
// (time per program and per step), and reading a data set of 10^6 rows in 1,000 BY groups
// through a step's host table: the CSV read and the sorted-order check (time per data set).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/libraries.h"
#include "host/procedure_host.h"
#include "host/program_text.h"
#include "host/statement_parser.h"
#include "procs/ucm/ucm_grammar.h"

namespace {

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
      host::StatementArena arena;
      const host::StatementParse parse = host::parseStep(ucm::ucpGrammar(), part.tokens, arena);
      for (const ProcStatement* s = parse.first; s != nullptr; s = s->next) ++records;
    }
    benchmark::DoNotOptimize(records);
  }
  state.counters["us_per_step"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1000,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseProgramOf1000Steps)->Unit(benchmark::kMillisecond);

void BM_ReadMillionRowsIn1000ByGroups(benchmark::State& state) {
  host::Libraries libraries;
  {
    std::ofstream out(libraries.workFolder() / "long.csv");
    out << "group,date,value\n";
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
    if (groups.count != 1000) state.SkipWithError("wrong group count");
    benchmark::DoNotOptimize(groups.starts);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_ReadMillionRowsIn1000ByGroups)->Unit(benchmark::kMillisecond);

}  // namespace
