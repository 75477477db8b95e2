// TextBuffer growth and appends through the pool's reallocate operation.
#include "runtime/text_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int64_t kFirstCapacity = 4096;
constexpr int64_t kGrowthStep = 1024;

// The capacity that holds `needed` more units: an empty buffer starts at 4096 (or n), a full
// one at least doubles; both rounded up to whole 1024-unit steps.
int64_t grownCapacity(int64_t capacity, int64_t n) {
  const int64_t wanted = capacity == 0
                             ? std::max(kFirstCapacity, n)
                             : std::max(2 * capacity, capacity + std::max(kGrowthStep, n));
  return (wanted + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
}

}  // namespace

int32_t rtBufferInit(TextBuffer* buffer, HostPool* pool) {
  if (buffer == nullptr) return kRtBufferBadArgument;
  *buffer = TextBuffer{pool, nullptr, 0, 0};
  return 0;
}

int32_t rtBufferAppend(TextBuffer* buffer, const char16_t* text, int64_t n) {
  if (buffer == nullptr || n < 0) return kRtBufferBadArgument;
  if (n > std::numeric_limits<int32_t>::max() - int64_t{buffer->length}) return kRtBufferNoMemory;
  if (buffer->length + n > buffer->capacity) {
    if (buffer->pool == nullptr) return kRtBufferNoMemory;
    // Near the 32-bit limit the growth may pass it; the last step then takes what is left.
    const int64_t capacity =
        std::min<int64_t>(grownCapacity(buffer->capacity, n), std::numeric_limits<int32_t>::max());
    void* grown = buffer->pool->reallocate(buffer->pool, buffer->text,
                                           capacity * static_cast<int64_t>(sizeof(char16_t)), 0);
    if (grown == nullptr) return kRtBufferNoMemory;
    buffer->text = static_cast<char16_t*>(grown);
    buffer->capacity = static_cast<int32_t>(capacity);
  }
  if (text != nullptr && n > 0) {
    std::memcpy(buffer->text + buffer->length, text, static_cast<size_t>(n) * sizeof(char16_t));
    buffer->length += static_cast<int32_t>(n);
  }
  return 0;
}

void rtBufferRelease(TextBuffer* buffer) {
  if (buffer == nullptr) return;
  if (buffer->text != nullptr && buffer->pool != nullptr)
    buffer->pool->free(buffer->pool, buffer->text);
  *buffer = TextBuffer{buffer->pool, nullptr, 0, 0};
}
