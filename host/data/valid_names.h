// The session's rule for the names of variables that steps write, chosen by the system option
// VALIDVARNAME: V7 (the default) keeps letters, digits and underscores and starts with a letter
// or underscore, UPCASE is V7 in upper case, ANY takes any text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace host {

class HostImpl;

enum class NameRule { kV7, kUpcase, kAny };

// Longest variable name of the session.
inline constexpr size_t kVariableNameLimit = 32;

// The rule an option text names (its first letters, in any case; V7 for any other text).
NameRule nameRuleOf(std::string_view optionText);
// The rule of the session's VALIDVARNAME.
NameRule sessionNameRule(HostImpl& host);

// `name` (its trailing blanks dropped) made a valid name under `rule`, at most `limit` bytes.
// Under V7 and UPCASE every character that is not an ASCII letter, digit or underscore becomes
// one "_" (a character of several UTF-8 bytes too), and a name that begins with a digit gets a
// leading "_". Under ANY the name stays as it is, cut at a character boundary.
std::string validName(std::string_view name, NameRule rule, size_t limit);

// In place: the first `length` bytes of `field` (a name, blank-padded or ended by a zero byte)
// rewritten blank-padded by `rule`, at most min(length, kVariableNameLimit) bytes of name.
void normalizeNameField(char* field, size_t length, NameRule rule);

}  // namespace host
