// The parser of programming statements: assignments (to variables and array elements),
// IF-THEN-ELSE, DO blocks and loops (TO/BY, WHILE, UNTIL), ARRAY and STOP, over the common
// arithmetic, comparison and logical operators and numeric functions. It emits the
// stack-machine instructions of compiled_program.h and records the assignment graph.
#pragma once

#include <cstdint>
#include <vector>

#include "host/compiler/compiled_program.h"
#include "host/compiler/symbol_table.h"
#include "host/compiler/program_text.h"

namespace host {

// One read or assignment of a symbol, in program order. `loops` names the loops open at that
// point (outermost first): a read inside a loop may see a value assigned later in its body.
struct ProgramAccess {
  int32_t slot = 0;
  bool write = false;
  int32_t line = 0;
  int32_t column = 0;
  std::vector<int32_t> loops;
  bool text = false;  // a read that compares the symbol with a quoted text
};

struct ProgramCompileResult {
  int32_t syntaxErrors = 0;              // statements that could not be read
  int32_t semanticErrors = 0;            // statements read but meaningless (unknown function, ...)
  std::vector<ProgramMessage> messages;  // every error, with its line and column
  std::vector<ProgramAccess> accesses;   // every read and assignment of a named symbol
};

// Compiles the tokens of the programming statements (each statement with its ';'), appending
// to `program` and `symbols`. Errors are collected and parsing goes on after each of them.
void compileProgramStatements(const std::vector<Token>& tokens, SymbolTable& symbols,
                              CompiledProgram& program, ProgramCompileResult& result);

}  // namespace host
