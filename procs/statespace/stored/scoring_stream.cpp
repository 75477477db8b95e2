// Stream helpers of the scoring store over the item store's tables.
#include "procs/statespace/stored/scoring_stream.h"

#include <cstring>

namespace ssm {

// Wraps the item store's stream calls so that each reports one int32_t status, and moves single
// fields in and out of record images. An open either gives 0 with a usable stream or -1 with a
// null one, so a caller has a stream to close only after 0. Reads described by a single type word
// go through the general read with a one-element descriptor. The image functions touch memory only
// and need no stream.
int32_t sspOpenStream(ItemStoreService* store, ItemStoreItem* item, std::u16string_view name,
                      int32_t mode, ItemStoreStream** stream) {
  *stream = nullptr;
  if (store == nullptr || item == nullptr) return kSspStoreMalformed;
  int32_t status = 0;
  *stream =
      store->openStream(store, item, name.data(), static_cast<int64_t>(name.size()), mode, &status);
  if (*stream == nullptr || status != 0) {
    // A stream returned together with a nonzero status is closed here, because the caller gets a
    // null pointer and could not release it.
    if (*stream != nullptr) (*stream)->close(*stream);
    *stream = nullptr;
    return kSspStoreMalformed;
  }
  return 0;
}

int32_t sspStreamWrite(ItemStoreStream* stream, const void* bytes, int64_t length) {
  // An empty array writes nothing and succeeds, so its pointer is never looked at.
  if (length <= 0) return 0;
  int32_t status = 0;
  const int32_t result = stream->write(stream, bytes, length, &status);
  // The call's own result wins; the status it stored counts only when that result is 0.
  return result != 0 ? result : status;
}

int32_t sspStreamRead(ItemStoreStream* stream, void* bytes, int64_t length,
                      const uint32_t* descriptor) {
  if (length <= 0) return 0;
  int32_t status = 0;
  const int32_t result = stream->read(stream, bytes, length, descriptor, &status);
  return result != 0 ? result : status;
}

int32_t sspStreamReadWord(ItemStoreStream* stream, void* bytes, int64_t length, uint32_t typeWord) {
  const uint32_t descriptor[1] = {typeWord};
  return sspStreamRead(stream, bytes, length, descriptor);
}

bool sspStreamHolds(ItemStoreStream* stream, int64_t count, int64_t size) {
  int64_t bytes = 0;
  // The overflow test must come before the comparison: 2^61 values of 8 bytes would wrap to 0
  // bytes and seem to fit.
  if (count < 0 || size < 0 || __builtin_mul_overflow(count, size, &bytes)) return false;
  return bytes <= stream->remaining(stream);
}

void sspPutI32(uint8_t* image, int32_t offset, int32_t value) {
  // Copying bytes lets a field sit at an unaligned offset; the image must hold offset + 4 bytes,
  // as nothing is checked here.
  std::memcpy(image + offset, &value, sizeof value);
}
void sspPutF64(uint8_t* image, int32_t offset, double value) {
  std::memcpy(image + offset, &value, sizeof value);
}
int32_t sspGetI32(const uint8_t* image, int32_t offset) {
  int32_t value;
  std::memcpy(&value, image + offset, sizeof value);
  return value;
}
double sspGetF64(const uint8_t* image, int32_t offset) {
  double value;
  std::memcpy(&value, image + offset, sizeof value);
  return value;
}

}  // namespace ssm
