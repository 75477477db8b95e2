// How a compiled program crosses between the host compiler and the program executor: through
// one entry of an item store, reached by an access table and the open entry's handle. The item
// store supplies the table; the compiler writes the entry and the executor reads it back.
#pragma once

#include <cstdint>

extern "C" {

struct ProgramItemAccess {
  // The byte size of the open entry; 0, or nonzero when it cannot be told.
  int32_t (*entrySize)(void* item, int64_t* size);
  // Reads `size` bytes from the start of the entry; 0, or nonzero when fewer are there.
  int32_t (*readEntry)(void* item, int64_t size, void* buffer);
  // Appends `size` bytes to the entry; 0 when all were written.
  int32_t (*writeEntry)(void* item, int64_t size, const void* buffer);
};

}  // extern "C"
