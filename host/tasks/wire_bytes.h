// Little helpers of the grid's messages: values appended to a byte buffer, and values taken
// back only when they lie wholly inside the message.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace host::wire {

// Appends `size` bytes (resize and copy: GCC's overflow check misreads insert of a range).
inline void appendBytes(std::vector<uint8_t>& out, const void* bytes, size_t size) {
  if (size == 0) return;
  const size_t at = out.size();
  out.resize(at + size);
  std::memcpy(out.data() + at, bytes, size);
}

template <class T>
void append(std::vector<uint8_t>& out, T value) {
  appendBytes(out, &value, sizeof value);
}

// Reads a T at `at` when it lies inside the message of `length` bytes and advances `at`;
// false (and nothing read) otherwise.
template <class T>
bool take(const uint8_t* message, int64_t length, int64_t& at, T& value) {
  if (at < 0 || length - at < static_cast<int64_t>(sizeof value)) return false;
  std::memcpy(&value, message + at, sizeof value);
  at += static_cast<int64_t>(sizeof value);
  return true;
}

}  // namespace host::wire
