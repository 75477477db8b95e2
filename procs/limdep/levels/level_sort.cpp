// Shell sort of key records for the level order: typed comparisons (64-bit integers, doubles with
// missing values first, unsigned bytes, and two-part keys), the exchange of keys, and the
// permutation that records where each level went.
#include "procs/limdep/levels/level_sort.h"

#include <algorithm>
#include <cstring>

namespace {

struct KeySpec {
  int32_t sign = 1;  // -1: descending
  char type = ' ';   // L, D, S, X; blank: unused
};

KeySpec parseSpec(const char* text) {
  KeySpec spec;
  if (text == nullptr) return spec;
  if (*text == '-') {
    spec.sign = -1;
    ++text;
  }
  spec.type = *text != '\0' ? *text : ' ';
  return spec;
}

bool isMissing(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

template <typename T>
T load(const unsigned char* at) {
  T value{};
  std::memcpy(&value, at, sizeof value);
  return value;
}

int32_t compareBytes(const unsigned char* a, const unsigned char* b, int32_t length) {
  if (length <= 0) return 0;
  const int result = std::memcmp(a, b, static_cast<size_t>(length));
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// Compares one key of the given type (not an X key); `length` is the byte length of an S key.
int32_t compareKey(char type, const unsigned char* a, const unsigned char* b, int32_t length) {
  switch (type) {
    case 'L': {
      const int64_t x = load<int64_t>(a);
      const int64_t y = load<int64_t>(b);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 'D':
      return effCompareOrderDoubles(load<double>(a), load<double>(b));
    case 'S':
      return compareBytes(a, b, length);
    default:
      return 0;
  }
}

// The signed decision for records a and b: positive when a must come after b.
int32_t decide(const unsigned char* a, const unsigned char* b, const KeySpec& first,
               const KeySpec& second, int32_t keySize) {
  if (first.type != 'X') return first.sign * compareKey(first.type, a, b, keySize);
  const int32_t head = first.sign * compareKey('L', a, b, 8);
  if (head != 0) return head;
  return second.sign * compareKey(second.type, a + 8, b + 8, keySize - 8);
}

int32_t keyBytes(char type, int32_t keySize) { return type == 'S' ? keySize : 8; }

void swapBytes(unsigned char* a, unsigned char* b, int32_t length) {
  for (int32_t i = 0; i < length; ++i) std::swap(a[i], b[i]);
}

}  // namespace

int32_t effCompareOrderDoubles(double a, double b) {
  const bool missingA = isMissing(a);
  const bool missingB = isMissing(b);
  if (missingA || missingB) return missingA == missingB ? 0 : (missingA ? -1 : 1);
  return a < b ? -1 : (a > b ? 1 : 0);
}

void effSwapRecords(void* a, void* b, char firstType, char secondType, int32_t keySize) {
  auto* x = static_cast<unsigned char*>(a);
  auto* y = static_cast<unsigned char*>(b);
  if (firstType != 'X') {
    swapBytes(x, y, keyBytes(firstType, keySize));
    return;
  }
  swapBytes(x, y, 8);
  swapBytes(x + 8, y + 8, secondType == 'S' ? keySize - 8 : 8);
}

void effSortRecords(void* records, int64_t count, int64_t* permutation, const char* first,
                    const char* second, int32_t keySize, int32_t recordSize) {
  const KeySpec firstSpec = parseSpec(first);
  const KeySpec secondSpec = parseSpec(second);
  if (firstSpec.type == ' ') return;
  auto* base = static_cast<unsigned char*>(records);
  const auto at = [&](int64_t i) { return base + i * recordSize; };
  for (int64_t gap = count / 2; gap > 0; gap /= 2) {
    for (int64_t i = gap; i < count; ++i) {
      for (int64_t j = i - gap; j >= 0; j -= gap) {
        if (decide(at(j), at(j + gap), firstSpec, secondSpec, keySize) <= 0) break;
        effSwapRecords(at(j), at(j + gap), firstSpec.type, secondSpec.type, keySize);
        if (permutation != nullptr) std::swap(permutation[j], permutation[j + gap]);
      }
    }
  }
}

void effFillConstant(double value, double* array, int64_t count) {
  for (int64_t i = 0; i < count; ++i) array[i] = value;
}
