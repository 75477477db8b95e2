// The parameter data set (OUTPARM$=): "Parameter" and "Type" after the BY variables; one Type 0
// row per parameter in the model's parameter order, then with OUTPARMDETAIL$ the lower triangle
// of the estimates' covariance (the generalized inverse the estimation left) row by row as
// Type 1 rows. INPARM$= reads the leading Type 0 rows back.
#include "procs/statespace/output/dataset_table.h"
#include "procs/statespace/output/dataset_outputs.h"
#include "runtime/missing.h"

namespace ssm {

void sspDefineParmOutData(SspContext& c, SspOutDataTable& table) {
  table.begin(c);
  if (c.estimation.parmCount <= 0) return;
  table.add("Parameter", sspMessageText(1515));
  table.add("Type", sspMessageText(1516));
}

int32_t sspFillParmOutData(SspContext& c) {
  SspOutputDataSets* sets = sspOutputDataSetsOf(c);
  const int32_t n = c.estimation.parmCount;
  if (sets == nullptr || !sets->parm.open() || n < 1 || c.estimation.parmValue == nullptr) return 0;
  SspOutDataTable& table = sets->parm;
  table.setByValues(c, c.data.byFirstRow);
  int32_t status = 0;
  auto put = [&](double value, double type) {
    table.values()[0] = value;
    table.values()[1] = type;
    const int32_t s = table.put(c);
    if (s != 0) status = s;
  };
  for (int32_t j = 0; j < n; ++j) put(c.estimation.parmValue[j], 0.0);
  if (c.options.parmOutDetail == 0) return status;
  const int64_t packed = int64_t{n} * (n + 1) / 2;
  for (int64_t e = 0; e < packed; ++e)
    put(c.estimation.parmCovariance != nullptr ? c.estimation.parmCovariance[e] : kRtMissing, 1.0);
  return status;
}

}  // namespace ssm
