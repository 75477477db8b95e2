// Name blocks: a chain of blocks of length-prefixed names, each block knowing the index (over
// the whole chain, from 0) of its last name; the RETAIN and similar name lists come this way.
#pragma once

#include <cstdint>

namespace limdep {

struct LdvNameBlock {
  const LdvNameBlock* next;
  int32_t lastIndex;
  const unsigned char* names;  // each name: a length byte, then its text
};

// 0 and the index-th name of the chain; 1 when the chain holds fewer names (outputs unchanged).
int32_t ldvFindNameBlock(const LdvNameBlock* chain, int32_t index, const char** text,
                         int32_t* length);

}  // namespace limdep
