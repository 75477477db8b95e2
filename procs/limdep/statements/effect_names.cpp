// Display names of effects (A, A*B, A(B), A*B(C*D), A(B=1 C=2)) fitted into the statement's
// longest name: the longest parts are shortened evenly, values never; names are measured in
// characters of UTF-8 text and cut only at character boundaries.
#include <algorithm>
#include <string>

#include "procs/common/text_helpers.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/statements/effect_language.h"

namespace limdep {

namespace {

// The text and its character count are kept together so that the shortening loop can adjust the
// total length without recounting. Whoever changes one must change the other.
struct NamePart {
  std::string text;
  int32_t characters = 0;
  bool isValue = false;
};

// Counts every byte that is not a UTF-8 continuation byte (binary 10xxxxxx). A two-byte letter
// such as C3 A9 therefore counts once.
int32_t characterCount(std::string_view text) {
  int32_t count = 0;
  for (unsigned char byte : text)
    if ((byte & 0xC0) != 0x80) ++count;
  return count;
}

// The first `characters` characters of a UTF-8 text.
std::string leadingCharacters(const std::string& text, int32_t characters) {
  int32_t seen = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    // This is the first byte of the character after the last one kept, so the cut never splits a
    // sequence. For "a", a two-byte letter and "b" with a limit of 2, the cut falls at byte 3.
    if (seen == characters) return text.substr(0, at);
    ++seen;
  }
  return text;
}

NamePart part(std::string text, bool isValue = false) {
  NamePart result;
  // The count has to be taken before the text is moved away on the next line.
  result.characters = characterCount(text);
  result.text = std::move(text);
  result.isValue = isValue;
  return result;
}

// The position indexes a list of the procedure, and the entry found there is the number by which
// the variable is looked up. A missing list, a bad position or a failed lookup gives an empty
// name.
std::string variableName(EffectParseState& state, int32_t listNumber, int32_t position) {
  const std::vector<int32_t>* list = effProcedureList(state, listNumber);
  if (list == nullptr || position < 0 || static_cast<size_t>(position) >= list->size()) return {};
  EffectVariableInfo info;
  return effVariableInfo(state, (*list)[static_cast<size_t>(position)], &info) ? info.name
                                                                               : std::string();
}

std::string indexedName(const std::vector<std::string>* names, int32_t index) {
  if (names == nullptr || index < 0 || static_cast<size_t>(index) >= names->size()) return {};
  return (*names)[static_cast<size_t>(index)];
}

// The name of a crossed or nesting entry.
std::string classEntryName(EffectParseState& state, const EffectNode& effect, int32_t code) {
  // Undoes the coding of effResolveName: constructed effects count down from kEffConstructedBase,
  // new names count down from -2, so -2 is newNames[0] and -3 is newNames[1].
  if (effIsConstructedCode(code))
    return indexedName(&state.effectNames, kEffConstructedBase - code);
  if (effIsNewNameCode(code)) return indexedName(&state.newNames, -2 - code);
  // When the statement has names of its own, effResolveLocalName returned a position among them.
  // Otherwise the code is a position in the factor names or the classification list, as below.
  if (effect.kind == kEffKindStatementLocal && state.host.statementNames) {
    const std::vector<std::string>* own = state.host.statementNames();
    if (own != nullptr && !own->empty()) return indexedName(own, code);
  }
  if (state.factorList != 0)
    return indexedName(
        state.host.procedureNames ? state.host.procedureNames(state.factorList) : nullptr, code);
  return variableName(state, 2, code);
}

}  // namespace

void effBuildEffectName(EffectParseState& state, EffectNode& effect) {
  // A fixed item counts twice because it shows a name and a value: three crossed items and seven
  // fixed ones make 17 parts and are refused.
  const size_t partCount = effect.continuousItems.size() + effect.crossItems.size() +
                           effect.nestItems.size() + 2 * effect.fixedItems.size();
  if (partCount > 16) {
    effMessage(state, kEffectMsgNameCannotBeShortened, {});
    effect.name = "LONGNAME EFFECT";
    return;
  }
  std::vector<NamePart> lead;  // continuous, crossed and the response part, joined by "*"
  std::vector<NamePart> nest;
  std::vector<NamePart> fixed;  // name, value, name, value, ...
  for (int32_t code : effect.continuousItems)
    lead.push_back(part(effIsNewNameCode(code) ? indexedName(&state.newNames, -2 - code)
                                               : variableName(state, 1, code)));
  for (int32_t code : effect.crossItems) lead.push_back(part(classEntryName(state, effect, code)));
  if (effect.kind == kEffKindResponse) lead.push_back(part("_RESPONSE_"));
  for (int32_t code : effect.nestItems) nest.push_back(part(classEntryName(state, effect, code)));
  for (size_t i = 0; i < effect.fixedItems.size(); ++i) {
    fixed.push_back(part(classEntryName(state, effect, effect.fixedItems[i])));
    // Values pair with fixedItems by index. Sixteen bytes are taken and the trailing blanks
    // trimmed; an item without a value gets empty text.
    std::string value =
        i < effect.values.size() ? std::string(effect.values[i].text.data(), 16) : std::string();
    value.resize(static_cast<size_t>(ucpTrimmedLength(value.data(), value.size())));
    fixed.push_back(part(std::move(value), true));
  }
  if (effect.kind == kEffKindAllParameters) {
    effect.name = "ALL_PARM";
    return;
  }

  const bool enclosed = !nest.empty() || !fixed.empty();
  int64_t total = 0;
  int32_t longest = 0;
  for (const auto* group : {&lead, &nest, &fixed})
    for (const NamePart& p : *group) {
      // The extra 1 is the separator or closing parenthesis after each part. A*B(C*D) has four
      // parts of 1, giving 8, its exact length. Without parentheses the last separator is dropped,
      // so A*B gives 4 - 1 = 3.
      total += p.characters + 1;
      longest = std::max(longest, p.characters);
    }
  if (!lead.empty() && !enclosed) total -= 1;

  // Lower one common cap from the longest part down until the name fits.
  const int64_t limit = state.maxNameLength;
  // With names of 10 and 8 characters and a limit of 15, the total starts at 19. Caps 9 and 8
  // shorten only the first name, to a total of 17; cap 7 shortens both and reaches 15.
  while (total > limit && longest > 1) {
    --longest;
    for (auto* group : {&lead, &nest, &fixed}) {
      for (NamePart& p : *group) {
        if (p.isValue || p.characters <= longest) continue;
        p.text = leadingCharacters(p.text, longest);
        // Uses the old count, so it must come before the count is overwritten.
        total -= p.characters - longest;
        p.characters = longest;
        // Stopping in mid-round can leave earlier parts one character shorter than later ones.
        if (total <= limit) break;
      }
      if (total <= limit) break;
    }
  }
  // Reached when the name is still too long with its shortenable parts down to one character.
  if (total > limit) {
    effMessage(state, kEffectMsgNameCannotBeShortened, {});
    effect.name = "LONGNAME EFFECT";
    return;
  }
  if (total == 0) {
    effect.name = "Intercept";
    return;
  }
  std::string text;
  for (const NamePart& p : lead) text += p.text + "*";
  if (enclosed) {
    // Every part was written with a trailing separator, which is now replaced: "A*B*" becomes
    // "A*B(".
    if (!text.empty() && text.back() == '*')
      text.back() = '(';
    else
      text += '(';
    for (const NamePart& p : nest) text += p.text + "*";
    for (size_t i = 0; i + 1 < fixed.size(); i += 2) {
      // Nesting names end in "*", so the first fixed pair turns that into a blank: "A(C*" becomes
      // "A(C " before "B=1" follows.
      if (text.back() == '*') text.back() = ' ';
      text += fixed[i].text + "=" + fixed[i + 1].text + " ";
    }
    // The last separator, "*" or a blank, becomes the closing parenthesis.
    text.back() = ')';
  } else if (!text.empty()) {
    text.pop_back();
  }
  effect.name = std::move(text);
}

}  // namespace limdep
