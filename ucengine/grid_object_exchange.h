// Named objects between two processes of a grid: the sender lets a computation's writer put its
// objects into a utility file, reads the file back whole and sends its length (8 bytes) and its
// bytes through the node record's exchange; the receiver takes the bytes into its pool and hands
// the computation's reader a memory store over them ("MemStoreGeneric"), in which each object
// is found by name and position. A sender that fails still sends a length (-1), so its peer
// never waits for bytes that will not come.
#pragma once

#include <cstdint>

#include "tidemark/host/task_runner_abi.h"
#include "ucengine/grid_binding.h"

// A computation's writer or reader of named objects (as in a runner request).
typedef int32_t (*UvcObjectCallback)(void* user, void* store);

// Statuses of the exchange.
enum : int32_t {
  kUvcObjectExchangeFailed = 1129,  // the record's exchange failed (the service's: -1129)
  kUvcObjectTooLarge = 299911,
  kUvcObjectNegativeLength = 299912,
};
inline constexpr int64_t kUvcObjectLimit = 2147483647;

int32_t uvcSendObjects(UvcNodeRecord* record, void* user, UvcObjectCallback writer);
int32_t uvcReceiveObjects(UvcNodeRecord* record, void* user, UvcObjectCallback reader);

// A read-only store over `length` bytes laid out as the sender's utility file: each object is
// its name length (4 bytes), 4 zero bytes, its length (8), its name and its bytes, name and
// bytes each padded with zeros to a multiple of 8 (in a buffer aligned to 8, every object is).
// `get` never reads past the end; an object whose lengths run past it ends the search.
struct UvcMemoryStore {
  TaskRunnerStore table;  // first: the table pointer is the store
  const uint8_t* bytes;
  int64_t length;
};
void uvcMemoryStoreInit(UvcMemoryStore& store, const uint8_t* bytes, int64_t length);
