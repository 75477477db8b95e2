// Tokens of a program and its division into steps. Words are letters, digits, '_' and '$'
// (a leading letter or '_'); numbers are decimal with an optional fraction and exponent;
// texts are quoted with ' or " (a doubled quote stands for itself).
#include "host/compiler/program_text.h"

#include <cctype>
#include <charconv>

namespace host {
namespace {

// Turns program text into tokens with their positions, then groups the tokens into steps and
// single statements. The scanner moves through the text once, counting lines and columns, and the
// tokenizer stops at the first error, leaving the tokens found so far in the caller's list.
// Splitting looks only at token kinds and uppercase words, so keywords match in any case and a
// quoted semicolon ends nothing. Byte offsets kept in the tokens later show whether two of them
// touch.
bool wordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool wordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}
bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string upperOf(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

class Scanner {
 public:
  // A UTF-8 byte-order mark at the start is skipped without counting as columns, so that
  // positions on line 1 are those an editor shows; token offsets still index the whole text.
  explicit Scanner(std::string_view text) : text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
  }
  bool done() const { return at_ >= text_.size(); }
  char peek(size_t ahead = 0) const {
    // Looking past the end gives a null character, which fits no word, digit or symbol test, so
    // the scanning loops stop there without a bounds check of their own.
    return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
  }
  void advance() {
    // Must not be called at the end, because the current character is read unchecked. Columns
    // count bytes, so a two-byte UTF-8 character moves the column by two.
    if (text_[at_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++at_;
  }
  size_t at() const { return at_; }
  int32_t line() const { return line_; }
  int32_t column() const { return column_; }
  std::string_view slice(size_t from) const { return text_.substr(from, at_ - from); }

 private:
  std::string_view text_;
  size_t at_ = 0;
  int32_t line_ = 1;
  int32_t column_ = 1;
};

// A number starts with a digit, or a point followed by a digit.
bool numberStart(const Scanner& s) {
  return digit(s.peek()) || (s.peek() == '.' && digit(s.peek(1)));
}

// Takes the longest prefix that forms a number and leaves the rest for other tokens. For 1.5e-3 it
// takes everything; for 3.abc it takes 3 and leaves the point and the word.
void scanNumber(Scanner& s) {
  while (digit(s.peek())) s.advance();
  if (s.peek() == '.' && digit(s.peek(1))) {
    s.advance();
    while (digit(s.peek())) s.advance();
  } else if (s.peek() == '.' && !wordStart(s.peek(1))) {
    s.advance();  // "12." is a number
  }
  // The exponent is taken only if a digit follows, directly or after a sign. In 2e+ the number is
  // 2, and e becomes a word.
  if ((s.peek() == 'e' || s.peek() == 'E') &&
      (digit(s.peek(1)) || ((s.peek(1) == '-' || s.peek(1) == '+') && digit(s.peek(2))))) {
    s.advance();
    if (s.peek() == '-' || s.peek() == '+') s.advance();
    while (digit(s.peek())) s.advance();
  }
}

}  // namespace

bool tokenizeProgram(std::string_view text, std::vector<Token>& tokens,
                     std::vector<ProgramMessage>& errors) {
  Scanner s(text);
  // Tells a comment statement from a multiplication sign: an asterisk opens a comment only at the
  // beginning of the text or after a semicolon. Spaces and comments leave the flag alone, so
  // several comments can follow one another.
  bool statementStart = true;
  while (!s.done()) {
    const char c = s.peek();
    if (std::isspace(static_cast<unsigned char>(c))) {
      s.advance();
      continue;
    }
    const int32_t line = s.line(), column = s.column();
    if (c == '/' && s.peek(1) == '*') {
      while (!s.done() && !(s.peek() == '*' && s.peek(1) == '/')) s.advance();
      if (s.done()) {
        errors.push_back({line, column, "the comment that starts here is not closed with */"});
        return false;
      }
      s.advance();
      s.advance();
      continue;
    }
    if (c == '*' && statementStart) {  // a comment statement: * text ;
      while (!s.done() && s.peek() != ';') s.advance();
      if (!s.done()) s.advance();
      continue;
    }
    Token token;
    token.line = line;
    token.column = column;
    token.offset = static_cast<int64_t>(s.at());
    const size_t from = s.at();
    if (wordStart(c) || (c == '%' && wordStart(s.peek(1)))) {
      if (c == '%') s.advance();  // a macro statement's name: %LET
      while (wordChar(s.peek())) s.advance();
      token.kind = TokenKind::kWord;
      token.text = std::string(s.slice(from));
    } else if (numberStart(s)) {
      scanNumber(s);
      token.kind = TokenKind::kNumber;
      token.text = std::string(s.slice(from));
      const auto [ptr, ec] =
          std::from_chars(token.text.data(), token.text.data() + token.text.size(), token.number);
      // A number with valid syntax can still fail here, when it is too large for a double, such as
      // 1e999.
      if (ec != std::errc()) {
        errors.push_back({line, column, "the number " + token.text + " cannot be read"});
        return false;
      }
    } else if (c == '\'' || c == '"') {
      s.advance();
      std::string value;
      bool closed = false;
      while (!s.done()) {
        if (s.peek() == c) {
          s.advance();
          // The first quote is already consumed, so a second one right behind it is a doubled
          // quote. The input 'it''s' yields it's, and the other kind of quote is an ordinary
          // character.
          if (s.peek() == c) {
            value.push_back(c);
            s.advance();
            continue;
          }
          closed = true;
          break;
        }
        value.push_back(s.peek());
        s.advance();
      }
      if (!closed) {
        errors.push_back({line, column, "the quoted text that starts here is not closed"});
        return false;
      }
      token.kind = TokenKind::kText;
      token.text = std::move(value);
    } else if (std::string_view("=;()/,.-+:*<>|@~[]{}^&").find(c) != std::string_view::npos) {
      s.advance();
      token.kind = TokenKind::kSymbol;
      token.text = std::string(1, c);
    } else {
      errors.push_back(
          {line, column, std::string("the character '") + c + "' is not valid in a program"});
      return false;
    }
    token.end = static_cast<int64_t>(s.at());
    // Only words are folded to uppercase; quoted text keeps its case in both fields.
    token.upper = token.kind == TokenKind::kWord ? upperOf(token.text) : token.text;
    // The kind is compared too, because a quoted text consisting of a semicolon has the same text.
    statementStart = token.kind == TokenKind::kSymbol && token.text == ";";
    tokens.push_back(std::move(token));
  }
  return true;
}

// Tokens are copied into the parts in source order. For PROC X; A; RUN; B; the step gets the five
// tokens up to the second semicolon, RUN and its semicolon are dropped, and B becomes a part of
// its own.
std::vector<ProgramPart> splitProgram(const std::vector<Token>& tokens) {
  std::vector<ProgramPart> parts;
  size_t i = 0;
  auto isSemicolon = [&](size_t k) {
    return tokens[k].kind == TokenKind::kSymbol && tokens[k].text == ";";
  };
  auto statementWord = [&](size_t k, const char* word) {
    return tokens[k].kind == TokenKind::kWord && tokens[k].upper == word;
  };
  while (i < tokens.size()) {
    if (statementWord(i, "PROC")) {
      ProgramPart step;
      step.isStep = true;
      step.line = tokens[i].line;
      step.column = tokens[i].column;
      if (i + 1 < tokens.size() && tokens[i + 1].kind == TokenKind::kWord)
        step.procedure = tokens[i + 1].upper;
      // The step runs to RUN; or QUIT; at the start of a statement, or to the next PROC.
      size_t k = i;
      // Starts false so that the PROC opening this step is not taken for the next one.
      bool atStatementStart = false;
      step.ended = false;
      while (k < tokens.size()) {
        // RUN or QUIT closes the step only when a semicolon comes directly after it; otherwise it
        // is kept as an ordinary token of the step.
        if (atStatementStart && (statementWord(k, "RUN") || statementWord(k, "QUIT")) &&
            k + 1 < tokens.size() && isSemicolon(k + 1)) {
          step.ended = true;
          break;
        }
        if (atStatementStart && statementWord(k, "PROC")) break;
        step.tokens.push_back(tokens[k]);
        atStatementStart = isSemicolon(k);
        ++k;
      }
      // Skips the closing word and its semicolon. A step cut short by another PROC resumes at that
      // PROC, and one cut short by the end of the input stays marked as not ended.
      i = step.ended ? k + 2 : k;
      parts.push_back(std::move(step));
      continue;
    }
    ProgramPart global;
    global.line = tokens[i].line;
    global.column = tokens[i].column;
    while (i < tokens.size() && !isSemicolon(i)) global.tokens.push_back(tokens[i++]);
    if (i < tokens.size()) ++i;
    // Stray semicolons produce no part.
    if (!global.tokens.empty()) parts.push_back(std::move(global));
  }
  return parts;
}

// The token must be an element of the given vector, not a copy, since its index comes from its
// address; otherwise the result is empty.
std::string macroReferenceMessage(const std::vector<Token>& tokens, const Token& token) {
  if (token.kind != TokenKind::kSymbol || token.text != "&" || tokens.empty() ||
      &token < tokens.data() || &token >= tokens.data() + tokens.size())
    return {};
  const size_t at = static_cast<size_t>(&token - tokens.data());
  if (at + 1 >= tokens.size() || tokens[at + 1].kind != TokenKind::kWord ||
      tokens[at + 1].offset != token.end)
    return {};
  const std::string& name = tokens[at + 1].text;
  return "&" + name +
         " refers to a macro variable, and macro variables are not substituted in procedure "
         "steps: write the value of " +
         name + " itself";
}

}  // namespace host
