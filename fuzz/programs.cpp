// The program text of `tidemark run`: tokens, the division into steps, and every step parsed
// with the unobserved components procedure's grammar. Errors are expected; a crash, a hang or
// a record that points outside what the arena holds is the fault looked for.
#include <cstdint>
#include <string>
#include <vector>

#include "host/compiler/program_text.h"
#include "host/procedure/statement_parser.h"
#include "procs/ucm/ucm_grammar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<host::Token> tokens;
  std::vector<host::ProgramMessage> errors;
  host::tokenizeProgram(text, tokens, errors);
  for (const host::ProgramPart& part : host::splitProgram(tokens)) {
    if (!part.isStep) continue;
    host::StatementArena arena;
    const host::StatementParse parse = host::parseStep(ucm::ucpGrammar(), part.tokens, arena);
    // Walk every record and list the parser made.
    size_t touched = 0;
    for (const ProcStatement* s = parse.first; s != nullptr; s = s->next)
      for (int k = 0; k < kProcValueSlots; ++k) {
        const ProcValue& value = s->values[k];
        if (!value.present) continue;
        if (value.kind == kProcVariableList)
          for (int32_t i = 0; i < value.count; ++i)
            touched += static_cast<const ProcWord*>(value.pointer)[i].text[0];
        else if (value.kind == kProcNumberList)
          for (int32_t i = 0; i < value.count; ++i)
            touched += static_cast<const double*>(value.pointer)[i] > 0;
      }
    (void)touched;
  }
  return 0;
}
