// Binary interface of the message service `vxelder2`, a sibling extension of the host: it makes
// formatter objects that write a numbered message of the host's catalogue, with its arguments,
// into a caller's UTF-16 buffer.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

// The text did not fit: the buffer holds as much of it as fits, zero-terminated, and the
// length word the full length the text needs.
inline constexpr uint32_t kMessageTextCut = 0x803fc0c9u;

// The record a formatter is made from: a reserved word (0) and the caller's formatting context.
struct MessageFormatterAttributes {
  int64_t reserved0;
  int64_t formatContext;
};

struct MessageFormatter {
  void* reserved0;
  void* reserved1;
  int32_t (*release)(MessageFormatter* formatter);  // word 2
  // word 3: formats message `number` of the host's catalogue with `args` into `buffer`
  // (`capacity` units with the terminating zero). `journal` is the sink the text is meant for
  // (it may be null). 0 with the length in *lengthOut; kMessageTextCut; kHostStatusInvalid for
  // a null buffer, a capacity below 1 or a malformed format. `args` is not consumed.
  int32_t (*formatByNumber)(MessageFormatter* formatter, HostMessageSink* journal, int32_t number,
                            char16_t* buffer, int64_t capacity, int64_t* lengthOut, va_list args);
  // word 4: the formatting context the formatter was made with.
  int64_t (*formatContext)(MessageFormatter* formatter);
};

// `vxelder2`, loaded by that name.
struct MessageService {
  uint64_t magic;                            // word 0: kExtensionMagic
  const char* name;                          // word 1: "vxelder2"
  void (*release)(MessageService* service);  // word 2
  ExtensionVersionQuery interfaceVersion;    // word 3
  ExtensionVersionQuery componentVersion;    // word 4
  void* reserved5[4];
  // word 9: a formatter (record, 0, 1, 0, 0); null when the record is null or the other
  // arguments are not these.
  MessageFormatter* (*createFormatter)(MessageService* service,
                                       const MessageFormatterAttributes* record, void* zero,
                                       int32_t one, int32_t zero2, int32_t zero3);
};

}  // extern "C"

TM_PIN_SIZE(MessageFormatterAttributes, 16);
TM_PIN_WORD(MessageFormatter, release, 2);
TM_PIN_WORD(MessageFormatter, formatByNumber, 3);
TM_PIN_WORD(MessageFormatter, formatContext, 4);
TM_PIN_WORD(MessageService, release, 2);
TM_PIN_WORD(MessageService, createFormatter, 9);
