// System options and macro variables read by name. System options are host settings (set with
// --set NAME=VALUE or TIDEMARK_NAME) with defaults for THREADS (1), CPUCOUNT (the processors
// of this machine) and VALIDVARNAME (V7). A macro variable NAME is the setting MACRO.NAME, so
// --set MACRO.NAME=VALUE sets it before a run and a step may set it for the steps after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

class HostImpl;

// The option's text: the setting when there is one, else the default; nullopt for an option
// that has neither.
std::optional<std::string> systemOptionText(HostImpl& host, std::string_view name);
// The option as a number: 0 with *value, or 1 when the option is absent or not a number. The
// words YES and ON read as 1, NO and OFF as 0; CPUCOUNT=ACTUAL reads as the processor count.
int32_t systemOptionNumber(HostImpl& host, std::string_view name, double* value);
// Empty when the value is one the system option takes, else the sentence that says what to
// give: THREADS takes YES, NO, ON, OFF or a whole number (0 is off); CPUCOUNT a whole number from 1
// to 1024 or ACTUAL; VALIDVARNAME V7, UPCASE or ANY. Other names are not system options and pass.
std::string systemOptionRefusal(std::string_view name, std::string_view value);

// Results of macroVariableNumber.
enum : int32_t { kMacroAbsent = -1, kMacroNotNumber = -2 };
// A macro variable's text, or nullopt when it is not set.
std::optional<std::string> macroVariableText(HostImpl& host, std::string_view name);
// The macro variable as a number: 0 with *value (an empty text or "." gives the missing
// value), kMacroAbsent, or kMacroNotNumber.
int32_t macroVariableNumber(HostImpl& host, std::string_view name, double* value);
// Sets a macro variable; false (nothing set) when the name is not 1 to 32 letters, digits and
// underscores beginning with a letter or underscore.
bool setMacroVariable(HostImpl& host, std::string_view name, std::string_view value);
bool isMacroName(std::string_view name);

}  // namespace host
