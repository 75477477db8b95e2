// Whole `proc drav` (and `proc xdrav`) steps over small data sets: the statements and their
// handlers, classification and the design, the model's set-up, a fit of at most a few
// iterations, the tables and output data sets (fuzz/step_support.h tells what is bounded and
// how). Errors are expected; a crash, a sanitizer report, a leak or a step that does not end
// is the fault looked for.
#include <cstdint>
#include <vector>

#include "step_support.h"

extern "C" const ImageInfoBlock* mcn_main(ProcHost* host, void* startData);

namespace {

// NLOPTIONS MAXITER=3 MAXFUNC=15 MAXTIME=1 at the end of the step's last NLOPTIONS statement
// (the one the procedure reads), or as a statement of its own.
void boundFit(std::vector<host::Token>& tokens) {
  size_t statement = 0, last = tokens.size();
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == host::TokenKind::kWord && tokens[i].upper == "NLOPTIONS" &&
        i == statement)
      last = i;
    if (fuzz::isSymbol(tokens[i], ";")) statement = i + 1;
  }
  size_t end = tokens.size();
  if (last < tokens.size()) {
    end = last;
    while (end < tokens.size() && !fuzz::isSymbol(tokens[end], ";")) ++end;
  } else {
    if (!fuzz::isSymbol(tokens.back(), ";"))
      tokens.push_back(fuzz::madeToken(tokens.back(), host::TokenKind::kSymbol, ";"));
    tokens.push_back(fuzz::madeToken(tokens.back(), host::TokenKind::kWord, "NLOPTIONS"));
    tokens.push_back(fuzz::madeToken(tokens.back(), host::TokenKind::kSymbol, ";"));
    end = tokens.size() - 1;
  }
  fuzz::insertOption(tokens, end, "MAXTIME", "1");
  fuzz::insertOption(tokens, end, "MAXFUNC", "15");
  fuzz::insertOption(tokens, end, "MAXITER", "3");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::StepTarget target{{"DRAV", "XDRAV"}, mcn_main, boundFit};
  return fuzz::runSteps(data, size, target);
}
