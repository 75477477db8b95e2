// Registration, state dumps and the state loading rule shared by every generator method.
#include "random/generator_kit.h"

#include <algorithm>

#include "random/mix.h"
#include "runtime/host_binding.h"
#include "runtime/messages.h"

namespace rngkit {

// Registration methods call this first: the memset wipes the whole table, so anything set earlier
// would be lost. The next and uniform slots stay null until fillForms64 or fillForms32 sets them.
void beginRegistration(RngMethodTable* t, const MethodInfo& info) {
  std::memset(t, 0, sizeof *t);
  t->nameCapacity = 16;
  t->descriptionCapacity = 64;
  t->flags = info.flags;
  size_t n = 0;
  // Stops at 15 characters, so the last of the 16 places keeps the zero from the memset and ends
  // the name. The description works the same way with 63 of 64.
  for (; n < 15 && info.name[n] != 0; ++n) {
    t->shortName[n] = info.name[n];
    t->wideName[n] = static_cast<char16_t>(info.name[n]);
  }
  if (info.description != nullptr) {
    for (size_t i = 0; i < 63 && info.description[i] != 0; ++i)
      t->description[i] = info.description[i];
  }
  // Must follow the copying above, since the message takes its text from the table, already cut to
  // capacity.
  rngIssueMessage(kRngInfo, kRngMsgRegistered,
                  info.description != nullptr ? t->description : t->shortName);
  t->stateBytes = info.stateBytes;
  t->stateBits = static_cast<uint32_t>(info.stateBytes * 8);
  t->outputBits = info.outputBits;
  t->maxSeed = info.maxSeed;
  t->maxStream = info.maxStream;
  // These defaults let a caller use any of these slots without a null check; a method then
  // replaces just the ones it supports.
  t->dumpState32 = noDump;
  t->dumpState64 = noDump;
  t->setState = refuseState;
  t->seed32 = zero32;
  t->seed64 = zero64;
  t->seedDouble = zeroDouble;
  t->setStream32 = zero32;
  t->setStream64 = zero64;
  t->setStreamDouble = zeroDouble;
  t->setKey32 = zero32;
  t->setKey64 = zero64;
}

uint64_t reportStateSize(const char* name, uint64_t size) {
  rngIssueMessage(kRngInfo, kRngMsgStateSize, name, static_cast<int>(size));
  return size;
}

void dumpWords(const void* state, int32_t available, int32_t count, bool wide) {
  HostServices* host = rtHost();
  HostMessageSink* sink =
      host != nullptr && host->errorSink != nullptr ? host->errorSink(host) : nullptr;
  if (sink == nullptr) return;
  static constexpr const char16_t* kLines64[4] = {
      u"   %3i: %16llx", u"   %3i: %16llx  %3i: %16llx",
      u"   %3i: %16llx  %3i: %16llx  %3i: %16llx",
      u"   %3i: %16llx  %3i: %16llx  %3i: %16llx  %3i: %16llx"};
  static constexpr const char16_t* kLines32[4] = {u"   %3i: %8x", u"   %3i: %8x  %3i: %8x",
                                                  u"   %3i: %8x  %3i: %8x  %3i: %8x",
                                                  u"   %3i: %8x  %3i: %8x  %3i: %8x  %3i: %8x"};
  // A count of zero or less prints no words, but still reaches the closing line about omitted
  // elements.
  const int32_t n = std::min(count, available);
  auto word = [&](int32_t i) -> unsigned long long {
    if (wide) {
      uint64_t w;
      std::memcpy(&w, static_cast<const unsigned char*>(state) + 8 * i, 8);
      return w;
    }
    uint32_t w;
    std::memcpy(&w, static_cast<const unsigned char*>(state) + 4 * i, 4);
    return w;
  };
  for (int32_t i = 0; i < n; i += 4) {
    const int32_t entries = std::min(4, n - i);
    // The last line may be short: with n = 6 the loop prints 4 entries, then 2 using format index
    // 1. The entries checks below keep word() from reading past n.
    const char16_t* format = (wide ? kLines64 : kLines32)[entries - 1];
    // Unused trailing arguments are ignored by the formatter.
    if (wide) {
      rtPrintMessage(sink, 0, format, 0, i, word(i), i + 1, entries > 1 ? word(i + 1) : 0ull, i + 2,
                     entries > 2 ? word(i + 2) : 0ull, i + 3, entries > 3 ? word(i + 3) : 0ull);
    } else {
      rtPrintMessage(sink, 0, format, 0, i, static_cast<unsigned>(word(i)), i + 1,
                     entries > 1 ? static_cast<unsigned>(word(i + 1)) : 0u, i + 2,
                     entries > 2 ? static_cast<unsigned>(word(i + 2)) : 0u, i + 3,
                     entries > 3 ? static_cast<unsigned>(word(i + 3)) : 0u);
    }
  }
  if (count < available) rtPrintMessage(sink, 0, u"        Further elements omitted.", 0);
}

// Result codes: 0 nothing loaded, 1 only the leading bytes replaced, 2 core filled directly, 3
// input repeated, 4 rest derived by mixing.
int32_t loadCoreState(void* core, int32_t coreBytes, const void* bytes, int32_t length,
                      uint32_t mode) {
  if (length < 1 || bytes == nullptr) return 0;
  auto* target = static_cast<unsigned char*>(core);
  if (length >= coreBytes) {
    std::memcpy(target, bytes, static_cast<size_t>(coreBytes));
    return 2;
  }
  // Tested before bit 0x1, so it wins when both are set. With 16 core bytes and length 6, the
  // copies are 6, 6 and 4 bytes.
  if ((mode & 0x2) != 0) {
    for (int32_t at = 0; at < coreBytes; at += length)
      std::memcpy(target + at, bytes, static_cast<size_t>(std::min(length, coreBytes - at)));
    return 3;
  }
  std::memcpy(target, bytes, static_cast<size_t>(length));
  if ((mode & 0x1) != 0) return 1;
  // Clears the rest of the first word, which is mixed below and would otherwise carry over old
  // state.
  if (length < 8)
    std::memset(target + length, 0, static_cast<size_t>(std::min(8, coreBytes) - length));
  const int32_t words = coreBytes / 8;
  const int32_t k = std::max(1, length / 8);
  // Must run upwards, because later words build on derived ones. With 40 core bytes and length 16,
  // k is 2: word 2 comes from word 0, 3 from 1, and 4 from the new word 2.
  for (int32_t j = 0; j + k < words; ++j) {
    uint64_t w;
    std::memcpy(&w, target + 8 * j, 8);
    w = rngMix64(w);
    std::memcpy(target + 8 * (j + k), &w, 8);
  }
  return 4;
}

}  // namespace rngkit
