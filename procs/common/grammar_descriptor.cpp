// Building a procedure's grammar descriptor from its readable grammar.
#include "procs/common/grammar_descriptor.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>

namespace procs {
namespace {

// Collects a grammar's spellings by recursive descent into one ordered set, which upper-cases,
// merges duplicates and gives byte order. The builder removes words that already hold a fixed
// place, lays out fixed tokens, sorted words and end mark as one list, and derives the parallel
// tables from it in a single pass. The descriptor is filled last because it keeps raw pointers
// into the image's vectors, which must not grow afterwards. The order of this array matters: an
// entry's position sets its token number.
constexpr const char* kFixedTokens[kGrammarFixedTokens] = {
    "ENDJB",     "NAMEX",     "QS",        "INT",       "NBR",       "COMPOUND", "FMT",
    "DATE",      "TIME",      "DATETIME",  "MISSING",   "VLITERAL",  "CATNAME",  "QORDS",
    "RESERVED1", "RESERVED2", "RESERVED3", "RESERVED4", "RESERVED5", "(",        ")",
    ",",         "-",         "/",         ":",         "="};
constexpr char kEndMark[] = "$$$";
constexpr uint8_t kValueClass = 50, kEndClass = 127, kKeywordClass = 10;

// Splits the names at each '|' and skips empty pieces, so "a||b" adds A and B; a null pointer adds
// nothing.
void addSpellings(const char* names, std::set<std::string>& out) {
  if (names == nullptr) return;
  std::string_view rest(names);
  while (!rest.empty()) {
    const size_t bar = rest.find('|');
    std::string word(rest.substr(0, bar));
    for (char& c : word)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!word.empty()) out.insert(word);
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
}

// Declared ahead because the two walkers call each other: a choice can hold options, and an option
// can hold choices.
void addOptions(const ProcOption* options, int32_t count, std::set<std::string>& out);

void addChoices(const ProcChoice* choices, int32_t count, std::set<std::string>& out) {
  for (int32_t i = 0; i < count; ++i) {
    addSpellings(choices[i].names, out);
    addChoices(choices[i].subChoices, choices[i].subChoiceCount, out);
    addOptions(choices[i].subOptions, choices[i].subOptionCount, out);
  }
}

void addOptions(const ProcOption* options, int32_t count, std::set<std::string>& out) {
  for (int32_t i = 0; i < count; ++i) {
    const ProcOption& option = options[i];
    addSpellings(option.names, out);
    addChoices(option.choices, option.choiceCount, out);
    addChoices(option.preChoices, option.preChoiceCount, out);
    addOptions(option.subOptions, option.subOptionCount, out);
    addOptions(option.preOptions, option.preOptionCount, out);
  }
}

}  // namespace

void procBuildGrammarDescriptor(const ProcGrammar& grammar, GrammarImage& image) {
  std::set<std::string> words;  // ordered by byte value
  addSpellings(grammar.procNames, words);
  addOptions(grammar.procOptions, grammar.procOptionCount, words);
  for (int32_t i = 0; i < grammar.statementCount; ++i) {
    const ProcStatementGrammar& statement = grammar.statements[i];
    addSpellings(statement.names, words);
    addSpellings(statement.markWord, words);
    addOptions(statement.options, statement.optionCount, words);
  }
  // Without this a keyword such as DATE would be listed twice; it keeps only its fixed entry,
  // token 8.
  for (const char* fixed : kFixedTokens) words.erase(fixed);
  words.erase(kEndMark);

  image.keywords.assign(std::begin(kFixedTokens), std::end(kFixedTokens));
  image.keywords.insert(image.keywords.end(), words.begin(), words.end());
  image.keywords.emplace_back(kEndMark);
  image.keywordList.clear();
  image.keywordOffsets.clear();
  image.tokenNumbers.clear();
  image.tokenClasses.clear();
  for (size_t i = 0; i < image.keywords.size(); ++i) {
    const std::string& word = image.keywords[i];
    // Taken before the word is appended, so it points at the length byte: ENDJB fills 6 bytes, and
    // NAMEX therefore starts at offset 6.
    image.keywordOffsets.push_back(static_cast<uint16_t>(image.keywordList.size()));
    image.tokenNumbers.push_back(static_cast<uint16_t>(i + 1));
    // Positions 1 to 10 are NAMEX through MISSING, so reordering the fixed tokens would shift the
    // value class to other words.
    image.tokenClasses.push_back(i == image.keywords.size() - 1 ? kEndClass
                                 : i >= 1 && i <= 10            ? kValueClass
                                                                : kKeywordClass);
    image.keywordList.push_back(static_cast<uint8_t>(word.size()));
    image.keywordList.insert(image.keywordList.end(), word.begin(), word.end());
  }
  image.keywordList.push_back(0);  // the zero length byte after the end mark
  // Rounds the size up to the next multiple of 32: 33 bytes become 64, and 32 stay 32.
  image.keywordList.resize((image.keywordList.size() + 31) / 32 * 32, 0);

  GrammarDescriptor& d = image.descriptor;
  std::memset(&d, 0, sizeof d);
  const auto entries = static_cast<uint16_t>(image.keywords.size());
  d.one = 1;
  d.keywordsPlusOne = static_cast<uint16_t>(entries + 1);
  d.keywords = entries;
  d.table4Count = 0;
  // The array counts from 0, so index 8 is table 9; the pointers not set here stay null from the
  // clearing above.
  d.tables[8] = image.keywordList.data();
  d.tables[9] = image.keywordOffsets.data();
  d.tables[10] = image.tokenNumbers.data();
  d.tables[11] = image.tokenClasses.data();
  d.word127 = 127;
  d.word63 = 63;
  d.table15Count = 0;
  d.word19 = 19;
}

}  // namespace procs
