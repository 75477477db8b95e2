// The procedure statement of the state space procedure with its ID and BY statements: data
// sets, optimizer choice, derivative and sparsity switches, printing and plots, the ID variable
// with its interval and display format, the BY variables, and the item store of the
// stored-model path with the rules for its library and member names.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// Host status of an input item store that does not exist.
inline constexpr int32_t kSspStoreNotFound = static_cast<int32_t>(0x8001F8A1u);

// The scoring-store member tag; an input store's tag must match it from its third byte on.
inline constexpr uint8_t kSspScoringStoreTag[6] = {0xF0, 0x0D, 0x00, 0x05, 0x0D, 0x02};

// Opens the item store named "LIBRARY.MEMBER" for output (a new member of the scoring-store
// kind) or for input; on success the handle, and for input the member tag the store reports.
// 0 or a host status. The host provides it; without one no store can be opened.
// `close` closes a store `open` opened (a store the check refuses after opening it).
struct SspStoreOpener {
  void* context;
  int32_t (*open)(void* context, const char* name, int32_t length, int32_t forOutput, void** handle,
                  uint8_t* tag, int32_t* tagLength);
  void (*close)(void* context, void* handle) = nullptr;
};

// Reads the procedure statement (the first record), the ID statement and the BY statement into
// the context. Errors issue their message and end the step.
void sspParseProcOptions(SspContext& context, const SspStoreOpener* storeOpener = nullptr);

// The item store named by slot `slot` of `node` ("LIBRARY.MEMBER", or "MEMBER" in the default
// library): 0 when the slot is absent (the record unchanged) or the store is open; 111 a library
// name longer than 8 characters; 112 a reserved name; 153 an output store that cannot be opened;
// 154 an input store that does not exist; 155 an input store of another kind; any other host
// status of the open.
int32_t sspCheckStoreName(const ProcStatement& node, int32_t slot, bool forOutput,
                          SspStoreRecord* store, const SspStoreOpener* storeOpener);

}  // namespace ssm
