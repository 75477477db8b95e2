/*
 * Packs a group's series, its model with options, and the sums of bootstrap chunks into byte
 * objects, and unpacks them in another process. An object is an envelope, then record images with
 * their pointer words cleared, then the arrays behind those pointers, each with its count. No
 * field names travel, so an encoder and its decoder must visit the same fields in the same order.
 * uvcWriteGridData puts the data and spec objects in a store; uvcWriteChunkResults puts chunk
 * objects, which uvcReadBootstrapResult copies into the chunks the instance still waits for.
 */
#include "ucengine/grid_objects.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engines/ucm/input_placement.h"
#include "runtime/pool_array.h"
#include "ucengine/bootstrap_result.h"
#include "ucengine/instance_state.h"

namespace {

constexpr uint32_t kObjectMagic = 0x544C4550u;  // "PELT"
// Raise this when the order or meaning of what is written changes: sizes and counts alone would
// not show it, and a Reader takes only its own version.
constexpr uint16_t kObjectVersion = 1;
enum : uint16_t { kKindData = 1, kKindSpec = 2, kKindChunk = 3 };
// The envelope: magic (4 bytes), version (2), kind (2), payload length (8).
constexpr int64_t kEnvelopeBytes = 16;

// The image sizes the spec's records travel with: a reader of another layout refuses them.
constexpr uint32_t kSpecLayout[] = {
    sizeof(UvcRunOptions), sizeof(uv_ucm),     sizeof(UvInputInfo),   sizeof(UvFilter),
    sizeof(UvSeason),      sizeof(UvTrSeason), sizeof(UvBlockSeason), sizeof(UvSplineSeason),
    sizeof(UvKnotList),    sizeof(UvCycle),    sizeof(UcmInputItem)};

// Builds one object in the caller's vector, which must outlive the Writer. The constructor leaves
// the payload length at 0, so finish must come last; without it a Reader refuses any object that
// has a payload.
class Writer {
 public:
  Writer(std::vector<uint8_t>& out, uint16_t kind) : out_(out) {
    // Clearing lets a caller reuse one vector for object after object.
    out_.clear();
    value(kObjectMagic);
    value(kObjectVersion);
    value(kind);
    value(uint64_t{0});  // the payload length, set by finish
  }
  // Copies the memory image, so T must be trivially copyable and its pointers cleared beforehand.
  template <class T>
  void value(const T& v) {
    bytes(&v, sizeof v);
  }
  void bytes(const void* data, size_t size) {
    if (size == 0) return;
    const size_t at = out_.size();
    out_.resize(at + size);
    std::memcpy(out_.data() + at, data, size);
  }
  // A counted array: its element count (0 when absent), then its elements.
  template <class T>
  void array(const T* data, int64_t count) {
    const int64_t n = data != nullptr && count > 0 ? count : 0;
    value(n);
    if (n > 0) bytes(data, sizeof(T) * static_cast<size_t>(n));
  }
  // A counted array of records, each written as `clean` leaves a copy of it (its pointer words
  // cleared: they mean nothing in another process).
  template <class T, class Clean>
  void records(const T* data, int64_t count, Clean clean) {
    const int64_t n = data != nullptr && count > 0 ? count : 0;
    value(n);
    for (int64_t i = 0; i < n; ++i) {
      T copy = data[i];
      clean(copy);
      value(copy);
    }
  }
  // Offset 8 lies past magic, version and kind (4 + 2 + 2). The envelope is not counted: an object
  // of 40 bytes has a payload of 24.
  void finish() {
    const uint64_t payload = out_.size() - kEnvelopeBytes;
    std::memcpy(out_.data() + 8, &payload, sizeof payload);
  }

 private:
  std::vector<uint8_t>& out_;
};

// Reads one object front to back. The first failure sticks, because take refuses once ok_ is
// false, so callers can chain reads and ask for the status at the end.
class Reader {
 public:
  Reader(const uint8_t* bytes, int64_t length, uint16_t kind, HostPool* pool)
      : at_(bytes), left_(length), pool_(pool) {
    uint32_t magic = 0;
    uint16_t version = 0, seen = 0;
    uint64_t payload = 0;
    // Set before the first value call, which would fail while ok_ is false. When payload is
    // compared, left_ no longer includes the envelope, so an object cut short or lengthened fails
    // here.
    ok_ = bytes != nullptr;
    ok_ = ok_ && length >= kEnvelopeBytes && value(magic) && value(version) && value(seen) &&
          value(payload) && magic == kObjectMagic && version == kObjectVersion && seen == kind &&
          payload == static_cast<uint64_t>(left_);
  }
  bool ok() const { return ok_; }
  bool atEnd() const { return ok_ && left_ == 0; }
  void refuse() { ok_ = false; }

  template <class T>
  bool value(T& v) {
    if (!take(sizeof v)) return false;
    std::memcpy(&v, at_ - sizeof v, sizeof v);
    return true;
  }
  // A counted array of `expected` elements into the pool (null when it travelled as absent,
  // which only an optional array may). False on a count that is not the expected one or that
  // runs past the end, or without memory.
  template <class T>
  bool array(int64_t expected, bool optional, T*& out) {
    // Cleared first, so a pointer word from another process does not survive in a record once its
    // array has been asked for.
    out = nullptr;
    int64_t n = -1;
    if (!value(n)) return false;
    if (n == 0 && (optional || expected == 0)) return true;
    // Dividing what is left avoids an overflowing product: with 40 bytes left, a count of 6
    // doubles is refused before memory is asked for.
    if (n != expected || n < 0 || n > left_ / static_cast<int64_t>(sizeof(T))) return fail();
    out = rtPoolArray<T>(pool_, n);
    if (out == nullptr) {
      noMemory_ = true;
      return fail();
    }
    std::memcpy(out, at_, sizeof(T) * static_cast<size_t>(n));
    return take(sizeof(T) * static_cast<size_t>(n));
  }
  const uint8_t* here() const { return at_; }
  bool skip(int64_t size) { return size >= 0 && take(static_cast<size_t>(size)); }
  int32_t status() const {
    // Tested first, since running out of memory also clears ok_ and would otherwise be told as a
    // refused object. Bytes left over count as a refusal too.
    if (noMemory_) return kUvcMissingService;
    return atEnd() ? 0 : kUvcGridObjectRefused;
  }

 private:
  // A negative length given to the constructor has already made ok_ false, so the cast below does
  // not meet a negative left_.
  bool take(size_t size) {
    if (!ok_ || static_cast<uint64_t>(left_) < size) return fail();
    at_ += size;
    left_ -= static_cast<int64_t>(size);
    return true;
  }
  bool fail() {
    ok_ = false;
    return false;
  }
  const uint8_t* at_;
  int64_t left_;
  HostPool* pool_;
  bool ok_ = false;
  bool noMemory_ = false;
};

// The clean overloads null pointers and leave the counts, which the decoder needs to size the
// arrays that follow. A pointer added to one of these records must be cleared here as well.
void clean(UvFilter& f) { f.lags = nullptr, f.coefficients = nullptr; }
void clean(UvInputInfo& input) { input.knots = nullptr; }
void clean(UvTrSeason& season) { season.harm = nullptr; }
void clean(UvSplineSeason& spline) { spline.knotSpace = nullptr, spline.knotGroups = nullptr; }
void clean(UvKnotList& list) { list.knots = nullptr; }
void clean(UvcSeriesData& s) {
  s.usedSeries = s.usedRegressors = s.usedLagColumns = nullptr;
  s.estimationSeries = s.estimationRegressors = s.estimationLagColumns = nullptr;
  s.forecastSeries = s.forecastRegressors = s.forecastLagColumns = nullptr;
}
void clean(uv_ucm& u) {
  u.randGroupSize = nullptr;
  u.inputInfo = nullptr;
  u.Irregular.arPoly = u.Irregular.maPoly = nullptr;
  u.Deplags.filt = nullptr;
  u.Season = nullptr;
  u.TrSeason = nullptr;
  u.BlockSeason = nullptr;
  u.SplineSeason = nullptr;
  u.Cycle = nullptr;
  u.transferInputs = nullptr;
  u.estimation.startValues = nullptr;
}
void clean(UcmInputItem& item) { item.denominator = nullptr; }
// A missing denominator gives 0 and travels as absent. The decoder cannot see this pointer, so it
// works out the sum from the orders and allows for absence.
int64_t denominatorRoom(const UcmInputItem& item) {
  return item.denominator != nullptr ? int64_t{item.arOrder} + item.seasonalArOrder : 0;
}
// Works the other way round from the overloads above: everything is reset, then the counts and
// flags are put back. A new pointer is thus cleared unasked, while a new count must be added here
// to travel.
void clean(UvcBootstrapResult& r) {
  const UvcBootstrapResult copy = r;
  r = UvcBootstrapResult{};
  r.zero = copy.zero;
  r.replications = copy.replications;
  r.observations = copy.observations;
  r.lead = copy.lead;
  r.hasIrregular = copy.hasIrregular;
  r.hasAutoreg = copy.hasAutoreg;
  r.hasLevel = copy.hasLevel;
  r.hasSlope = copy.hasSlope;
  r.seasonCount = copy.seasonCount;
  r.blockSeasonCount = copy.blockSeasonCount;
  r.splineSeasonCount = copy.splineSeasonCount;
  r.cycleCount = copy.cycleCount;
  r.regressionCount = copy.regressionCount;
}
template <class T>
T cleaned(T record) {
  clean(record);
  return record;
}
// A lambda, because the overloaded name clean cannot itself be passed to Writer::records as a
// template argument.
constexpr auto kCleanRecord = [](auto& record) { clean(record); };

bool nonNegative(std::initializer_list<int64_t> counts) {
  return std::all_of(counts.begin(), counts.end(), [](int64_t c) { return c >= 0; });
}

// Factor polynomials with their lags and coefficients.
void writeFilters(Writer& w, const UvFilter* filters, int32_t count) {
  w.records(filters, count, kCleanRecord);
  if (filters == nullptr) return;
  for (int32_t f = 0; f < count; ++f) {
    w.array(filters[f].lags, filters[f].termCount);
    w.array(filters[f].coefficients, filters[f].termCount);
  }
}

// Mirrors writeFilters: all the records first, then lags and coefficients filter by filter. A
// filter with 3 terms must bring 3 of each; an empty array is taken only for 0 terms.
bool readFilters(Reader& r, int32_t count, UvFilter*& filters) {
  if (!r.array(count, true, filters)) return false;
  for (int32_t f = 0; filters != nullptr && f < count; ++f) {
    UvFilter& filter = filters[f];
    if (filter.termCount < 0) return false;
    if (!r.array(filter.termCount, false, filter.lags) ||
        !r.array(filter.termCount, false, filter.coefficients))
      return false;
  }
  return true;
}

bool readKnotList(Reader& r, UvKnotList& list) {
  return list.nknots >= 0 && r.array(list.nknots, false, list.knots);
}

// With 4 knots and degree 3 the room is 4 + 2 * 3 = 10. A negative input gives -1, which
// Writer::array writes as absent and the decoder refuses.
int64_t knotRoom(const UvInputInfo& input) {
  return input.nKnots >= 0 && input.degree >= 0 ? int64_t{input.nKnots} + 2 * int64_t{input.degree}
                                                : -1;
}

}  // namespace

int32_t uvcEncodeSeriesData(const UvcSeriesData& s, std::vector<uint8_t>& out) {
  Writer w(out, kKindData);
  // The record's size goes first as its layout check, since the spec's size table is not written
  // here.
  w.value(static_cast<uint32_t>(sizeof s));
  w.value(cleaned(s));
  const int64_t fitRows = s.estimationCount;
  // The forecast columns run `lead` rows past the forecast series: with forecastCount 100, lead 12
  // and 2 regressors, 2 * 112 = 224 doubles travel.
  const int64_t forecastRows = int64_t{s.forecastCount} + s.lead;
  w.array(s.estimationSeries, s.estimationCount);
  w.array(s.forecastSeries, s.forecastCount);
  w.array(s.estimationRegressors, s.regressorCount * fitRows);
  w.array(s.forecastRegressors, s.regressorCount * forecastRows);
  w.array(s.estimationLagColumns, s.lagColumnCount * fitRows);
  w.array(s.forecastLagColumns, s.lagColumnCount * forecastRows);
  w.finish();
  return 0;
}

// Rebuilds the arrays in the pool. A non-zero result can leave s partly filled, so s must not be
// used then.
int32_t uvcDecodeSeriesData(const uint8_t* bytes, int64_t length, HostPool* pool,
                            UvcSeriesData& s) {
  Reader r(bytes, length, kKindData, pool);
  uint32_t size = 0;
  s = UvcSeriesData{};
  if (!r.value(size) || size != sizeof s || !r.value(s)) return kUvcGridObjectRefused;
  // Only the spans travel; the procedure's own series span stays with the master.
  s.usedSeries = s.usedRegressors = s.usedLagColumns = nullptr;
  if (!nonNegative(
          {s.estimationCount, s.forecastCount, s.lead, s.regressorCount, s.lagColumnCount}))
    return kUvcGridObjectRefused;
  const int64_t fitRows = s.estimationCount;
  const int64_t forecastRows = int64_t{s.forecastCount} + s.lead;
  double *fitY = nullptr, *forecastY = nullptr, *fitX = nullptr, *forecastX = nullptr;
  double *fitLags = nullptr, *forecastLags = nullptr;
  // Read in the encoder's order. Both series must be complete, but the column arrays may be
  // absent, so a positive column count can come with a null pointer.
  const bool read = r.array(s.estimationCount, false, fitY) &&
                    r.array(s.forecastCount, false, forecastY) &&
                    r.array(s.regressorCount * fitRows, true, fitX) &&
                    r.array(s.regressorCount * forecastRows, true, forecastX) &&
                    r.array(s.lagColumnCount * fitRows, true, fitLags) &&
                    r.array(s.lagColumnCount * forecastRows, true, forecastLags);
  if (!read) return r.status() != 0 ? r.status() : kUvcGridObjectRefused;
  s.estimationSeries = fitY;
  s.forecastSeries = forecastY;
  s.estimationRegressors = fitX;
  s.forecastRegressors = forecastX;
  s.estimationLagColumns = fitLags;
  s.forecastLagColumns = forecastLags;
  return r.status();
}

int32_t uvcEncodeRunSpec(const UvcRunOptions& options, const uv_ucm& u, std::vector<uint8_t>& out) {
  // Given start values travel with their count; a vector without one cannot be sized.
  if (u.estimation.startValuesGiven != 0 &&
      (u.estimation.startValues == nullptr || u.estimation.startValueCount <= 0))
    return kUvcModelRefused;
  Writer w(out, kKindSpec);
  // Written before any record, so that the decoder compares layouts before it copies an image.
  for (uint32_t size : kSpecLayout) w.value(size);
  // What only means something in the master's process does not travel.
  UvcRunOptions copy = options;
  copy.attentionSource = nullptr;
  copy.attention = nullptr;
  copy.attentionContext = nullptr;
  copy.gridHandle = 0;
  w.value(copy);
  w.value(cleaned(u));
  w.array(u.randGroupSize, u.nrandGroupSize);
  w.records(u.inputInfo, u.nindep, kCleanRecord);
  // Nested arrays are sized from the original records, not the cleaned copies. The pointer is
  // tested because a null array travels as 0 records whatever its count says.
  for (int32_t k = 0; u.inputInfo != nullptr && k < u.nindep; ++k)
    w.array(u.inputInfo[k].knots, knotRoom(u.inputInfo[k]));
  writeFilters(w, u.Irregular.arPoly, u.Irregular.narfact);
  writeFilters(w, u.Irregular.maPoly, u.Irregular.nmafact);
  writeFilters(w, u.Deplags.filt, u.Deplags.nfactor);
  w.array(u.Season, u.nseason);
  w.records(u.TrSeason, u.ntrseason, kCleanRecord);
  for (int32_t k = 0; u.TrSeason != nullptr && k < u.ntrseason; ++k)
    w.array(u.TrSeason[k].harm, u.TrSeason[k].nharm);
  w.array(u.BlockSeason, u.nbseason);
  w.records(u.SplineSeason, u.nsplseason, kCleanRecord);
  for (int32_t k = 0; u.SplineSeason != nullptr && k < u.nsplseason; ++k) {
    const UvSplineSeason& spline = u.SplineSeason[k];
    // The single knot space is written as an array of 0 or 1 records, which tells the decoder
    // whether a knot list follows.
    w.records(spline.knotSpace, 1, kCleanRecord);
    if (spline.knotSpace != nullptr) w.array(spline.knotSpace->knots, spline.knotSpace->nknots);
    w.records(spline.knotGroups, spline.nGroups, kCleanRecord);
    for (int32_t g = 0; spline.knotGroups != nullptr && g < spline.nGroups; ++g)
      w.array(spline.knotGroups[g].knots, spline.knotGroups[g].nknots);
  }
  w.array(u.Cycle, u.ncycle);
  const auto* items = static_cast<const UcmInputItem*>(u.transferInputs);
  w.records(items, u.transferInputCount, kCleanRecord);
  for (int32_t k = 0; items != nullptr && k < u.transferInputCount; ++k)
    w.array(items[k].denominator, denominatorRoom(items[k]));
  w.array(u.estimation.startValues,
          u.estimation.startValuesGiven != 0 ? u.estimation.startValueCount : 0);
  w.finish();
  return 0;
}

// Mirrors uvcEncodeRunSpec step by step and builds the model in the pool. The model pointer stays
// null unless the whole object was read; options may already be overwritten when a later step
// fails.
int32_t uvcDecodeRunSpec(const uint8_t* bytes, int64_t length, HostPool* pool,
                         UvcRunOptions& options, uv_ucm** model) {
  *model = nullptr;
  Reader r(bytes, length, kKindSpec, pool);
  for (uint32_t expected : kSpecLayout) {
    uint32_t size = 0;
    if (!r.value(size) || size != expected) return kUvcGridObjectRefused;
  }
  auto* u = rtPoolArray<uv_ucm>(pool, 1);
  if (u == nullptr) return kUvcMissingService;
  if (!r.value(options) || !r.value(*u)) return kUvcGridObjectRefused;
  // These counts bound the loops and size the arrays below, so a negative one is refused before it
  // is used. Given start values need a positive count, as in the encoder.
  if ((u->estimation.startValuesGiven != 0 && u->estimation.startValueCount <= 0) ||
      !nonNegative({u->estimation.startValueCount, u->nrandGroupSize, u->nindep,
                    u->Irregular.narfact, u->Irregular.nmafact, u->Deplags.nfactor, u->nseason,
                    u->ntrseason, u->nbseason, u->nsplseason, u->ncycle, u->transferInputCount}))
    return kUvcGridObjectRefused;
  u->estimation.startValues = nullptr;
  bool read =
      r.array(u->nrandGroupSize, true, u->randGroupSize) && r.array(u->nindep, true, u->inputInfo);
  for (int32_t k = 0; read && u->inputInfo != nullptr && k < u->nindep; ++k) {
    UvInputInfo& input = u->inputInfo[k];
    read = knotRoom(input) >= 0 && r.array(knotRoom(input), true, input.knots);
  }
  read = read && readFilters(r, u->Irregular.narfact, u->Irregular.arPoly) &&
         readFilters(r, u->Irregular.nmafact, u->Irregular.maPoly) &&
         readFilters(r, u->Deplags.nfactor, u->Deplags.filt) &&
         r.array(u->nseason, true, u->Season) && r.array(u->ntrseason, true, u->TrSeason);
  for (int32_t k = 0; read && u->TrSeason != nullptr && k < u->ntrseason; ++k) {
    UvTrSeason& season = u->TrSeason[k];
    read = season.nharm >= 0 && r.array(season.nharm, false, season.harm);
  }
  read = read && r.array(u->nbseason, true, u->BlockSeason) &&
         r.array(u->nsplseason, true, u->SplineSeason);
  for (int32_t k = 0; read && u->SplineSeason != nullptr && k < u->nsplseason; ++k) {
    UvSplineSeason& spline = u->SplineSeason[k];
    // An absent knot space skips its list; reading one anyway would take the next array's count
    // for the number of knots.
    read = spline.nGroups >= 0 && r.array(1, true, spline.knotSpace) &&
           (spline.knotSpace == nullptr || readKnotList(r, *spline.knotSpace)) &&
           r.array(spline.nGroups, true, spline.knotGroups);
    for (int32_t g = 0; read && spline.knotGroups != nullptr && g < spline.nGroups; ++g)
      read = readKnotList(r, spline.knotGroups[g]);
  }
  UcmInputItem* items = nullptr;
  read = read && r.array(u->ncycle, true, u->Cycle) && r.array(u->transferInputCount, true, items);
  for (int32_t k = 0; read && items != nullptr && k < u->transferInputCount; ++k) {
    const int64_t room = int64_t{items[k].arOrder} + items[k].seasonalArOrder;
    read = room >= 0 && r.array(room, true, items[k].denominator);
  }
  u->transferInputs = items;
  const int32_t given = u->estimation.startValuesGiven != 0 ? u->estimation.startValueCount : 0;
  // Absence is allowed only when no start values were given; otherwise exactly startValueCount of
  // them must follow.
  read = read && r.array(given, given == 0, u->estimation.startValues);
  // A negative nested count ends the reading without a failure in the Reader, whose status may
  // then still be 0; the fallback turns that into a refusal.
  if (!read) return r.status() != 0 ? r.status() : kUvcGridObjectRefused;
  if (r.status() != 0) return r.status();
  *model = u;
  return 0;
}

// The index travels with the chunk, so the receiver can place it whatever the order of arrival.
// The sums go as one block that starts at series.filtered.
void uvcEncodeChunk(int32_t index, const UvcChunk& chunk, std::vector<uint8_t>& out) {
  Writer w(out, kKindChunk);
  w.value(index);
  w.value(chunk.status);
  w.value(chunk.firstSeed);
  w.value(chunk.count);
  w.value(cleaned(*chunk.result));
  w.array(chunk.result->series.filtered, uvcBootstrapBlockDoubles(*chunk.result));
  w.finish();
}

int32_t uvcDecodeChunk(const uint8_t* bytes, int64_t length, UvcChunk* chunks, int32_t count) {
  // No pool is needed: the sums go into memory the chunk already has, and Reader::array is not
  // called.
  Reader r(bytes, length, kKindChunk, nullptr);
  int32_t index = -1, status = 0, firstSeed = 0, size = 0;
  UvcBootstrapResult head{};
  if (!r.value(index) || !r.value(status) || !r.value(firstSeed) || !r.value(size) ||
      !r.value(head) || index < 0 || index >= count)
    return kUvcGridObjectRefused;
  UvcChunk& chunk = chunks[index];
  // A chunk that already took a status other than kUvcChunkMissing refuses a second copy. Fewer
  // replications than the chunk's count are accepted, more are not.
  const UvcBootstrapResult& mine = *chunk.result;
  // The node laid the chunk out from the same BY group: every count and flag must agree, and
  // the chunk must be one this process still waits for.
  const bool same =
      chunk.status == kUvcChunkMissing && firstSeed == chunk.firstSeed && size == chunk.count &&
      head.observations == mine.observations && head.lead == mine.lead &&
      head.hasIrregular == mine.hasIrregular && head.hasAutoreg == mine.hasAutoreg &&
      head.hasLevel == mine.hasLevel && head.hasSlope == mine.hasSlope &&
      head.seasonCount == mine.seasonCount && head.blockSeasonCount == mine.blockSeasonCount &&
      head.splineSeasonCount == mine.splineSeasonCount && head.cycleCount == mine.cycleCount &&
      head.regressionCount == mine.regressionCount && head.replications >= 0 &&
      head.replications <= chunk.count;
  int64_t doubles = -1;
  // The size comes from this process's own result and not from the head that travelled, so the
  // copy below fits the block it was laid out for.
  if (!same || !r.value(doubles) || doubles != uvcBootstrapBlockDoubles(mine))
    return kUvcGridObjectRefused;
  // The sums go straight into the chunk's own block (laid out as the node's).
  const uint8_t* sums = r.here();
  // The last tests before the first write: a refused object leaves the chunk as it was.
  if (!r.skip(doubles * static_cast<int64_t>(sizeof(double))) || !r.atEnd())
    return kUvcGridObjectRefused;
  std::memcpy(mine.series.filtered, sums, sizeof(double) * static_cast<size_t>(doubles));
  chunk.result->replications = head.replications;
  chunk.status = status;
  return 0;
}

// Has the shape of a UvcObjectCallback, hence the void pointers. If the spec fails, the data
// object is already in the store; under uvcSendObjects the non-zero status makes the peer receive
// -1 in place of a length.
int32_t uvcWriteGridData(void* instance, void* store) {
  auto* table = static_cast<UvcInstance*>(instance);
  auto* objects = static_cast<TaskRunnerStore*>(store);
  UvcInstanceState* s = table != nullptr ? table->state : nullptr;
  if (s == nullptr || s->model == nullptr || s->series == nullptr || s->options == nullptr)
    return kUvcNotInitialised;
  if (objects == nullptr) return kUvcGridObjectMissing;
  std::vector<uint8_t> bytes;
  uvcEncodeSeriesData(*s->series, bytes);
  if (objects->put(objects, kUvcDataObject, bytes.data(), static_cast<int64_t>(bytes.size())) != 0)
    return kUvcGridObjectMissing;
  // Encoding clears the vector, so put must be done with the data object's bytes by now; filePut
  // has written them out.
  if (int32_t status = uvcEncodeRunSpec(*s->options, *s->model, bytes); status != 0) return status;
  if (objects->put(objects, kUvcSpecObject, bytes.data(), static_cast<int64_t>(bytes.size())) != 0)
    return kUvcGridObjectMissing;
  return 0;
}

// Takes chunk objects at positions 0, 1, 2 and so on until get finds no more, and needs at least
// one. Success does not mean a complete set: a chunk without an object keeps its status. After a
// refused object, the chunks decoded before it stay filled.
int32_t uvcReadBootstrapResult(void* instance, void* store) {
  auto* table = static_cast<UvcInstance*>(instance);
  auto* objects = static_cast<TaskRunnerStore*>(store);
  UvcInstanceState* s = table != nullptr ? table->state : nullptr;
  if (s == nullptr || s->chunks == nullptr) return kUvcNotInitialised;
  if (objects == nullptr) return kUvcGridObjectMissing;
  for (int32_t i = 0;; ++i) {
    int64_t length = 0;
    const void* bytes = objects->get(objects, kUvcBootvarObject, i, &length);
    if (bytes == nullptr) return i > 0 ? 0 : kUvcGridObjectMissing;
    if (int32_t status =
            uvcDecodeChunk(static_cast<const uint8_t*>(bytes), length, s->chunks, s->chunkCount);
        status != 0)
      return status;
  }
}

// Writes one share of the chunks, dealt out in turn: with count 10, share 1 and shareCount 3,
// these are chunks 1, 4 and 7. The share is the first index, so it must not be negative.
int32_t uvcWriteChunkResults(TaskRunnerStore* store, const UvcChunk* chunks, int32_t count,
                             int32_t share, int32_t shareCount) {
  std::vector<uint8_t> bytes;
  // A shareCount of 0 or less steps by 1, so that the loop still moves on.
  for (int32_t i = share; i < count; i += std::max(shareCount, 1)) {
    uvcEncodeChunk(i, chunks[i], bytes);
    if (store->put(store, kUvcBootvarObject, bytes.data(), static_cast<int64_t>(bytes.size())) != 0)
      return kUvcGridObjectMissing;
  }
  return 0;
}
