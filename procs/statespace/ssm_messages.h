// The state space procedure's numbered messages (group 938; texts in the host's catalogue, with
// {0}, {1} standing for the arguments in order) and the end of a step after an error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tidemark/host/procedure_abi.h"
#include "tidemark/host/program_compiler_abi.h"

namespace ssm {

inline constexpr int32_t kSspMessageGroup = 938;

// End codes of a step.
inline constexpr int32_t kSspEndNoCompiler = 1012;  // the compiler or a bridge cannot be set up
inline constexpr int32_t kSspEndNoMemory = 1016;    // out of memory, or a failed host set-up
inline constexpr int32_t kSspEndSyntax = 2000;      // statement syntax or data set options
inline constexpr int32_t kSspEndStatement = 3000;   // statement and model errors

std::string sspMessageText(int32_t number, const std::vector<std::string>& arguments = {});
// Writes message `number` to the step's log at `level` (kProcNote, kProcWarning, kProcError),
// at the statement's place when line > 0.
void sspMessage(ProcHost* host, int32_t level, int32_t number,
                const std::vector<std::string>& arguments = {}, int32_t line = 0,
                int32_t column = 0);
// The name of a program symbol as messages show it.
std::string sspSymbolName(const HostProgramSymbol* symbol);

// Ends the step with `code`: unwinds to the main routine, which releases the step's objects once
// and ends the step through the host. Does not return.
[[noreturn]] void sspFailStep(int32_t code);

}  // namespace ssm
