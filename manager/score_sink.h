// The score sink a caller hands to the session's score operation (interface block word 18):
// it names the score document and stores its text. A plain C record, so that callers in other
// modules need nothing else of the manager.
#pragma once

#include <cstdint>

#include "manager/manager_abi.h"

extern "C" {

// The caller's score sink. nameScore writes the document's name (1 to 32 UTF-16 units) into
// the 32-unit buffer; storeScore receives the name, the 18-character document model code and
// the document text. Both give 0 for success.
struct MgrScoreSink {
  int32_t (*nameScore)(void* user, MgrSession* session, char16_t* name, int32_t* nameLength);
  int32_t (*storeScore)(void* user, MgrSession* session, const char16_t* name, int32_t nameLength,
                        const char* modelCode, const char16_t* text, int64_t length);
};

}  // extern "C"
