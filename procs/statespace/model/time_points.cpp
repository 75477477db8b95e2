// The rows of a BY group's time points.
#include "procs/statespace/model/time_points.h"

#include "procs/statespace/statements/declaration_records.h"

namespace ssm {

bool sspHasIdValues(const SspContext& c) {
  return c.decls.idCount > 0 && c.data.idValues != nullptr;
}

int64_t sspFirstRowOfTime(const SspContext& c, int32_t t) {
  return sspHasIdValues(c) && c.data.timeStartObs != nullptr ? c.data.timeStartObs[t] : t;
}

}  // namespace ssm
