// The procedure's numbered messages: set 688 (the procedure), 720 (restriction items), 129
// (grammar hooks), 172 (level lists and codings), 174 (the effect language and constructed
// effects), 887 (the maximum-likelihood plots) and 757 (the data services). Their texts come from
// the host's catalogue, with {0}, {1} standing for the arguments in order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tidemark/host/procedure_abi.h"

namespace limdep {

struct ProcedureContext;

inline constexpr int32_t kLdvMessageSet = 688;
inline constexpr int32_t kRestrictMessageSet = 720;
inline constexpr int32_t kGrammarHookMessageSet = 129;
inline constexpr int32_t kLevelTextSet = 172;
inline constexpr int32_t kEffectTextSet = 174;
inline constexpr int32_t kMlePlotMessageSet = 887;  // the maximum-likelihood plots
inline constexpr int32_t kDataMessageSet = 757;     // the data services (posterior data passes)

// The catalogue's text of (set, number), or null.
const char* ldvCatalogueText(int32_t set, int32_t number);
// The message's text with its arguments.
std::string ldvMessageText(int32_t set, int32_t number, const std::vector<std::string>& arguments);
// Writes the message to the step's log at `level` (kProcNote, kProcWarning, kProcError).
void ldvMessage(ProcedureContext& context, int32_t level, int32_t set, int32_t number,
                const std::vector<std::string>& arguments = {}, int32_t line = 0,
                int32_t column = 0);
// Writes one line of text, not a numbered message, to the step's log as an error.
void ldvLogLine(ProcedureContext& context, const char* text);
// Logs an internal error of the procedure (kMsgInternalError with the routine's own text).
void ldvInternalError(ProcedureContext& context, std::string_view text);
// A number as the messages show it ("%.15g").
std::string ldvNumberText(double value);
// A total (of weights or observations) as a user reads it: twelve significant digits, so that the
// rounding left by summing or normalising weights (601.000000000001) does not show.
std::string ldvTotalText(double value);

}  // namespace limdep
