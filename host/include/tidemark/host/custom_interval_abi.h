// The binary interface of the custom-interval service: the provider object the host keeps as
// the named value "_VXJESSAMY_", the service it hands out, the name-resolving request and the
// interval table record. Plain C structs shared by the interval library (the caller) and the
// host (the service); word N of a table sits at byte offset 8N, pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tidemark/host/layout_pins.h"

extern "C" {

struct CustomIntervalService;
struct CustomIntervalProvider;

// A custom interval's periods: row i runs from begin[i] to end[i] (or to the day before the
// next row's begin when there is no end array) and may carry a season number. Owned by the
// service and valid for as long as the service lives. Bytes 0-15 and 24-27 are the service's.
struct CustomIntervalTable {
  void* serviceData[2];            // bytes 0-15
  CustomIntervalService* service;  // byte 16: the service that produced the record
  int32_t serviceWord;             // byte 24
  int32_t rowCount;                // byte 28
  const double* begin;             // byte 32: rowCount values
  const double* end;               // byte 40: rowCount values, or null
  const double* season;            // byte 48: rowCount values, or null
  const char16_t* formatName;      // byte 56: the table's default format name
  int32_t formatNameLength;        // byte 64: 0 or less: none
  int32_t formatWidth;             // byte 68: 0 or less: none
};

// The request that resolve fills: its first field points to a caller buffer of 48 bytes
// (24 UTF-16 units) that receives the table's resolved name, its second the name's length.
struct CustomIntervalRequest {
  char16_t* text;
  int32_t length;
  int32_t reserved12;
  int64_t reserved[4];
};

struct CustomIntervalServiceOps {
  void* reserved0[4];
  // word 4: loads the table of a resolved name into *table.
  int32_t (*load)(CustomIntervalService* service, const char16_t* text, int32_t length,
                  CustomIntervalTable** table);
  // word 5: registers a table under a name (the rows of a data set that the session option
  // INTERVALDS names): begin[i], end[i] (null: no END) and season[i] (null: no SEASON) for
  // `count` rows, with the default format of BEGIN (may be null). The rows are checked as a
  // table file's are; a registered name takes precedence over a table file of the same name
  // and a later registration replaces it. 0, or a status with nothing registered.
  int32_t (*registerTable)(CustomIntervalService* service, const char16_t* name, int64_t length,
                           const double* begin, const double* end, const double* season,
                           int64_t count, const char16_t* formatName, int64_t formatLength);
  // word 6: resolves an interval name with its multiplier and shift into request->text.
  int32_t (*resolve)(CustomIntervalService* service, const char16_t* name, int64_t length,
                     int64_t multiplier, int64_t shift, CustomIntervalRequest* request,
                     int32_t* unused1, int32_t* unused2);
  // word 7: 0 when the service knows the name.
  int32_t (*isKnown)(CustomIntervalService* service, const char16_t* name, int64_t length,
                     void* record48);
};

struct CustomIntervalService {
  void* reserved0[3];
  CustomIntervalServiceOps* ops;  // word 3
};

struct CustomIntervalProviderOps {
  void* reserved0[2];
  // word 2: the provider's service instance (the second argument is 0).
  CustomIntervalService* (*instance)(CustomIntervalProvider* provider, int64_t zero);
};

// The object behind the named value "_VXJESSAMY_".
struct CustomIntervalProvider {
  void* reserved0[9];
  CustomIntervalProviderOps* ops;  // word 9
};

}  // extern "C"

// Statuses of the host's custom-interval service (host message identifiers; no arguments).
enum : uint32_t {
  kCustomIntervalNoFolder = 0x803FC3A1u,     // no interval-table folder is set
  kCustomIntervalNoTable = 0x803FC3A2u,      // no table file of that name
  kCustomIntervalBadTable = 0x803FC3A3u,     // the table cannot be read: a malformed row
  kCustomIntervalUnsorted = 0x803FC3A4u,     // rows not in ascending order
  kCustomIntervalOverlapping = 0x803FC3A5u,  // rows overlap
  kCustomIntervalBadName = 0x803FC3A6u,      // the name is not a valid table name
};

inline constexpr char16_t kCustomIntervalValueName[] = u"_VXJESSAMY_";

TM_PIN_OFFSET(CustomIntervalTable, service, 16);
TM_PIN_OFFSET(CustomIntervalTable, rowCount, 28);
TM_PIN_OFFSET(CustomIntervalTable, begin, 32);
TM_PIN_OFFSET(CustomIntervalTable, end, 40);
TM_PIN_OFFSET(CustomIntervalTable, season, 48);
TM_PIN_OFFSET(CustomIntervalTable, formatName, 56);
TM_PIN_OFFSET(CustomIntervalTable, formatNameLength, 64);
TM_PIN_OFFSET(CustomIntervalTable, formatWidth, 68);
TM_PIN_SIZE(CustomIntervalRequest, 48);
TM_PIN_OFFSET(CustomIntervalRequest, length, 8);
TM_PIN_WORD(CustomIntervalServiceOps, load, 4);
TM_PIN_WORD(CustomIntervalServiceOps, registerTable, 5);
TM_PIN_WORD(CustomIntervalServiceOps, resolve, 6);
TM_PIN_WORD(CustomIntervalServiceOps, isKnown, 7);
TM_PIN_WORD(CustomIntervalService, ops, 3);
TM_PIN_WORD(CustomIntervalProviderOps, instance, 2);
TM_PIN_WORD(CustomIntervalProvider, ops, 9);
