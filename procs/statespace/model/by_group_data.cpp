// Loading one BY group of the input data set: two passes over the group's rows (the count, then
// the values into one zero-filled block from the BY-group pool), the ID checks and the time
// pattern of the group.
#include "procs/statespace/model/by_group_data.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "procs/common/proc_interval.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_context.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"

namespace ssm {
namespace {

// An exclusive limit: a block of exactly this many bytes is already refused.
constexpr int64_t kLargestBlock = 0x7FFFFFFF;

void say(SspContext& context, int32_t number, const std::vector<std::string>& arguments = {}) {
  sspMessage(context.host, kProcError, number, arguments);
}

std::string numberText(int64_t value) { return std::to_string(value); }

// The ID error: message, status kept in the context and returned.
int32_t idFailure(SspContext& context, int32_t status, int32_t number,
                  const std::vector<std::string>& arguments) {
  // Within this file only ID errors pass through here; an empty group or a refused block returns
  // its status without touching context.status.
  say(context, number, arguments);
  context.status = status;
  return status;
}

// The spacing of `to` from `from` in units of the ID interval, or the plain difference without
// one; false when the interval count is not a usable whole number.
bool idSpacing(const procs::ProcInterval* interval, double from, double to, double* spacing) {
  // Without an interval any difference is accepted, fractions included.
  if (interval == nullptr) {
    *spacing = to - from;
    return true;
  }
  // A count of 12 passes, while 1.5, a missing or infinite count, or one of 2147483647 and above
  // is refused and leaves *spacing unwritten. Zero is accepted, which lets repeated IDs share a
  // time point.
  const double count = procs::zintck2(interval, from, to);
  if (rtIsMissing(count) || !std::isfinite(count) || count >= 2147483647.0 ||
      count != std::floor(count))
    return false;
  *spacing = count;
  return true;
}

// Returns false so that the checks can report and leave in one statement. Observation numbers
// start at 1, so a zero `second` is free to mean that only one observation is named.
bool idFault(SspIdCheck* check, int32_t fault, int32_t message, int32_t first, int32_t second) {
  check->fault = fault;
  check->message = message;
  check->observationCount = second > 0 ? 2 : 1;
  check->observations[0] = first;
  check->observations[1] = second;
  return false;
}

// The group's values of the character variables the program reads: one row of
// inputTextBytes bytes per observation, each value blank-padded (or cut) to its width.
int32_t loadTextBlock(SspContext& context, const SspByGroupRows& rows, int32_t n) {
  // Cleared first, so that a group without character values, or a failed load, does not keep the
  // pointer of an earlier group.
  context.data.loadedText = nullptr;
  const int32_t width = context.data.inputTextBytes;
  if (width <= 0 || context.data.inputCharList.count <= 0) return 0;
  int64_t bytes = 0;
  // The limit is on the whole block: 200 bytes for each of 11,000,000 observations make
  // 2,200,000,000 bytes and are refused before the pool is asked.
  if (__builtin_mul_overflow(int64_t{width}, int64_t{n}, &bytes) || !sspDataBlockFits(bytes)) {
    say(context, kMsgGroupNoMemory);
    return kSspLoadBlockTooLarge;
  }
  char* block = rtPoolArray<char>(context.byPool, bytes);
  if (block == nullptr) {
    say(context, kMsgGroupNoMemory);
    return kSspLoadNoMemory;
  }
  // This fill does the padding: the copies below write only the text itself, and a value that
  // cannot be read stays blank.
  std::memset(block, ' ', static_cast<size_t>(bytes));
  // A host that cannot serve text is no error; the block is then returned all blank.
  const bool readable = context.host != nullptr && context.host->textValue != nullptr &&
                        context.data.inputData.handle != nullptr;
  for (int32_t t = 0; t < n && readable; ++t) {
    char* target = block + int64_t{t} * width;
    for (int32_t j = 0; j < context.data.inputCharList.count; ++j) {
      const HostProgramSymbol* symbol = context.data.inputCharList.items[j];
      // The widths of one row must not add up to more than inputTextBytes, or the last values
      // would run into the next row and, on the last row, past the block.
      const int32_t w = context.data.inputTextWidths[j];
      // dataVariable counts from 1, with 0 or less meaning not in the data set, while the host's
      // accessor counts from 0.
      const char* text = symbol != nullptr && symbol->dataVariable > 0
                             ? context.host->textValue(context.data.inputData.handle,
                                                       symbol->dataVariable - 1, rows.firstRow + t)
                             : nullptr;
      // At width 8, a text of 2 characters leaves 6 blanks and one of 10 loses its last 2. No
      // terminator is stored, so readers need the width.
      if (text != nullptr)
        std::memcpy(target, text, std::min(std::strlen(text), static_cast<size_t>(w)));
      // Advances even when there was no text, so the later variables keep their offsets.
      target += w;
    }
  }
  context.data.loadedText = block;
  return 0;
}

}  // namespace

// Negative counts and overflow give INT64_MAX, which sspDataBlockFits refuses, so callers need no
// separate overflow test. 5 doubles for 1000 observations give 40000 bytes.
int64_t sspDataBlockBytes(int64_t perObservation, int64_t observations) {
  int64_t bytes = 0;
  if (perObservation < 0 || observations < 0 ||
      __builtin_mul_overflow(perObservation, observations, &bytes) ||
      __builtin_mul_overflow(bytes, int64_t{8}, &bytes))
    return INT64_MAX;
  return bytes;
}

bool sspDataBlockFits(int64_t bytes) { return bytes >= 0 && bytes < kLargestBlock; }

// Works in place and stops at the first fault, so after a failure the earlier IDs may already be
// aligned and the later deltas are not set.
bool sspCheckIdValues(const procs::ProcInterval* interval, char align, double* ids, int32_t n,
                      double* deltas, SspIdCheck* check) {
  *check = SspIdCheck{};
  // Comes before deltas[0] is written, since with no observations the arrays may have no element.
  if (n < 1) return true;
  deltas[0] = 0.0;
  if (rtIsMissing(ids[0])) return idFault(check, kSspIdFirstMissing, kMsgIdMissing, 1, 0);
  const bool aligned = interval != nullptr && interval->kind > 1 && align != ' ' && align != 0;
  // Holds the value as read, never the aligned one, because ids[i] may be overwritten below before
  // the next comparison.
  double previous = ids[0];
  for (int32_t i = 1; i < n; ++i) {
    const double next = ids[i];
    if (rtIsMissing(next)) return idFault(check, kSspIdLaterMissing, kMsgIdMissing, i + 1, 0);
    // At index i the previous observation has number i and the current one i + 1, counted from 1.
    // Equal IDs pass and get a spacing of 0.
    if (previous > next) return idFault(check, kSspIdDescending, kMsgIdNotAscending, i, i + 1);
    if (!idSpacing(interval, previous, next, &deltas[i]))
      return idFault(check, kSspIdUncountable, kMsgIdCountInvalid, i + 1, 0);
    // A shift by zero intervals keeps the ID in its own interval and only moves it to the aligned
    // position. The spacing was already counted from the unaligned values.
    if (aligned) ids[i] = procs::ucpIntervalShift(interval, next, 0.0, align);
    previous = next;
  }
  return true;
}

// Deltas 0, 1, 0, 2 with three time points give starts 0, 1, 3. Entry 0 is never written and
// relies on the pool's zero fill; the bound on `point` keeps a timePoints that is too small from
// causing a write past the array.
int32_t* sspTimeStartIndex(HostPool* pool, const double* deltas, int32_t n, int32_t timePoints) {
  int32_t* starts = rtPoolArray<int32_t>(pool, timePoints);
  if (starts == nullptr) return nullptr;
  for (int32_t i = 1, point = 0; i < n && point + 1 < timePoints; ++i)
    if (deltas[i] > 0) starts[++point] = i;
  return starts;
}

int32_t sspTimePattern(HostPool* pool, const double* idValues, int32_t n, const double* deltas,
                       int32_t modelCount, SspContext* idBlock, SspTimePattern* out) {
  SspTimeIdSummary summary{};
  if (idBlock != nullptr) summary.intervalValid = idBlock->decls.idInterval.valid;
  // The summary is passed only when there is a context to receive it, and starts zeroed, so a null
  // idBlock counts as having no valid interval.
  const int32_t status = sspBuildTimePattern(pool, idValues, n, deltas, modelCount,
                                             idBlock != nullptr ? &summary : nullptr, out);
  // Without ID arrays the context's ID fields keep their values. With them the spacings are stored
  // even after a pool failure, since they are computed before any allocation, but the mode only on
  // success.
  if (idBlock != nullptr && idValues != nullptr && deltas != nullptr) {
    idBlock->decls.idMinSpacing = summary.minSpacing;
    idBlock->decls.idMaxSpacing = summary.maxSpacing;
    if (status == 0) idBlock->decls.idContinuous = summary.spacingMode;
  }
  // sspBuildTimePattern stays silent on failure, so the message is given here, where a host is
  // known.
  if (status != 0 && idBlock != nullptr) sspMessage(idBlock->host, kProcError, kMsgGroupNoMemory);
  return status;
}

int32_t sspBuildTimePattern(HostPool* pool, const double* idValues, int32_t n,
                            const double* deltas, int32_t modelCount, SspTimeIdSummary* idBlock,
                            SspTimePattern* out) {
  SspTimePattern& p = *out;
  p = SspTimePattern{};
  // A model count of zero or less is taken as one, so the value counts below are not multiplied to
  // zero.
  const int32_t m = modelCount > 0 ? modelCount : 1;
  if (idValues == nullptr || deltas == nullptr) {
    p.timePoints = n;
    p.maxPerPoint = p.perPoint = m;
    p.minSpacing = p.maxSpacing = 1.0;
    p.totalValues = n * m;
    return 0;
  }
  // Time points: a positive spacing starts a new one; runs of spacings <= 0 extend it.
  int32_t timePoints = n > 0 ? 1 : 0;
  // With no observations the counts stay 0, and both passes below are skipped.
  int32_t maxRun = n > 0 ? 1 : 0, run = n > 0 ? 1 : 0;
  double minSpacing = 0.0, maxSpacing = 0.0;
  bool anyPositive = false;
  // Deltas 0, 1, 0, 2 give three time points, a longest run of 2, a smallest spacing of 1 and a
  // largest of 2.
  for (int32_t i = 1; i < n; ++i) {
    if (deltas[i] > 0) {
      ++timePoints;
      run = 1;
      // The first positive spacing seeds both extremes; starting from the initial 0.0 would leave
      // the minimum at 0.
      minSpacing = anyPositive ? std::min(minSpacing, deltas[i]) : deltas[i];
      maxSpacing = anyPositive ? std::max(maxSpacing, deltas[i]) : deltas[i];
      anyPositive = true;
    } else {
      ++run;
    }
    maxRun = std::max(maxRun, run);
  }
  // The runs again, to see whether they all have the longest length.
  int32_t varying = 0;
  // A second pass is needed because the longest run is known only after the first. In the example
  // the runs are 1, 2 and 1, so the counts vary.
  for (int32_t i = 0, length = 0; i < n; ++i) {
    length = (i == 0 || deltas[i] > 0) ? 1 : length + 1;
    // The end test comes first, so deltas[n] is not read.
    const bool endOfRun = i + 1 == n || deltas[i + 1] > 0;
    if (endOfRun && length != maxRun) varying = 1;
  }
  p.timePoints = timePoints;
  p.minSpacing = minSpacing;
  p.maxSpacing = maxSpacing;
  p.varyingCounts = varying;
  const bool valid = idBlock != nullptr && idBlock->intervalValid != 0;
  if (idBlock != nullptr) {
    idBlock->minSpacing = minSpacing;
    idBlock->maxSpacing = maxSpacing;
  }
  // Either the array or perPoint describes the counts: when they vary, perPoint stays 0 and
  // readers must use pointCounts.
  if (varying != 0) {
    p.pointCounts = rtPoolArray<int32_t>(pool, timePoints);
    if (p.pointCounts == nullptr) return -1;
    // Counts up from the pool's zeroed entries. `point` starts at -1 so that the first observation
    // opens entry 0; the example gives 1, 2, 1.
    for (int32_t i = 0, point = -1; i < n; ++i) {
      if (i == 0 || deltas[i] > 0) ++point;
      ++p.pointCounts[point];
    }
  } else {
    p.perPoint = maxRun;
  }
  // Equal spacings are still stored when there is no valid interval. Entry 0 stays 0 from the
  // pool, as no spacing precedes the first time point.
  if (!(minSpacing == maxSpacing && valid)) {
    p.spacings = rtPoolArray<double>(pool, timePoints);
    if (p.spacings == nullptr) return -1;
    for (int32_t i = 1, point = 0; i < n; ++i)
      if (deltas[i] > 0) p.spacings[++point] = deltas[i];
  }
  p.maxPerPoint = maxRun;
  p.totalValues = n;
  int32_t mode = 1;
  // The same condition as for the spacings array above, so with IDs `irregular` is 1 exactly when
  // that array exists; the two tests must be changed together.
  if (!valid || minSpacing != maxSpacing) {
    mode = 2;
    p.irregular = 1;
  } else if (maxRun == 1) {
    mode = 0;
  }
  if (idBlock != nullptr) idBlock->spacingMode = mode;
  // Scaling comes last, since the run lengths and the mode are about observations. With two models
  // the counts 1, 2, 1 become 2, 4, 2, maxPerPoint becomes 4 and totalValues 8.
  if (m > 1) {
    p.maxPerPoint *= m;
    p.perPoint *= m;  // values, not observations, per time point (0 when the counts vary)
    p.totalValues *= m;
    if (p.pointCounts != nullptr)
      for (int32_t t = 0; t < timePoints; ++t) p.pointCounts[t] *= m;
  }
  return 0;
}

double sspCoarseIdSpacing(const SspTimePattern& pattern, bool intervalValid) {
  // The spacing must exceed 1: consecutive intervals need no warning, and a single time point has
  // no spacing at all.
  if (!intervalValid || pattern.spacings != nullptr || pattern.irregular != 0 ||
      pattern.timePoints < 2 || pattern.minSpacing != pattern.maxSpacing ||
      pattern.minSpacing <= 1.0)
    return 0.0;
  return pattern.minSpacing;
}

void sspNoteCoarseIdSpacing(const SspContext& context, const SspTimePattern& pattern) {
  const double k = sspCoarseIdSpacing(pattern, context.decls.idInterval.valid != 0);
  if (k <= 0.0) return;
  const procs::ProcInterval& interval = context.decls.idInterval.descriptor;
  // The length is clamped to the field, so the copy stays inside `name` and does not depend on a
  // terminator.
  const auto length =
      std::clamp<int64_t>(interval.nameLength, 0, static_cast<int64_t>(sizeof interval.name));
  std::string name(interval.name, static_cast<size_t>(length));
  // The cast to unsigned char is required, as toupper is undefined for negative values other than
  // EOF.
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The cast to an integer loses nothing, because spacings under a valid interval have passed the
  // whole-number test in idSpacing.
  sspMessage(context.host, kProcWarning, kMsgCoarseIdSpacing,
             {numberText(static_cast<int64_t>(k)), name});
}

int32_t sspLoadGroupValues(const SspContext& context, const SspByGroupRows& rows, bool withId,
                           HostPool* pool, SspGroupValues* out) {
  const int32_t variables = std::max(context.data.inputVarList.count, 0);
  // With an ID the last bound variable is not a data column: 4 bound variables give 3 columns and
  // 5 doubles per observation. With none bound the count stays at 0 and does not become negative.
  const int32_t columns = withId ? std::max(variables - 1, 0) : variables;
  // With an ID: the data values, the ID value and its spacing per observation.
  const int32_t perObservation = withId ? columns + 2 : columns;

  // The size of the group first: an empty group or a block past the limit is refused before
  // any allocation, and the loop below copies exactly the n rows the block was sized for.
  const bool outside =
      rows.firstRow < 0 ||
      (context.host != nullptr && context.host->rowCount != nullptr &&
       context.data.inputData.handle != nullptr &&
       rows.firstRow + rows.rowCount > context.host->rowCount(context.data.inputData.handle));
  // If the host cannot report its row count, only the sign of firstRow and rowCount is tested.
  if (rows.rowCount <= 0 || outside) {
    sspMessage(context.host, kProcError, kMsgNoObservations);
    return kSspLoadNoObservations;
  }
  const int64_t bytes = sspDataBlockBytes(perObservation, rows.rowCount);
  // The row count needs its own test: with no variables the block has 0 bytes and fits, yet the
  // narrowing to int32_t below could still cut the count.
  if (!sspDataBlockFits(bytes) || rows.rowCount > INT32_MAX) {
    sspMessage(context.host, kProcError, kMsgGroupNoMemory);
    return kSspLoadBlockTooLarge;
  }
  const int32_t n = static_cast<int32_t>(rows.rowCount);
  double* block = rtPoolArray<double>(pool, int64_t{perObservation} * n);
  if (block == nullptr) {
    sspMessage(context.host, kProcError, kMsgGroupNoMemory);
    return kSspLoadNoMemory;
  }
  SspGroupValues v;
  v.n = n;
  v.columns = columns;
  v.rows = block;
  // For 3 columns and n = 10 the values fill elements 0 to 29, the IDs 30 to 39 and the spacings
  // 40 to 49. All three pointers share one block and therefore one lifetime.
  v.ids = withId ? block + int64_t{columns} * n : nullptr;
  v.spacings = withId ? v.ids + n : nullptr;

  // The bound variables' columns; a variable the data set does not serve reads as missing.
  std::vector<const double*> source(static_cast<size_t>(variables), nullptr);
  // Columns are looked up once per variable, outside the row loop; a null entry marks a variable
  // that cannot be served.
  for (int32_t j = 0; j < variables; ++j) {
    const HostProgramSymbol* symbol = context.data.inputVarList.items[j];
    if (symbol != nullptr && symbol->dataVariable > 0 && context.host != nullptr &&
        context.host->numericColumn != nullptr && context.data.inputData.handle != nullptr)
      source[j] =
          context.host->numericColumn(context.data.inputData.handle, symbol->dataVariable - 1);
  }
  // The ID variable is the last bound one (none bound: its values read as missing).
  const double* idColumn = withId && variables > 0 ? source[variables - 1] : nullptr;
  // The host's columns cover the whole data set while the block holds only the group: with
  // firstRow = 100, r = 2 reads row 102 and writes block row 2.
  for (int32_t r = 0; r < n; ++r) {
    const int64_t row = rows.firstRow + r;
    double* target = block + int64_t{r} * columns;
    for (int32_t j = 0; j < columns; ++j)
      target[j] = source[j] != nullptr ? source[j][row] : kRtMissing;
    if (withId) v.ids[r] = idColumn != nullptr ? idColumn[row] : kRtMissing;
  }
  *out = v;
  return 0;
}

int32_t sspLoadInputData(SspContext& context, const SspByGroupRows& rows, SspTimePattern& pattern) {
  const bool withId = context.decls.idCount > 0;

  // An ID statement whose variable was not bound leaves no ID values to check.
  if (withId && context.data.inputVarList.count == 0)
    return idFailure(context, kSspLoadFirstIdMissing, kMsgIdMissing, {"1"});

  SspGroupValues values;
  if (const int32_t status = sspLoadGroupValues(context, rows, withId, context.byPool, &values))
    return status;
  const int32_t n = values.n;
  // The context takes over the new block before the ID checks, so after an ID error it still
  // points to this group's values.
  context.data.nObs = n;
  context.data.loadedNumCount = values.columns;
  context.data.loadedValues = values.rows;
  context.data.idValues = values.ids;
  context.data.idDeltas = values.spacings;
  // Stays null for a group without an ID, and until the pattern that it depends on is known.
  context.data.timeStartObs = nullptr;

  if (const int32_t status = loadTextBlock(context, rows, n); status != 0) return status;

  if (!withId)
    return sspTimePattern(context.byPool, nullptr, n, nullptr, context.decls.modelCount, &context,
                          &pattern);

  // ID checks: present and ascending, spacings as whole interval counts. Messages number the
  // observations from 1.
  double* ids = context.data.idValues;
  double* deltas = context.data.idDeltas;
  // A null interval makes the check use plain differences between the IDs.
  const procs::ProcInterval* interval =
      context.decls.idInterval.valid != 0 ? &context.decls.idInterval.descriptor : nullptr;
  SspIdCheck check{};
  // May replace IDs by their aligned values in place, so the pattern below is built from those,
  // with the spacings of the original ones.
  if (!sspCheckIdValues(interval, context.decls.idAlign, ids, n, deltas, &check)) {
    // A later missing ID and an uncountable spacing share one status; the message tells them
    // apart.
    const int32_t status = check.fault == kSspIdFirstMissing ? kSspLoadFirstIdMissing
                           : check.fault == kSspIdDescending ? kSspLoadIdNotAscending
                                                             : kSspLoadIdInvalid;
    std::vector<std::string> arguments;
    for (int32_t k = 0; k < check.observationCount; ++k)
      arguments.push_back(numberText(check.observations[k]));
    return idFailure(context, status, check.message, arguments);
  }
  // Reset only once the ID checks have passed, which clears an error left by an earlier group.
  context.status = 0;
  const int32_t result =
      sspTimePattern(context.byPool, ids, n, deltas, context.decls.modelCount, &context, &pattern);
  // A pool failure returns -1, the same value as kSspLoadIdInvalid, but context.status is 0 in
  // this case.
  if (result != 0) return result;
  // Only a warning: the pattern is not changed and loading goes on.
  sspNoteCoarseIdSpacing(context, pattern);
  // Must follow the pattern, whose timePoints sizes the index.
  context.data.timeStartObs = sspTimeStartIndex(context.byPool, deltas, n, pattern.timePoints);
  if (context.data.timeStartObs == nullptr) {
    say(context, kMsgGroupNoMemory);
    return kSspLoadNoMemory;
  }
  return 0;
}

}  // namespace ssm
