// The attribute records a module hands to the host's create words (event 2, lock 3, journal 5,
// pool 6, tracker 8), defined once for every caller: each is zero but for the fields named
// here, and its size and the offsets of those fields are pinned below.
#pragma once

#include <cstdint>

#include "tidemark/host/layout_pins.h"

extern "C" {

// Host word 2: 32 bytes, all zero.
struct HostEventAttributes {
  uint8_t reserved[32];
};

// Host word 3: 24 bytes; byte 1 is 1 for a lock that guards one object (a model object, a
// session, a service), 0 for an extension's own lock.
struct HostLockAttributes {
  uint8_t reserved0;
  uint8_t objectLock;
  uint8_t reserved2[22];
};

// Host word 5: 80 bytes; the 32-bit attribute word at byte 16 is 0x10000 (a journal that
// keeps its messages) or 0x10001 (a buffer journal: it keeps lines only to be appended to
// another journal). A journal with a line face (abi.h) at byte 0 keeps nothing: every line it
// receives goes to the face's line operation. The word at byte 8 is the formatting context
// the journal answers to query 0; the host's own is 0.
inline constexpr uint32_t kHostJournalAttribute = 0x10000u;
inline constexpr uint32_t kHostBufferJournalAttribute = 0x10001u;
struct HostJournalLineFace;
struct HostJournalAttributes {
  HostJournalLineFace* face;
  int64_t formatContext;
  uint32_t attribute;
  uint8_t reserved20[60];
};

// Host word 6: 24 bytes; word 0 is 1 for a pool that one thread uses alone.
struct HostPoolAttributes {
  uint64_t singleThread;
  uint64_t reserved[2];
};

// Host word 8: 56 bytes; the 64-bit kind at byte 16 and the 32-bit flags 0x40000000 at 24.
inline constexpr uint32_t kHostTrackerFlags = 0x40000000u;
struct HostTrackerAttributes {
  uint8_t reserved0[16];
  int64_t kind;
  uint32_t flags;
  uint8_t reserved28[28];
};

}  // extern "C"

// The records as their callers fill them.
inline constexpr HostEventAttributes hostEventAttributes() { return {}; }
inline constexpr HostLockAttributes hostLockAttributes(bool objectLock) {
  HostLockAttributes a{};
  a.objectLock = objectLock ? 1 : 0;
  return a;
}
inline constexpr HostJournalAttributes hostJournalAttributes() {
  HostJournalAttributes a{};
  a.attribute = kHostJournalAttribute;
  return a;
}
inline constexpr HostPoolAttributes hostPoolAttributes(bool singleThread = false) {
  HostPoolAttributes a{};
  a.singleThread = singleThread ? 1 : 0;
  return a;
}
inline constexpr HostTrackerAttributes hostTrackerAttributes(int64_t kind) {
  HostTrackerAttributes a{};
  a.kind = kind;
  a.flags = kHostTrackerFlags;
  return a;
}

TM_PIN_SIZE(HostEventAttributes, 32);
TM_PIN_SIZE(HostLockAttributes, 24);
TM_PIN_OFFSET(HostLockAttributes, objectLock, 1);
TM_PIN_SIZE(HostJournalAttributes, 80);
TM_PIN_OFFSET(HostJournalAttributes, attribute, 16);
TM_PIN_OFFSET(HostJournalAttributes, formatContext, 8);
TM_PIN_SIZE(HostPoolAttributes, 24);
TM_PIN_OFFSET(HostPoolAttributes, singleThread, 0);
TM_PIN_SIZE(HostTrackerAttributes, 56);
TM_PIN_OFFSET(HostTrackerAttributes, kind, 16);
TM_PIN_OFFSET(HostTrackerAttributes, flags, 24);
