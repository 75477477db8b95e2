// Compile-time pins of binary layouts: records and operation tables shared across modules and
// files keep their fields at fixed places. A table's field for word N sits at byte offset 8N;
// records pin byte offsets and sizes. A layout that drifts stops the build at the pin.
#pragma once

#include <cstddef>

// The field for word `n` of a table or record sits at byte offset 8 * n.
#define TM_PIN_WORD(type, field, n) \
  static_assert(offsetof(type, field) == 8 * (n), #type "." #field " at word " #n)

// The field sits at byte offset `bytes`.
#define TM_PIN_OFFSET(type, field, bytes) \
  static_assert(offsetof(type, field) == (bytes), #type "." #field " at byte " #bytes)

// The record is `bytes` bytes long.
#define TM_PIN_SIZE(type, bytes) \
  static_assert(sizeof(type) == (bytes), #type " is " #bytes " bytes")
