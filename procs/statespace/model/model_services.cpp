// Run-time services over the assembled state space model (see model_services.h).
#include "procs/statespace/model/model_services.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "diagnose/df_distribution.h"
#include "interval/probability.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/model/by_group_data.h"
#include "procs/statespace/model/cycle_default_periods.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/model/observation_eval.h"
#include "procs/statespace/statements/component_records.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"
#include "statespace/filter_likelihood.h"
#include "statespace/filter_records.h"
#include "statespace/sparse_rows.h"
#include "tidemark/host/step_services_abi.h"

namespace ssm {

SspCriteria sspInformationCriteria(double logLik, int32_t n, int32_t k) {
  // Without a likelihood all five criteria are missing, so no penalty is ever added to a missing
  // value.
  if (rtIsMissing(logLik) || std::isnan(logLik))
    return {kRtMissing, kRtMissing, kRtMissing, kRtMissing, kRtMissing};
  const double m2 = -2.0 * logLik;
  // For n of 0 or 1 the logarithm is taken as 0, which drops the sample size term from the
  // criteria below and keeps log(0) out.
  const double logN = n > 1 ? std::log(static_cast<double>(n)) : 0.0;
  // The product is formed in double, where a large n times k cannot overflow an int32_t.
  const double nk = static_cast<double>(n) * k;
  SspCriteria c{};
  c.aic = m2 + 2.0 * k;
  // The correction needs n - 1 - k above zero. With n = 100 and k = 3 the penalty is 600 / 96 =
  // 6.25 against 6 in AIC; from k + 1 = n on, the divisor is left out.
  c.aicc = k + 1 < n ? m2 + 2.0 * nk / (n - 1 - k) : m2 + 2.0 * nk;
  // The outer logarithm exists only for logN > 0, so n <= 1 gives the bare -2 log L.
  c.hqic = logN > 0 ? m2 + 2.0 * k * std::log(logN) : m2;
  c.bic = m2 + k * logN;
  c.caic = m2 + k * (logN + 1.0);
  return c;
}

int32_t sspLogLikSummary(const FilterTotals& totals, int32_t criteriaMode, int32_t k,
                         SspLikSummary& out) {
  const int32_t d = totals.b;
  const int32_t e = totals.deficiency;
  const int32_t n = totals.observations;
  // The diffuse elements that remain after the deficiency use up observations: n = 144, d = 2 and
  // e = 0 give 142. When they would use up all of them, the full n is kept, so the count cannot
  // fall to zero or below this way.
  const int32_t m = d - e < n ? n - (d - e) : n;
  out.diffusePart = totals.logDetS;
  out.thirdSum = totals.diffuseAdjustment;
  out.status = 0;
  out.diffuseCount = d;
  out.diffuseRemoved = e;
  out.observations = n;
  out.effectiveObservations = m;

  // The diffuse likelihood with the effective number of observations in its constant.
  int32_t code = 0;
  // The routine's result is on the -2 log L scale, hence the factor -0.5 here and for the third
  // likelihood.
  out.logLik1 = -0.5 * ssnProfileLogLikelihood(&totals, kDevianceDiffuse, 1, 1, &code);
  // Negative residuals are only recorded; they neither stop the summary nor change the return
  // value.
  out.negativeResiduals = code == kLikelihoodNegativeResiduals ? 1 : 0;
  // The profile log likelihood: the diffuse vector delta taken as fixed and concentrated out
  // (de Jong 1991), -0.5 (sum log F_t + q - s'S^-s + N log 2 pi). It has no log det S, the term
  // by which the diffuse likelihood integrates delta out, and counts every observation and the
  // d diffuse elements as parameters in its criteria. With log det S it would be the diffuse
  // likelihood again under another constant: for the Nile local level at (1469.2, 15098.1),
  // -637.6157 (an augmented filter of our own, tests/e2e/run_ssm_profile_reference.py), not
  // -633.4646.
  const double quadratic =
      totals.sumSquaresAfter + totals.sumSquaresBefore - totals.diffuseAdjustment;
  out.logLik2 = -0.5 * (totals.logDetAfter + totals.logDetBefore + quadratic + kIvlLogTwoPi * n);
  // With n = 144, d = 2, e = 0 and k = 2, the first set uses 142 observations and 2 parameters,
  // the second 144 and 4.
  out.criteria1 = sspInformationCriteria(out.logLik1, m, k);
  out.criteria2 = sspInformationCriteria(out.logLik2, n, k + d);
  // Outside mode 2 the function leaves logLik3, scale and criteria3 as the caller had them. In
  // mode 2 the return value is the status code of the third likelihood.
  if (criteriaMode != 2) return 0;
  int32_t third = 0;
  out.logLik3 = -0.5 * ssnProfileLogLikelihood(&totals, kDevianceSecondAug, 1, 1, &third);
  out.scale = totals.logDetS2;
  out.criteria3 = sspInformationCriteria(out.logLik3, m, k);
  return third;
}

int32_t sspCheckGroupResponses(ProcHost* host, const SspResponseCheckView& view) {
  // Mode 0 skips every check. Otherwise the first refusal is reported and ends the function with
  // 1, so one call gives at most one refusal.
  if (view.spacingMode == 0) return 0;
  if (view.deplag) {
    sspMessage(host, kProcError, kMsgDeplagContinuous, {view.deplagName});
    return 1;
  }
  if (view.flowModel) {
    sspMessage(host, kProcError, kMsgFlowContinuous);
    return 1;
  }
  // The component kinds matter only for unequal spacing. The lag and flow refusals above come
  // first because they hold for equal spacing too.
  if (!sspSpacingUnequal(view.spacingMode, view.minSpacing, view.maxSpacing)) return 0;
  for (const SspSpacingComponent& trend : view.trends) {
    const SspSpacingRefusal refusal = sspTrendSpacingRefusal(trend.kind);
    if (!trend.used || !refusal.refused) continue;
    sspReportSpacingRefusal(host, refusal);
    return 1;
  }
  for (const SspSpacingComponent& state : view.states) {
    const SspSpacingRefusal refusal = sspStateSpacingRefusal(state.kind, state.continuousTime);
    if (!refusal.refused) continue;
    sspReportSpacingRefusal(host, refusal);
    return 1;
  }
  return 0;
}

int32_t sspCheckResponses(SspContext& context) {
  const SspStatementDecls& decls = context.decls;
  SspResponseCheckView view;
  view.spacingMode = decls.idContinuous;
  view.minSpacing = decls.idMinSpacing;
  view.maxSpacing = decls.idMaxSpacing;
  // The declarations the lag index took in (all of them, or the step has ended).
  for (int32_t i = 0; i < decls.deplagDeclCount && !view.deplag; ++i)
    if (decls.deplagDecls[i].resolved != 0) {
      // Setting the flag also ends the loop, so the name reported is that of the first resolved
      // declaration.
      view.deplag = true;
      view.deplagName = sspSymbolName(decls.deplagDecls[i].name);
    }
  view.flowModel = decls.flowModelCount > 0;
  for (int32_t i = 0; i < decls.trendDeclCount; ++i)
    view.trends.push_back({decls.trendDecls[i].kind, decls.trendDecls[i].used != 0, false});
  for (int32_t i = 0; i < decls.stateDeclCount; ++i) {
    const SspStateDecl& state = decls.stateDecls[i];
    view.states.push_back({state.kind, state.used != 0, state.continuousTime != 0});
  }
  return sspCheckGroupResponses(context.host, view);
}

bool sspSpacingUnequal(int32_t spacingMode, double minSpacing, double maxSpacing) {
  // Written as a negated equality, so a NaN spacing counts as unequal. In any mode but 2 the
  // spacings are not compared at all.
  return spacingMode == 2 && !(minSpacing == maxSpacing);
}

SspSpacingRefusal sspTrendSpacingRefusal(int32_t kind) {
  switch (kind) {
    case kSspTrendRandomWalk:
      return {true, kMsgTrendNeedsSpacing, 1121};
    case kSspTrendLocalLinear:
      return {true, kMsgTrendNeedsSpacing, 1122};
    case kSspTrendDampedLocalLinear:
      return {true, kMsgTrendNeedsSpacing, 1123};
    case kSspTrendArma:
      return {true, kMsgTrendNeedsSpacing, 1168};
    default:
      // A kind not listed above is accepted at unequal spacing; a new kind that needs equal
      // spacing must get a case of its own.
      return {};
  }
}

SspSpacingRefusal sspStateSpacingRefusal(int32_t kind, bool continuousTime) {
  switch (kind) {
    case kSspStateRandomWalk:
      return {true, kMsgStateNeedsSpacing, 1202};
    case kSspStateLocalLinear:
      return {true, kMsgStateNeedsSpacing, 1203};
    case kSspStateSeason:
      return {true, kMsgStateNeedsSpacing, 1204};
    case kSspStateCycle:
      // The cycle is the one state kind whose answer depends on its form: the continuous-time form
      // is accepted, the other refused.
      return continuousTime ? SspSpacingRefusal{} : SspSpacingRefusal{true, kMsgStateNeedsSpacing, 1205};
    case kSspStateVarma:
      return {true, kMsgStateNeedsSpacing, 1206};
    case kSspStateWhiteNoise:
      return {true, kMsgStateNeedsSpacing, 1209};
    default:
      return {};
  }
}

void sspReportSpacingRefusal(ProcHost* host, const SspSpacingRefusal& refusal) {
  // Message number 0 prints nothing, but sspCheckGroupResponses still returns 1, since it decides
  // on `refused` alone.
  if (refusal.refused && refusal.message != 0)
    sspMessage(host, kProcError, refusal.message, {sspMessageText(refusal.text)});
}

void sspDefaultCyclePeriods(SspContext& context, double span) {
  // A period that is a parameter of the model points into the parameter values.
  sspSetDefaultCyclePeriods(context.decls.stateDecls, context.decls.stateDeclCount,
                            context.decls.cycleBlockCount, span,
                            [](SspStateDecl& state) { return state.periodValue; });
}

double sspGroupTimeSpan(const SspContext& context) {
  const auto* setup = static_cast<const SspFilterSetup*>(context.model.filterData);
  // Before a filter setup with a time pattern exists the span is 0.
  if (setup == nullptr || setup->timePattern == nullptr) return 0.0;
  const SspTimePattern& pattern = *setup->timePattern;
  return sspTimeSpan(pattern.timePoints, pattern.spacings, pattern.maxSpacing);
}

SspMissingValue<HostProgramSymbol> sspFindMissingElement(const SspContext& context) {
  const SspStatementDecls& d = context.decls;
  // The initializers are positional pairs of array and length in the order of the record's fields.
  // The element types pick the overload of sspMissingSearchBlockOf or sspMissingSearchItemOf for
  // each array.
  const SspMissingSearchRecords<SspStateDecl, SspCompDecl, SspIrregDecl, SspTrendDecl> records{
      d.stateDecls, d.stateDeclCount, d.compDecls,  d.compDeclCount,
      d.irregDecls, d.irregDeclCount, d.trendDecls, d.trendDeclCount};
  // A symbol holds its current value, when it has a numeric one.
  const auto numericValue = [](const HostProgramSymbol* s) -> const double* {
    // A symbol of another kind gives null, which the search reads as not missing.
    return s->kind == 0 ? s->value : nullptr;
  };
  return sspFindMissingValue<HostProgramSymbol>(records, numericValue);
}

int32_t sspRunProgramOnce(SspContext& context) {
  const HostCompilerOps* ops = context.compilerOps;
  // Without a compiled program there is nothing to run, and that counts as success.
  if (ops == nullptr || context.compiler == nullptr) return context.status = 0;
  if (ops->newObs != nullptr) ops->newObs(context.compiler);
  const int32_t n = context.data.loadedNumCount;
  for (int32_t k = 0;
       k < n && context.data.loadedValues != nullptr && context.data.inputValues != nullptr; ++k)
    context.data.inputValues[k] = context.data.loadedValues[k];
  // The ID value goes into the slot just after the loaded numbers, so inputValues needs n + 1
  // elements when there is an ID. With 5 loaded values it lands at index 5.
  if (context.data.fsIdCount != 0 && context.data.idValues != nullptr &&
      context.data.inputValues != nullptr)
    context.data.inputValues[n] = context.data.idValues[0];
  sspPlaceObservationText(context, 0);
  // Zeroed first, so a null run entry reads as status 0 without an error flag.
  HostRunResult result{};
  if (ops->run != nullptr) ops->run(context.compiler, &result);
  context.status = result.status;
  // A nonzero status is passed on unchanged. An error flag alone gives 1 while context.status
  // stays 0, so the caller has to look at the return value.
  if (result.status != 0) return result.status;
  return result.errorFlag != 0 ? 1 : 0;
}

namespace {

// A text of `length` bytes and a terminating zero from `pool`; null when it cannot be had.
char* poolText(HostPool* pool, const char* source, int32_t length) {
  // The sum is taken in 64 bits, so the largest int32_t length cannot wrap. The copy below leaves
  // the last byte alone, so the terminating zero rests on rtPoolArray giving zeroed memory.
  char* text = rtPoolArray<char>(pool, int64_t{length} + 1);
  if (text != nullptr && length > 0) std::memcpy(text, source, static_cast<size_t>(length));
  return text;
}

// Only trailing blanks go: "AB  " gives 2, and a text of blanks gives 0.
int32_t trimmedLength(const char* text, int64_t length) {
  while (length > 0 && text[length - 1] == ' ') --length;
  return static_cast<int32_t>(length);
}

}  // namespace

int32_t sspPrepareCopyVars(SspContext& context) {
  const int32_t n = context.decls.copyVarCount;
  if (n <= 0) return 0;
  // These arrays come from the run pool because they are set up once and serve every row read
  // later; the texts of a row come from the BY pool in sspReadCopyVars.
  auto* info = rtPoolArray<ProcVariableInfo>(context.runPool, n);
  auto* records = rtPoolArray<SspCopyVarRecord>(context.runPool, n);
  if (info == nullptr || records == nullptr) return -1;
  ProcHost* host = context.host;
  for (int32_t k = 0; k < n; ++k)
    if (host->variableInfo == nullptr ||
        host->variableInfo(context.data.inputData.handle, context.decls.copyVarNumbers[k] - 1,
                           &info[k]) != 0)
      return -1;
  // Stored only after every variable has been described, so a failure above leaves no half-filled
  // array in the context. The copy variable numbers count from 1 and the host's from 0, hence the
  // - 1 in the loop.
  context.data.copyVarInfo = info;
  context.data.copyVarRecords = records;
  return 0;
}

int32_t sspReadCopyVars(SspContext& context, int64_t row) {
  auto* info = static_cast<const ProcVariableInfo*>(context.data.copyVarInfo);
  auto* records = static_cast<SspCopyVarRecord*>(context.data.copyVarRecords);
  // Arrays that were not prepared mean nothing to copy, which is no error; -1 is kept for a text
  // that could not be stored.
  if (info == nullptr || records == nullptr) return 0;
  ProcHost* host = context.host;
  ProcDataSet* data = context.data.inputData.handle;
  for (int32_t k = 0; k < context.decls.copyVarCount; ++k) {
    const int32_t variable = context.decls.copyVarNumbers[k] - 1;
    SspCopyVarRecord& r = records[k];
    if (info[k].kind == kProcVarCharacter) {
      const char* value = host->textValue != nullptr ? host->textValue(data, variable, row) : "";
      // A null text is read as empty, so strlen has a string to work on and the record still gets
      // a text of length 0.
      if (value == nullptr) value = "";
      r.textLength = trimmedLength(value, static_cast<int64_t>(std::strlen(value)));
      r.text = poolText(context.byPool, value, r.textLength);
      if (r.text == nullptr) return -1;
    } else {
      const double* column =
          host->numericColumn != nullptr ? host->numericColumn(data, variable) : nullptr;
      // A column the host cannot give yields a missing number, not a failure.
      r.number = column != nullptr ? column[row] : kRtMissing;
    }
    // The formatted text is made for character and numeric variables alike, in addition to the raw
    // value.
    if (info[k].formatWidth > 0 && host->formattedValue != nullptr) {
      char buffer[256];
      const int64_t length = host->formattedValue(data, variable, row, info[k].formatWidth, buffer,
                                                  static_cast<int64_t>(sizeof buffer));
      // When the host returns no length, the text is empty and poolText does not read the unfilled
      // buffer.
      r.formattedLength = length > 0 ? trimmedLength(buffer, length) : 0;
      r.formatted = poolText(context.byPool, buffer, r.formattedLength);
      if (r.formatted == nullptr) return -1;
    }
  }
  return 0;
}

int64_t sspObsOffset(const SspContext& context, int32_t n) {
  const auto* setup = static_cast<const SspFilterSetup*>(context.model.filterData);
  if (n <= 0 || setup == nullptr || setup->timePattern == nullptr) return 0;
  const SspTimePattern& pattern = *setup->timePattern;
  // With the same count at each time point the offset is a product: 3 points of 2 observations
  // give 6. The multiplication is done in 64 bits.
  if (pattern.varyingCounts == 0 || pattern.pointCounts == nullptr)
    return int64_t{n} * pattern.perPoint;
  int64_t offset = 0;
  // Counts of 2, 1 and 3 give an offset of 3 for n = 2. An n past the last time point stops at the
  // total, so pointCounts is not read beyond its end.
  for (int32_t k = 0; k < std::min(n, pattern.timePoints); ++k) offset += pattern.pointCounts[k];
  return offset;
}

int32_t sspFormatParmRow(const SspCoefficientGroups& groups, const double* covariance, int64_t base,
                         int32_t side, int32_t factor, double* out, double* work) {
  // The four groups lie as two pairs: a nonzero side picks 0 or 1, a zero side 2 or 3, and factor
  // picks within the pair. Side 0 with factor 1 gives group 3.
  const SspCoefficientGroup& group = groups.groups[(side != 0 ? 0 : 2) + (factor != 0 ? 1 : 0)];
  const int32_t m = group.count;
  // Returning 1 tells the caller that the group is empty; out and work are then untouched.
  if (m <= 0) return 1;
  // Row and column shift by the same f, so j <= i still holds after the shift and the packed index
  // stays in the lower triangle.
  const int64_t f = base + group.first;
  const auto packed = [](int64_t i, int64_t j) { return i * (i + 1) / 2 + j; };
  for (int64_t i = 0; i < m; ++i)
    for (int64_t j = 0; j <= i; ++j) work[packed(i, j)] = covariance[packed(f + i, f + j)];
  // The Jacobian starts right after the packed block, so work must hold m(m + 1) / 2 + m * m
  // doubles: for m = 3, 6 + 9 = 15.
  double* jacobian = work + packed(m, 0);
  std::copy(group.jacobianRows, group.jacobianRows + int64_t{m} * m, jacobian);
  // The group's covariance block is carried over by the Jacobian on both sides. Both inputs are
  // the copies in work, so the caller's covariance and the group's rows are only read.
  dgsPackedSandwichStrided(out, jacobian, work, jacobian, m, m);
  return 0;
}

void sspPlaceLowerRightBlock(double* target, int32_t n, const double* source, bool diagonal) {
  if (n <= 0) return;
  const int64_t width = 2 * int64_t{n};
  for (int64_t i = 0; i < n; ++i) {
    // The target is a dense 2n x 2n matrix by rows. For n = 2 and i = 1 the pointer is at 3 * 4 +
    // 2 = 14, which is element (3, 2); the other three quarters are not touched.
    double* row = target + (n + i) * width + n;
    if (diagonal) {
      // Here source is a vector of n elements. The off-diagonal elements of the block are not
      // written, so they must already hold what the caller wants there.
      row[i] = source[i];
    } else {
      for (int64_t j = 0; j < n; ++j) row[j] = source[i * n + j];
    }
  }
}

void sspDebugCompareSparse(ProcHost* host, const SparseRows& a, const SparseRows& b) {
  const auto line = [host](const std::string& text) {
    // Without a host or its log the lines are dropped, though the comparison still runs.
    if (host != nullptr && host->log != nullptr) host->log(host, kProcNote, 0, 0, text.c_str());
  };
  char buffer[160];
  if (a.rows != b.rows) {
    std::snprintf(buffer, sizeof buffer, "-- Matrices differ in the number of rows: %d %d ", a.rows,
                  b.rows);
    return line(buffer);
  }
  if (a.columns != b.columns) {
    std::snprintf(buffer, sizeof buffer, "-- Matrices differ in the number of columns: %d %d ",
                  a.columns, b.columns);
    return line(buffer);
  }
  // Unlike a difference in shape, a different entry count does not end the comparison, since the
  // walk below can still say which elements are concerned.
  if (a.entryCount != b.entryCount) {
    std::snprintf(buffer, sizeof buffer, "-- Matrices differ in the number of NZ elements: %d %d ",
                  a.entryCount, b.entryCount);
    line(buffer);
  }
  for (int32_t i = 0; i < a.rows; ++i) {
    const SparseRowSlot& row = a.rowTable[i];
    for (int32_t k = 0; k < row.count; ++k) {
      const int32_t j = row.first[k].column;
      const double g = row.first[k].value;
      // Row j of b is read next, so a column of a without such a row is passed over.
      if (j < 0 || j >= b.rows) continue;
      const SparseRowSlot& other = b.rowTable[j];
      bool present = false;
      for (int32_t m = 0; m < other.count; ++m) {
        // b is held against a as its transpose: the entry (i, j) of a is looked for in row j of b
        // under column i.
        if (other.first[m].column != i) continue;
        present = true;
        // The values must be equal to the last bit of rounding; there is no tolerance.
        if (other.first[m].value != g) {
          std::snprintf(buffer, sizeof buffer, "-- Element (%d,  %d) differs:  %8.g %8.g", i, j, g,
                        other.first[m].value);
          line(buffer);
        }
      }
      // The walk follows the entries of a, so an entry that only b holds gets no line of its own.
      if (!present) {
        std::snprintf(buffer, sizeof buffer, "-- Element (%d,  %d) absent in transpose", i, j);
        line(buffer);
      }
    }
  }
}

}  // namespace ssm
