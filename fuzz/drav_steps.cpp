// Whole `proc drav` (and `proc xdrav`) steps over small data sets: the statements and their
// handlers, classification and the design, the model's set-up, a fit of at most a few
// iterations, the tables and output data sets (fuzz/step_support.h tells what is bounded and
// how). Errors are expected; a crash, a sanitizer report, a leak or a step that does not end
// is the fault looked for.
#include <cstdint>
#include <utility>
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

// The statements of the step as [first, end) token ranges, `end` at the ';'.
std::vector<std::pair<size_t, size_t>> statementsOf(const std::vector<host::Token>& tokens) {
  std::vector<std::pair<size_t, size_t>> statements;
  size_t first = 0;
  for (size_t i = 0; i < tokens.size(); ++i)
    if (fuzz::isSymbol(tokens[i], ";")) {
      statements.emplace_back(first, i);
      first = i + 1;
    }
  return statements;
}

bool isWord(const host::Token& t, const char* upper) {
  return t.kind == host::TokenKind::kWord && t.upper == upper;
}

// The sampler's work where the BAYES statement leaves it to defaults: NBI=32 NMC=32 NTU=16
// MAXTUNE=2 for the options it does not give, and an automatic run (AUTOMCMC) ends by
// MAXNMC=64 samples unless the statement gives its own (bounded like every count).
void boundSampler(std::vector<host::Token>& tokens) {
  const auto statements = statementsOf(tokens);
  for (auto it = statements.rbegin(); it != statements.rend(); ++it) {
    const size_t first = it->first, end = it->second;
    if (!isWord(tokens[first], "BAYES")) continue;
    auto gives = [&](const char* name, const char* synonym) {
      for (size_t i = first; i < end; ++i)
        if (isWord(tokens[i], name) || (synonym != nullptr && isWord(tokens[i], synonym)))
          return true;
      return false;
    };
    struct Default {
      const char* name;
      const char* synonym;
      const char* value;
    };
    const Default defaults[] = {{"NBI", "BURNIN$", "32"},
                                {"NMC", "SAMPLE$", "32"},
                                {"NTU", "TUNING$", "16"},
                                {"MAXTUNE", nullptr, "2"}};
    std::vector<const Default*> added;
    for (const Default& d : defaults)
      if (!gives(d.name, d.synonym)) added.push_back(&d);
    for (const Default* d : added) fuzz::insertOption(tokens, end, d->name, d->value);
    for (size_t i = first; i < end; ++i) {
      if (!isWord(tokens[i], "AUTOMCMC") && !isWord(tokens[i], "AUTO")) continue;
      if (gives("MAXNMC", "MAXSAMPLE$")) break;
      const host::Token& at = tokens[i];
      if (i + 2 < tokens.size() && fuzz::isSymbol(tokens[i + 1], "=") &&
          fuzz::isSymbol(tokens[i + 2], "(")) {
        fuzz::insertOption(tokens, i + 3, "MAXNMC", "64");
      } else {
        const host::Token made[] = {fuzz::madeToken(at, host::TokenKind::kSymbol, "="),
                                    fuzz::madeToken(at, host::TokenKind::kSymbol, "(")};
        const host::Token close = fuzz::madeToken(at, host::TokenKind::kSymbol, ")");
        tokens.insert(tokens.begin() + static_cast<ptrdiff_t>(i) + 1, close);
        fuzz::insertOption(tokens, i + 1, "MAXNMC", "64");
        tokens.insert(tokens.begin() + static_cast<ptrdiff_t>(i) + 1, std::begin(made),
                      std::end(made));
      }
      break;
    }
    break;  // the procedure reads one BAYES statement
  }
}

void bound(std::vector<host::Token>& tokens) {
  // The procedure reads a last statement that the text does not end with ';'; so that the
  // bounds see it as a statement too, it gets its ';' first.
  if (!tokens.empty() && !fuzz::isSymbol(tokens.back(), ";"))
    tokens.push_back(fuzz::madeToken(tokens.back(), host::TokenKind::kSymbol, ";"));
  boundSampler(tokens);
  boundFit(tokens);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::StepTarget target{{"DRAV", "XDRAV"}, mcn_main, bound};
  return fuzz::runSteps(data, size, target);
}
