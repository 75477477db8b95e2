// The one C++ type shared across the module boundary: the unwind that carries a trap from the
// host context's "unwind to frame" operation to the guarded operation that pushed the frame.
// It is defined once, in the host, with default visibility, so every module catches the same
// type. Only the guarded-operation helper of the runtime catches it.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

namespace host {

class __attribute__((visibility("default"))) TrapUnwind {
 public:
  TrapUnwind(HostTrapFrame* frame, uint32_t code, int64_t word) noexcept
      : frame_(frame), code_(code), word_(word) {}
  virtual ~TrapUnwind();  // out of line: the type's identity lives in the host

  HostTrapFrame* frame() const noexcept { return frame_; }
  uint32_t code() const noexcept { return code_; }
  int64_t word() const noexcept { return word_; }

 private:
  HostTrapFrame* frame_;
  uint32_t code_;
  int64_t word_;
};

}  // namespace host
