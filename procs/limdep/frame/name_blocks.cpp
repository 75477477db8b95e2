// Finding a name of a chain of name blocks by its index.
#include "procs/limdep/frame/name_blocks.h"

namespace limdep {

int32_t ldvFindNameBlock(const LdvNameBlock* chain, int32_t index, const char** text,
                         int32_t* length) {
  int32_t first = 0;  // the index of the block's first name
  for (const LdvNameBlock* block = chain; block != nullptr; block = block->next) {
    if (index > block->lastIndex) {
      first = block->lastIndex + 1;
      continue;
    }
    if (index < first) return 1;
    const unsigned char* at = block->names;
    for (int32_t skip = index - first; skip > 0; --skip) at += 1 + at[0];
    *text = reinterpret_cast<const char*>(at + 1);
    *length = at[0];
    return 0;
  }
  return 1;
}

}  // namespace limdep
