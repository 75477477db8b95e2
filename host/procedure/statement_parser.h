// The host's statement parser: a recursive-descent parser driven by a procedure's grammar
// tables (ProcGrammar). It reads the tokens of one step and builds the statement records the
// procedure reads; every error names the offending word with its line and column.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/compiler/program_text.h"
#include "tidemark/host/procedure_abi.h"

namespace host {

// Owns the records of one step's parse; they live as long as the arena.
class StatementArena {
 public:
  template <class T>
  T* make(size_t count = 1) {
    auto block = std::make_unique<unsigned char[]>(sizeof(T) * (count == 0 ? 1 : count) + 16);
    std::fill_n(block.get(), sizeof(T) * (count == 0 ? 1 : count) + 16, 0);
    T* object = reinterpret_cast<T*>(block.get());
    blocks_.push_back(std::move(block));
    return object;
  }
  const char* copy(const std::string& text);

 private:
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
};

struct StatementParse {
  ProcStatement* first = nullptr;  // the PROC statement; null when it could not be read
  std::vector<ProgramMessage> errors;
};

// Parses `tokens` (from PROC to the end of the step's last statement). Statements with errors
// are reported and left out; parsing goes on with the next statement, so that one run shows
// every error of the step. With `programTokens`, a statement whose first word the grammar does
// not name, or whose first word is followed by '=', '[' or '{' (an assignment), is a
// programming statement: its tokens, with its ';', are appended there instead of being an error.
StatementParse parseStep(const ProcGrammar& grammar, const std::vector<Token>& tokens,
                         StatementArena& arena, std::vector<Token>* programTokens = nullptr);

// Whether `word` (upper case) is one of the '|'-separated names; a name's trailing '$' may be
// left off. Gives the main (first) name through `main` when asked.
bool grammarNameMatches(const char* names, const std::string& word);
std::string grammarMainName(const char* names);

}  // namespace host
