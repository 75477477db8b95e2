// The definition checks of a compiled program: symbols the program reads that nothing gives a
// value (undefined), and symbols read before the program's first assignment to them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/compiler/programming_parser.h"
#include "host/compiler/compiled_program.h"
#include "host/compiler/symbol_table.h"

namespace host {

struct UndefinedUse {
  int32_t slot = 0;
  bool neverAssigned = false;  // true: undefined; false: read before its first assignment
  int32_t line = 0;            // the first read that sees no value
  int32_t column = 0;
};

// One finding per symbol, in program order. A symbol has a value from outside the program when
// it is a variable of the bound data set, named in a keyword statement, marked by the procedure
// as observation data (attribute byte 28, 0x10), or an array element with an initial value; an
// array read by a computed subscript counts as a read of every element (it is defined when any
// element is). A read inside a loop whose body assigns the symbol later is taken as defined (a
// later pass of the loop sees the value); loops are the only flow followed: an assignment under IF
// defines the symbol for the reads after it.
std::vector<UndefinedUse> findUndefinedUses(const SymbolTable& symbols,
                                            const CompiledProgram& program,
                                            const std::vector<ProgramAccess>& accesses);

// The warning text of a finding.
std::string undefinedUseText(const SymbolTable& symbols, const UndefinedUse& use);

}  // namespace host
