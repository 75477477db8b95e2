// Programming statements of a procedure step: compiled by the host compiler's parser and run
// once with derivatives by the first symbol. Errors are expected; a crash, a hang beyond the
// run's loop guard, or an access outside the program's slots and stack is the fault looked for.
#include <cstdint>
#include <string>
#include <vector>

#include "host/compiler/stack_machine.h"
#include "host/compiler/programming_parser.h"
#include "host/compiler/symbol_table.h"
#include "host/compiler/program_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<host::Token> tokens;
  std::vector<host::ProgramMessage> errors;
  host::tokenizeProgram(text, tokens, errors);
  host::SymbolTable symbols;
  host::CompiledProgram program;
  host::ProgramCompileResult result;
  host::compileProgramStatements(tokens, symbols, program, result);
  symbols.relink();
  if (result.syntaxErrors + result.semanticErrors > 0 || symbols.size() == 0) return 0;
  program.slots.resize(static_cast<size_t>(symbols.size()));
  std::vector<double*> values(static_cast<size_t>(symbols.size()));
  for (int32_t s = 0; s < symbols.size(); ++s) {
    host::SymbolEntry& entry = symbols.at(s);
    values[static_cast<size_t>(s)] =
        entry.record.kind == 'a' ? &entry.ownValue : entry.record.value;
    if (!program.slots[static_cast<size_t>(s)].assigned) entry.ownValue = 0.5 + s;
  }
  const size_t depth = static_cast<size_t>(program.maxStack) + 1;
  std::vector<double> stack(depth), stackTangents(depth), slotTangents(values.size());
  slotTangents[0] = 1;
  host::MachineRun run;
  run.values = values.data();
  run.stack = stack.data();
  run.lanes = 1;
  run.slotTangents = slotTangents.data();
  run.stackTangents = stackTangents.data();
  // An endless loop is ended by the run's guard; a smaller one keeps each input within the
  // fuzzer's time limit under the sanitizers.
  run.maxBackwardJumps = 100000;
  host::MachineNotes notes;
  host::runCompiledProgram(program, run, notes);
  for (int32_t s = 0; s < symbols.size(); ++s) (void)symbols.reach(s);
  return 0;
}
