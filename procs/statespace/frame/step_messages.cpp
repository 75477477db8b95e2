// The state space procedure's messages, read from the host's catalogue.
#include "procs/statespace/frame/step_messages.h"

#include <cstdint>
#include <cstdio>

#include "procs/common/message_text.h"
#include "procs/common/procedure_frame.h"
#include "runtime/memory_headroom.h"
#include "runtime/memory_need.h"
#include "tidemark/host/program_compiler_abi.h"

namespace ssm {

// Turns message numbers into catalogue text and log entries, and ends a step by throwing.
// sspMessage takes its text from sspMessageText and returns to the caller, so an error also needs
// sspFailStep, whose exception carries the end code. A refused block takes another way out:
// sspCheckedBlockBytes throws SspOutOfMemory with the size and the headroom.
std::string sspMessageText(int32_t number, const std::vector<std::string>& arguments) {
  return procs::catalogueMessageText(kSspMessageGroup, number, arguments);
}

void sspMessage(ProcHost* host, int32_t level, int32_t number,
                const std::vector<std::string>& arguments, int32_t line, int32_t column) {
  if (host == nullptr || host->log == nullptr) return;
  host->log(host, level, line, column, sspMessageText(number, arguments).c_str());
}

std::string sspMemoryText(int64_t bytes) { return rtMemoryText(bytes); }

namespace {
// Both kinds of symbol hold their name as a pointer and a length, not zero-terminated.
template <class Symbol>
std::string nameOf(const Symbol* symbol) {
  // Building from pointer and length stops at the name's end, where no zero byte need stand; a
  // null symbol or name gives empty text.
  return symbol != nullptr && symbol->name != nullptr ? std::string(symbol->name, symbol->length)
                                                      : std::string();
}
}  // namespace

std::string sspSymbolName(const HostProgramSymbol* symbol) { return nameOf(symbol); }
std::string sspSymbolName(const KinbexSymbol* symbol) { return nameOf(symbol); }

void sspFailStep(int32_t code) { throw procs::ProcStepEnd{code}; }

void sspFailOutOfMemory(int64_t bytes) { throw SspOutOfMemory{bytes, rtMemoryHeadroomBytes()}; }

int64_t sspCheckedBlockBytes(int64_t count, int64_t size) {
  int64_t bytes = 0;
  if (count < 0 || size < 0 || __builtin_mul_overflow(count, size, &bytes)) return -1;
  // The headroom is queried only from 64 MB up: with 8-byte elements, a count of 8388608 is the
  // first to be checked.
  if (bytes >= kSspLargeBlockBytes && bytes > rtMemoryHeadroomBytes()) sspFailOutOfMemory(bytes);
  return bytes;
}

}  // namespace ssm
