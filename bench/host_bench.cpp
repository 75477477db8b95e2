// Host benchmarks: small-block pool allocation against malloc, the cost of pushing and popping
// a trap frame around a guarded operation, reading a CSV data set of 1,000 series by 1,000
// rows (time per data set, and bytes per second), and one observation's run of a compiled
// program of 20 or 50 statements, without derivatives and with derivatives by 10 parameters
// (time per observation).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_host.h"
#include "host/data/data_set.h"
#include "host/platform/host.h"
#include "host/data/library_folders.h"
#include "host/procedure/proc_host.h"
#include "host/compiler/program_text.h"
#include "runtime/host_binding.h"
#include "runtime/trap.h"
#include "tidemark/host/program_compiler_abi.h"

namespace {

// Allocates and frees batches of 64 small blocks of mixed sizes: the pattern of record rows.
void BM_PoolSmallBlocks(benchmark::State& state) {
  HostServices* s = benchHost().services();
  HostPool* pool = s->createPool(s, nullptr, nullptr, "BenchPool");
  std::vector<void*> blocks(64);
  for (auto _ : state) {
    for (size_t i = 0; i < blocks.size(); ++i)
      blocks[i] = pool->allocate(pool, static_cast<int64_t>(16 + (i % 8) * 24), 0);
    benchmark::DoNotOptimize(blocks.data());
    for (void* block : blocks) pool->free(pool, block);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(blocks.size()));
  pool->release(pool);
}
BENCHMARK(BM_PoolSmallBlocks);

void BM_MallocSmallBlocks(benchmark::State& state) {
  std::vector<void*> blocks(64);
  for (auto _ : state) {
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = std::malloc(16 + (i % 8) * 24);
    benchmark::DoNotOptimize(blocks.data());
    for (void* block : blocks) std::free(block);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(blocks.size()));
}
BENCHMARK(BM_MallocSmallBlocks);

int32_t declineAll(HostContext*, HostTrapFrame*, uint32_t, int64_t) { return kTrapHandlerDeclined; }

// A guarded operation that does not trap: push, run, pop.
void BM_TrapFramePushPop(benchmark::State& state) {
  benchHost();
  HostJumpBuffer jump;
  int64_t work = 0;
  for (auto _ : state) {
    const bool trapped = rtRunGuarded(declineAll, jump, [&] { ++work; });
    benchmark::DoNotOptimize(trapped);
  }
  benchmark::DoNotOptimize(work);
}
BENCHMARK(BM_TrapFramePushPop);

// A monthly data set: a date column and `series` numeric columns of `rows` values each, with a
// missing value now and then.
std::string monthlyCsv(int series, int rows) {
  std::string text = "date";
  for (int s = 0; s < series; ++s) text += ",s" + std::to_string(s);
  text += "\n";
  for (int r = 0; r < rows; ++r) {
    const int year = 1900 + r / 12, month = 1 + r % 12;
    text += std::to_string(year) + (month < 10 ? "-0" : "-") + std::to_string(month) + "-01";
    for (int s = 0; s < series; ++s) {
      text += ',';
      if ((r * 31 + s * 17) % 97 != 0) text += std::to_string(100.0 + 0.37 * r + s * 1.25);
    }
    text += '\n';
  }
  return text;
}

void BM_ReadDataSet(benchmark::State& state) {
  const std::string text = monthlyCsv(1000, 1000);
  for (auto _ : state) {
    host::DataSet data;
    const host::DataSetResult result = host::readDataSet(text, data);
    if (!result.ok) state.SkipWithError(result.message.c_str());
    benchmark::DoNotOptimize(data.columns.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadDataSet)->Unit(benchmark::kMillisecond);

// A program of `count` statements over ten parameters p1..p10 and one data value x, in the
// shapes a state space program takes: transforms of parameters, products with the data,
// conditions, and a small loop.
std::string benchProgram(int count) {
  std::ostringstream text;
  text << "parms p1 p2 p3 p4 p5 p6 p7 p8 p9 p10;\ns0 = x;\n";
  for (int k = 1; k < count; ++k) {
    const int a = 1 + k % 10, b = 1 + (k * 3) % 10;
    switch (k % 5) {
      case 0:
        text << "s" << k << " = p" << a << "*x + s" << k - 1 << "/2;\n";
        break;
      case 1:
        text << "s" << k << " = exp(-p" << a << "*s" << k - 1 << "/10) + cos(p" << b << ");\n";
        break;
      case 2:
        text << "if s" << k - 1 << " > 0 then s" << k << " = sqrt(s" << k - 1 << ")*p" << a
             << "; else s" << k << " = -s" << k - 1 << "*p" << b << ";\n";
        break;
      case 3:
        text << "s" << k << " = 1/(1+exp(-p" << a << ")) * s" << k - 1 << " + log(1 + p" << b
             << "**2);\n";
        break;
      default:
        text << "s" << k << " = 0; do i = 1 to 3; s" << k << " = s" << k << " + p" << a << "**i * s"
             << k - 1 << "; end;\n";
        break;
    }
  }
  return text.str();
}

// Range 0: statements; range 1: parameters differentiated by (0 or 10).
void BM_ProgramPerObservation(benchmark::State& state) {
  static const ProcStatementGrammar statements[] = {
      {"PARMS", kProcLeadVariables, 0, 0, -1, nullptr, 0, nullptr}};
  static const ProcGrammar grammar = {"SSM", nullptr, 0, statements, 1};
  const int count = static_cast<int>(state.range(0));
  const int parameters = static_cast<int>(state.range(1));
  std::vector<host::Token> tokens;
  std::vector<host::ProgramMessage> errors;
  std::string program = "proc ssm; ";
  program += benchProgram(count);
  program += " run;";
  host::tokenizeProgram(program, tokens, errors);
  host::Libraries libraries;
  host::ProcedureStep step(
      host::StepEnvironment{nullptr, &libraries, nullptr, nullptr, nullptr, {}},
      host::splitProgram(tokens).at(0).tokens);
  ProcHost* table = step.table();
  const HostCompilerOps* ops = table->compilerOps(table);
  HostCompiler compiler{};
  compiler.host = table;
  ops->init(&compiler);
  ProcStatement* first = nullptr;
  HostCompileCounts counts{};
  if (ops->parse(&compiler, &grammar, &first) != 0 || ops->errorCounts(&counts, &compiler) != 0) {
    state.SkipWithError("the program does not compile");
    ops->free(&compiler);
    return;
  }
  auto find = [&](char prefix, int number) {
    std::string name(1, prefix);
    name += std::to_string(number);
    return ops->findSymbol(name.c_str(), static_cast<int32_t>(name.size()), &compiler);
  };
  for (int j = 1; j <= 10; ++j) *find('p', j)->value = 0.1 * j;
  for (int j = 1; j <= parameters; ++j) {
    HostSymbolList list{};
    ops->listAddVar(&list, find('p', j), &compiler);
    for (int k = 0; k < count; ++k) ops->listAddVar(&list, find('s', k), &compiler);
    std::vector<uint32_t> identifiers(static_cast<size_t>(count));
    int32_t kept = 0;
    ops->evalVector(&list, j, identifiers.data(), &kept, &compiler);
    ops->freeList(&list);
  }
  ops->generate(&compiler);
  ops->finish(&compiler);
  double input = 0;
  HostSymbolList inputs{};
  ops->listAddVar(&inputs, ops->findSymbol("x", 1, &compiler), &compiler);
  ops->listToArray(&inputs, &input, &compiler);
  std::vector<double> derivative(static_cast<size_t>(count));
  int64_t observation = 0;
  for (auto _ : state) {
    ops->newObs(&compiler);
    input = 1.0 + static_cast<double>(observation++ % 97) / 50;
    HostRunResult result{};
    ops->run(&compiler, &result);
    if (parameters > 0)
      ops->derivativeValues(&compiler, 1, derivative.data(), static_cast<int32_t>(count));
    benchmark::DoNotOptimize(result.status);
  }
  state.SetItemsProcessed(state.iterations());
  ops->freeList(&inputs);
  ops->free(&compiler);
}
BENCHMARK(BM_ProgramPerObservation)->Args({20, 0})->Args({50, 0})->Args({50, 10});

}  // namespace
