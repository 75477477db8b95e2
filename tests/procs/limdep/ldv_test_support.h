// Helpers of the procedure's tests: a step's program parsed with the procedure's grammar by the
// host's statement parser, and a context over a host whose log is kept.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/compiler/program_text.h"
#include "host/procedure/statement_parser.h"
#include "procs/common/procedure_frame.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/statements/procedure_grammar.h"
#include "procs/limdep/statements/statement_reader.h"
#include "procs/limdep/frame/procedure_messages.h"

namespace ldvtest {

struct Parsed {
  host::StatementArena arena;
  host::StatementParse parse;
};

inline void parseProgram(const std::string& text, Parsed& out) {
  std::vector<host::Token> tokens;
  std::vector<host::ProgramMessage> errors;
  ASSERT_TRUE(host::tokenizeProgram(text, tokens, errors)) << text;
  const auto parts = host::splitProgram(tokens);
  ASSERT_EQ(parts.size(), 1u);
  out.parse = host::parseStep(limdep::ldvGrammar(), parts[0].tokens, out.arena);
}

// The n-th statement after the PROC statement (0 is the first).
inline const ProcStatement* statementAt(const Parsed& parsed, int n) {
  const ProcStatement* s = parsed.parse.first != nullptr ? parsed.parse.first->next : nullptr;
  for (; s != nullptr && n > 0; --n) s = s->next;
  return s;
}

// A host that keeps its log lines.
struct LogHost {
  ProcHost host{};
  std::vector<std::string> lines;
  LogHost() {
    host.log = [](ProcHost* h, int32_t, int32_t, int32_t, const char* text) {
      reinterpret_cast<LogHost*>(h)->lines.emplace_back(text);
    };
  }
  bool logged(int32_t set, int32_t number) const {
    // The message's text up to its first argument.
    const char* format = limdep::ldvCatalogueText(set, number);
    std::string head = format != nullptr ? format : limdep::ldvMessageText(set, number, {});
    head = head.substr(0, head.find('{'));
    for (const std::string& line : lines)
      if (line.compare(0, head.size(), head) == 0) return true;
    return false;
  }
};

// A context over the log host with its own step pool.
struct Step {
  LogHost log;
  limdep::LdvPool pool;
  limdep::ProcedureContext context;
  explicit Step(int64_t budget = INT64_MAX) : pool(budget) {
    context.host = &log.host;
    context.stepPool = &pool;
  }
  // Runs the statement reader over the program's parse; gives the status it ended the step
  // with, or 0 when it went through.
  int32_t process(const Parsed& parsed) {
    try {
      limdep::ldvProcessStatements(context, parsed.parse.first);
      return 0;
    } catch (const procs::ProcStepEnd& end) {
      return end.status;
    }
  }
};

}  // namespace ldvtest
