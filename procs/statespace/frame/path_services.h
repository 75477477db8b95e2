// Small routines of the stored-model, scoring, store and log paths: the callback object the
// procedure's interval library calls through, a signed minimum and two searches in UTF-16 text.
#pragma once

#include <cstdint>
#include <utility>

namespace ssm {

// A callback object: one operation at its second word, called with the object first.
template <class... Args>
struct SspCallback {
  void* context;
  int64_t (*operation)(SspCallback* self, Args... args);
};

// Calls the object's single operation with the arguments unchanged; 0 without an operation.
template <class... Args>
int64_t sspInvokeCallback(SspCallback<Args...>* callback, Args... args) {
  if (callback == nullptr || callback->operation == nullptr) return 0;
  return callback->operation(callback, std::forward<Args>(args)...);
}

// The smaller of two values (b when they are equal).
inline int32_t sspMin(int32_t a, int32_t b) { return a < b ? a : b; }

// The index of the first character that differs from `c`; -1 when every character equals it; 0
// for a null text or a length of 0 or less.
int32_t sspWideSkipChar(const char16_t* text, int32_t length, char16_t c);

// The index of the first character of the text that occurs in the set; -1 when none does, when
// either pointer is null, or when either length is 0 or less.
int32_t sspWideFindAny(const char16_t* text, int32_t length, const char16_t* set,
                       int32_t setLength);

}  // namespace ssm
