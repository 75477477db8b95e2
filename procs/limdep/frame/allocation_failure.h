// A buffer of the step that could not be had: a std::bad_alloc that carries the bytes asked for,
// so that the step's handler can tell the user how much memory was missing. Code that makes a
// buffer of a known size throws it; any other std::bad_alloc reaches the handler without a size.
#pragma once

#include <cstdint>
#include <new>

namespace limdep {

class LdvAllocationFailure : public std::bad_alloc {
 public:
  explicit LdvAllocationFailure(int64_t bytes) : bytes_(bytes) {}
  int64_t bytes() const { return bytes_; }
  const char* what() const noexcept override { return "a buffer of the step could not be had"; }

 private:
  int64_t bytes_;
};

struct ProcedureContext;

// What the step's handler does with an allocation failure: message (688, 2006) with the bytes
// (`bytes` < 0: not known), and the step's status, 1016.
int32_t ldvReportAllocationFailure(ProcedureContext& context, int64_t bytes);

}  // namespace limdep
