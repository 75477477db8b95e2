// Reading RESTRICT, TEST, BOUNDS and INIT items into the restriction store. Each statement's
// items are read by a small recursive descent: an expression is terms joined by signs, a term a
// factor or a product of two, a factor a name or a number.
#include "procs/limdep/statements/restrict_items.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/name_table.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/frame/text_services.h"
#include "runtime/missing.h"

namespace limdep {
namespace {

// Returns the one entry for a text and kind, making it on first use; kind 0 marks numbers and kind
// 1 names, so a number's text can never match a name's. The value counts only when the entry is
// made: a later lookup leaves the held value alone, so a value given by INIT survives further
// mentions of the name.
RestrictName* findOrMake(RestrictionStore& store, const std::string& upper, double value,
                         int32_t kind) {
  // The hash result indexes buckets with no range check, so the table must cover every value the
  // hash can return for this size argument.
  const uint32_t bucket = effNameHash(upper.data(), 101, static_cast<int64_t>(upper.size()));
  for (RestrictName* name = store.buckets[bucket]; name != nullptr; name = name->next)
    if (name->text == upper && name->kind == kind) return name;
  // Buckets, terms, bound sides and inits keep plain pointers to these entries, so nameStorage
  // must not move its elements as it grows.
  RestrictName& made = store.nameStorage.emplace_back();
  made.text = upper;
  made.value = value;
  made.kind = kind;
  made.next = store.buckets[bucket];
  store.buckets[bucket] = &made;
  ++store.nameCount;
  return &made;
}

// A forward-only cursor over one statement's items, shared by the four statement readers below.
// The read methods consume items and add names to the store; on a bad item they leave the cursor
// there, and fail() turns that position into the message.
class ItemReader {
 public:
  ItemReader(ProcedureContext& context, RestrictionStore& store, const ItemStatementRecord& record,
             const char* statementName)
      : context_(context), store_(store), items_(record.items), name_(statementName) {}

  bool atEnd() const { return at_ >= items_.count; }
  // Does not check the end; callers test atEnd() or one of the is... methods first. The same holds
  // for take().
  const ProcWord& peek() const { return items_.items[at_]; }
  bool isSymbol(const char* text) const {
    return !atEnd() && peek().itemKind == kProcItemSymbol && std::strcmp(peek().text, text) == 0;
  }
  bool isWord(const char* upper) const {
    if (atEnd() || peek().itemKind != kProcItemName) return false;
    const char* text = peek().text;
    return ldvCompareNames(text, ldvTextLength(text), upper, ldvTextLength(upper)) == 0;
  }
  bool isName() const { return !atEnd() && peek().itemKind == kProcItemName; }
  bool isRelationWord() const {
    return isWord("EQ") || isWord("LE") || isWord("GE") || isWord("LT") || isWord("GT");
  }
  bool isNumber() const { return !atEnd() && peek().itemKind == kProcItemNumber; }
  const ProcWord& take() { return items_.items[at_++]; }

  // Reports the item at the cursor, so call it before moving on. At the end of the list it reports
  // a missing item at the last item's position, or at 0, 0 when the statement has no items.
  int32_t fail() {
    if (atEnd()) {
      const ProcWord* last = items_.count > 0 ? &items_.items[items_.count - 1] : nullptr;
      ldvMessage(context_, kProcError, kRestrictMessageSet, kRestrictMsgItemMissing, {name_},
                 last != nullptr ? last->line : 0, last != nullptr ? last->column : 0);
    } else {
      ldvMessage(context_, kProcError, kRestrictMessageSet, kRestrictMsgItemNotExpected,
                 {peek().text, name_}, peek().line, peek().column);
    }
    return kProcStatusStatementError;
  }

  // A name: a name item, with ".name" parts written without blanks joined on (y.x1).
  RestrictName* readName() {
    ProcWord joined = take();
    std::string text = joined.text;
    // A dot is joined only when a name follows it. In INIT, "x = ." therefore keeps its dot as a
    // missing value, while "x . y 2" is read as the name x.y with the value 2.
    while (isSymbol(".") && at_ + 1 < items_.count &&
           items_.items[at_ + 1].itemKind == kProcItemName) {
      ++at_;
      text += ".";
      text += take().text;
    }
    // The joined word borrows the local string's buffer, which is enough because ldvRestrictNameOf
    // copies the text before this method returns.
    joined.text = text.c_str();
    return ldvRestrictNameOf(context_, store_, joined);
  }

  // A number with optional signs in front.
  bool readSignedNumber(double& value) {
    // Each minus flips the sign, so "- - 3" gives 3. Signs are consumed even when no number
    // follows and false is returned; the cursor is not put back.
    double sign = 1;
    while (isSymbol("-") || isSymbol("+")) sign *= std::strcmp(take().text, "-") == 0 ? -1 : 1;
    if (!isNumber()) return false;
    const char* text = take().text;
    value = 0;
    std::from_chars(text, text + std::strlen(text), value);
    value *= sign;
    return true;
  }

  // The entry is looked up by its text, not its value, so "1" and "1.0" are two entries with equal
  // values.
  RestrictName* numberName(double value, const std::string& text) {
    return findOrMake(store_, text, value, 0);
  }

  RestrictName* readFactor() {
    if (isName()) return readName();
    if (isNumber()) {
      // Copied before readSignedNumber moves the cursor past the item, since the text as written
      // becomes the entry's key.
      const std::string text = peek().text;
      double value = 0;
      readSignedNumber(value);
      return numberName(value, text);
    }
    // Null means the cursor is at the end or on something that is neither name nor number;
    // readExpression passes this on as false and the caller reports it.
    return nullptr;
  }

  // signs factor [* factor] { signs factor [* factor] }
  bool readExpression(std::vector<RestrictTerm>& terms) {
    bool first = true;
    while (true) {
      // Signs belong to the term, not to its factors: "a - -b" flips twice and stores b as not
      // negative. In "2*-x" the second factor meets a sign and the expression is refused.
      bool negative = false, signed_ = false;
      while (isSymbol("+") || isSymbol("-")) {
        if (std::strcmp(take().text, "-") == 0) negative = !negative;
        signed_ = true;
      }
      // Only the first term may come without a sign. In "a b" the expression ends after a, and b
      // is left for the caller, which decides whether it may stand there. The end of the list
      // stops the loop here too.
      if (!first && !signed_) return true;  // the expression ends before the next item
      RestrictTerm term;
      term.negative = negative;
      term.first = readFactor();
      if (term.first == nullptr) return false;
      // At most one product per term: for "a*b*c" the second star stays unread and the statement
      // reader refuses it.
      if (isSymbol("*")) {
        take();
        term.second = readFactor();
        if (term.second == nullptr) return false;
      }
      terms.push_back(term);
      first = false;
    }
  }

  // An optional quoted label.
  std::string readLabel() {
    if (!atEnd() && peek().itemKind == kProcItemText) return take().text;
    return {};
  }

  // Consumes a relation written as symbol or word and returns its code, or returns -1 and leaves
  // the cursor in place. With bounds set, equality is not recognised, so "x = 1" in BOUNDS ends up
  // without a relation.
  int32_t relationOf(bool bounds) {
    struct Relation {
      const char* symbol;
      const char* word;
      int32_t code;
    };
    static constexpr Relation kRelations[] = {
        {"=", "EQ", 0}, {"<=", "LE", 1}, {">=", "GE", 2}, {"<", "LT", 3}, {">", "GT", 4}};
    for (const Relation& r : kRelations) {
      if (bounds && r.code == 0) continue;
      if (isSymbol(r.symbol) || isWord(r.word)) {
        take();
        return r.code;
      }
    }
    return -1;
  }

  // One side of a BOUNDS item: a number, or names and name ranges.
  int32_t readBoundSide(std::vector<RestrictName*>& side) {
    // A sign counts as part of a number only when the number is the very next item, so a single
    // sign is accepted here.
    if (isNumber() || ((isSymbol("-") || isSymbol("+")) && at_ + 1 < items_.count &&
                       items_.items[at_ + 1].itemKind == kProcItemNumber)) {
      // The sign goes into the key: "-5" becomes an entry of its own with value -5. A bound side
      // has no negative mark like a term's, so the entry itself must carry the sign.
      const std::string text = (isNumber() ? "" : std::string(peek().text)) +
                               items_.items[at_ + (isNumber() ? 0 : 1)].text;
      double value = 0;
      readSignedNumber(value);
      side.push_back(numberName(value, text));
      return 0;
    }
    if (!isName() || isRelationWord()) return fail();
    // Names follow each other without commas. Relation words are also name items, so the loop must
    // stop at them; otherwise "x LE 5" would take LE as a second name.
    while (isName() && !isRelationWord()) {
      // Kept before readName() moves the cursor, because addRange needs the original text and
      // position. The reference stays good, as it points at the item and not at the cursor.
      const ProcWord& firstWord = peek();
      RestrictName* first = readName();
      // A minus between two names is a range here, while readExpression takes the same items as a
      // subtraction.
      if (isSymbol("-") && at_ + 1 < items_.count &&
          items_.items[at_ + 1].itemKind == kProcItemName) {
        take();
        const ProcWord& lastWord = peek();
        take();
        const int32_t status = addRange(firstWord, lastWord, side);
        if (status != 0) return status;
        continue;
      }
      addOnce(side, first);
    }
    return 0;
  }

  // Comparing pointers is enough, because findOrMake gives one entry per text and kind. "x1-x3 x2"
  // therefore yields three names, in the order first met.
  static void addOnce(std::vector<RestrictName*>& side, RestrictName* name) {
    for (RestrictName* held : side)
      if (held == name) return;
    side.push_back(name);
  }

  // first - last: the same text part and trailing numbers; every name between them.
  int32_t addRange(const ProcWord& firstWord, const ProcWord& lastWord,
                   std::vector<RestrictName*>& side) {
    const std::string first = firstWord.text, last = lastWord.text;
    // Cuts off the trailing digits: "x12" gives the stem "x" and the number 12. Text without
    // trailing digits fails, and so do more than 18 digits, which keeps the numbers and the count
    // computed below within int64_t.
    auto split = [](const std::string& text, std::string& stem, int64_t& number) {
      size_t digits = text.size();
      while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9') --digits;
      stem = text.substr(0, digits);
      if (digits == text.size() || text.size() - digits > 18) return false;
      number = 0;
      std::from_chars(text.data() + digits, text.data() + text.size(), number);
      return true;
    };
    std::string stemA, stemB;
    int64_t from = 0, to = 0;
    const bool readA = split(first, stemA, from), readB = split(last, stemB, to);
    if (!readA || !readB ||
        ldvCompareNames(stemA.data(), static_cast<int64_t>(stemA.size()), stemB.data(),
                        static_cast<int64_t>(stemB.size())) != 0 ||
        stemA.size() != stemB.size()) {
      ldvMessage(context_, kProcError, kRestrictMessageSet, kRestrictMsgNameRangeInvalid,
                 {first, last}, firstWord.line, firstWord.column);
      return kProcStatusStatementError;
    }
    if (from > to) return 0;
    // Both ends count, so x1-x4 is 4 - 1 + 1 = 4 names. The test comes before the loop so that a
    // huge range does not fill the store.
    if (to - from + 1 > kNameRangeLimit) {
      ldvMessage(context_, kProcError, kRestrictMessageSet, kRestrictMsgNameRangeTooLong,
                 {first, last, std::to_string(kNameRangeLimit)}, firstWord.line, firstWord.column);
      return kProcStatusStatementError;
    }
    for (int64_t k = from; k <= to; ++k) {
      const std::string text = stemA + std::to_string(k);
      ProcWord word{text.c_str(), firstWord.line, firstWord.column, 0, kProcItemName};
      addOnce(side, ldvRestrictNameOf(context_, store_, word));
    }
    return 0;
  }

  ProcedureContext& context_;
  RestrictionStore& store_;
  LdvItemList items_;
  std::string name_;
  // Index of the next unread item. It only moves forward; lookahead reads at_ + 1 after checking
  // it against the count.
  int32_t at_ = 0;
};

// A record's name: the statement's label without leading blanks, else the quoted label.
std::string recordName(const ItemStatementRecord& record, const std::string& label) {
  if (record.statement != nullptr) {
    // The length is bounded by the array, since a label that fills it may have no terminating
    // zero. A label of blanks only is trimmed to nothing and the quoted label is used.
    std::string_view text(record.statement->label,
                          strnlen(record.statement->label, sizeof record.statement->label));
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (!text.empty()) return std::string(text);
  }
  return label;
}

}  // namespace

// Brings a name to the form used as its key: cut to the limit, trailing blanks dropped, INTERCEP
// completed, then each character mapped by ldvCollate. A new entry starts with a missing value, to
// be filled in later, for instance by INIT.
RestrictName* ldvRestrictNameOf(ProcedureContext& context, RestrictionStore& store,
                                const ProcWord& item) {
  std::string text = item.text != nullptr ? item.text : "";
  if (text.size() > kRestrictNameLimit) {
    ldvMessage(context, kProcWarning, kRestrictMessageSet, kRestrictMsgNameCut,
               {text, std::to_string(kRestrictNameLimit)}, item.line, item.column);
    text.resize(kRestrictNameLimit);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.size() == 8 && ldvCompareNames(text.data(), 8, "INTERCEP", 8) == 0) {
    // Follows the case of the last letter, so the note shows the name in the user's spelling; the
    // mapping below comes after the message for the same reason.
    text += text[7] == 'P' ? "T" : "t";
    ldvMessage(context, kProcNote, kRestrictMessageSet, kRestrictMsgInterceptTakenAs, {text, "9"},
               item.line, item.column);
  }
  for (char& c : text) c = static_cast<char>(ldvCollate(static_cast<unsigned char>(c)));
  return findOrMake(store, text, kRtMissing, 1);
}

// Reads comma-separated restrictions, each with its own optional quoted label. Restrictions
// finished before a failing item stay in the store, so the caller must heed the returned status.
int32_t ldvParseRestrictItems(ProcedureContext& context, RestrictionStore& store,
                              const ItemStatementRecord& record, int32_t sequence) {
  ItemReader reader(context, store, record, "RESTRICT");
  if (reader.atEnd()) return reader.fail();
  while (!reader.atEnd()) {
    RestrictionRecord restriction;
    restriction.sequence = sequence;
    restriction.label = reader.readLabel();
    restriction.name = recordName(record, restriction.label);
    if (!reader.readExpression(restriction.left)) return reader.fail();
    int32_t relation;
    while ((relation = reader.relationOf(false)) >= 0) {
      // For "a = b = c" the second relation stores a = b, then starts a new record with b on the
      // left, which takes c as its right side.
      if (restriction.hasRight) {  // a = b = c: the next restriction starts from b
        RestrictionRecord next;
        next.sequence = sequence;
        next.name = restriction.name;
        next.left = restriction.right;
        store.restricts.push_back(restriction);
        restriction = next;
      }
      restriction.relation = relation;
      restriction.hasRight = true;
      if (!reader.readExpression(restriction.right)) return reader.fail();
    }
    if (!restriction.hasRight) {  // a + b is the restriction a + b = 0
      restriction.hasRight = true;
      RestrictTerm zero;
      zero.first = findOrMake(store, "0", 0.0, 0);
      restriction.right.push_back(zero);
    }
    store.restricts.push_back(restriction);
    if (reader.atEnd()) break;
    if (!reader.isSymbol(",")) return reader.fail();
    reader.take();
    // A comma promises another restriction, so one at the end of the statement is an error.
    if (reader.atEnd()) return reader.fail();
  }
  return 0;
}

// Builds one TestRecord for the whole statement: the label is read once, and all equations share
// it. The test is stored only after everything has been read, so a failure adds no test, though
// names already met remain in the store.
int32_t ldvParseTestItems(ProcedureContext& context, RestrictionStore& store,
                          const ItemStatementRecord& record, int32_t sequence) {
  ItemReader reader(context, store, record, "TEST");
  TestRecord test;
  test.sequence = sequence;
  test.kindBits = record.testKinds;
  test.label = reader.readLabel();
  test.name = recordName(record, test.label);
  if (reader.atEnd()) return reader.fail();
  while (!reader.atEnd()) {
    RestrictionRecord equation;
    equation.sequence = sequence;
    if (!reader.readExpression(equation.left)) return reader.fail();
    // Only "=" joins two sides here; other relations fall through to the comma check and are
    // refused.
    while (reader.isSymbol("=")) {
      reader.take();
      if (equation.hasRight) {
        RestrictionRecord next;
        next.sequence = sequence;
        next.left = equation.right;
        test.equations.push_back(equation);
        equation = next;
      }
      equation.hasRight = true;
      if (!reader.readExpression(equation.right)) return reader.fail();
    }
    // An expression without "=" is stored with an empty right side and hasRight unset, whereas
    // RESTRICT writes out the zero.
    test.equations.push_back(equation);
    if (reader.atEnd()) break;
    if (!reader.isSymbol(",")) return reader.fail();
    reader.take();
  }
  store.tests.push_back(test);
  return 0;
}

// Each item is a left side, a relation and a right side, and a side may hold several names that
// share the bound. readBoundSide reports its own errors, so its status is returned without calling
// fail() again.
int32_t ldvParseBoundItems(ProcedureContext& context, RestrictionStore& store,
                           const ItemStatementRecord& record) {
  ItemReader reader(context, store, record, "BOUNDS");
  if (reader.atEnd()) return reader.fail();
  while (!reader.atEnd()) {
    BoundItem item;
    int32_t status = reader.readBoundSide(item.left);
    if (status != 0) return status;
    int32_t relation;
    bool onRight = false;
    while ((relation = reader.relationOf(true)) >= 0) {
      // The shared side goes into both items, so in "0 <= a <= 1" the list holding a is the right
      // side of the first and the left side of the second.
      if (onRight) {  // 0 <= a <= 1: the items 0 <= a and a <= 1
        BoundItem next;
        next.left = item.right;
        store.bounds.push_back(item);
        item = next;
      }
      item.relation = relation;
      onRight = true;
      status = reader.readBoundSide(item.right);
      if (status != 0) return status;
    }
    if (item.relation < 0) {
      const ProcWord& at = record.items.items[0];
      ldvMessage(context, kProcError, kRestrictMessageSet, kRestrictMsgBoundsNoRelation, {},
                 at.line, at.column);
      return kProcStatusStatementError;
    }
    store.bounds.push_back(item);
    if (reader.atEnd()) break;
    if (!reader.isSymbol(",")) return reader.fail();
    reader.take();
    if (reader.atEnd()) return reader.fail();
  }
  return 0;
}

// Reads name and value pairs; commas and the equals sign are optional, so "a=1, b 2" gives two
// values.
int32_t ldvParseInitItems(ProcedureContext& context, RestrictionStore& store,
                          const ItemStatementRecord& record) {
  ItemReader reader(context, store, record, "INIT");
  if (reader.atEnd()) return reader.fail();
  while (!reader.atEnd()) {
    if (reader.isSymbol(",")) {
      reader.take();
      continue;
    }
    if (!reader.isName()) return reader.fail();
    RestrictName* name = reader.readName();
    if (reader.isSymbol("=")) reader.take();
    double value = 0;
    if (reader.isSymbol(".")) {
      reader.take();
      value = kRtMissing;
    } else if (!reader.readSignedNumber(value)) {
      return reader.fail();
    }
    // The value goes into the shared entry, which terms of other statements may point to as well.
    // When a name is given twice, inits lists it twice and both show the last value.
    name->value = value;
    store.inits.push_back(name);
  }
  return 0;
}

// Adds a test that each named parameter is zero, in the same shape as a parsed TEST statement,
// with one equation per name.
void ldvAddZeroTest(RestrictionStore& store, const std::vector<std::string>& names,
                    uint8_t kindBits) {
  TestRecord test;
  // Numbered after the tests already held: with two in the store the new one gets 3.
  test.sequence = static_cast<int32_t>(store.tests.size()) + 1;
  test.kindBits = kindBits;
  RestrictName* zero = findOrMake(store, "0", 0.0, 0);
  for (const std::string& name : names) {
    std::string upper = name;
    // The same mapping as in ldvRestrictNameOf, so that the lookup finds entries made from
    // statements. Cutting, trimming and the INTERCEP spelling are not applied here, so names must
    // arrive in that form.
    for (char& c : upper) c = static_cast<char>(ldvCollate(static_cast<unsigned char>(c)));
    RestrictionRecord equation;
    equation.sequence = test.sequence;
    equation.left.push_back(RestrictTerm{findOrMake(store, upper, kRtMissing, 1), nullptr, false});
    equation.right.push_back(RestrictTerm{zero, nullptr, false});
    equation.hasRight = true;
    test.equations.push_back(std::move(equation));
  }
  store.tests.push_back(std::move(test));
}

}  // namespace limdep
