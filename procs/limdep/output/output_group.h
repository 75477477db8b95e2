// An output group of the procedure's plots on the output manager: opened with its name and
// catalogue label (set 688), its handle released when the guard ends.
#pragma once

#include <cstdint>

#include "tidemark/host/output_abi.h"

namespace limdep {

class LdvOutputGroup {
 public:
  LdvOutputGroup(void* manager, const char* name, int32_t label);
  // A group labelled by a text of its own (another message group's, or a variable's name).
  LdvOutputGroup(void* manager, const char* name, OutputTextObject* label);
  ~LdvOutputGroup();
  LdvOutputGroup(const LdvOutputGroup&) = delete;
  LdvOutputGroup& operator=(const LdvOutputGroup&) = delete;

 private:
  void* handle_ = nullptr;
};

}  // namespace limdep
