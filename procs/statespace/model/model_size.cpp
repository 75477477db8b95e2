// The size checks of the state space model against its data and the process's memory.
#include "procs/statespace/model/model_size.h"

#include <string>
#include <vector>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/statements/component_records.h"

namespace ssm {
namespace {

// Gives -1 when there is no host, no row-count callback or no open input data set. Callers test
// for rows <= 0, so an unknown count skips their checks just as an empty data set does.
int64_t dataSetRows(const SspContext& c) {
  if (c.host == nullptr || c.host->rowCount == nullptr || c.data.inputData.handle == nullptr)
    return -1;
  return c.host->rowCount(c.data.inputData.handle);
}

// The first season block longer than `points` time points, or null.
const SspStateDecl* seasonLongerThan(const SspStatementDecls& decls, int64_t points) {
  for (int32_t i = 0; decls.stateDecls != nullptr && i < decls.stateDeclCount; ++i) {
    const SspStateDecl& d = decls.stateDecls[i];
    // The comparison is strict: a season of length 12 fits 12 points and one of 13 does not.
    // Blocks are tested whether or not a MODEL uses them.
    if (d.kind == kSspStateSeason && d.seasonLength > points) return &d;
  }
  return nullptr;
}

// Both season messages take their arguments in this order: block name, season length, points
// available.
std::vector<std::string> seasonArguments(const SspStateDecl& d, int64_t points) {
  return {sspSymbolName(d.name), std::to_string(d.seasonLength), std::to_string(points)};
}

}  // namespace

int64_t sspStateMemoryBytes(int64_t m, int64_t d, int64_t n) {
  int64_t bytes = 0;
  // The sign tests come first, and each checked product feeds the next. With m = 10, d = 2 and n =
  // 100 the block has 120 doubles, so the result is 120 * 100 * 8 = 96000 bytes. Overflow gives
  // INT64_MAX, which exceeds any smaller limit.
  if (m < 0 || d < 0 || n < 0 || __builtin_mul_overflow(m, m + d, &bytes) ||
      __builtin_mul_overflow(bytes, n, &bytes) || __builtin_mul_overflow(bytes, int64_t{8}, &bytes))
    return INT64_MAX;
  return bytes;
}

void sspCheckLengthsAgainstData(SspContext& context) {
  // An empty data set has no BY group to fit: the groups' own checks have nothing to say either.
  const int64_t rows = dataSetRows(context);
  if (rows <= 0) return;
  if (const SspStateDecl* d = seasonLongerThan(context.decls, rows)) {
    sspMessage(context.host, kProcError, kMsgSeasonLongerThanData, seasonArguments(*d, rows));
    sspFailStep(kSspEndStatement);
  }
  for (int32_t i = 0; context.decls.deplagDecls != nullptr && i < context.decls.deplagDeclCount;
       ++i) {
    const SspDeplagDecl& d = context.decls.deplagDecls[i];
    for (int32_t g = 0; d.largestLag != nullptr && g < d.laggedVariables.count; ++g) {
      // A lag equal to the row count is already too long, unlike a season: among 10 rows the last
      // one reaches back 9 at most.
      if (d.largestLag[g] < rows) continue;
      sspMessage(context.host, kProcError, kMsgLagLongerThanData,
                 {sspSymbolName(d.name), std::to_string(d.largestLag[g]),
                  sspSymbolName(d.laggedVariables.items[g]), std::to_string(rows)});
      sspFailStep(kSspEndStatement);
    }
  }
}

void sspCheckStateMemory(SspContext& context, int64_t limitBytes) {
  const int64_t rows = dataSetRows(context);
  if (rows <= 0) return;
  // The rows of the whole data set are counted, not those of one BY group, and a need exactly
  // equal to the limit passes.
  const int64_t bytes = sspStateMemoryBytes(context.model.stateDim, context.model.augDim, rows);
  if (bytes <= limitBytes) return;
  sspMessage(context.host, kProcError, kMsgStateTooLarge,
             {std::to_string(context.model.stateDim), std::to_string(rows), sspMemoryText(bytes),
              sspMemoryText(limitBytes)});
  sspFailStep(kSspEndStatement);
}

int64_t sspVarmaMemoryBytes(const SspVarmaArrays& a) {
  const int64_t w = a.seriesCount, width = a.width;
  int64_t w2 = 0, width2 = 0, width4 = 0, w4 = 0, kronecker = 0, stationary = 0, bytes = 0;
  // Both parts are computed before the flags select them, so overflow in an unselected part also
  // gives INT64_MAX. The product width2 * 4 needs no check, because width2 squared times 8 has
  // already fitted. With w = 2, width = 4 and both flags set, the parts are 256 * 8 + 16 * 4 =
  // 2112 and (16 + 8 + 2) * 8 = 208, together 2320 bytes.
  if (w < 0 || width < 0 || __builtin_mul_overflow(w, w, &w2) ||
      __builtin_mul_overflow(width, width, &width2) ||
      __builtin_mul_overflow(width2, width2, &width4) || __builtin_mul_overflow(w2, w2, &w4) ||
      __builtin_mul_overflow(width4, int64_t{8}, &kronecker) ||
      __builtin_add_overflow(kronecker, width2 * 4, &kronecker) ||
      __builtin_add_overflow(w4, w4 / 2 + w2 / 2, &stationary) ||
      __builtin_mul_overflow(stationary, int64_t{8}, &stationary) ||
      __builtin_add_overflow(a.kronecker ? kronecker : 0, a.stationary ? stationary : 0, &bytes))
    return INT64_MAX;
  return bytes;
}

void sspCheckVarmaMemory(ProcHost* host, const SspStateDecl& d, const SspVarmaArrays& arrays,
                         int64_t limitBytes) {
  const int64_t bytes = sspVarmaMemoryBytes(arrays);
  if (bytes <= limitBytes) return;
  sspMessage(host, kProcError, kMsgVarmaTooLarge,
             {sspSymbolName(d.name), std::to_string(arrays.seriesCount), sspMemoryText(bytes),
              sspMemoryText(limitBytes)});
  sspFailStep(kSspEndStatement);
}

// Reports only the first season that is too long and returns false without ending the step. Zero
// time points are not exempt here, so any season of positive length then fails.
bool sspSeasonsFitGroup(const SspContext& context, int32_t timePoints) {
  const SspStateDecl* d = seasonLongerThan(context.decls, timePoints);
  if (d == nullptr) return true;
  sspMessage(context.host, kProcError, kMsgSeasonLongerThanGroup, seasonArguments(*d, timePoints));
  return false;
}

}  // namespace ssm
