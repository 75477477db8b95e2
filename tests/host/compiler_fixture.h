// A procedure step over a program text with a small grammar (PARMS names; MODEL y = x ...;
// STATE names; COMP items), compiled through the host compiler's operation table as
// a procedure reaches it (ProcHost word 39).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/data/library_folders.h"
#include "host/procedure/proc_host.h"
#include "host/compiler/program_text.h"
#include "runtime/missing.h"
#include "tidemark/host/program_compiler_abi.h"

namespace compiler_test {

inline const ProcStatementGrammar kStatements[] = {
    {"PARMS|PARM$", kProcLeadVariables, 0, 0, -1, nullptr, 0, nullptr},
    {"MODEL", kProcLeadModel, 0, 0, 1, nullptr, 0, nullptr},
    {"STATE", kProcLeadVariables, 0, 0, -1, nullptr, 0, nullptr},
    {"COMP", kProcLeadItems, 0, 1, -1, nullptr, 0, nullptr},
};
// The last number is the length of kStatements, so a keyword added there needs it raised as well.
inline const ProcGrammar kGrammar = {"SSM", nullptr, 0, kStatements, 4};

class CompiledStep {
 public:
  // `statements` are the step's statements after "proc ssm;" (without the final "run;").
  explicit CompiledStep(const std::string& statements, const std::string& csv = "") {
    // The stream is a temporary that closes at the end of this statement, so the rows are on disk
    // before openDataSet reads them.
    if (!csv.empty()) std::ofstream(libraries_.workFolder() / "d.csv", std::ios::binary) << csv;
    std::vector<host::Token> tokens;
    std::vector<host::ProgramMessage> errors;
    EXPECT_TRUE(host::tokenizeProgram("proc ssm;\n" + statements + "\nrun;", tokens, errors));
    step_ = std::make_unique<host::ProcedureStep>(
        host::StepEnvironment{nullptr, &libraries_, nullptr, nullptr, &log_, {}},
        host::splitProgram(tokens).at(0).tokens);
    ProcHost* table = step_->table();
    ops = table->compilerOps(table);
    compiler.host = table;
    EXPECT_EQ(ops->init(&compiler), 0);
    // Kept rather than asserted, because tests of faulty programs need the constructor to finish.
    parseStatus = ops->parse(&compiler, &kGrammar, &first);
    if (!csv.empty()) {
      ProcWord name{"d", 1, 1, 0, 0};
      EXPECT_EQ(table->openDataSet(table, &name, &data), 0);
      EXPECT_EQ(ops->bindData(&compiler, data), 0);
    }
    // Counted as the procedures count: after the data set is bound.
    errors_ = ops->errorCounts(&counts, &compiler);
    ops->generate(&compiler);
    ops->finish(&compiler);
  }
  // A test may already have called free to get the run notes into the log, so this can be a second
  // call.
  ~CompiledStep() { ops->free(&compiler); }

  bool compiled() const { return parseStatus == 0 && errors_ == 0; }
  std::string log() const { return log_.str(); }
  HostProgramSymbol* symbol(const char* name) {
    return ops->findSymbol(name, static_cast<int32_t>(std::strlen(name)), &compiler);
  }
  // Refers to the symbol's live storage: set it before run() as input, read it afterwards as
  // result. An unknown name fails the test and yields a shared dummy.
  double& value(const char* name) {
    HostProgramSymbol* s = symbol(name);
    EXPECT_NE(s, nullptr) << name;
    static double none = 0;
    return s != nullptr ? *s->value : none;
  }
  // Array element (1-based, row-major).
  double element(const char* array, int k) {
    HostProgramSymbol* s = symbol(array);
    EXPECT_NE(s, nullptr);
    const auto* a = reinterpret_cast<const HostArrayValue*>(s->value);
    // For a 2 by 2 array, k = 3 is element [2,1].
    return *a->elements[k - 1]->value;
  }
  // Pass false to keep values placed by hand in symbols the program assigns, since newObs resets
  // those to missing.
  HostRunResult run(bool newObservation = true) {
    if (newObservation) ops->newObs(&compiler);
    HostRunResult result{};
    ops->run(&compiler, &result);
    return result;
  }

  const HostCompilerOps* ops = nullptr;
  HostCompiler compiler{};
  ProcStatement* first = nullptr;
  ProcDataSet* data = nullptr;
  HostCompileCounts counts{};
  int32_t parseStatus = -1;

 private:
  host::Libraries libraries_;
  std::ostringstream log_;
  // Declared after libraries_ and log_, whose addresses it was given, so it is destroyed before
  // them.
  std::unique_ptr<host::ProcedureStep> step_;
  int32_t errors_ = -1;
};

// Tells .A from .B, and also -0.0 from 0.0, which == treats as equal.
inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace compiler_test
