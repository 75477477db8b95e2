// Valid variable names under VALIDVARNAME: the character rule, the leading-digit rule and the
// length limit, applied to a text or in place to a blank-padded name field.
#include "host/data/valid_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "host/platform/system_options.h"

namespace host {
namespace {

bool nameCharacter(unsigned char c) { return std::isalnum(c) != 0 || c == '_'; }
bool continuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of `text` cut to `limit` bytes without splitting a UTF-8 character.
size_t cutAtCharacter(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t end = limit;
  while (end > 0 && continuationByte(static_cast<unsigned char>(text[end]))) --end;
  return end;
}

}  // namespace

NameRule nameRuleOf(std::string_view optionText) {
  std::string word;
  for (char c : optionText)
    if (c != ' ') word.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  if (word.rfind("ANY", 0) == 0) return NameRule::kAny;
  if (word.rfind("UPCASE", 0) == 0) return NameRule::kUpcase;
  return NameRule::kV7;
}

NameRule sessionNameRule(HostImpl& host) {
  const std::optional<std::string> text = systemOptionText(host, "VALIDVARNAME");
  return text ? nameRuleOf(*text) : NameRule::kV7;
}

std::string validName(std::string_view name, NameRule rule, size_t limit) {
  const size_t last = name.find_last_not_of(' ');
  name = last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
  if (rule == NameRule::kAny) return std::string(name.substr(0, cutAtCharacter(name, limit)));
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (nameCharacter(c)) {
      out.push_back(rule == NameRule::kUpcase ? static_cast<char>(std::toupper(c))
                                              : static_cast<char>(c));
      continue;
    }
    // One "_" per character: the continuation bytes of a UTF-8 character add none.
    if (!continuationByte(c) || out.empty() || i == 0) out.push_back('_');
  }
  if (!out.empty() && std::isdigit(static_cast<unsigned char>(out.front())) != 0)
    out.insert(out.begin(), '_');
  if (out.size() > limit) out.resize(limit);
  return out;
}

void normalizeNameField(char* field, size_t length, NameRule rule) {
  if (field == nullptr || length == 0) return;
  const size_t end = std::find(field, field + length, '\0') - field;
  const std::string name =
      validName(std::string_view(field, end), rule, std::min(length, kVariableNameLimit));
  std::memset(field, ' ', length);
  std::memcpy(field, name.data(), name.size());
}

}  // namespace host
