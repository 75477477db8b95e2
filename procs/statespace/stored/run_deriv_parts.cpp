// The current values the stored-model path reads from the program and the parameters.
#include "procs/statespace/stored/run_deriv_parts.h"

namespace ssm::runderiv {

double symbolValue(KinbexProgram* program, const SspExeSymbol* symbol) {
  if (program == nullptr || symbol == nullptr) return 0.0;
  double* at = program->ops->valueAddress(program, const_cast<SspExeSymbol*>(symbol), nullptr, 0);
  // A null address also reads as 0, so callers cannot tell it from a true zero.
  return at != nullptr ? *at : 0.0;
}

namespace {
// A symbol takes precedence even when it reads 0; the parameter and constant are then ignored.
double parmOrConstant(const SspRunModel& run, const SspExeSymbol* symbol, int32_t parm,
                      double constant) {
  if (symbol != nullptr) return symbolValue(run.program, symbol);
  // With parmCount 3, indexes 0 to 2 read the array; -1 or 3 falls through to the constant.
  if (parm >= 0 && parm < run.model.parmCount && run.model.parmValues != nullptr)
    return run.model.parmValues[parm];
  return constant;
}
}  // namespace

double cycleDamping(const SspRunModel& run, const SspElement& block) {
  return parmOrConstant(run, block.rhoSymbol, block.rhoParm, block.rhoValue);
}

// Nothing is cached, so each call follows the current parameter values.
double cyclePeriod(const SspRunModel& run, const SspElement& block) {
  return parmOrConstant(run, block.periodSymbol, block.periodParm, block.periodValue);
}

}  // namespace ssm::runderiv
