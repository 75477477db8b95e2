// Binding the effect language to the step: the effect-language host callbacks over the statement
// items, the open data set and the step's log, and the driver that walks a statement's effect
// items and issues the effect language's actions in the order of the effect grammar.
#include "procs/limdep/design/step_effects.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/statements/procedure_grammar.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/statements/restrict_items.h"
#include "procs/limdep/frame/text_services.h"

namespace limdep {
namespace {

// Grammar messages shared with the other item statements (set 720).

// Effect-language action codes as the effect grammar issues them.
enum : int16_t {
  // These values travel in EffectActionRecord::code to the effect language, so they must not be
  // renumbered on this side alone.
  kBeginTerm = 0,
  kAddName = 1,
  kAddNestingName = 2,
  kEndTerm = 5,
  kEndItem = 6,
  kSetAddMode = 7,
  kRequireEffectStatement = 8,
  kOperator = 10,
  kOrderLimit = 12,
  kNothing = 15,
};

// Names are equal when ldvCompareNames returns 0. The lengths are passed explicitly, so the views
// need no terminating null.
bool sameName(std::string_view a, std::string_view b) {
  return ldvCompareNames(a.data(), static_cast<int64_t>(a.size()), b.data(),
                         static_cast<int64_t>(b.size())) == 0;
}

std::string upper(std::string text) {
  // The cast to unsigned char is required: toupper is undefined for a negative char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The data set's variables by number (from 1).
struct DataSetVariables {
  // Borrows the host and the data set. The host counts columns from 0 while numbers here start at
  // 1, which leaves 0 free to mean "not found".
  ProcHost* host;
  ProcDataSet* data;

  int32_t count() const { return host->variableCount(data); }
  int32_t find(std::string_view name) const {
    const std::string text(name);
    const int32_t column = host->findVariable(data, text.c_str());
    if (column >= 0) return column + 1;
    // The host matches names exactly; the language matches them as the host collates names.
    for (int32_t v = 0; v < count(); ++v)
      if (sameName(host->variableName(data, v), name)) return v + 1;
    return 0;
  }
  std::string name(int32_t number) const { return host->variableName(data, number - 1); }
  bool character(int32_t number) const {
    return host->variableKind(data, number - 1) == kProcVarCharacter;
  }
  // To be checked before `name` or `character`, which pass number - 1 to the host without testing
  // it.
  bool valid(int32_t number) const { return number >= 1 && number <= count(); }
};

// A name split into its stem and numeric suffix (-1 without digits).
std::pair<std::string, int64_t> splitSuffix(const std::string& name) {
  // "x10" gives {"x", 10}, and "abc" gives {"abc", -1}.
  size_t digits = name.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
  // More than 12 digits count as no suffix, which keeps the conversion below within 64 bits.
  if (digits == name.size() || name.size() - digits > 12) return {name, -1};
  return {name.substr(0, digits), std::atoll(name.c_str() + digits)};
}

}  // namespace

// Sits between the statement items and the effect language. The driver methods turn items into
// actions, and while an action runs the language calls back through the EffectHost made by
// `callbacks`. Those callbacks and the installed parse hook hold the address of this object, so it
// must stay in place while any parse state still uses them.
class EffectBinding {
 public:
  EffectBinding(ProcedureContext& context, StepEffects& effects)
      : context_(context), effects_(effects), variables_{context.host, context.readDataSet} {}

  // A null `statement` serves the step's own state, for which the statement lists are reported as
  // null and the list slot as 0.
  EffectHost callbacks(StatementEffects* statement);
  // Walks the effect items of `statement` through its parse state.
  void parseStatement(StatementEffects& statement, const LdvItemList& items);
  // Gives the step's state its first action, which checks the EFFECT names.
  void checkEffectNames(EffectParseState& state);
  // Turns a recorded failure into the end of the step, and is called only after the effect code
  // has returned.
  void endIfFailed();

 private:
  // Places the message at the last item handed to the effect language, or at 0, 0 when there has
  // been none.
  void message(int32_t set, int32_t number, const std::vector<std::string>& args) {
    const ProcWord* at = effects_.lastItem;
    ldvMessage(context_, kProcError, set, number, args, at != nullptr ? at->line : 0,
               at != nullptr ? at->column : 0);
  }
  // Takes the offending item, or null when the items have run out. `lastItem` must be set before
  // the message is issued, since `message` reads the position from it.
  void syntaxError(const ProcWord* item) {
    // A statement that ends too early is placed at its last item.
    effects_.lastItem = item != nullptr ? item : items_.empty() ? nullptr : items_.back();
    const char* statementName =
        effects_.currentStatement != nullptr ? effects_.currentStatement->name : "";
    if (item != nullptr)
      message(kRestrictMessageSet, kRestrictMsgItemNotExpected, {item->text, statementName});
    else
      message(kRestrictMessageSet, kRestrictMsgItemMissing, {statementName});
    effects_.status = kEffStatementError;
  }
  int32_t expand(const EffectListRequest& request, std::vector<int32_t>* numbers,
                 std::vector<std::string>* names);

  // The driver over the current statement's items.
  const ProcWord* item(size_t at) const { return at < items_.size() ? items_[at] : nullptr; }
  // Beyond the last item `item` returns null and these tests are false, so the driver can look
  // ahead without checking the length.
  bool isSymbol(size_t at, const char* symbol) const {
    const ProcWord* w = item(at);
    return w != nullptr && w->itemKind == kProcItemSymbol && std::strcmp(w->text, symbol) == 0;
  }
  bool isName(size_t at) const {
    const ProcWord* w = item(at);
    return w != nullptr && w->itemKind == kProcItemName;
  }
  // `word` must be given in capitals, since only the item's text is converted.
  bool nameIs(size_t at, const char* word) const {
    return isName(at) && upper(item(at)->text) == word;
  }
  // Two failures are tracked: `status` for errors in the statement and `endStatus` for a request
  // to end the step made through the endStep callback.
  bool ok() const { return effects_.status == 0 && effects_.endStatus == 0; }
  // Does nothing once a failure is recorded, so callers can issue several actions in a row and
  // test `ok` afterwards.
  void act(int16_t code, int16_t argument = 0, size_t tokenAt = SIZE_MAX) {
    if (!ok()) return;
    EffectActionRecord record;
    record.route = 1;
    record.code = code;
    record.argument = argument;
    // Tokens count from 1 and 0 means none, so the item at position 0 becomes token 1.
    const EffectToken token = tokenAt == SIZE_MAX ? 0 : static_cast<EffectToken>(tokenAt) + 1;
    // Set before the dispatch so that messages raised during the action are placed at this item.
    if (tokenAt != SIZE_MAX) effects_.lastItem = item(tokenAt);
    effDispatchParseAction(parse_, token, record);
  }
  // Reports a syntax error itself when it returns false, so the caller only has to return.
  bool expectName() {
    if (isName(at_)) return true;
    syntaxError(item(at_));
    return false;
  }
  void term();
  void effectItem();

  ProcedureContext& context_;
  StepEffects& effects_;
  DataSetVariables variables_;
  // Points into the list of the statement being read and is refilled by parseStatement for each
  // one.
  std::vector<const ProcWord*> items_;
  // Position of the next unread item, counted from 0, unlike the tokens.
  size_t at_ = 0;
  // The parse record through which the actions reach the effect language, with the state of the
  // statement being read.
  EffectParseRecord parse_;
  void attach(EffectParseState* state) {
    // Called before the first action for a state, so that the actions that follow work on that
    // state and not on the previous statement's.
    parse_.state = state;
    effInstallParseHook(&parse_);
  }
};

// term: name [* name]... [( name [[*] name]... )]
void EffectBinding::term() {
  // For a*b(c) the actions are: begin, add a, add b, add nesting c, end. On an error the method
  // returns without the end action, leaving `ok` false for the callers.
  if (!expectName()) return;
  act(kBeginTerm);
  act(kAddName, 0, at_++);
  while (ok() && isSymbol(at_, "*")) {
    ++at_;
    if (!expectName()) return;
    act(kAddName, 0, at_++);
  }
  if (ok() && isSymbol(at_, "(")) {
    ++at_;
    // A missing ")" cannot loop forever: past the last item expectName fails and reports that an
    // item is missing.
    while (ok() && !isSymbol(at_, ")")) {
      if (isSymbol(at_, "*")) ++at_;
      if (!expectName()) return;
      act(kAddNestingName, 0, at_++);
    }
    // When the loop stopped on a failure, `at_` is not known to be at the ")" and must not be
    // moved past it.
    if (!ok()) return;
    ++at_;
  }
  act(kEndTerm);
}

// item: a special list, or term [operator term]... [@ number]
void EffectBinding::effectItem() {
  // These two actions come before anything of the item is read and carry no token.
  act(kRequireEffectStatement, 0);
  act(kSetAddMode, 0);
  const bool allNumeric = nameIs(at_, "_NUMERIC_");
  const bool allCharacter = nameIs(at_, "_CHARACTER_") || nameIs(at_, "_CHAR_");
  // The loop over operators below does not take a ":", so in "x:" the name x is finished as an
  // item of its own and the ":" arrives here as the start of the next call.
  if (allNumeric || allCharacter || isSymbol(at_, ":")) {
    act(kOperator, allNumeric ? kOpAllNumeric : allCharacter ? kOpAllCharacter : kOpPrefix);
    ++at_;
    act(kEndItem);
    return;
  }
  term();
  while (ok()) {
    // Stays -1 when no operator follows, which ends the loop.
    int16_t kind = -1;
    if (isSymbol(at_, "|")) {
      kind = kOpBar;
      ++at_;
    } else if (isSymbol(at_, "-")) {
      // One "-" gives a numbered range as in x1-x5, two give a positional range as in a--d.
      ++at_;
      kind = kOpNumberedRange;
      if (isSymbol(at_, "-")) {
        kind = kOpPositionalRange;
        ++at_;
      } else if ((nameIs(at_, "NUMERIC") || nameIs(at_, "CHARACTER")) && isSymbol(at_ + 1, "-")) {
        kind = nameIs(at_, "NUMERIC") ? kOpNumericRange : kOpCharacterRange;
        at_ += 2;
      }
    }
    if (kind < 0) break;
    // The operator is issued between its two terms, after the left one has ended and before the
    // right one begins.
    act(kOperator, kind);
    term();
  }
  if (ok() && isSymbol(at_, "@")) {
    ++at_;
    const ProcWord* limit = item(at_);
    // A missing limit and one that is not a number both end here; syntaxError tells them apart by
    // the null pointer.
    if (limit == nullptr || limit->itemKind != kProcItemNumber) {
      syntaxError(limit);
      return;
    }
    act(kOrderLimit, 0, at_++);
  }
  act(kEndItem);
}

void EffectBinding::parseStatement(StatementEffects& statement, const LdvItemList& list) {
  // The current statement and items must be in place before the first action, because the token
  // callbacks and the messages read them from `effects_`.
  effects_.currentStatement = statement.statement;
  effects_.currentItems = list;
  items_.clear();
  for (int32_t i = 0; i < list.count; ++i) items_.push_back(&list.items[i]);
  at_ = 0;
  attach(statement.state.get());
  // Items follow one another without a separator, so each call starts where the last one stopped.
  while (ok() && at_ < items_.size()) {
    const size_t before = at_;
    effectItem();
    if (ok() && at_ == before) syntaxError(item(at_));  // nothing of the item could be read
  }
  endIfFailed();
}

void EffectBinding::checkEffectNames(EffectParseState& state) {
  attach(&state);
  act(kNothing);
  endIfFailed();
}

void EffectBinding::endIfFailed() {
  // A requested end of the step is handled before a statement error.
  if (effects_.endStatus != 0) ldvEndStep(context_, effects_.endStatus);
  if (effects_.status != 0) ldvEndStep(context_, effects_.status);
}

// Appends the variables of a list to `numbers` and, when `names` is not null, their names. Returns
// 0, or kEffStatementError after a message; for an unknown kind there is no message. Entries added
// before an error stay in the vectors.
int32_t EffectBinding::expand(const EffectListRequest& request, std::vector<int32_t>* numbers,
                              std::vector<std::string>* names) {
  const int32_t count = variables_.count();
  // Only reports and supplies the error value; the caller has to return it to stop.
  auto notFound = [&](const std::string& name) {
    message(kEffMessageSet, kEffectMsgVariableNotOnDataSet, {name});
    return kEffStatementError;
  };
  auto add = [&](int32_t v) {
    numbers->push_back(v);
    if (names != nullptr) names->push_back(variables_.name(v));
  };
  switch (request.listKind) {
    case 2: {  // x1-x5: every name of the numbered range must be on the data set
      const auto [stem, from] = splitSuffix(request.first);
      const auto [secondStem, to] = splitSuffix(request.second);
      // Refuses x-x5 (no number), x5-x1 (descending) and x1-y5 (different stems).
      if (from < 0 || to < 0 || to < from || !sameName(stem, secondStem)) {
        message(kRestrictMessageSet, kRestrictMsgNameRangeInvalid, {request.first, request.second});
        return kEffStatementError;
      }
      // The range holds to - from + 1 names, so exactly kNameRangeLimit names are still accepted.
      if (to - from >= kNameRangeLimit) {
        message(kRestrictMessageSet, kRestrictMsgNameRangeTooLong,
                {request.first, request.second, std::to_string(kNameRangeLimit)});
        return kEffStatementError;
      }
      for (int64_t k = from; k <= to; ++k) {
        const std::string name = stem + std::to_string(k);
        // In this mode the names are only generated, without a look-up in the data set, and
        // `numbers` stays untouched.
        if (request.mode == 7) {
          if (names != nullptr) names->push_back(name);
          continue;
        }
        const int32_t v = variables_.find(name);
        if (v == 0) return notFound(name);  // stops at the first gap, so no range runs long
        add(v);
      }
      return 0;
    }
    case 3:
    case 4:
    case 5: {  // a--d, a-numeric-d, a-character-d: in data set order
      const int32_t first = variables_.find(request.first);
      if (first == 0) return notFound(request.first);
      const int32_t last = variables_.find(request.second);
      if (last == 0) return notFound(request.second);
      // Order is judged by position in the data set, not by the alphabet.
      if (last < first) {
        message(kRestrictMessageSet, kRestrictMsgNameRangeInvalid, {request.first, request.second});
        return kEffStatementError;
      }
      // Both ends count. For variables a, b, c, d with b and d character, a--d gives all four,
      // a-numeric-d gives a and c, and a-character-d gives b and d.
      for (int32_t v = first; v <= last; ++v)
        if (request.listKind == 3 || variables_.character(v) == (request.listKind == 5)) add(v);
      return 0;
    }
    case 6: {  // x: every variable whose name begins with the prefix
      for (int32_t v = 1; v <= count; ++v) {
        const std::string name = variables_.name(v);
        // The length test comes first so that a name shorter than the prefix is never compared as
        // if it were complete.
        if (name.size() >= request.first.size() &&
            sameName(name.substr(0, request.first.size()), request.first))
          add(v);
      }
      // Tests the whole vector, so the caller has to pass it in empty for a prefix without matches
      // to be noticed.
      if (numbers->empty()) return notFound(request.first + ":");
      return 0;
    }
    case 7:
    case 8:
      // Kind 7 takes the numeric variables and kind 8 the character ones. Unlike a prefix, a type
      // without variables is no error and leaves the list empty.
      for (int32_t v = 1; v <= count; ++v)
        if (variables_.character(v) == (request.listKind == 8)) add(v);
      return 0;
    default:
      return kEffStatementError;
  }
}

// The callbacks keep references to the step's effects and context and pointers to this binding and
// to `statement`. All of them must outlive the parse state that receives the host, and `statement`
// must not move in memory.
EffectHost EffectBinding::callbacks(StatementEffects* statement) {
  EffectHost host;
  StepEffects& effects = effects_;
  ProcedureContext& context = context_;
  host.status = [&effects] { return effects.status; };
  host.setStatus = [&effects](int32_t value) { effects.status = value; };
  // The step ends once the action returns; nothing unwinds through the effect code.
  host.endStep = [&effects](int32_t value) {
    // Keeps the highest value when the end is requested more than once during an action.
    effects.endStatus = std::max(effects.endStatus, value);
  };
  host.message = [this](int32_t set, int32_t number, const std::vector<std::string>& args) {
    message(set, number, args);
  };
  host.internalError = [&context](std::string_view text) { ldvInternalError(context, text); };
  host.statementName = [&effects] {
    return effects.currentStatement != nullptr ? std::string(effects.currentStatement->name)
                                               : std::string();
  };
  host.listSlot = [statement] { return statement != nullptr ? statement->listSlot : 0; };
  host.statements = [&effects] { return effects.statementViews; };
  host.statementList = [statement](int32_t) {
    return statement != nullptr ? &statement->filed : nullptr;
  };
  host.statementNames = [statement] {
    return statement != nullptr ? &statement->ownNames : nullptr;
  };
  host.statementPositions = [statement] {
    return statement != nullptr ? &statement->ownPositions : nullptr;
  };
  // Tokens are the current statement's items, numbered from 1; past the end stands the ";".
  host.nextToken = [&effects](EffectToken token) -> EffectToken {
    // With three items the tokens run 1, 2, 3 and then 0. Token 0 also leads to 0, so the end is
    // stable.
    return token >= 1 && token < effects.currentItems.count ? token + 1 : 0;
  };
  host.tokenText = [&effects](EffectToken token) {
    return token >= 1 && token <= effects.currentItems.count
               ? std::string(effects.currentItems.items[token - 1].text)
               : std::string(";");
  };
  // Returns false and leaves `value` alone when the token is outside the list or is not a number.
  host.readNumber = [&effects](EffectToken token, double* value) {
    if (token < 1 || token > effects.currentItems.count) return false;
    const ProcWord& word = effects.currentItems.items[token - 1];
    if (word.itemKind != kProcItemNumber) return false;
    *value = std::strtod(word.text, nullptr);
    return true;
  };
  host.currentConstant = [](EffectConstant*) { return false; };
  host.hasVariableContext = [this] { return variables_.data != nullptr; };
  host.findVariable = [this](std::string_view name) { return variables_.find(name); };
  host.variableInfo = [this](int32_t number, EffectVariableInfo* info) {
    // The number is checked first because the two look-ups below pass it straight to the host.
    if (!variables_.valid(number)) return false;
    info->name = variables_.name(number);
    // Type 1 is numeric and 2 is character.
    info->type = variables_.character(number) ? 2 : 1;
    return true;
  };
  host.expandList = [this](const EffectListRequest& request, std::vector<int32_t>* numbers,
                           std::vector<std::string>* names) {
    return expand(request, numbers, names);
  };
  // Hands out the lists themselves, not copies. List 2 has been filled by readClassList before any
  // action runs.
  host.procedureList = [&effects](int32_t list) {
    return list == 1 ? &effects.continuousList : list == 2 ? &effects.classList : nullptr;
  };
  host.procedureNames = [](int32_t) -> std::vector<std::string>* { return nullptr; };
  host.compareNames = [](std::string_view a, std::string_view b) -> int64_t {
    return ldvCompareNames(a.data(), static_cast<int64_t>(a.size()), b.data(),
                           static_cast<int64_t>(b.size()));
  };
  host.debug = context.debug1;
  host.printLine = [&context](std::string_view line) {
    // The view is copied into a string because the log takes a null-terminated text, which a view
    // does not promise.
    if (context.host != nullptr && context.host->log != nullptr)
      context.host->log(context.host, kProcNote, 0, 0, std::string(line).c_str());
  };
  return host;
}

namespace {

// RANDOM and HETERO keep their effect items in slots of their own; every other name gets the slot
// of the MODEL statement.
int16_t effectSlot(const ProcStatement* statement) {
  if (std::strcmp(statement->name, "RANDOM") == 0) return pos::randomslot::kItems;
  if (std::strcmp(statement->name, "HETERO") == 0) return pos::heteroslot::kItems;
  return pos::modelslot::kItems;
}

// The CLASS statement's variables into list 2; a name not on the data set ends the step.
void readClassList(ProcedureContext& context, StepEffects& effects) {
  const ProcStatement* classes = context.statements.classes;
  // Without a CLASS statement, or with one whose list is absent, the class list simply stays
  // empty.
  if (classes == nullptr) return;
  const ProcValue& list = classes->values[pos::varslot::kVariables];
  if (list.present == 0) return;
  const DataSetVariables variables{context.host, context.readDataSet};
  const auto* words = static_cast<const ProcWord*>(list.pointer);
  for (int32_t i = 0; i < list.count; ++i) {
    const int32_t number = variables.find(words[i].text);
    if (number == 0) {
      ldvMessage(context, kProcError, kEffMessageSet, kEffectMsgVariableNotOnDataSet,
                 {words[i].text}, words[i].line, words[i].column);
      ldvEndStep(context, kEffStatementError);
    }
    // A variable named twice is entered once, at its first place, so the order of the CLASS
    // statement is kept.
    if (std::find(effects.classList.begin(), effects.classList.end(), number) ==
        effects.classList.end())
      effects.classList.push_back(number);
  }
}

// The statement list as the effect language sees it: each statement's name, EFFECT statements
// with the name of the effect they construct.
void collectStatementViews(ProcedureContext& context, StepEffects& effects) {
  // Pairs the n-th EFFECT statement met here with the n-th entry of effectStatements, so that list
  // must already be filled and in statement order.
  size_t effectIndex = 0;
  const ProcStatement* first = context.statements.proc;
  // Starts behind the PROC statement, which gets no view.
  for (const ProcStatement* s = first != nullptr ? first->next : nullptr; s != nullptr;
       s = s->next) {
    EffectStatementView view;
    view.keyword = s->name;
    // An EFFECT statement without an entry left still gets its view, with the effect name unset.
    if (view.keyword == "EFFECT" && effectIndex < effects.effectStatements.size())
      view.effectName = effects.effectStatements[effectIndex++].name;
    effects.statementViews.push_back(std::move(view));
  }
}

}  // namespace

// Defined in this file, where EffectBinding is a complete type, so that the owning member
// `binding` can be destroyed.
StepEffects::StepEffects() = default;
StepEffects::~StepEffects() = default;

// Builds the step's effects in a fixed order. The CLASS list and the EFFECT statements are read
// first because the callbacks serve them to the effect language; then the EFFECT names are
// checked, the statements are parsed, and the constructed effects are built from the result.
void ldvBindStepEffects(ProcedureContext& context) {
  context.effects = std::make_shared<StepEffects>();
  StepEffects& effects = *context.effects;
  readClassList(context, effects);
  ldvReadEffectStatements(context, effects);
  // Has to follow the reading of the EFFECT statements, whose names it copies.
  collectStatementViews(context, effects);

  effects.binding = std::make_unique<EffectBinding>(context, effects);
  EffectBinding& binding = *effects.binding;
  effects.stepState = std::make_unique<EffectParseState>(binding.callbacks(nullptr), 20);
  // Runs before any statement is parsed, so a bad EFFECT name ends the step first.
  binding.checkEffectNames(*effects.stepState);

  // One state per statement, in statement order; each keeps its own chain.
  int32_t modelsSeen = 0;
  const StepStatements& st = context.statements;
  std::vector<std::pair<const ProcStatement*, LdvItemList>> lists;
  for (const ModelStatementRecord& m : st.models) lists.emplace_back(m.statement, m.effects);
  for (const HeteroRecord& h : st.hetero) lists.emplace_back(h.statement, h.effects);
  for (const RandomStatementRecord& r : st.random) lists.emplace_back(r.statement, r.effects);
  std::stable_sort(lists.begin(), lists.end(), [](const auto& a, const auto& b) {
    return a.first->line != b.first->line ? a.first->line < b.first->line
                                          : a.first->column < b.first->column;
  });
  // Needed for correctness, not speed: the callbacks keep the address of each entry, and growing
  // the vector would move the entries and leave those pointers dangling.
  effects.statements.reserve(lists.size());
  for (const auto& [statement, items] : lists) {
    StatementEffects& entry = effects.statements.emplace_back();
    entry.statement = statement;
    entry.listSlot = effectSlot(statement);
    entry.state = std::make_unique<EffectParseState>(binding.callbacks(&entry), 32);
    // Counted before the flag is set, so the first MODEL statement already gets 1, as do all
    // statements after it. A RANDOM or HETERO statement ahead of it gets 0.
    if (std::strcmp(statement->name, "MODEL") == 0) ++modelsSeen;
    entry.state->keepRangeEndpoints = modelsSeen > 0 ? 1 : 0;
    binding.parseStatement(entry, items);
  }
  // Runs after the loop, when each statement's chain is complete.
  ldvBuildStepConstructedEffects(context, effects);

  // Sums the effects over the chains of all statements, for the closing note only.
  size_t chainEffects = 0;
  for (const StatementEffects& entry : effects.statements)
    chainEffects += effChain(*entry.state).size();
  ldvMessage(context, kProcNote, kLdvMessageSet, kMsgEffectsBuilt,
             {std::to_string(chainEffects), std::to_string(effects.constructed.records.size())});
}

// Wraps ldvMessage as a plain function with an untyped target. The sink keeps a pointer to
// `context` and must not be used after the context is gone.
LevelMessageSink ldvLevelMessageSink(ProcedureContext& context) {
  LevelMessageSink sink;
  sink.context = &context;
  sink.issue = [](void* target, int32_t set, int32_t number, const char* argument, int32_t length) {
    auto& step = *static_cast<ProcedureContext*>(target);
    std::vector<std::string> arguments;
    // The text comes with its length and need not end in a null. A null pointer means a message
    // without arguments.
    if (argument != nullptr) arguments.emplace_back(argument, static_cast<size_t>(length));
    ldvMessage(step, kProcError, set, number, arguments);
  };
  return sink;
}

}  // namespace limdep
