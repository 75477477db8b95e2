// The state space procedure's numbered messages (group 938; texts in the host's catalogue, with
// {0}, {1} standing for the arguments in order) and the end of a step after an error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tidemark/host/kinbex_abi.h"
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
// A byte count as messages show it: "14.4 GB", "512 MB", "100 KB" (INT64_MAX: a size that
// overflowed).
std::string sspMemoryText(int64_t bytes);
// The name of a program symbol (of the compiler or of the program executor) as messages show it.
std::string sspSymbolName(const HostProgramSymbol* symbol);
std::string sspSymbolName(const KinbexSymbol* symbol);

// Ends the step with `code`: unwinds to the main routine, which releases the step's objects once
// and ends the step through the host. Does not return.
[[noreturn]] void sspFailStep(int32_t code);

// A step-pool block that the process cannot have: the main routine says how large it was and
// ends the step with kSspEndNoMemory.
struct SspOutOfMemory {
  int64_t bytes;
  int64_t headroom;  // the memory free for the process when the block was asked for
};
[[noreturn]] void sspFailOutOfMemory(int64_t bytes);

// Blocks from this size on are first checked against the memory free for the process, so that a
// block the process cannot hold is refused before the pool zero-fills (and so touches) it.
inline constexpr int64_t kSspLargeBlockBytes = int64_t{64} << 20;

// `count` elements of `size` bytes: the bytes, or -1 when the count is negative or the product
// overflows. A block of kSspLargeBlockBytes or more that exceeds the process's memory bound ends
// the step through sspFailOutOfMemory. (The pools zero-fill what they give, so the memory the
// system reports free falls with every block granted: consecutive checks add up.)
int64_t sspCheckedBlockBytes(int64_t count, int64_t size);

}  // namespace ssm
