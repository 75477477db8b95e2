// The program text of `tidemark run` as tokens (words, numbers, quoted texts, symbols), each
// with its line and column, and its division into global statements and procedure steps
// (`PROC name options; statements; RUN;`). Comments /* ... */ and `* ... ;` are dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class TokenKind { kWord, kNumber, kText, kSymbol };

struct Token {
  TokenKind kind = TokenKind::kWord;
  std::string text;  // words upper-cased in `upper`; texts without their quotes
  std::string upper;
  double number = 0;
  int32_t line = 0;
  int32_t column = 0;
  int64_t offset = 0;  // byte offsets in the program: [offset, end)
  int64_t end = 0;
};

struct ProgramMessage {
  int32_t line = 0;
  int32_t column = 0;
  std::string text;
};

// Splits the text into tokens; an unclosed quote or comment, or a byte that no token starts
// with, is an error at its place (the tokens before it are kept).
bool tokenizeProgram(std::string_view text, std::vector<Token>& tokens,
                     std::vector<ProgramMessage>& errors);

// A part of the program: a global statement (LIBNAME ...;) or a procedure step whose tokens
// run from PROC to the token before its RUN (or QUIT, the next PROC or the end).
struct ProgramPart {
  bool isStep = false;
  std::string procedure;  // upper case
  int32_t line = 0;
  int32_t column = 0;
  std::vector<Token> tokens;  // global statement: without its ';'
  bool ended = true;          // false: the step had no RUN; before the next step or the end
};

std::vector<ProgramPart> splitProgram(const std::vector<Token>& tokens);

// When `token` (one of `tokens`) is the '&' of "&NAME" written together: the sentence saying
// that macro variables are not substituted in procedure steps, for the error at it. Empty for
// any other token.
std::string macroReferenceMessage(const std::vector<Token>& tokens, const Token& token);

}  // namespace host
