// Searches in UTF-16 text for the stored-model and scoring paths.
#include "procs/statespace/frame/path_services.h"

namespace ssm {

// An empty text and one whose first character differs both give 0, so the result alone does not
// tell them apart.
int32_t sspWideSkipChar(const char16_t* text, int32_t length, char16_t c) {
  if (text == nullptr || length <= 0) return 0;
  for (int32_t k = 0; k < length; ++k)
    if (text[k] != c) return k;
  return -1;
}

int32_t sspWideFindAny(const char16_t* text, int32_t length, const char16_t* set,
                       int32_t setLength) {
  if (text == nullptr || set == nullptr || length <= 0 || setLength <= 0) return -1;
  // The text drives the outer loop, so the earliest text position wins whatever the set's order.
  for (int32_t k = 0; k < length; ++k)
    for (int32_t s = 0; s < setLength; ++s)
      if (text[k] == set[s]) return k;
  return -1;
}

}  // namespace ssm
