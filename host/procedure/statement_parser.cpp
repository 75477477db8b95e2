// The grammar-driven statement parser. One statement at a time: its first word picks the
// statement of the grammar, then options are read by their kind (flags, numbers with their
// bounds, texts, data-set names, lists, groups, choices, bracketed sub-options). An error ends
// the statement (it is left out) and the parser goes on at the next ';'.
#include "host/procedure/statement_parser.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "runtime/missing.h"

namespace host {
namespace {

std::string_view trimDollar(std::string_view name) {
  return !name.empty() && name.back() == '$' ? name.substr(0, name.size() - 1) : name;
}

std::string formatNumber(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

// Names are compared without their case, as the statements read them.
std::string upperText(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A list of numbers as a message shows it: "200 50"; groups of them as "(1 2)(12)".
std::string listText(const std::vector<double>& numbers) {
  std::string text;
  for (double number : numbers) {
    if (!text.empty()) text.push_back(' ');
    text.append(formatNumber(number));
  }
  return text;
}

std::string groupsText(const std::vector<std::vector<double>>& groups) {
  std::string text;
  for (const std::vector<double>& group : groups) {
    text.push_back('(');
    text.append(listText(group));
    text.push_back(')');
  }
  return text;
}

std::string rangeText(double low, double high) {
  if (std::isinf(high)) return "at least " + formatNumber(low);
  if (std::isinf(low)) return "at most " + formatNumber(high);
  return "from " + formatNumber(low) + " to " + formatNumber(high);
}

class StepParser {
 public:
  StepParser(const ProcGrammar& grammar, const std::vector<Token>& tokens, StatementArena& arena,
             StatementParse& result, std::vector<Token>* programTokens)
      : grammar_(grammar),
        tokens_(tokens),
        arena_(arena),
        result_(result),
        programTokens_(programTokens) {}

  void run() {
    size_t at = 0;
    ProcStatement* last = nullptr;
    bool first = true;
    while (at < tokens_.size()) {
      size_t stop = at;
      while (stop < tokens_.size() && !isSymbol(stop, ";")) ++stop;
      ProcStatement* record = first ? parseProc(at, stop) : parseStatement(at, stop);
      if (first && record == nullptr) return;  // no PROC record: nothing to hang statements on
      if (record != nullptr) {
        if (last != nullptr)
          last->next = record;
        else
          result_.first = record;
        last = record;
      }
      first = false;
      if (stop == tokens_.size() && stop > at)
        error(tokens_[stop - 1], "the statement that ends here has no closing ';'", true);
      at = stop + 1;
    }
  }

 private:
  bool isSymbol(size_t at, const char* symbol) const {
    return at < tokens_.size() && tokens_[at].kind == TokenKind::kSymbol &&
           tokens_[at].text == symbol;
  }
  bool error(const Token& token, const std::string& text, bool after = false) {
    if (const std::string macro = macroReferenceMessage(tokens_, token); !macro.empty()) {
      result_.errors.push_back({token.line, token.column, macro});
      return false;
    }
    result_.errors.push_back(
        {token.line,
         after ? token.column + static_cast<int32_t>(token.end - token.offset) : token.column,
         text});
    return false;
  }
  bool errorAtEnd(const std::string& text) {
    return error(tokens_[stop_ - 1], text + " before the end of the statement", true);
  }

  ProcStatement* newRecord(const std::string& name, const Token& at) {
    auto* record = arena_.make<ProcStatement>();
    std::strncpy(record->name, name.c_str(), sizeof record->name - 1);
    record->values = arena_.make<ProcValue>(kProcValueSlots);
    record->line = at.line;
    record->column = at.column;
    return record;
  }

  ProcStatement* parseProc(size_t at, size_t stop) {
    stop_ = stop;
    pos_ = at + 2;  // PROC name
    if (at + 1 >= stop || tokens_[at + 1].kind != TokenKind::kWord) {
      error(tokens_[at], "PROC must be followed by the name of a procedure");
      return nullptr;
    }
    ProcStatement* record = newRecord(grammarMainName(grammar_.procNames), tokens_[at]);
    statementName_ = "PROC " + tokens_[at + 1].upper;
    if (!parseOptions(grammar_.procOptions, grammar_.procOptionCount, record, false))
      return nullptr;
    return record;
  }

  const ProcStatementGrammar* findStatement(const std::string& upper) const {
    for (int32_t i = 0; i < grammar_.statementCount; ++i)
      if (grammarNameMatches(grammar_.statements[i].names, upper)) return &grammar_.statements[i];
    return nullptr;
  }

  ProcStatement* parseStatement(size_t at, size_t stop) {
    stop_ = stop;
    if (at == stop) return nullptr;  // an empty statement
    // A statement label: a name and ':' before a statement of the procedure.
    std::string label;
    if (tokens_[at].kind == TokenKind::kWord && at + 2 < stop && isSymbol(at + 1, ":") &&
        tokens_[at + 2].kind == TokenKind::kWord && findStatement(tokens_[at + 2].upper)) {
      label = tokens_[at].text;
      if (label.size() > static_cast<size_t>(kProcStatementLabelLength)) {
        error(tokens_[at], "the statement label " + label + " is longer than " +
                               std::to_string(kProcStatementLabelLength) + " characters");
        return nullptr;
      }
      at += 2;
    }
    const Token& head = tokens_[at];
    if (head.kind != TokenKind::kWord) {
      error(head, "a statement must start with its name, not \"" + head.text + "\"");
      return nullptr;
    }
    const ProcStatementGrammar* statement = findStatement(head.upper);
    if (programTokens_ != nullptr && (statement == nullptr || startsAssignment(at + 1))) {
      const size_t end = std::min(stop + 1, tokens_.size());  // with its ';'
      programTokens_->insert(programTokens_->end(), tokens_.begin() + static_cast<long>(at),
                             tokens_.begin() + static_cast<long>(end));
      return nullptr;
    }
    if (statement == nullptr) {
      error(head, "unknown statement " + head.text + " in the PROC " +
                      grammarMainName(grammar_.procNames) + " step");
      return nullptr;
    }
    statementName_ = grammarMainName(statement->names);
    ProcStatement* record = newRecord(statementName_, head);
    std::memcpy(record->label, label.data(), label.size());
    pos_ = at + 1;
    if (!parseLead(*statement, record)) return nullptr;
    if (!parseOptions(statement->options, statement->optionCount, record, false)) return nullptr;
    return record;
  }

  const ProcOption* findOption(const ProcOption* options, int32_t count,
                               const std::string& word) const {
    for (int32_t i = 0; i < count; ++i)
      if (grammarNameMatches(options[i].names, word)) return &options[i];
    return nullptr;
  }

  bool parseLead(const ProcStatementGrammar& statement, ProcStatement* record) {
    if (statement.lead == kProcLeadNone) return true;
    if (statement.lead == kProcLeadItems) return parseLeadItems(statement, record);
    if (statement.lead == kProcLeadName) return parseLeadName(statement, record);
    std::vector<ProcWord> words;
    const bool model = statement.lead == kProcLeadModel;
    if (!readVariables(statement, words, model)) return false;
    if (words.empty()) {
      if (pos_ < stop_)
        return error(tokens_[pos_],
                     "a variable name is expected here, not \"" + tokens_[pos_].text + "\"");
      return errorAtEnd("the " + statementName_ + " statement needs a variable name");
    }
    if (statement.lead == kProcLeadVariable && words.size() > 1)
      return error(
          tokens_[wordTokens_[1]],
          "the " + statementName_ + " statement takes one variable, not also " + words[1].text);
    if (model) {
      storeVariables(record, statement.leadSlot, {words[0]});
      words.erase(words.begin());
      if (!words.empty())
        return error(tokens_[wordTokens_[1]],
                     "'=' is expected after the "
                     "dependent variable");
      if (isSymbol(pos_, "=")) {
        ++pos_;
        std::vector<ProcWord> regressors;
        if (!readVariables(statement, regressors, false)) return false;
        storeVariables(record, statement.leadSlot2, regressors);
      }
    } else {
      storeVariables(record, statement.leadSlot, words);
    }
    if (isSymbol(pos_, "/"))
      ++pos_;
    else if (statement.slashOptions && pos_ < stop_)
      return error(tokens_[pos_], "\"" + tokens_[pos_].text +
                                      "\" is not a variable name; the "
                                      "options of the " +
                                      statementName_ + " statement follow a '/'");
    return true;
  }

  // "(" integer ")" at pos_: the integer's token, or null.
  const Token* bareBracketedNumber() const {
    if (pos_ + 2 >= stop_ || !isSymbol(pos_, "(")) return nullptr;
    if (tokens_[pos_ + 1].kind != TokenKind::kNumber || !isSymbol(pos_ + 2, ")")) return nullptr;
    return &tokens_[pos_ + 1];
  }

  // An integer in [low, high] read by bareBracketedNumber, stored in `slot`; consumes "(n)".
  bool storeBareInteger(const Token& number, const std::string& where, double low, double high,
                        ProcStatement* record, int16_t slot) {
    if (number.number != std::floor(number.number))
      return error(number, "the value " + formatNumber(number.number) + " in brackets after " +
                               where + " must be an integer");
    if (number.number < low || number.number > high)
      return error(number, "the value " + formatNumber(number.number) + " in brackets after " +
                               where + " is out of range: it must be " + rangeText(low, high));
    if (ProcValue* value = slotOf(record, slot, number, kProcInteger))
      value->number = number.number;
    pos_ += 3;
    return true;
  }

  // A declared name, then an optional bracket holding a bare integer (leadSlot2) or some of the
  // statement's options.
  bool parseLeadName(const ProcStatementGrammar& statement, ProcStatement* record) {
    if (pos_ >= stop_ || tokens_[pos_].kind != TokenKind::kWord) {
      if (pos_ < stop_)
        return error(tokens_[pos_], "a name is expected here, not \"" + tokens_[pos_].text + "\"");
      return errorAtEnd("the " + statementName_ + " statement needs a name");
    }
    const Token& name = tokens_[pos_++];
    storeVariables(record, statement.leadSlot,
                   {{arena_.copy(name.text), name.line, name.column, 0, 0}});
    const Token* number = statement.leadSlot2 >= 0 ? bareBracketedNumber() : nullptr;
    if (number != nullptr) {
      if (!storeBareInteger(*number, name.text, 1, 32767, record, statement.leadSlot2))
        return false;
    } else if (isSymbol(pos_, "(")) {
      ++pos_;
      if (!parseOptions(statement.options, statement.optionCount, record, true)) return false;
      ++pos_;  // ')'
    }
    if (statement.slashOptions && isSymbol(pos_, "/")) ++pos_;
    return true;
  }

  // The statement's items as written, up to a '/' or the end symbol outside brackets; the
  // symbol that ends them is consumed.
  bool parseLeadItems(const ProcStatementGrammar& statement, ProcStatement* record) {
    const Token& first = tokens_[pos_ < stop_ ? pos_ : stop_ - 1];
    std::vector<ProcWord> items;
    int depth = 0;
    while (pos_ < stop_) {
      if (depth == 0 && ((statement.slashOptions && isSymbol(pos_, "/")) ||
                         (statement.markWord != nullptr && isSymbol(pos_, statement.markWord)))) {
        ++pos_;
        break;
      }
      if (isSymbol(pos_, "(")) ++depth;
      if (isSymbol(pos_, ")") && --depth < 0)
        return error(tokens_[pos_], "this ')' has no matching '('");
      items.push_back(readItem());
    }
    if (depth > 0) return errorAtEnd("a closing ')' is expected");
    storeItems(record, statement.leadSlot, first, items);
    return true;
  }

  // One item at pos_: "<=" and ">=" written together are one symbol; a quoted text followed
  // directly by N is a name literal.
  ProcWord readItem() {
    const Token& token = tokens_[pos_++];
    ProcWord item{nullptr, token.line, token.column, 0, kProcItemName};
    std::string text = token.text;
    switch (token.kind) {
      case TokenKind::kWord:
        break;
      case TokenKind::kNumber:
        item.itemKind = kProcItemNumber;
        break;
      case TokenKind::kText:
        item.itemKind = kProcItemText;
        if (pos_ < stop_ && tokens_[pos_].kind == TokenKind::kWord &&
            tokens_[pos_].offset == token.end && tokens_[pos_].upper == "N") {
          item.itemKind = kProcItemName;
          ++pos_;
        }
        break;
      case TokenKind::kSymbol:
        item.itemKind = kProcItemSymbol;
        if ((text == "<" || text == ">") && isSymbol(pos_, "=") &&
            tokens_[pos_].offset == token.end) {
          text += "=";
          ++pos_;
        }
        break;
    }
    item.text = arena_.copy(text);
    return item;
  }

  void storeItems(ProcStatement* record, int16_t slot, const Token& at,
                  const std::vector<ProcWord>& items) {
    ProcValue* value = slotOf(record, slot, at, kProcItemList);
    if (value == nullptr) return;
    auto* copy = arena_.make<ProcWord>(items.size());
    for (size_t i = 0; i < items.size(); ++i) copy[i] = items[i];
    value->count = static_cast<int32_t>(items.size());
    value->pointer = copy;
  }

  // [=] ( items ): the items inside the brackets, nested brackets kept as items; or = item.
  bool parseBracketedItems(const ProcOption& option, const Token& keyword, ProcStatement* record) {
    const bool equals = isSymbol(pos_, "=");
    if (equals) ++pos_;
    if (equals && pos_ < stop_ && !isSymbol(pos_, "(")) {
      const Token& at = tokens_[pos_];
      const bool signedNumber = (isSymbol(pos_, "-") || isSymbol(pos_, "+")) && pos_ + 1 < stop_ &&
                                tokens_[pos_ + 1].kind == TokenKind::kNumber;
      std::vector<ProcWord> items{readItem()};
      if (signedNumber) items.push_back(readItem());  // = -2: the sign and the number
      storeItems(record, option.slot, at, items);
      return true;
    }
    if (!isSymbol(pos_, "("))
      return error(keyword, "a bracketed list is expected after " + keyword.text, true);
    const Token& open = tokens_[pos_++];
    std::vector<ProcWord> items;
    int depth = 0;
    while (pos_ < stop_ && !(depth == 0 && isSymbol(pos_, ")"))) {
      if (isSymbol(pos_, "(")) ++depth;
      if (isSymbol(pos_, ")")) --depth;
      items.push_back(readItem());
    }
    if (pos_ >= stop_) return errorAtEnd("a closing ')' is expected");
    ++pos_;
    storeItems(record, option.slot, open, items);
    return true;
  }

  bool readVariables(const ProcStatementGrammar& statement, std::vector<ProcWord>& words,
                     bool stopAtEquals) {
    wordTokens_.clear();
    bool marked = false;
    while (pos_ < stop_ && tokens_[pos_].kind == TokenKind::kWord) {
      const Token& token = tokens_[pos_];
      if (statement.markWord != nullptr && grammarNameMatches(statement.markWord, token.upper)) {
        marked = true;
        ++pos_;
        continue;
      }
      if (!statement.slashOptions &&
          findOption(statement.options, statement.optionCount, token.upper) != nullptr)
        break;  // the options begin
      words.push_back({arena_.copy(token.text), token.line, token.column, marked ? 1 : 0, 0});
      wordTokens_.push_back(pos_);
      marked = false;
      ++pos_;
      if (stopAtEquals && isSymbol(pos_, "=")) break;
    }
    if (marked)
      return errorAtEnd("a variable name is expected after " + std::string(statement.markWord));
    return true;
  }

  void storeVariables(ProcStatement* record, int16_t slot, const std::vector<ProcWord>& words) {
    if (slot < 0 || slot >= kProcValueSlots) return;
    auto* copy = arena_.make<ProcWord>(words.size());
    for (size_t i = 0; i < words.size(); ++i) copy[i] = words[i];
    ProcValue& value = record->values[slot];
    value.present = 1;
    value.kind = kProcVariableList;
    value.count = static_cast<int32_t>(words.size());
    value.pointer = copy;
    if (!words.empty()) {
      value.line = static_cast<int16_t>(std::min(words[0].line, 32767));
      value.column = words[0].column;
    }
  }

  static void setFlag(ProcStatement* record, int16_t flag) {
    if (flag < 0 || flag >= kProcFlagBytes * 8) return;
    record->flags[flag / 8] |= static_cast<uint8_t>(1u << (7 - flag % 8));
  }

  ProcValue* slotOf(ProcStatement* record, int16_t slot, const Token& at, uint8_t kind) {
    if (slot < 0 || slot >= kProcValueSlots) return nullptr;
    ProcValue& value = record->values[slot];
    const int32_t repeats = value.present != 0 ? value.repeats + 1 : 0;
    value = ProcValue{};
    value.present = 1;
    value.repeats = repeats;
    value.kind = kind;
    value.line = static_cast<int16_t>(std::min(at.line, 32767));
    value.column = at.column;
    return &value;
  }

  bool parseOptions(const ProcOption* options, int32_t count, ProcStatement* record,
                    bool inBrackets) {
    while (pos_ < stop_) {
      const Token& token = tokens_[pos_];
      if (inBrackets && isSymbol(pos_, ")")) return true;
      if (inBrackets && isSymbol(pos_, ",")) {  // options in brackets may be comma-separated
        ++pos_;
        continue;
      }
      if (token.kind != TokenKind::kWord)
        return error(token, "an option of the " + statementName_ +
                                " statement is expected "
                                "here, not \"" +
                                token.text + "\"");
      const ProcOption* option = findOption(options, count, token.upper);
      // A statement's name, or RUN, where an option was expected: the ';' before it is missing.
      if (option == nullptr && !inBrackets &&
          (token.upper == "RUN" || token.upper == "QUIT" || findStatement(token.upper) != nullptr))
        return error(token, token.upper + " starts a statement, but the " + statementName_ +
                                " statement before it has no ';': add ';' before " + token.upper);
      if (option == nullptr)
        return error(token,
                     "unknown option " + token.text + " in the " + statementName_ + " statement");
      ++pos_;
      if (!parseOption(*option, token, record)) return false;
    }
    if (inBrackets) return errorAtEnd("a closing ')' is expected");
    return true;
  }

  bool expectEquals(const Token& keyword) {
    if (isSymbol(pos_, "=")) {
      ++pos_;
      if (pos_ >= stop_) return errorAtEnd("a value of " + keyword.text + "= is expected");
      return true;
    }
    return error(keyword, "'=' and a value are expected after " + keyword.text, true);
  }

  // A number with an optional sign; `where` names the option in messages.
  bool readNumber(const std::string& where, double& number, const Token*& at) {
    double sign = 1;
    if (isSymbol(pos_, "-") || isSymbol(pos_, "+")) {
      sign = tokens_[pos_].text == "-" ? -1 : 1;
      ++pos_;
    }
    if (pos_ >= stop_) return errorAtEnd("a number for " + where + " is expected");
    at = &tokens_[pos_];
    if (at->kind != TokenKind::kNumber)
      return error(*at, "a number for " + where + " is expected here, not \"" + at->text + "\"");
    number = sign * at->number;
    ++pos_;
    return true;
  }

  bool checkNumber(const ProcOption& option, const std::string& where, double value,
                   const Token& at, double low, double high) {
    if (option.kind == kProcInteger || option.kind == kProcGroups) {
      if (value != std::floor(value))
        return error(at,
                     "the value " + formatNumber(value) + " of " + where + " must be an integer");
    }
    if (value < low || value > high)
      return error(at, "the value " + formatNumber(value) + " of " + where +
                           " is out of range: it must be " + rangeText(low, high));
    return true;
  }

  // A choice that gives a slot its constant is one of several exclusive values: one slot holds
  // one of them, so a second choice of the statement that gives the slot another constant, alone
  // after '=' or in a bracketed list (ALIGN=B ALIGN=E, ALIGN=(B E)), contradicts the first.
  // Choices that only set flags add up (PRINT=(SMOOTH FILTER)).
  bool parseChoice(const ProcChoice* choices, int32_t count, const std::string& where,
                   ProcStatement* record) {
    const Token& token = tokens_[pos_];
    if (token.kind != TokenKind::kWord)
      return error(token, "a value of " + where + " is expected here, not \"" + token.text + "\"");
    const ProcChoice* choice = nullptr;
    for (int32_t i = 0; i < count && choice == nullptr; ++i)
      if (grammarNameMatches(choices[i].names, token.upper)) choice = &choices[i];
    if (choice == nullptr)
      return error(token, "unknown value " + token.text + " of " + where + " in the " +
                              statementName_ + " statement");
    ++pos_;
    if (const ProcValue* before =
            choice->slot >= 0 ? givenBefore(record, choice->slot, kProcNumber) : nullptr;
        before != nullptr && before->number != choice->constant)
      for (int32_t i = 0; i < count; ++i)
        if (choices[i].slot == choice->slot && choices[i].constant == before->number)
          return givenTwice(token, where, grammarMainName(choices[i].names),
                            grammarMainName(choice->names));
    setFlag(record, choice->flag);
    if (choice->slot >= 0)
      slotOf(record, choice->slot, token, kProcNumber)->number = choice->constant;
    if (choice->subOptionCount > 0 && isSymbol(pos_, "(")) {
      ++pos_;
      if (!parseOptions(choice->subOptions, choice->subOptionCount, record, true)) return false;
      ++pos_;  // ')'
      return true;
    }
    if (choice->subChoiceCount > 0 && isSymbol(pos_, "("))
      return parseChoiceList(choice->subChoices, choice->subChoiceCount,
                             grammarMainName(choice->names), record, true);
    return true;
  }

  bool parseChoiceList(const ProcChoice* choices, int32_t count, const std::string& where,
                       ProcStatement* record, bool bracketsOnly) {
    if (isSymbol(pos_, "(")) {
      ++pos_;
      bool any = false;
      while (pos_ < stop_ && !isSymbol(pos_, ")")) {
        if (isSymbol(pos_, ",")) {
          ++pos_;
          continue;
        }
        if (!parseChoice(choices, count, where, record)) return false;
        any = true;
      }
      if (pos_ >= stop_) return errorAtEnd("a closing ')' is expected");
      if (!any) return error(tokens_[pos_], "the list of " + where + " is empty");
      ++pos_;
      return true;
    }
    if (bracketsOnly) return true;
    return parseChoice(choices, count, where, record);
  }

  bool parseOption(const ProcOption& option, const Token& keyword, ProcStatement* record) {
    const std::string where = grammarMainName(option.names) + "=";
    if (option.altSlot >= 0 &&
        (option.kind == kProcFlag || option.kind == kProcItems || option.kind == kProcDataSet))
      if (const Token* number = bareBracketedNumber())
        if (!storeBareInteger(*number, keyword.text, option.low, option.high, record,
                              option.altSlot))
          return false;
    if (option.preChoiceCount > 0 && isSymbol(pos_, "(")) {
      if (!parseChoiceList(option.preChoices, option.preChoiceCount, grammarMainName(option.names),
                           record, true))
        return false;
    }
    if (option.preOptionCount > 0 && isSymbol(pos_, "(")) {
      ++pos_;
      if (!parseOptions(option.preOptions, option.preOptionCount, record, true)) return false;
      ++pos_;  // ')'
    }
    const bool standsAlone =
        !isSymbol(pos_, "=") && !(option.kind == kProcSubOptions && isSymbol(pos_, "("));
    if (option.kind == kProcFlag || (option.valueOptional && standsAlone)) {
      if (option.kind != kProcFlag && option.kind != kProcChoices && option.slot >= 0 &&
          standsAlone) {
        // an optional value not given: the option is present without a value
      }
      setFlag(record, option.flag);
      if (option.kind == kProcFlag && isSymbol(pos_, "="))
        return error(tokens_[pos_], keyword.text + " takes no value");
      return true;
    }
    if (option.kind != kProcChoices) setFlag(record, option.flag);
    switch (option.kind) {
      case kProcItems:
        return parseBracketedItems(option, keyword, record);
      case kProcSubOptions: {
        if (isSymbol(pos_, "=") && isSymbol(pos_ + 1, "(")) ++pos_;  // OPTION=( ... )
        if (!isSymbol(pos_, "("))
          return error(keyword, "a bracketed list of options is expected after " + keyword.text,
                       true);
        ++pos_;
        if (!parseOptions(option.subOptions, option.subOptionCount, record, true)) return false;
        ++pos_;  // ')'
        return true;
      }
      case kProcChoices:
        if (!expectEquals(keyword)) return false;
        return parseChoiceList(option.choices, option.choiceCount, where, record, false);
      case kProcNumber:
      case kProcInteger: {
        if (!expectEquals(keyword)) return false;
        double number = 0;
        const Token* at = nullptr;
        if (!readNumber(where, number, at)) return false;
        if (!checkNumber(option, where, number, *at, option.low, option.high)) return false;
        if (const ProcValue* before = givenBefore(record, option.slot, option.kind);
            before != nullptr && before->number != number)
          return givenTwice(*at, where, formatNumber(before->number), formatNumber(number));
        slotOf(record, option.slot, *at, option.kind)->number = number;
        return true;
      }
      case kProcText: {
        if (!expectEquals(keyword)) return false;
        const Token& token = tokens_[pos_];
        if (token.kind != TokenKind::kText && token.kind != TokenKind::kWord)
          return error(token,
                       "a text for " + where + " is expected here, not \"" + token.text + "\"");
        ++pos_;
        return storeWord(record, option, token, token.text, kProcText);
      }
      case kProcDataSet: {
        if (!expectEquals(keyword)) return false;
        const Token& token = tokens_[pos_];
        if (token.kind != TokenKind::kWord)
          return error(token, "a data set name (LIBRARY.MEMBER or MEMBER) is expected after " +
                                  where + ", not \"" + token.text + "\"");
        std::string name = token.text;
        ++pos_;
        if (isSymbol(pos_, ".")) {
          ++pos_;
          if (pos_ >= stop_ || tokens_[pos_].kind != TokenKind::kWord)
            return error(pos_ < stop_ ? tokens_[pos_] : token,
                         "a member name is expected after " + name + ".");
          name += "." + tokens_[pos_].text;
          ++pos_;
        }
        return storeWord(record, option, token, name, kProcDataSet);
      }
      case kProcInterval: {
        if (!expectEquals(keyword)) return false;
        const Token& token = tokens_[pos_];
        if (token.kind != TokenKind::kWord && token.kind != TokenKind::kText)
          return error(token, "an interval name is expected after " + where + ", not \"" +
                                  token.text + "\"");
        std::string name = token.upper;
        int64_t end = token.end;
        ++pos_;
        // MONTH.2, WEEKDAY17W, QTR2.3: the pieces written without blanks form one name.
        while (token.kind == TokenKind::kWord && pos_ < stop_ && tokens_[pos_].offset == end &&
               tokens_[pos_].text != ";" && tokens_[pos_].text != "=" &&
               tokens_[pos_].text != "(" && tokens_[pos_].text != ")") {
          name += tokens_[pos_].upper;
          end = tokens_[pos_].end;
          ++pos_;
        }
        return storeWord(record, option, token, name, kProcInterval);
      }
      case kProcNumberList:
      case kProcGroups:
        if (!expectEquals(keyword)) return false;
        return parseList(option, where, record);
      default:
        return error(keyword, "the grammar gives " + keyword.text + " an unknown kind");
    }
  }

  // The value an option of the statement gave the slot before, as the same kind of value; null
  // when none did.
  static const ProcValue* givenBefore(const ProcStatement* record, int16_t slot, uint8_t kind) {
    if (slot < 0 || slot >= kProcValueSlots) return nullptr;
    const ProcValue& value = record->values[slot];
    return value.present != 0 && value.kind == kind ? &value : nullptr;
  }

  // An option given twice with two values: the step cannot know which was meant (the later one
  // used to win without a word). The same value twice is no contradiction.
  bool givenTwice(const Token& at, const std::string& where, const std::string& first,
                  const std::string& second) {
    return error(at, where + " is given twice in the " + statementName_ + " statement, as " +
                         first + " and as " + second + ": give it once");
  }

  bool storeWord(ProcStatement* record, const ProcOption& option, const Token& at,
                 const std::string& text, uint8_t kind) {
    if (const ProcValue* before = givenBefore(record, option.slot, kind);
        before != nullptr && before->pointer != nullptr) {
      const std::string first = static_cast<const ProcWord*>(before->pointer)->text;
      if (upperText(first) != upperText(text))
        return givenTwice(at, grammarMainName(option.names) + "=", first, text);
    }
    ProcValue* value = slotOf(record, option.slot, at, kind);
    if (value == nullptr) return true;
    auto* word = arena_.make<ProcWord>();
    *word = {arena_.copy(text), at.line, at.column, 0, 0};
    value->pointer = word;
    return true;
  }

  // One number of a list, checked against the option's bounds; a ',' before it is skipped.
  bool readListNumber(const ProcOption& option, const std::string& where,
                      std::vector<double>& numbers) {
    if (isSymbol(pos_, ",")) {
      ++pos_;
      return true;
    }
    double number = 0;
    const Token* at = nullptr;
    if (!readNumber(where, number, at)) return false;
    if (!checkNumber(option, where, number, *at, option.low, option.high)) return false;
    numbers.push_back(number);
    return true;
  }

  bool readBracketedNumbers(const ProcOption& option, const std::string& where,
                            std::vector<double>& numbers) {
    ++pos_;  // '('
    while (pos_ < stop_ && !isSymbol(pos_, ")"))
      if (!readListNumber(option, where, numbers)) return false;
    if (pos_ >= stop_) return errorAtEnd("a closing ')' is expected");
    ++pos_;
    return true;
  }

  bool parseList(const ProcOption& option, const std::string& where, ProcStatement* record) {
    const Token& first = tokens_[pos_];
    const bool bracketed = isSymbol(pos_, "(");
    if (!bracketed && option.altSlot >= 0) {
      double number = 0;
      const Token* at = nullptr;
      if (!readNumber(where, number, at)) return false;
      if (!checkNumber(option, where, number, *at, std::min(option.low, 0.0), option.high))
        return false;
      if (const ProcValue* before = givenBefore(record, option.altSlot, kProcInteger);
          before != nullptr && before->number != number)
        return givenTwice(*at, where, formatNumber(before->number), formatNumber(number));
      slotOf(record, option.altSlot, *at, kProcInteger)->number = number;
      return true;
    }
    if (option.kind == kProcGroups) {
      if (!bracketed) return error(first, "a bracketed group of values is expected after " + where);
      std::vector<std::vector<double>> groups;
      while (isSymbol(pos_, "(")) {
        groups.emplace_back();
        if (!readBracketedNumbers(option, where, groups.back())) return false;
      }
      if (const ProcValue* before = givenBefore(record, option.slot, kProcGroups);
          before != nullptr) {
        const auto* earlier = static_cast<const ProcGroup*>(before->pointer);
        std::vector<std::vector<double>> earlierGroups(static_cast<size_t>(before->count));
        for (size_t g = 0; g < earlierGroups.size(); ++g)
          earlierGroups[g].assign(earlier[g].values, earlier[g].values + earlier[g].count);
        if (earlierGroups != groups)
          return givenTwice(first, where, groupsText(earlierGroups), groupsText(groups));
      }
      ProcValue* value = slotOf(record, option.slot, first, kProcGroups);
      if (value == nullptr) return true;
      auto* copy = arena_.make<ProcGroup>(groups.size());
      for (size_t g = 0; g < groups.size(); ++g) {
        auto* values = arena_.make<double>(groups[g].size());
        std::copy(groups[g].begin(), groups[g].end(), values);
        copy[g] = {static_cast<int32_t>(groups[g].size()), values};
      }
      value->count = static_cast<int32_t>(groups.size());
      value->pointer = copy;
      return true;
    }
    std::vector<double> numbers;
    if (bracketed) {
      if (!readBracketedNumbers(option, where, numbers)) return false;
    } else {
      while (pos_ < stop_ && (tokens_[pos_].kind == TokenKind::kNumber ||
                              ((isSymbol(pos_, "-") || isSymbol(pos_, "+")) && pos_ + 1 < stop_ &&
                               tokens_[pos_ + 1].kind == TokenKind::kNumber) ||
                              isSymbol(pos_, ",")))
        if (!readListNumber(option, where, numbers)) return false;
      if (numbers.empty())
        return error(first,
                     "a number for " + where + " is expected here, not \"" + first.text + "\"");
    }
    if (const ProcValue* before = givenBefore(record, option.slot, kProcNumberList);
        before != nullptr) {
      const auto* earlier = static_cast<const double*>(before->pointer);
      const std::vector<double> firstList(earlier, earlier + before->count);
      if (firstList != numbers)
        return givenTwice(first, where, listText(firstList), listText(numbers));
    }
    ProcValue* value = slotOf(record, option.slot, first, kProcNumberList);
    if (value == nullptr) return true;
    auto* copy = arena_.make<double>(numbers.size());
    std::copy(numbers.begin(), numbers.end(), copy);
    value->count = static_cast<int32_t>(numbers.size());
    value->pointer = copy;
    return true;
  }

  // Whether the token at `at` (after a statement's first word) makes it an assignment.
  bool startsAssignment(size_t at) const {
    if (at >= stop_ || tokens_[at].kind != TokenKind::kSymbol) return false;
    const std::string& text = tokens_[at].text;
    return text == "[" || text == "{" ||
           (text == "=" && !(at + 1 < stop_ && tokens_[at + 1].offset == tokens_[at].end &&
                             tokens_[at + 1].text == "="));
  }

  const ProcGrammar& grammar_;
  const std::vector<Token>& tokens_;
  StatementArena& arena_;
  StatementParse& result_;
  std::vector<Token>* programTokens_ = nullptr;
  size_t pos_ = 0;
  size_t stop_ = 0;
  std::string statementName_;
  std::vector<size_t> wordTokens_;
};

}  // namespace

const char* StatementArena::copy(const std::string& text) {
  char* copy = make<char>(text.size() + 1);
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

bool grammarNameMatches(const char* names, const std::string& word) {
  std::string_view rest(names);
  const std::string_view wanted = trimDollar(word);
  while (!rest.empty()) {
    const size_t bar = rest.find('|');
    const std::string_view name = rest.substr(0, bar);
    if (trimDollar(name) == wanted) return true;
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  return false;
}

std::string grammarMainName(const char* names) {
  const std::string_view all(names);
  return std::string(trimDollar(all.substr(0, all.find('|'))));
}

StatementParse parseStep(const ProcGrammar& grammar, const std::vector<Token>& tokens,
                         StatementArena& arena, std::vector<Token>* programTokens) {
  StatementParse result;
  if (tokens.empty()) return result;
  StepParser(grammar, tokens, arena, result, programTokens).run();
  return result;
}

}  // namespace host
