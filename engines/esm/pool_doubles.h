// A zero-filled block of doubles from the caller's host pool that goes back to the pool when it
// leaves scope: the work memory of the smoothing library's fits, regressions and tests.
// Header-only, library-internal.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

class EsmPoolDoubles {
 public:
  // count <= 0 asks for nothing and succeeds; a null pool or a refusal leaves data() null.
  EsmPoolDoubles(HostPool* pool, int64_t count) : pool_(pool) {
    if (count <= 0) return;
    if (pool == nullptr || pool->allocate == nullptr || count > INT64_MAX / 8) {
      failed_ = true;
      return;
    }
    data_ = static_cast<double*>(pool->allocate(pool, count * 8, kPoolZeroFill));
    failed_ = data_ == nullptr;
  }
  ~EsmPoolDoubles() {
    if (data_ != nullptr && pool_->free != nullptr) pool_->free(pool_, data_);
  }
  EsmPoolDoubles(const EsmPoolDoubles&) = delete;
  EsmPoolDoubles& operator=(const EsmPoolDoubles&) = delete;

  bool ok() const { return !failed_; }
  double* data() const { return data_; }

 private:
  HostPool* pool_;
  double* data_ = nullptr;
  bool failed_ = false;
};
