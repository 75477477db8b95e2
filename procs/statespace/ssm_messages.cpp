// The state space procedure's messages, read from the host's catalogue.
#include "procs/statespace/ssm_messages.h"

#include <cstdint>
#include <cstdio>

#include "procs/common/message_text.h"
#include "procs/common/procedure_frame.h"
#include "runtime/memory_headroom.h"
#include "tidemark/host/program_compiler_abi.h"

namespace ssm {

// Fetches numbered texts from the host's catalogue, writes them to the step's log, and ends a step
// by throwing. sspMessage gets its text through sspMessageText and does nothing without a host
// log. sspCheckedBlockBytes works out the size of a block and leaves through sspFailOutOfMemory
// when a large one does not fit the headroom.
std::string sspMessageText(int32_t number, const std::vector<std::string>& arguments) {
  return procs::catalogueMessageText(kSspMessageGroup, number, arguments);
}

void sspMessage(ProcHost* host, int32_t level, int32_t number,
                const std::vector<std::string>& arguments, int32_t line, int32_t column) {
  if (host == nullptr || host->log == nullptr) return;
  host->log(host, level, line, column, sspMessageText(number, arguments).c_str());
}

std::string sspMemoryText(int64_t bytes) {
  if (bytes == INT64_MAX) return "more than 9e18 bytes";  // a size that overflowed
  const double b = static_cast<double>(bytes);
  char text[32];
  // Units are decimal: 2,500,000,000 bytes give "2.5 GB", 25,000,000 give "25 MB", and 400 give "0
  // KB".
  if (b >= 1e9)
    std::snprintf(text, sizeof text, "%.1f GB", b / 1e9);
  else if (b >= 1e6)
    std::snprintf(text, sizeof text, "%.0f MB", b / 1e6);
  else
    std::snprintf(text, sizeof text, "%.0f KB", b / 1e3);
  return text;
}

std::string sspSymbolName(const HostProgramSymbol* symbol) {
  return symbol != nullptr && symbol->name != nullptr ? std::string(symbol->name, symbol->length)
                                                      : std::string();
}

void sspFailStep(int32_t code) { throw procs::ProcStepEnd{code}; }

void sspFailOutOfMemory(int64_t bytes) { throw SspOutOfMemory{bytes, rtMemoryHeadroomBytes()}; }

int64_t sspCheckedBlockBytes(int64_t count, int64_t size) {
  int64_t bytes = 0;
  // A negative count or size, or a product beyond 64 bits, gives -1 instead of throwing, so the
  // caller must test for it.
  if (count < 0 || size < 0 || __builtin_mul_overflow(count, size, &bytes)) return -1;
  // The headroom is asked for only from kSspLargeBlockBytes upwards; smaller blocks pass
  // unchecked.
  if (bytes >= kSspLargeBlockBytes && bytes > rtMemoryHeadroomBytes()) sspFailOutOfMemory(bytes);
  return bytes;
}

}  // namespace ssm
