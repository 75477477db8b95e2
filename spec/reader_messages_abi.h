// The catalogue identifiers of what a specification reader refuses or skips, as callers in
// other modules find them among a journal's messages.
#pragma once

#include <cstdint>

// The catalogue messages: (document, attribute, element, value, accepted keywords);
// (document, element); (document, attribute, element); (document, attribute, element, value,
// what the value must be). Each name as (int length, text).
enum : uint32_t {
  kSpecMessageBadKeyword = 0x857FF011u,
  kSpecMessageUnknownElement = 0x857FF012u,
  kSpecMessageUnknownAttribute = 0x857FF013u,
  kSpecMessageBadNumber = 0x857FF014u,
};
