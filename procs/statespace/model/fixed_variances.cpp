// The check that the fixed variances of the TREND and STATE statements are not negative: the
// trend's variance slots as the layout settled them, the STATE blocks' fixed covariance values
// as the assembly fetched them.
#include "procs/statespace/model/fixed_variances.h"

#include <cstdio>
#include <string>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/statements/component_records.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

std::string shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

[[noreturn]] void refuse(const SspContext& context, const char* statement,
                         const HostProgramSymbol* name, double value) {
  sspMessage(context.host, kProcError, kMsgNegativeFixedVariance,
             {statement, sspSymbolName(name), shown(value)});
  sspFailStep(kSspEndStatement);
}

bool negative(const double* value) {
  return value != nullptr && !rtIsMissing(*value) && *value < 0;
}

// The first negative diagonal entry of a fixed covariance of order n, or null: one value for a
// multiple of the identity, n for a diagonal, the diagonal of a full n x n matrix. A factor's
// square is never negative.
const double* negativeDiagonal(const SspCovarianceSpec& spec, int32_t n) {
  if (spec.valuesFixed == 0 || spec.values == nullptr || spec.asFactor != 0) return nullptr;
  switch (spec.form) {
    case kSspFormIdentity:
      return spec.elementCount >= 1 && negative(spec.values) ? spec.values : nullptr;
    case kSspFormDiagonal:
      for (int32_t i = 0; i < n && i < spec.elementCount; ++i)
        if (negative(spec.values + i)) return spec.values + i;
      return nullptr;
    case kSspFormFull:  // the n x n matrix as given, by rows
      for (int32_t i = 0; i < n; ++i)
        if (negative(spec.values + int64_t{i} * n + i)) return spec.values + int64_t{i} * n + i;
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

void sspCheckFixedVariances(SspContext& context) {
  for (int32_t g = 0; g < context.decls.trendDeclCount && context.decls.trendDecls != nullptr;
       ++g) {
    const SspTrendDecl& t = context.decls.trendDecls[g];
    if (t.used == 0) continue;
    if (t.varianceFixed != 0 && negative(t.varianceValue))
      refuse(context, "TREND", t.name, *t.varianceValue);
    if (t.slopeVarianceFixed != 0 && negative(t.slopeVarianceValue))
      refuse(context, "TREND", t.name, *t.slopeVarianceValue);
  }
  for (int32_t g = 0; g < context.decls.stateDeclCount && context.decls.stateDecls != nullptr;
       ++g) {
    const SspStateDecl& d = context.decls.stateDecls[g];
    if (d.used == 0) continue;
    const int32_t n = d.kind == kSspStateGeneral ? d.width : d.seriesCount;
    for (const SspCovarianceSpec* spec : {&d.cov, &d.slopeCov})
      if (const double* v = negativeDiagonal(*spec, n)) refuse(context, "STATE", d.name, *v);
    // COV1 of a block with diffuse elements covers its other elements only.
    const int32_t initialOrder = d.a1Count > 0 && d.cov1.order >= 1 ? d.cov1.order : n;
    if (d.kind == kSspStateGeneral)
      if (const double* v = negativeDiagonal(d.cov1, initialOrder))
        refuse(context, "STATE", d.name, *v);
  }
}

}  // namespace ssm
