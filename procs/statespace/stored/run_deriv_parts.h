// Current values on the stored-model path: the derivative values of a dependency family after
// the latest run of the program (read by the observation-side derivative rows), of program
// symbols, and of cycle dampings and periods (read by the system build).
#pragma once

#include <cstdint>

#include "procs/statespace/model/run_model.h"

namespace ssm::runderiv {

// The derivative values of one dependency family after the latest run of the program, by slot
// (a slot the executor keeps no derivative for reads 0).
struct FamilyValues {
  const double* values = nullptr;
  int32_t count = 0;
  explicit FamilyValues(const SspDerivativeFamily& family) {
    if (family.request == nullptr) return;
    values = family.request->result.values;
    count = values != nullptr ? family.request->result.outputCount : 0;
  }
  double at(int32_t slot) const { return slot >= 0 && slot < count ? values[slot] : 0.0; }
};

// The current value of a program symbol (0 without program or symbol).
double symbolValue(KinbexProgram* program, const SspExeSymbol* symbol);

// A cycle block's current damping and period: the symbol's value, the built-in parameter's
// value, or the given constant.
double cycleDamping(const SspRunModel& run, const SspElement& block);
double cyclePeriod(const SspRunModel& run, const SspElement& block);

}  // namespace ssm::runderiv
