// Whole `proc ssm` steps over small data sets: the statements and their handlers, programming
// statements, the state layout and the system's assembly, a fit of at most a few iterations,
// filtering and smoothing, the tables, output data sets and scoring stores (fuzz/step_support.h
// tells what is bounded and how). Errors are expected; a crash, a sanitizer report, a leak or a
// step that does not end is the fault looked for.
#include <cstdint>
#include <vector>

#include "step_support.h"

extern "C" const ImageInfoBlock* mcn_main(ProcHost* host, void* startData);

namespace {

// MAXITER=2 at the end of the PROC statement's options (a later option wins).
void boundFit(std::vector<host::Token>& tokens) {
  size_t end = 0;
  while (end < tokens.size() && !fuzz::isSymbol(tokens[end], ";")) ++end;
  if (end == tokens.size())
    tokens.push_back(fuzz::madeToken(tokens.back(), host::TokenKind::kSymbol, ";"));
  fuzz::insertOption(tokens, end, "MAXITER", "2");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::StepTarget target{{"SSM"}, mcn_main, boundFit};
  return fuzz::runSteps(data, size, target);
}
