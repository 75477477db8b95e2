// The stored form of a compiled program: its symbols (names, kinds, array shapes, the
// assignment graph, current values) and its instruction list, as little-endian fields one after
// another. The reader checks every count against the bytes that remain and every instruction's
// operands and stack use before anything runs, so an image from outside cannot make a run read
// or write out of bounds.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/compiler/compiled_program.h"

namespace host {

class SymbolTable;

struct ProgramImageSymbol {
  std::string name;  // empty for the compiler's own temporaries
  bool hidden = false;
  char kind = 0;  // 'a' array
  char type = 'n';
  int32_t dataVariable = 0;
  double value = 0;  // the current value of a plain symbol
  std::vector<int32_t> uses;
};

// A program read back: the symbols by slot, the compiled program over those slots.
struct ProgramImage {
  std::vector<ProgramImageSymbol> symbols;
  CompiledProgram program;
};

std::vector<uint8_t> writeProgramImage(SymbolTable& symbols, const CompiledProgram& program);

// False, with `image` unspecified, when the bytes are not a whole, well-formed image.
bool readProgramImage(std::span<const uint8_t> bytes, ProgramImage& image);

// The deepest the value stack grows over every path of `program` over `slots` slots; -1 when
// an instruction's operands are out of range or a path pops more than it pushed.
int32_t verifyProgramCode(const CompiledProgram& program, int32_t slots);

}  // namespace host
