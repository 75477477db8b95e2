// The engine's component record of a run, filled from the statements: starting values brought
// into range, the lag polynomials built and checked for stationarity, duplicate seasons and
// cycles rejected. The record's arrays live in a store that the run keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engines/ucm/ucm_description.h"
#include "procs/ucm/ucm_context.h"

namespace ucm {

// Zero-filled arrays the record points at; released with the store.
class UcpRecordStore {
 public:
  // n zero-filled values of T, or null when memory is short (n <= 0 gives null too).
  template <class T>
  T* allocate(int64_t n) {
    if (n <= 0) return nullptr;
    void* block = std::calloc(static_cast<size_t>(n), sizeof(T));
    if (block == nullptr) return nullptr;
    blocks_.emplace_back(block);
    return static_cast<T*>(block);
  }

 private:
  struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
  };
  std::vector<std::unique_ptr<void, FreeBlock>> blocks_;
};

struct UcpModelRecord {
  uv_ucm ucm{};
  UcpRecordStore store;
  int32_t breakChecks = 0;  // terms that asked for a break check
  // The run's settings as the statements left them, for the computation: those the component
  // record has fields for are copied into it as well (see ucpDescribeModel).
  UcpRunSettings settings;
  // The start values read from INPARM= for the current BY group (where
  // ucm.estimation.startValues points).
  std::vector<double> startValues;
};

// Fills `record` from the context. Returns the context status: unchanged on success, at least
// 3000 after a rejected model (its message issued), at least 1016 when memory ran short.
int32_t ucpDescribeModel(UcpContext& context, UcpModelRecord& record);

// The largest lag a transfer-function input reaches: its delay plus its largest numerator lag,
// over every input with at least one lag; 0 when there is none.
int32_t ucpMaxLagSpan(const std::vector<UcpTransfer>& transfers);

// 1 when 1 - sum c_j B^lags_j has every root outside the unit circle, else 0. The coefficients
// are negated in place while the shrink factor is computed and restored afterwards; work holds
// 2 * (largest lag) doubles.
int32_t ucpCheckLagPolynomial(const int32_t* lags, double* coefficients, int32_t count,
                              double* work);

}  // namespace ucm
