// Writing and checked reading of "ModelInfo_S" (see model_info.h): the run's options and
// ID description, the model part with its statement records, the program's input list and the
// EVAL records, in that order.
#include "procs/statespace/stored/model_info.h"

#include <algorithm>
#include <vector>

#include "procs/statespace/stored/model_info_codec.h"
#include "procs/statespace/stored/model_info_records.h"
#include "procs/statespace/stored/run_model_copy.h"

namespace ssm {
namespace {

// Carries a run model to and from its stream in one walk, codeRunModel, whose codec decides
// whether each step writes a field or restores it. The walk hands the model part to codeModelPart,
// which runs the parameter block and a record routine per statement family. Counts travel ahead of
// the arrays they size, so the order of the steps is the stream's layout, and a step moved or
// added changes it for both directions. Reading then builds what the stream does not hold: symbol
// marks, links from responses to their terms, and work and input buffers.
constexpr SspFieldRun kIdInfoMap[] = {
    SSP_FIELD(SspIdInfo, variable, I32, 1),
    SSP_FIELD(SspIdInfo, name.length, I16, 1),
    SSP_FIELD(SspIdInfo, name.text, Byte, 32),
    SSP_FIELD(SspIdInfo, label.length, I16, 1),
    SSP_FIELD(SspIdInfo, label.text, Byte, 256),
    SSP_FIELD(SspIdInfo, continuous, I32, 1),
    SSP_FIELD(SspIdInfo, align, Byte, 1),
    SSP_FIELD(SspIdInfo, interval.domain, Byte, 1),
    SSP_FIELD(SspIdInfo, interval.kind, Byte, 1),
    SSP_FIELD(SspIdInfo, interval.multiplier, I32, 1),
    SSP_FIELD(SspIdInfo, interval.shift, I32, 1),
    SSP_FIELD(SspIdInfo, interval.workdays, Byte, 1),
    SSP_FIELD(SspIdInfo, interval.weekend, Byte, 7),
    SSP_FIELD(SspIdInfo, interval.name, Byte, 21),
    SSP_FIELD(SspIdInfo, interval.zero, Byte, 1),
    SSP_FIELD(SspIdInfo, interval.nameLength, I16, 1),
    SSP_FIELD(SspIdInfo, intervalValid, I32, 1),
    SSP_FIELD(SspIdInfo, formatLength, I16, 1),
    SSP_FIELD(SspIdInfo, formatName, Byte, 32),
    SSP_FIELD(SspIdInfo, formatWidth, I16, 1),
    SSP_FIELD(SspIdInfo, formatDecimals, I16, 1),
    SSP_FIELD(SspIdInfo, formatInfo, I32, 1),
    SSP_FIELD(SspIdInfo, minSpacing, F64, 1),
    SSP_FIELD(SspIdInfo, maxSpacing, F64, 1),
};

// An image has the record's full size with each field at its struct offset, so the order of these
// entries does not matter but the layout of the struct does. A member not listed is written as
// zeros and keeps its default after reading. Pointers and symbol lists are absent because
// codeModelPart carries them one by one.
constexpr SspFieldRun kModelPartMap[] = {
    SSP_FIELD(SspModelPart, responseCount, I32, 1),
    SSP_FIELD(SspModelPart, namedParmCount, I32, 1),
    SSP_FIELD(SspModelPart, unnamedParmCount, I32, 1),
    SSP_FIELD(SspModelPart, parmCount, I32, 1),
    SSP_FIELD(SspModelPart, derivMode, I32, 1),
    SSP_FIELD(SspModelPart, derivModeCount, I32, 1),
    SSP_FIELD(SspModelPart, crossDerivative, I32, 1),
    SSP_FIELD(SspModelPart, irregDependence, I32, 1),
    SSP_FIELD(SspModelPart, irregResponseCount, I32, 1),
    SSP_FIELD(SspModelPart, responseDerivative, I32, 1),
    SSP_FIELD(SspModelPart, adjointDisabledCopy, I32, 1),
    SSP_FIELD(SspModelPart, groupSwitch, I32, 1),
    SSP_FIELD(SspModelPart, extraStorage, I32, 1),
    SSP_FIELD(SspModelPart, checkMode, I32, 1),
    SSP_FIELD(SspModelPart, rangeBounds, F64, 2),
    SSP_FIELD(SspModelPart, deplagCheckCounts, I32, 2),
    SSP_FIELD(SspModelPart, stateCount, I32, 1),
    SSP_FIELD(SspModelPart, cycleCount, I32, 1),
    SSP_FIELD(SspModelPart, compCount, I32, 1),
    SSP_FIELD(SspModelPart, trendCount, I32, 1),
    SSP_FIELD(SspModelPart, irregCount, I32, 1),
    SSP_FIELD(SspModelPart, deplagCount, I32, 1),
    SSP_FIELD(SspModelPart, stateDim, I32, 1),
    SSP_FIELD(SspModelPart, augmentedDim, I32, 1),
    SSP_FIELD(SspModelPart, regressionColumnCount, I32, 1),
    SSP_FIELD(SspModelPart, baseStateDim, I32, 1),
    SSP_FIELD(SspModelPart, baseAugDim, I32, 1),
};

// Every stored record writes at least its image; a count that the remaining bytes cannot hold
// is refused before anything is allocated for it.
template <class Record>
int32_t codeRecords(SspInfoCodec& io, Record*& records, int32_t count,
                    int32_t (*code)(SspInfoCodec&, Record&)) {
  // For a count of 0 reading leaves a null pointer and the loop below does not run; for a positive
  // count writing needs the records to be there.
  if (const int32_t st = io.records(records, count, static_cast<int64_t>(sizeof(Record))))
    return st;
  for (int32_t k = 0; k < count; ++k)
    if (const int32_t st = code(io, records[k])) return st;
  return 0;
}

// Runs in both directions before any count is used. The sum is taken in 64 bits so that two large
// counts cannot wrap into a match: 3 named and 2 unnamed parameters need a parmCount of 5. It also
// guarantees that the named parameters fit inside the parameter arrays.
bool countsAgree(const SspModelPart& m) {
  for (int32_t count : {m.responseCount, m.namedParmCount, m.unnamedParmCount, m.parmCount,
                        m.stateCount, m.compCount, m.trendCount, m.irregCount, m.deplagCount})
    if (count < 0) return false;
  return int64_t{m.namedParmCount} + m.unnamedParmCount == m.parmCount;
}

// Whether the records of a family carry distinct names, as the statements declare them (a name
// is one symbol of the program, so equal names are equal pointers). Linking a response looks
// every term up in each family; distinct names keep that to one record per term.
template <class Record>
bool distinctNames(const Record* records, int32_t count) {
  // Sorting the pointers puts equal ones side by side, so one pass finds a repeat: A, B, A becomes
  // A, A, B and the first pair is the hit.
  std::vector<const SspExeSymbol*> names;
  names.reserve(static_cast<size_t>(count > 0 ? count : 0));
  for (int32_t k = 0; k < count; ++k) names.push_back(records[k].name);
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) == names.end();
}

// Marks the symbols whose values the run sets, as the run-model copy does.
void markBound(SspExeList& list) {
  // The mark is added with OR, so the other bits of the symbol stay as they are.
  for (int32_t k = 0; k < list.count; ++k) list.entries[k]->marks25 |= kKinbexMarkBound;
}

// The parameter block: values, lower and upper bounds and starting values, one block of 4n on
// reading, with the run's linear work arrays beside it.
int32_t codeParameters(SspInfoCodec& io, SspRunModel& run) {
  SspModelPart& m = run.model;
  const int64_t n = m.parmCount;
  if (n <= 0) return 0;
  double** parts[4] = {&m.parmValues, &m.parmLower, &m.parmUpper, &m.parmStart};
  // Each array goes out behind its own presence word. A null array would be stored as absent,
  // which the reader refuses, so writing stops at it instead.
  if (!io.reading()) {
    for (double** part : parts) {
      double* values = *part;
      if (values == nullptr) return kSspStoreMalformed;
      if (const int32_t st = io.doubles(values, n)) return st;
    }
    return 0;
  }
  // All four arrays are checked at once, before the block is allocated; n is 64 bits wide, so 4 *
  // n cannot overflow.
  if (!io.holds(4 * n, 8)) return kSspStoreMalformed;
  double* block = rtPoolArray<double>(io.pool(), 4 * n);
  if (block == nullptr) return kSspStoreMalformed;
  // The arrays lie one after another in the block, in the order of `parts`. With n = 3 the values
  // take elements 0 to 2, the lower bounds 3 to 5, the upper bounds 6 to 8 and the starting values
  // 9 to 11.
  for (int32_t k = 0; k < 4; ++k) {
    double* values = nullptr;
    if (const int32_t st = io.doubles(values, n)) return st;
    // An absent array comes back as null with status 0, so the status alone does not show that
    // there is nothing to copy.
    if (values == nullptr) return kSspStoreMalformed;
    std::copy(values, values + n, block + k * n);
    *parts[k] = block + k * n;
  }
  m.parmWork = rtPoolArray<double>(io.pool(), n);
  m.parmFlags = rtPoolArray<uint8_t>(io.pool(), n);
  if (m.parmWork == nullptr || m.parmFlags == nullptr) return kSspStoreMalformed;
  // The buffer takes the first namedParmCount values, which relies on the named parameters
  // standing ahead of the unnamed ones in parmValues.
  if (m.namedParmCount > 0) {
    run.parmBuffer = rtPoolArray<double>(io.pool(), m.namedParmCount);
    if (run.parmBuffer == nullptr) return kSspStoreMalformed;
    std::copy(m.parmValues, m.parmValues + m.namedParmCount, run.parmBuffer);
  }
  return 0;
}

// The image comes first because its counts size everything after it. The statement families
// follow, then the lag table, then the responses; linking has to wait until all of them are
// restored.
int32_t codeModelPart(SspInfoCodec& io, SspRunModel& run) {
  SspModelPart& m = run.model;
  // The image fills only the mapped fields, so without this reset the pointers and lists of an
  // earlier model would survive the read.
  if (io.reading()) m = SspModelPart{};
  if (const int32_t st = io.image(m, kModelPartMap)) return st;
  if (!countsAgree(m)) return kSspStoreMalformed;
  // The responses come last but size the lag table: their count must fit what is left.
  if (io.reading() && !io.holds(m.responseCount, static_cast<int64_t>(sizeof(SspResponse))))
    return kSspStoreMalformed;
  if (const int32_t st = io.list(m.responseSymbols)) return st;
  if (const int32_t st = io.list(m.namedParmSymbols)) return st;
  // Symbols and values are separate pieces of the stream; equal counts are what lets position k
  // mean the same parameter in both.
  if (m.namedParmSymbols.count != m.namedParmCount) return kSspStoreMalformed;
  if (const int32_t st = io.list(m.extraSymbols)) return st;
  // When reading, the reset above has made this false, and the stored word then replaces it.
  bool elementLists = m.responseElementLists != nullptr && m.responseCount > 0;
  if (const int32_t st = io.flag(elementLists)) return st;
  if (elementLists) {
    // A count of 0 would pass io.records with a null pointer, so a presence word without responses
    // is refused here. The 4 bytes asked for per list below are its count word.
    if (m.responseCount <= 0) return kSspStoreMalformed;
    if (const int32_t st = io.records(m.responseElementLists, m.responseCount, 4)) return st;
    for (int32_t k = 0; k < m.responseCount; ++k)
      if (const int32_t st = io.list(m.responseElementLists[k])) return st;
  }
  if (const int32_t st = codeParameters(io, run)) return st;
  if (const int32_t st = io.list(m.stateNames)) return st;
  if (const int32_t st = codeRecords(io, m.stateRecords, m.stateCount, sspCodeStateItem)) return st;
  if (const int32_t st = io.list(m.compNames)) return st;
  if (const int32_t st = codeRecords(io, m.compRecords, m.compCount, sspCodeCompItem)) return st;
  if (const int32_t st = io.list(m.trendNames)) return st;
  if (const int32_t st = codeRecords(io, m.trendRecords, m.trendCount, sspCodeTrendItem)) return st;
  if (const int32_t st = io.list(m.irregNames)) return st;
  if (const int32_t st = codeRecords(io, m.irregRecords, m.irregCount, sspCodeIrregItem)) return st;
  if (const int32_t st = io.list(m.deplagNames)) return st;
  if (const int32_t st = codeRecords(io, m.deplagRecords, m.deplagCount, sspCodeDeplagItem))
    return st;
  if (const int32_t st = sspCodeDeplagTable(io, m)) return st;
  if (const int32_t st = codeRecords(io, m.responses, m.responseCount, sspCodeResponse)) return st;
  if (io.reading()) {
    // The names must be proved distinct before the first response is linked, since sspLinkResponse
    // depends on it. STATE records are not part of this check.
    if (!distinctNames(m.compRecords, m.compCount) ||
        !distinctNames(m.trendRecords, m.trendCount) ||
        !distinctNames(m.irregRecords, m.irregCount) ||
        !distinctNames(m.deplagRecords, m.deplagCount) ||
        !distinctNames(m.responses, m.responseCount))
      return kSspStoreMalformed;
    markBound(m.namedParmSymbols);
    for (int32_t k = 0; k < m.responseCount; ++k)
      if (sspLinkResponse(m, io.pool(), m.responses[k]) != 0) return kSspStoreMalformed;
  }
  return 0;
}

// Checks that concern stored values run in both directions, so a model the reader would refuse for
// its counts or name lengths is already refused on writing.
int32_t codeRunModel(SspInfoCodec& io, SspRunModel& run) {
  // No count is stored for the options, so the length of procOptions is itself part of the
  // stream's layout.
  for (int32_t& option : run.procOptions)
    if (const int32_t st = io.word(option)) return st;
  for (int32_t* word : {&run.adjointDisabled, &run.byVarCount, &run.inputBufferSize,
                        &run.idDeltaUsed, &run.smoothing, &run.evalCount})
    if (const int32_t st = io.word(*word)) return st;
  // idDeltaUsed must be exactly 0 or 1 because it is added as a number in the buffer size check
  // below.
  if (run.byVarCount < 0 || run.evalCount < 0 || run.inputBufferSize < 0 ||
      (run.idDeltaUsed != 0 && run.idDeltaUsed != 1))
    return kSspStoreMalformed;
  if (const int32_t st = io.ints(run.byVars, run.byVarCount)) return st;
  // The symbol pointer is not in the map; it is cleared here and set by optionalName after the
  // image.
  if (io.reading()) run.idInfo = SspIdInfo{};
  if (const int32_t st = io.image(run.idInfo, kIdInfoMap)) return st;
  // The limits are the sizes of the two text fields in the map, so a later use of these lengths
  // stays inside them.
  if (run.idInfo.name.length < 0 || run.idInfo.name.length > 32 || run.idInfo.label.length < 0 ||
      run.idInfo.label.length > 256)
    return kSspStoreMalformed;
  if (const int32_t st = io.optionalName(run.idInfo.symbol)) return st;
  if (const int32_t st = codeModelPart(io, run)) return st;
  if (const int32_t st = io.list(run.inputVars)) return st;
  if (run.idDeltaUsed != 0)
    if (const int32_t st = io.name(run.idDeltaSymbol)) return st;
  if (const int32_t st = codeRecords(io, run.evalRecords, run.evalCount, sspCodeEvalItem))
    return st;
  // Writing ends here; what follows checks and completes a model that has just been read.
  if (!io.reading()) return 0;
  // The program's input buffer holds one double per input variable and the spacing.
  if (int64_t{run.inputBufferSize} != 8 * (int64_t{run.inputVars.count} + run.idDeltaUsed))
    return kSspStoreMalformed;
  markBound(run.inputVars);
  // Cleared first so that a program without inputs ends with no buffer. Three input variables and
  // the spacing give 8 * (3 + 1) = 32 bytes, hence 32 / 8 = 4 doubles.
  run.inputBuffer = nullptr;
  if (run.inputBufferSize > 0) {
    run.inputBuffer = rtPoolArray<double>(io.pool(), run.inputBufferSize / 8);
    if (run.inputBuffer == nullptr) return kSspStoreMalformed;
  }
  // Bytes left over mean that the stream does not match this walk, even though every field was
  // accepted.
  return io.remaining() == 0 ? 0 : kSspStoreMalformed;
}

}  // namespace

// The model arrives as void* to suit the store's routine pointers, and the cast cannot check it:
// the caller must pass an SspRunModel. The status of the walk is held until the stream is closed,
// so a failed walk closes it too.
int32_t sspWriteModelInfo(void* runModel, ItemStoreService* store, ItemStoreItem* item) {
  if (runModel == nullptr) return kSspStoreMalformed;
  auto& run = *static_cast<SspRunModel*>(runModel);
  ItemStoreStream* s = nullptr;
  if (const int32_t st = sspOpenStream(store, item, kSspModelInfoStream, kStreamWrite, &s))
    return st;
  SspInfoCodec io(s, run.program, run.parsePool, false);
  const int32_t status = codeRunModel(io, run);
  s->close(s);
  return status;
}

int32_t sspReadModelInfo(void* runModel, ItemStoreService* store, ItemStoreItem* item) {
  if (runModel == nullptr) return kSspStoreMalformed;
  auto& run = *static_cast<SspRunModel*>(runModel);
  // Symbols are looked up in the program and arrays come from the pool, so both must be set
  // beforehand. Testing them before the open leaves no stream to close on this return.
  if (run.parsePool == nullptr || run.program == nullptr) return kSspStoreMalformed;
  ItemStoreStream* s = nullptr;
  if (const int32_t st = sspOpenStream(store, item, kSspModelInfoStream, kStreamRead, &s))
    return st;
  SspInfoCodec io(s, run.program, run.parsePool, true);
  const int32_t status = codeRunModel(io, run);
  s->close(s);
  return status;
}

// The result holds the address of `run`, which must therefore outlive it. The pool is taken at the
// time of the call, so parsePool has to be set before.
SspScoreRun sspScoreRunOf(SspRunModel& run) {
  SspScoreRun out;
  out.model = &run;
  out.pool = run.parsePool;
  out.writeModelInfo = sspWriteModelInfo;
  out.readModelInfo = sspReadModelInfo;
  out.byHeader = run.byHeader;
  return out;
}

}  // namespace ssm
