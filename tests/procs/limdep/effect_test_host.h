// A stand-in for the host statement parser in the effect-language tests: a small data set of
// variables, the procedure's two variable lists, a tokenizer of effect texts and a driver that
// issues the MODEL statement's semantic actions in the order the grammar issues them.
#pragma once

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "procs/limdep/statements/effect_language.h"

namespace limdep::testing {

// `type` drives the numeric and character selections in expand(), where 1 is numeric, so a
// variable given only a name counts as numeric.
struct FakeVariable {
  std::string name;
  int32_t type = 1;  // 2 = character
};

struct IssuedMessage {
  int32_t set = 0;
  int32_t number = 0;
  std::vector<std::string> args;
};

// A test builds the host, sets the public fields it needs, takes a state from newState() and feeds
// it through parseItems() or act(). What the parser does comes back through the callbacks into
// `messages`, `filed`, `status` and the other public fields. The callbacks capture `this`, so the
// host must stay in place and outlive each state made from it.
class EffectTestHost {
 public:
  // Variables are numbered from 1 in the order given; `classNames` are placed in list 2 as the
  // CLASS statement would.
  EffectTestHost(std::vector<FakeVariable> variables, const std::vector<std::string>& classNames)
      : variables_(std::move(variables)) {
    // A name that is not in the data set is stored as 0, because find() reports no match that way.
    for (const std::string& name : classNames) classList.push_back(find(name));
    statementList_.push_back({"MODEL", ""});
  }

  // EFFECT statements before the MODEL statement.
  void addEffectStatement(const std::string& name) {
    // Inserting before the last entry relies on the constructor having put MODEL there. Adding E1
    // and then E2 gives E1, E2, MODEL, so the EFFECT statements keep the order of the calls.
    statementList_.insert(statementList_.end() - 1, EffectStatementView{"EFFECT", name});
  }

  // Case is ignored and the first match wins. The result is a 1-based variable number, or 0 for no
  // match, which expand() uses as a false value.
  int32_t find(std::string_view name) const {
    for (size_t i = 0; i < variables_.size(); ++i)
      if (sameName(variables_[i].name, name)) return static_cast<int32_t>(i) + 1;
    return 0;
  }

  std::string variableName(int32_t number) const {
    return number >= 1 && static_cast<size_t>(number) <= variables_.size()
               ? variables_[static_cast<size_t>(number) - 1].name
               : std::string();
  }

  EffectHost callbacks() {
    EffectHost host;
    host.status = [this] { return status; };
    host.setStatus = [this](int32_t value) { status = value; };
    host.endStep = [this](int32_t value) { endedWith = value; };
    host.message = [this](int32_t set, int32_t number, const std::vector<std::string>& args) {
      messages.push_back({set, number, args});
    };
    host.internalError = [this](std::string_view text) { internalErrors.emplace_back(text); };
    host.statementName = [] { return std::string("MODEL"); };
    // This must agree with `statementList` below, which returns `filed` for slot 2 and null for
    // the others.
    host.listSlot = [] { return 2; };
    host.statements = [this] { return statementList_; };
    host.statementList = [this](int32_t slot) { return slot == 2 ? &filed : nullptr; };
    // Tokens are 1-based, and 0 means there is none. With three tokens, 1 gives 2, 2 gives 3, and
    // 3 gives 0.
    host.nextToken = [this](EffectToken token) {
      return token >= 1 && static_cast<size_t>(token) < tokens_.size() ? token + 1 : 0;
    };
    // A token outside the list reads as ";", the same end marker that token() gives the driver.
    host.tokenText = [this](EffectToken token) {
      return token >= 1 && static_cast<size_t>(token) <= tokens_.size()
                 ? tokens_[static_cast<size_t>(token) - 1]
                 : std::string(";");
    };
    // Unlike `tokenText`, this indexes without a range test, so the token must be one of the
    // current list.
    host.readNumber = [this](EffectToken token, double* value) {
      *value = std::strtod(tokens_[static_cast<size_t>(token) - 1].c_str(), nullptr);
      return true;
    };
    host.currentConstant = [this](EffectConstant* constant) {
      *constant = constant_;
      return true;
    };
    host.hasVariableContext = [this] { return variableContext; };
    host.findVariable = [this](std::string_view name) { return find(name); };
    host.variableInfo = [this](int32_t number, EffectVariableInfo* info) {
      if (number < 1 || static_cast<size_t>(number) > variables_.size()) return false;
      info->name = variables_[static_cast<size_t>(number) - 1].name;
      info->type = variables_[static_cast<size_t>(number) - 1].type;
      return true;
    };
    host.expandList = [this](const EffectListRequest& request, std::vector<int32_t>* numbers,
                             std::vector<std::string>* names) {
      return expand(request, numbers, names);
    };
    // The parser gets pointers to the live vectors, so a test can change a list between two
    // actions and the next lookup sees it.
    host.procedureList = [this](int32_t list) {
      return list == 1 ? &continuousList : list == 2 ? &classList : nullptr;
    };
    // The result only tells equal (0) from different (1); it gives no sort order.
    host.compareNames = [](std::string_view a, std::string_view b) -> int64_t {
      return sameName(a, b) ? 0 : 1;
    };
    host.statementNames = [this] { return &ownNames; };
    host.statementPositions = [this] { return &ownPositions; };
    host.procedureNames = [this](int32_t list) { return list == 3 ? &factorNames : nullptr; };
    // This is copied when callbacks() runs, whereas `status` and `variableContext` are read at
    // each call. Set `debug` before calling newState().
    host.debug = debug;
    host.printLine = [this](std::string_view line) { printed.emplace_back(line); };
    return host;
  }

  // States made from one host share its records: messages and status from an earlier state are
  // still there for the next one.
  std::unique_ptr<EffectParseState> newState(int32_t maxNameLength = 32) {
    return std::make_unique<EffectParseState>(callbacks(), maxNameLength);
  }

  // Issues the actions of the MODEL statement's effect items for `text` ("A B*C x1-x3 ...").
  void parseItems(EffectParseState& state, const std::string& text) {
    // The tokens are replaced and the position restarts, but `status` is kept. A nonzero status
    // stops the loop before the next item, or before the first if it was already set.
    tokens_ = tokenize(text);
    at_ = 0;
    while (at_ < tokens_.size() && status == 0) item(state);
  }

  // One action with the token at `tokenIndex` (0-based; -1 none) as look-ahead.
  int32_t act(EffectParseState& state, int16_t code, int16_t argument = 0, EffectToken token = 0) {
    // The token passed on is 1-based, as tokenId() and setTokens() give it; the default 0 passes
    // no look-ahead.
    EffectActionRecord record;
    record.route = 1;
    record.code = code;
    record.argument = argument;
    return effParseModelStatement(state, token, record);
  }

  void setConstant(EffectConstant constant) { constant_ = std::move(constant); }
  // Tokens for actions issued by hand: returns the token of the first.
  EffectToken setTokens(std::vector<std::string> tokens) {
    tokens_ = std::move(tokens);
    return 1;
  }

  std::vector<std::string> chainNames(const EffectParseState& state) const {
    std::vector<std::string> names;
    for (const EffectNode* effect : effChain(state)) names.push_back(effect->name);
    return names;
  }

  std::vector<int32_t> messageNumbers() const {
    std::vector<int32_t> numbers;
    for (const IssuedMessage& message : messages) numbers.push_back(message.number);
    return numbers;
  }

  std::vector<int32_t> continuousList;
  std::vector<int32_t> classList;
  std::vector<EffectNode*> filed;
  std::vector<IssuedMessage> messages;
  std::vector<std::string> internalErrors;
  int32_t status = 0;
  int32_t endedWith = 0;
  bool variableContext = true;
  bool debug = false;
  // The current statement's own names and used positions; the factor names of list 3.
  std::vector<std::string> ownNames;
  std::vector<int32_t> ownPositions;
  std::vector<std::string> factorNames;
  std::vector<std::string> printed;

 private:
  // The sizes are compared first, so the loop can index both names by one counter. The casts
  // matter because toupper is undefined for negative char values.
  static bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(a[i])) !=
          std::toupper(static_cast<unsigned char>(b[i])))
        return false;
    return true;
  }

  // Splits without regard to grammar: "B*C x1--x3" becomes B, *, C, x1, -, -, x3. item() depends
  // on the two dashes arriving as separate tokens.
  static std::vector<std::string> tokenize(const std::string& text) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size()) {
      const char c = text[i];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
      } else if (c == '\'' || c == '"') {  // a name literal 'a b'n
        // The token keeps its quotes and the one suffix character after them. For 'a b'n at
        // position 0 the closing quote is at 4, so six characters are taken and scanning resumes
        // at 6.
        const size_t close = text.find(c, i + 1);
        tokens.push_back(text.substr(i, close + 2 - i));
        i = close + 2;
      } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.') {
        size_t j = i;
        while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) ||
                                   text[j] == '_' || text[j] == '.'))
          ++j;
        tokens.push_back(text.substr(i, j - i));
        i = j;
      } else {
        tokens.push_back(std::string(1, c));
        ++i;
      }
    }
    return tokens;
  }

  const std::string& token() const {
    // The end marker is static because the function returns a reference, which must stay valid
    // after the call.
    static const std::string end = ";";
    return at_ < tokens_.size() ? tokens_[at_] : end;
  }
  EffectToken tokenId() const { return static_cast<EffectToken>(at_) + 1; }
  bool upperIs(const char* word) const {
    std::string upper = token();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper == word;
  }

  // Issues 0 to open, 1 for each crossed name, 2 for each nested name and 5 to close. B*C(D) gives
  // 0, 1 with B, 1 with C, 2 with D, 5. The stars and parentheses are consumed without an action
  // of their own.
  void term(EffectParseState& state) {
    act(state, 0);
    act(state, 1, 0, tokenId());
    ++at_;
    while (token() == "*") {
      ++at_;
      act(state, 1, 0, tokenId());
      ++at_;
    }
    if (token() == "(") {
      ++at_;
      // The bound on `at_` ends the loop when the closing parenthesis is absent, since token()
      // would then return ";" forever. Stars are optional here, so (D E) and (D*E) issue the same
      // actions.
      while (at_ < tokens_.size() && token() != ")") {
        if (token() == "*") ++at_;
        act(state, 2, 0, tokenId());
        ++at_;
      }
      ++at_;
    }
    act(state, 5);
  }

  // Each item is framed by 8 and 7 at the start and 6 at the end. A|B gives 8, 7, the term A, 10
  // with argument 0, the term B, 6. The connector's action thus comes between its two terms.
  void item(EffectParseState& state) {
    act(state, 8, 0);
    act(state, 7, 0);
    // These forms have no term. The text "x:" therefore goes out as two items: x as an ordinary
    // effect, then ":" alone with argument 5.
    if (upperIs("_NUMERIC_") || upperIs("_CHARACTER_") || upperIs("_CHAR_") || token() == ":") {
      act(state, 10, upperIs("_NUMERIC_") ? 6 : token() == ":" ? 5 : 7);
      ++at_;
      act(state, 6);
      return;
    }
    term(state);
    for (;;) {
      if (token() == "|") {
        act(state, 10, 0);
        ++at_;
      } else if (token() == "-") {
        ++at_;
        // Argument 1 is x1-x3, 2 is a--b, 3 is a-numeric-b and 4 is a-character-b. The keyword
        // counts only when another dash follows, so in x-numeric the word is the right-hand term.
        int16_t kind = 1;
        if (token() == "-") {
          kind = 2;
          ++at_;
        } else if ((upperIs("NUMERIC") || upperIs("CHARACTER")) && at_ + 1 < tokens_.size() &&
                   tokens_[at_ + 1] == "-") {
          kind = upperIs("NUMERIC") ? 3 : 4;
          at_ += 2;
        }
        act(state, 10, kind);
      } else {
        break;
      }
      term(state);
    }
    if (token() == "@") {
      ++at_;
      act(state, 12, 0, tokenId());
      ++at_;
    }
    act(state, 6);
  }

  // List expansions over the data set: numbered ranges by their numeric suffix, positional
  // ranges in data set order (all, numeric or character), prefixes, all numeric or character.
  int32_t expand(const EffectListRequest& request, std::vector<int32_t>* numbers,
                 std::vector<std::string>*) {
    // Cuts a name before its trailing digits: x10 gives "x" and 10, and a name without digits
    // gives -1.
    auto split = [](const std::string& name) {
      size_t digits = name.size();
      while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
      return std::pair{name.substr(0, digits),
                       digits < name.size() ? std::atol(name.c_str() + digits) : -1L};
    };
    const int32_t n = static_cast<int32_t>(variables_.size());
    switch (request.listKind) {
      case 2: {
        // The stem comes from the first name alone. For x1-x3 the names x1, x2 and x3 are looked
        // up, and those not in the data set are skipped.
        const auto [stem, from] = split(request.first);
        const auto to = split(request.second).second;
        for (long k = from; k <= to; ++k)
          if (int32_t number = find(stem + std::to_string(k))) numbers->push_back(number);
        break;
      }
      // An unknown name at either end is number 0, which fails the loop condition and leaves the
      // range empty, as does a first variable placed after the second.
      case 3:
      case 4:
      case 5:
        for (int32_t v = find(request.first); v >= 1 && v <= find(request.second); ++v)
          if (request.listKind == 3 || variables_[v - 1].type == (request.listKind == 4 ? 1 : 2))
            numbers->push_back(v);
        break;
      // A name shorter than the prefix cannot match, because sameName() compares the lengths.
      case 6:
        for (int32_t v = 1; v <= n; ++v)
          if (sameName(variables_[v - 1].name.substr(0, request.first.size()), request.first))
            numbers->push_back(v);
        break;
      case 7:
      case 8:
        for (int32_t v = 1; v <= n; ++v)
          if (variables_[v - 1].type == (request.listKind == 7 ? 1 : 2)) numbers->push_back(v);
        break;
      default:
        break;
    }
    // The result is 0 in each case, even for an unknown kind or an empty expansion; a test sees
    // the difference only in `numbers`.
    return 0;
  }

  std::vector<FakeVariable> variables_;
  std::vector<EffectStatementView> statementList_;
  std::vector<std::string> tokens_;
  // Zero-based index into `tokens_`, one less than the token number that tokenId() hands to the
  // parser.
  size_t at_ = 0;
  EffectConstant constant_;
};

}  // namespace limdep::testing
