// Parsing a step with programming statements: keyword statements stay statement records, the
// rest is compiled; errors name their line and column; statement names become symbols in
// order of first appearance, matched without regard to case.
#include "host/compiler/programming_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "host/compiler/stack_machine.h"
#include "host/compiler/symbol_table.h"
#include "host/compiler/program_text.h"

namespace {

using compiler_test::CompiledStep;

TEST(CompilerParseTest, KeywordStatementsAndProgramShareOneStep) {
  CompiledStep step(
      "parms Rho lambda;\n"
      "T11 = rho*cos(LAMBDA);\n"
      "model y = x1 x2;\n"
      "model = 2;\n"                     // a grammar word followed by '=' is an assignment
      "comp trendpart = s[1]*coef;\n");  // the names of an item list are symbols
  ASSERT_TRUE(step.compiled()) << step.log();
  std::vector<std::string> names;
  for (ProcStatement* s = step.first; s != nullptr; s = s->next) names.push_back(s->name);
  EXPECT_EQ(names, (std::vector<std::string>{"SSM", "PARMS", "MODEL", "COMP"}));

  // One symbol per name, spelled as first written, numbered 1, 2, ... in order of appearance.
  std::vector<std::string> symbols;
  uint32_t identifier = 0;
  for (HostProgramSymbol* s = step.ops->firstSymbol(&step.compiler); s != nullptr; s = s->next) {
    symbols.emplace_back(s->name, s->length);
    EXPECT_EQ(s->identifier, ++identifier);
    EXPECT_EQ(s->type, 'n');
  }
  EXPECT_EQ(symbols, (std::vector<std::string>{"Rho", "lambda", "T11", "y", "x1", "x2", "model",
                                               "trendpart", "s", "coef"}));
  EXPECT_EQ(step.symbol("RHO"), step.symbol("rho"));
  EXPECT_EQ(step.symbol("nosuch"), nullptr);

  // Assigned symbols carry 0x80 in attribute byte 25; the others do not.
  EXPECT_EQ(step.symbol("t11")->attribute25 & 0x80, 0x80);
  EXPECT_EQ(step.symbol("model")->attribute25 & 0x80, 0x80);
  EXPECT_EQ(step.symbol("rho")->attribute25 & 0x80, 0);

  step.value("rho") = 0.5;
  step.value("lambda") = 0.25;
  EXPECT_EQ(step.run().status, 0);
  EXPECT_DOUBLE_EQ(step.value("t11"), 0.5 * std::cos(0.25));
  EXPECT_EQ(step.value("model"), 2);
}

TEST(CompilerParseTest, ErrorsNameTheirPlaceAndParsingGoesOn) {
  struct Case {
    std::string statement;  // on line 2, after "proc ssm;"
    int column;
    std::string fragment;
  };
  const std::vector<Case> cases = {
      {"y = frobnicate(x);", 5, "unknown function frobnicate"},
      {"put x;", 1, "\"put\" is not a programming statement"},
      {"y = (x + 1;", 11, "\")\" is expected"},
      {"y = x +;", 8, "a value is expected"},
      {"else y = 1;", 1, "ELSE without an IF"},
      {"end;", 1, "END without a DO"},
      {"array a[2] p q r;", 7, "2 elements but 3 names"},
      {"array a[2]; y = a[1, 2];", 18, "1 dimension(s) but 2 subscript(s)"},
      {"array a[2]; y = a[3];", 18, "out of its range"},
      {"y = log(1, 2);", 5, "takes 1 argument(s), not 2"},
      {"if x > 1 y = 2;", 10, "THEN is expected"},
      {"do i = 1 to 3; y = i;", 1, "this DO has no END"},
      {"y = 'text';", 5, "quoted text"},
      {"y = '30feb2001'd;", 5, "is not a date"},
      {"array a[2]; y = sum(of a);", 24, "written with [*]"},
      {"y = max(of x1-y2);", 12, "not a numbered range"},
      {"y = cdf('GAMMA', 1);", 9, "'NORMAL' distribution only"},
  };
  for (const Case& c : cases) {
    CompiledStep step(c.statement + "\nz = 1;");
    EXPECT_FALSE(step.compiled()) << c.statement;
    EXPECT_EQ(step.parseStatus, 0) << c.statement;  // keyword statements parsed fine
    const std::string expected = "line 2, column " + std::to_string(c.column) + ": ";
    EXPECT_NE(step.log().find(expected), std::string::npos) << c.statement << "\n" << step.log();
    EXPECT_NE(step.log().find(c.fragment), std::string::npos) << c.statement << "\n" << step.log();
    // The statement after the error is still compiled.
    EXPECT_NE(step.symbol("z"), nullptr) << c.statement;
    EXPECT_GT(step.counts.syntaxErrors + step.counts.semanticErrors, 0);
  }
}

// Tokens that stop inside an array's initial values (the program's text ended there): an error,
// not an endless loop reading the last number again.
TEST(CompilerParseTest, InitialValuesCutOffByTheEndOfTheTextAreAnError) {
  std::vector<host::Token> tokens;
  std::vector<host::ProgramMessage> errors;
  host::tokenizeProgram("array t[2] t1-t2 (1 0", tokens, errors);
  host::SymbolTable symbols;
  host::CompiledProgram program;
  host::ProgramCompileResult result;
  host::compileProgramStatements(tokens, symbols, program, result);
  EXPECT_GT(result.syntaxErrors, 0);
}

// A loop that never ends is ended by the run's guard on backward jumps, with status 2.
TEST(CompilerParseTest, AnEndlessLoopEndsAtTheRunsGuard) {
  std::vector<host::Token> tokens;
  std::vector<host::ProgramMessage> errors;
  ASSERT_TRUE(host::tokenizeProgram("k = 0; do while (k < 2); k = k * 1; end;", tokens, errors));
  host::SymbolTable symbols;
  host::CompiledProgram program;
  host::ProgramCompileResult result;
  host::compileProgramStatements(tokens, symbols, program, result);
  ASSERT_EQ(result.syntaxErrors + result.semanticErrors, 0);
  symbols.relink();
  program.slots.resize(static_cast<size_t>(symbols.size()));
  std::vector<double*> values;
  for (int32_t s = 0; s < symbols.size(); ++s) values.push_back(&symbols.at(s).ownValue);
  std::vector<double> stack(static_cast<size_t>(program.maxStack) + 1);
  host::MachineRun run;
  run.values = values.data();
  run.stack = stack.data();
  run.maxBackwardJumps = 1000;
  host::MachineNotes notes;
  host::runCompiledProgram(program, run, notes);
  EXPECT_EQ(run.status, 2);
}

TEST(CompilerParseTest, KeywordStatementErrorsFailTheParse) {
  CompiledStep step("parms a b;\nmodel = ;\nmodel y x;");
  EXPECT_NE(step.parseStatus, 0);
  EXPECT_NE(step.log().find("line 3"), std::string::npos) << step.log();
}

TEST(CompilerParseTest, ErrorStateAndDefinedSymbols) {
  CompiledStep step("y = x;");
  ASSERT_TRUE(step.compiled());
  HostCompileCounts counts{};
  step.ops->setError(&step.compiler, 999);
  EXPECT_NE(step.ops->errorCounts(&counts, &step.compiler), 0);
  EXPECT_EQ(counts.syntaxErrors + counts.semanticErrors, 0);

  HostProgramSymbol* zero = step.ops->defineSymbol(0.0, "_ZERO_SYMB_", 11, &step.compiler);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(*zero->value, 0.0);
  EXPECT_EQ(zero->identifier, 3u);  // after y and x
  EXPECT_EQ(step.ops->defineSymbol(0.0, "_zero_symb_", 11, &step.compiler), nullptr);  // taken
  EXPECT_EQ(step.symbol("_ZERO_SYMB_"), zero);
}

}  // namespace

namespace {

TEST(CompilerParseTest, DeepNestingIsRefusedNotACrash) {
  const std::string deep(100000, '(');
  for (const std::string& statement : {"y = " + deep + "1" + std::string(100000, ')') + ";",
                                       "y = " + std::string(100000, '-') + "1;", [] {
                                         std::string chain;
                                         for (int k = 0; k < 50000; ++k) chain += "if 1 then ";
                                         return chain + "y = 1;";
                                       }()}) {
    compiler_test::CompiledStep step(statement + "\nz = 2;");
    EXPECT_FALSE(step.compiled());
    EXPECT_NE(step.log().find("nested too deeply"), std::string::npos);
  }
  // Moderate nesting is fine.
  compiler_test::CompiledStep step("y = " + std::string(100, '(') + "3" + std::string(100, ')') +
                                   "; if 1 then if 1 then if 1 then w = -(-(-2));");
  ASSERT_TRUE(step.compiled()) << step.log();
  step.run();
  EXPECT_EQ(step.value("y"), 3);
  EXPECT_EQ(step.value("w"), -2);
}

}  // namespace
