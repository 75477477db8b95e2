// The step's name table: 101 buckets by effNameHash of the upper-cased name, entries compared
// with the caller's name as the host collates names.
#include "procs/limdep/frame/name_table.h"

#include <algorithm>
#include <cstring>

#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/text_services.h"

namespace limdep {

// Names live in chained hash buckets, and finding and adding reach them by one path: the name is
// trimmed and folded into the context's scratch buffer, hashed, and searched for along that
// bucket's chain. Adding searches first, so a known name is updated instead of entered twice. The
// hash XORs 4-byte chunks, so "ABCD1" gives 0x41424344 ^ 0x31 = 0x41424375 before the modulus, and
// different names can share a bucket; the comparison along the chain decides. New entries come
// from the step's pool and go to the head of their chain.
uint32_t effNameHash(const char* bytes, uint32_t modulus, int64_t length) {
  uint32_t h = 0;
  for (int64_t at = 0; at < length; at += 4) {
    uint32_t chunk = 0;
    for (int64_t k = at; k < std::min(at + 4, length); ++k)
      chunk = (chunk << 8) | static_cast<unsigned char>(bytes[k]);
    h ^= chunk;
  }
  return h % modulus;
}

namespace {

// The folding here has to agree with ldvCompareNames: two names that compare equal must land in
// one bucket, or the search misses the entry. The clamp keeps writes inside scratch, which every
// lookup overwrites, so lookups on one context must not run at the same time.
uint32_t bucketOf(ProcedureContext& context, const char* name, int64_t length) {
  // Trailing blanks do not count: "X1  " is the name X1.
  int64_t n = std::clamp<int64_t>(length, 0, kNameLengthLimit);
  while (n > 0 && name[n - 1] == ' ') --n;
  for (int64_t i = 0; i < n; ++i)
    context.names.scratch[i] = static_cast<char>(ldvCollate(static_cast<unsigned char>(name[i])));
  return effNameHash(context.names.scratch, kNameBuckets, n);
}

NameEntry* findIn(NameEntry* entry, const char* name, int64_t length) {
  for (; entry != nullptr; entry = entry->next)
    if (ldvCompareNames(entry->name, entry->nameLength, name, length) == 0) return entry;
  return nullptr;
}

}  // namespace

NameEntry* ldvFindName(ProcedureContext& context, const char* name, int64_t length) {
  return findIn(context.names.buckets[bucketOf(context, name, length)], name, length);
}

NameEntry* ldvFindOrAddName(ProcedureContext& context, const char* name, int64_t length,
                            const char* label, int64_t labelLength, uint32_t flags,
                            int32_t* existed) {
  const uint32_t bucket = bucketOf(context, name, length);
  if (NameEntry* found = findIn(context.names.buckets[bucket], name, length)) {
    // Flags are only ever added, and the label passed for a known name is ignored.
    found->flags |= flags;
    if (existed != nullptr) *existed = 1;
    return found;
  }
  // No null check is needed, as a failed allocation ends the step instead of returning. The zero
  // fill also leaves the response, parameter and data pointers null.
  auto* entry =
      static_cast<NameEntry*>(ldvAllocZeroed(context, *context.stepPool, sizeof(NameEntry)));
  entry->name = static_cast<char*>(ldvAllocZeroed(context, *context.stepPool, length + 1));
  entry->label = static_cast<char*>(ldvAllocZeroed(context, *context.stepPool, labelLength + 1));
  if (length > 0) std::memcpy(entry->name, name, static_cast<size_t>(length));
  if (labelLength > 0 && label != nullptr)
    std::memcpy(entry->label, label, static_cast<size_t>(labelLength));
  entry->nameLength = length;
  entry->nameSize = static_cast<uint64_t>(length) + 1;
  entry->labelLength = labelLength;
  entry->labelSize = static_cast<uint64_t>(labelLength) + 1;
  entry->flags = flags;
  // Linking comes after all three allocations, so a step that ends in one of them leaves no
  // half-built entry in the chain.
  entry->next = context.names.buckets[bucket];
  context.names.buckets[bucket] = entry;
  ++context.names.count;
  if (existed != nullptr) *existed = 0;
  return entry;
}

}  // namespace limdep
