// A BY group for the data loading and observation evaluation tests: the step's context with a
// step and a BY-group pool, the fake compiler's symbols, and an input data set of numeric
// columns that the test host serves. The program the fake compiler runs is a C++ function.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fake_compiler_decl_a.h"
#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/statements/component_records.h"
#include "runtime/missing.h"
#include "ssm_test_arena.h"

namespace ssm_test {

// The columns of the input data set, in variable order.
struct DataColumns {
  std::vector<std::vector<double>> columns;
};

struct DataGroup {
  // Declared before the fake compiler, which frees the lists they hold when it goes.
  TestArena arena;  // the declaration records of the test
  ssm::SspContext context{};
  FakeCompilerDeclA fake;
  TestHost host;
  DataColumns data;
  HostPool* stepPool = host::createPool("step");
  HostPool* byPool = host::createPool("by");
  std::function<void(int32_t)> program;  // the program: receives the run's number (0 first)
  int32_t runs = 0;
  int32_t runStatusAt = -1;  // the run that fails (status 77), -1 none
  int32_t errorFlagAt = -1;  // the run that raises the program's error flag, -1 none
  int32_t reportedStatus = 0;

  DataGroup() {
    host.table.numericColumn = [](ProcDataSet* set, int32_t variable) -> const double* {
      auto& columns = reinterpret_cast<DataColumns*>(set)->columns;
      return variable >= 0 && variable < static_cast<int32_t>(columns.size())
                 ? columns[variable].data()
                 : nullptr;
    };
    fake.compiler.context = this;
    fake.ops.newObs = [](HostCompiler*) {};
    fake.ops.run = [](HostCompiler* c, HostRunResult* result) {
      auto* self = static_cast<DataGroup*>(c->context);
      *result = HostRunResult{};
      const int32_t run = self->runs++;
      if (run == self->runStatusAt) {
        result->status = 77;
        return;
      }
      if (self->program) self->program(run);
      result->errorFlag = run == self->errorFlagAt ? 1 : 0;
    };
    fake.ops.reportRunError = [](HostCompiler* c, int32_t status) {
      static_cast<DataGroup*>(c->context)->reportedStatus = status;
    };
    context.host = &host.table;
    context.compiler = &fake.compiler;
    context.compilerOps = &fake.ops;
    context.stepPool = stepPool;
    context.byPool = byPool;
    context.data.inputData.handle = reinterpret_cast<ProcDataSet*>(&data);
  }
  ~DataGroup() {
    byPool->release(byPool);
    stepPool->release(stepPool);
  }

  // Adds a numeric data-set column bound as an input variable (after the earlier ones).
  HostProgramSymbol* bind(const std::string& name, std::vector<double> values) {
    data.columns.push_back(std::move(values));
    HostProgramSymbol* symbol = fake.dataVariable(name, static_cast<int32_t>(data.columns.size()));
    add(&context.data.inputVarList, symbol);
    return symbol;
  }
  void add(HostSymbolList* list, HostProgramSymbol* symbol) {
    if (list->count == 0) fake.track(list);
    fake.ops.listAddVar(list, symbol, &fake.compiler);
  }
  double& value(const std::string& name) { return *fake.symbol(name)->value; }
};

inline const double kMissing = kRtMissing;

}  // namespace ssm_test
