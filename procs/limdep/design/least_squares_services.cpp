// The design services and their cache: cross products of [X Y] accumulated from the design rows
// (dense rows under full-rank coding or constructed effects, one entry per effect under GLM
// coding, optionally through a column map), the Cholesky factor, the sweep with its dependency
// record, coefficients and SSCP blocks, and linear hypotheses.
#include "procs/limdep/design/least_squares_services.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "interval/packed_index.h"

namespace {

using Entry = DesignServiceContext::Entry;

// Gives both the length of a packed lower triangle and the offset where a row starts: order 3
// takes 6 entries, and row 3 of a larger matrix begins at entry 6. The 64-bit argument keeps the
// product from overflowing for large orders.
int64_t packedSize(int64_t order) { return order * (order + 1) / 2; }

// Callers pass i < j as well as i > j (the row clearing after a refused pivot, mapped effect
// columns), so this relies on ivlPackedIndex giving one position for both orders.
double& at(std::vector<double>& packed, int32_t i, int32_t j) {
  return packed[static_cast<size_t>(ivlPackedIndex(i, j))];
}

// Any value whose exponent bits are all ones counts as missing.
bool isMissing(double value) {
  // Copying the bits with memcpy avoids an aliasing violation. The test matches infinities as well
  // as NaNs, so an infinite response or covariate counts as missing too.
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits & 0x7FF0000000000000ULL) == 0x7FF0000000000000ULL;
}

// Scans by code and gives null when nothing is filed. The cache is a std::list, so the pointer
// survives later appends and stays good until that entry is erased or the cache is cleared.
Entry* findEntry(DesignServiceContext* context, int32_t code) {
  for (Entry& entry : context->cache)
    if (entry.code == code) return &entry;
  return nullptr;
}

// Does not look for an existing entry; callers run findEntry first. A second entry with the same
// code would be hidden behind the first, because the search stops at the first match.
Entry* appendEntry(DesignServiceContext* context, int32_t code) {
  context->cache.push_back(Entry{code, {}, nullptr, nullptr});
  return &context->cache.back();
}

// A negative count is treated as no responses, which keeps the sizes and loops built on it from
// going negative.
int32_t responseCount(const DesignServiceContext* context) {
  return std::max(context->services.responseCount, 0);
}

// Packed [X Y] of order w larger than the limit: message (172, 405) with `argument`, and the step
// ends with 1012.
bool tooLarge(DesignServiceContext* context, int64_t w, int64_t argument) {
  // 4 w (w + 1) is 8 bytes times the w (w + 1) / 2 packed entries, worked in double so that it
  // cannot overflow. The largest order that passes is 22937 (2104515624 bytes); 22938 needs
  // 2104699128 and is refused.
  if (4.0 * static_cast<double>(w) * static_cast<double>(w + 1) <= kDesignPackedByteLimit)
    return false;
  const std::string text = std::to_string(argument);
  effIssueLevelMessage(context->messages, limdep::kLevelMsgCodingMatrixTooLarge, text.c_str(),
                       static_cast<int32_t>(text.size()));
  // The status is recorded even when no endStep callback is installed, so it can be checked after
  // a null result.
  context->status = kDesignStatusTooLarge;
  if (context->endStep != nullptr) context->endStep(context->stepContext, kDesignStatusTooLarge);
  return true;
}

// Adds u v v' (v: w values) unless u is 0 or missing or an entry of v is missing.
bool addOuter(std::vector<double>& packed, const double* v, int32_t w, double u) {
  if (u == 0 || isMissing(u)) return false;
  // The whole row is checked before anything is added; stopping halfway through the update would
  // leave part of an observation in the sums.
  for (int32_t i = 0; i < w; ++i)
    if (isMissing(v[i])) return false;
  for (int32_t i = 0; i < w; ++i) {
    // A zero entry adds nothing to its packed row, which saves work on sparse dense-coded rows.
    // With v = (1, 0, 2) and u = 3, row 0 gets 3, row 1 is skipped and row 2 gets 6, 0, 12.
    if (v[i] == 0) continue;
    const double scaled = u * v[i];
    double* row = packed.data() + packedSize(i);
    for (int32_t j = 0; j <= i; ++j) row[j] += scaled * v[j];
  }
  return true;
}

// GLM coding: one entry per effect, at its first column plus its combination, holding its cell
// value; with a column map, positions go through the map and negative ones are skipped.
void addSparse(DesignServiceContext* context, std::vector<double>& packed, int32_t b, double u,
               bool mapped) {
  const DesignRowSpec& design = *context->rows->design;
  const std::vector<int32_t>& map = context->services.columnMap;
  const double* y = context->services.responseValues.data();
  const int32_t c = responseCount(context);
  // Gives the packed row of an effect's current column, or -1 to leave the effect out. First
  // column 1 with combination 2 is column 3; under the map (0, -1, 1, 2) it lands at position 2,
  // while column 1 is dropped. A column past the end of the map is dropped as well.
  const auto position = [&](size_t e) -> int32_t {
    const int32_t combination = design.cells[e].combination;
    if (combination < 0) return -1;
    const int32_t column = design.effects[e].firstColumn + combination;
    if (!mapped) return column;
    return static_cast<size_t>(column) < map.size() ? map[static_cast<size_t>(column)] : -1;
  };
  // Pairs of effects are visited once each (f <= e), so the work per observation grows with the
  // number of effects and not with the number of design columns.
  for (size_t e = 0; e < design.effects.size(); ++e) {
    const int32_t ke = position(e);
    if (ke < 0) continue;
    const double ve = design.cells[e].value;
    for (size_t f = 0; f <= e; ++f) {
      const int32_t kf = position(f);
      if (kf >= 0) at(packed, ke, kf) += u * ve * design.cells[f].value;
    }
  }
  // Response i occupies row b + i: first its products with the design entries, then its products
  // with responses 0 to i, which completes the lower triangle.
  for (int32_t i = 0; i < c; ++i) {
    for (size_t f = 0; f < design.effects.size(); ++f) {
      const int32_t kf = position(f);
      if (kf >= 0) at(packed, b + i, kf) += u * y[i] * design.cells[f].value;
    }
    for (int32_t j = 0; j <= i; ++j) at(packed, b + i, b + j) += u * y[i] * y[j];
  }
  ++context->observationsUsed;
}

// Goes through the cache, so a missing matrix is computed on the spot. Use it for codes whose
// result is an array of doubles; code 12 yields a SweepRecord, for which this cast would be wrong.
double* filedMatrix(DesignServiceContext* context, int32_t code) {
  void* result = effGetCachedResult(context, code, -1, nullptr, nullptr);
  return static_cast<double*>(result);
}

// The sweep of the design pivots of the cross products: code 1 (the swept matrix) and code 12
// (its record). Gives the entry of the requested code.
void* sweepCrossProducts(DesignServiceContext* context, int32_t requested) {
  if (filedMatrix(context, kDesignCrossProducts) == nullptr) return nullptr;
  Entry* zero = findEntry(context, kDesignCrossProducts);
  // Read after the cross products have been requested, because accumulating them is what sets
  // designOrder.
  const int32_t b = context->services.designOrder;
  const int32_t w = b + responseCount(context);
  // The original diagonal is kept because sweeping one pivot changes the later ones, while the
  // tolerances below are relative to the values before the sweep.
  std::vector<double> diagonal(static_cast<size_t>(b));
  for (int32_t i = 0; i < b; ++i) diagonal[static_cast<size_t>(i)] = at(zero->values, i, i);

  Entry* swept = findEntry(context, kDesignSwept);
  std::vector<double> temporary;
  std::vector<double>* target = nullptr;
  // In-place mode relabels entry 0 as entry 1 instead of copying it. A pointer to the cross
  // products obtained earlier then shows swept values, and the next request for code 0 finds no
  // entry and reads the observations again.
  if (swept == nullptr && (context->services.flags & kDesignSweepInPlace) != 0) {
    zero->code = kDesignSwept;
    swept = zero;
    target = &swept->values;
  } else if (swept == nullptr) {
    swept = appendEntry(context, kDesignSwept);
    swept->values = zero->values;
    target = &swept->values;
  } else {
    // Reached when a swept matrix is already filed but its record is not, for instance after code
    // 10 stored one. The sweep is repeated on a scratch copy just to build the record, leaving the
    // filed matrix alone.
    temporary = zero->values;
    target = &temporary;
  }
  Entry* recordEntry = findEntry(context, kDesignSweepRecord);
  if (recordEntry == nullptr) recordEntry = appendEntry(context, kDesignSweepRecord);
  recordEntry->sweep = std::make_unique<SweepRecord>();
  SweepRecord& record = *recordEntry->sweep;
  record.design = context->rows->design;
  record.dependency.assign(static_cast<size_t>(w) * static_cast<size_t>(w), 0.0);
  record.swept.assign(static_cast<size_t>(w), 0);

  std::vector<double>& s = *target;
  for (int32_t i = 0; i < b; ++i) {
    // The tolerance scales with the column's original sum of squares, capped at 1e-4: a diagonal
    // of 50 gives about 5.6e-8, while 1e6 would give 1.1e-3 and is cut to 1e-4. The optional floor
    // is applied after the cap and can therefore raise the tolerance above it.
    double t = std::min(kDesignPivotTolerance * diagonal[static_cast<size_t>(i)], 1e-4);
    if ((context->services.flags & kDesignToleranceFloor) != 0)
      t = std::max(t, context->services.toleranceFloor);
    const bool done = context->kernels.sweepPivot != nullptr &&
                      context->kernels.sweepPivot(s.data(), w, i, t) != 0;
    if (done) {
      record.dependency[static_cast<size_t>(i) * w + i] = 1;
      record.swept[static_cast<size_t>(i)] = 1;
      continue;
    }
    // A refused pivot is a column that depends on earlier ones. Its row is recorded before it is
    // cleared below, as the entries are lost afterwards. With w = 4 and i = 2, the entries for
    // columns 0 and 1 go to positions 2 and 6, down column 2 of the row-major record.
    for (int32_t j = 0; j < i; ++j)
      if (std::fabs(at(s, i, j)) > t)
        record.dependency[static_cast<size_t>(j) * w + i] = at(s, i, j);
    // Clearing the row and column of a refused pivot keeps it out of later sweeps and gives the
    // column a coefficient of 0 for the responses.
    for (int32_t j = 0; j < w; ++j) at(s, i, j) = 0;
  }
  // One sweep files both codes, so asking for either the matrix or the record makes the other
  // available without a second sweep.
  if (requested == kDesignSweepRecord) return &record;
  return swept->values.data();
}

// The c x c block of the responses of a packed matrix of order b + c.
void responseBlock(const std::vector<double>& packed, int32_t b, int32_t c,
                   std::vector<double>* out) {
  // The output is reset first, so it must not be the same vector as the input. With b = 4 and c =
  // 2 the entries taken are 14, 19 and 20, which become 0, 1 and 2.
  out->assign(static_cast<size_t>(packedSize(c)), 0.0);
  for (int32_t i = 0; i < c; ++i)
    for (int32_t j = 0; j <= i; ++j)
      (*out)[static_cast<size_t>(ivlPackedIndex(i, j))] =
          packed[static_cast<size_t>(ivlPackedIndex(b + i, b + j))];
}

// The caller has already appended the entry. The services look it up by code and fill that same
// one, while the cases worked out here write to it directly. Requests nested inside may append
// more entries without moving it.
void* computeInto(DesignServiceContext* context, Entry* entry) {
  const int32_t b = context->services.designOrder;
  const int32_t c = responseCount(context);
  switch (entry->code) {
    case kDesignCrossProducts: {
      double* result = effServiceCrossProducts(context);
      return result;
    }
    case kDesignCholesky:
      return effServiceCholesky(context);
    case kDesignInverseCholesky: {
      // A copy of the Cholesky factor whose leading design rows are inverted.
      const double* factor = filedMatrix(context, kDesignCholesky);
      if (factor == nullptr || context->kernels.invertLowerTriangle == nullptr) return nullptr;
      entry->values.assign(factor, factor + packedSize(b + c));
      std::vector<double> work(static_cast<size_t>(std::max(b, 1)));
      context->kernels.invertLowerTriangle(entry->values.data(), b, work.data(),
                                           kDesignPivotTolerance);
      return entry->values.data();
    }
    case kDesignResidualSscp:
      return effServiceResidualSscp(context);
    case kDesignRawSscp:
      return effServiceRawSscp(context);
    case kDesignModelSscp: {
      // Model SSCP is raw minus residual, entry by entry in the same packed layout: 100 raw and 30
      // residual give 70. With the in-place sweep, getting the residual uses up the cross
      // products, so the raw block may cost another pass over the observations.
      const double* residual = filedMatrix(context, kDesignResidualSscp);
      const double* raw = filedMatrix(context, kDesignRawSscp);
      if (residual == nullptr || raw == nullptr) return nullptr;
      entry->values.resize(static_cast<size_t>(packedSize(c)));
      for (size_t i = 0; i < entry->values.size(); ++i) entry->values[i] = raw[i] - residual[i];
      return entry->values.data();
    }
    default:
      return nullptr;
  }
}

}  // namespace

// Sets just the handles; kernels and observation callbacks are installed separately. A service
// called through its handle recomputes its own quantity, whereas effGetCachedResult returns one
// that is already filed.
void effRegisterDesignServices(DesignServiceBlock* block) {
  block->handles.crossProducts = effServiceCrossProducts;
  block->handles.cholesky = effServiceCholesky;
  block->handles.coefficients = effServiceCoefficients;
  block->handles.residualSscp = effServiceResidualSscp;
  block->handles.rawSscp = effServiceRawSscp;
  block->handles.hypothesis = effServiceHypothesis;
}

namespace {
// The combined mask is 39. A status of 8 passes, since 8 & 39 is 0; a status of 34 is refused
// through bits 2 and 32.
constexpr int32_t kRefusingStatusBits = 1 | 2 | 4 | 32;
}  // namespace

int32_t effServiceGetResponses(DesignServiceContext* context, double* responses, void*) {
  // Without an evaluator the answer is 0, which the accumulation loop takes as an instruction to
  // skip the observation.
  if (context->evaluate == nullptr) return 0;
  return (context->evaluate(context->evaluateArgument, responses, nullptr) & kRefusingStatusBits) ==
                 0
             ? 1
             : 0;
}

int32_t effServiceGetWeight(DesignServiceContext* context, double* weight, void*) {
  if (context->evaluate == nullptr) return 0;
  return (context->evaluate(context->evaluateArgument, nullptr, weight) & kRefusingStatusBits) == 0
             ? 1
             : 0;
}

void* effGetCachedResult(DesignServiceContext* context, int32_t code, int64_t position,
                         const void* argument, const char* letters) {
  switch (code) {
    case kDesignClearCache:
      // Frees the owned matrices, records and hypothesis results, so pointers handed out earlier
      // are invalid after this. Memory filed through code 10 belongs to its supplier and is not
      // freed.
      context->cache.clear();
      context->hypotheses.clear();
      return nullptr;
    case kDesignHypothesis:
      if (argument == nullptr) return nullptr;
      return effServiceHypothesis(context, *static_cast<const HypothesisRequest*>(argument),
                                  static_cast<int32_t>(position), letters);
    case kDesignStoreResult: {
      const auto filedCode = static_cast<int32_t>(position);
      Entry* entry = findEntry(context, filedCode);
      if (entry == nullptr) entry = appendEntry(context, filedCode);
      // Finds what the entry currently exposes. If the caller files that very pointer again,
      // nothing changes; clearing the storage in that case would destroy the data being filed.
      const void* current = entry->external != nullptr ? entry->external
                            : entry->sweep != nullptr  ? static_cast<void*>(entry->sweep.get())
                            : !entry->values.empty()   ? static_cast<void*>(entry->values.data())
                                                       : nullptr;
      if (current != argument) {
        entry->values.clear();
        entry->sweep.reset();
        // The entry keeps the bare pointer without copying or owning it, so the caller must keep
        // the memory alive until the entry is replaced or the cache is cleared.
        entry->external = const_cast<void*>(argument);
      }
      return const_cast<void*>(argument);
    }
    case kDesignSwept:
    case kDesignSweepRecord: {
      Entry* entry = findEntry(context, code);
      if (entry != nullptr) {
        if (entry->external != nullptr) return entry->external;
        return code == kDesignSwept ? static_cast<void*>(entry->values.data())
                                    : static_cast<void*>(entry->sweep.get());
      }
      return sweepCrossProducts(context, code);
    }
    case kDesignCoefficients: {
      Entry* entry = findEntry(context, code);
      if (entry == nullptr) {
        if (effServiceCoefficients(context) == nullptr) return nullptr;
        entry = findEntry(context, code);
      }
      // Rows are designOrder long: position 2 with order 5 starts at element 10. There is no upper
      // check, so the position must be below the response count.
      const int64_t row = std::max<int64_t>(position, 0);
      return entry->values.data() + row * context->services.designOrder;
    }
    case kDesignCrossProducts:
    case kDesignCholesky:
    case kDesignInverseCholesky:
    case kDesignResidualSscp:
    case kDesignRawSscp:
    case kDesignModelSscp: {
      Entry* entry = findEntry(context, code);
      if (entry != nullptr)
        return entry->external != nullptr ? entry->external
                                          : static_cast<void*>(entry->values.data());
      // Appended before computing so that the service finds this entry and does not add a second
      // one with the same code.
      entry = appendEntry(context, code);
      void* result = computeInto(context, entry);
      if (result == nullptr) {
        // A failed computation must not leave its empty entry behind, or the next request would
        // take it for a finished result instead of trying again. The match is by address, which
        // picks out exactly the entry added above.
        for (auto it = context->cache.begin(); it != context->cache.end(); ++it)
          if (&*it == entry) {
            context->cache.erase(it);
            break;
          }
      }
      return result;
    }
    default:
      return nullptr;
  }
}

// Makes a full pass over the observations on each call and overwrites entry 0 if present. Results
// derived from the earlier sums stay in the cache, so use the clear request first when the data
// have changed.
double* effServiceCrossProducts(DesignServiceContext* context) {
  DesignRowContext* rows = context->rows;
  const DesignRowSpec& design = *rows->design;
  DesignServiceBlock& block = context->services;
  // Dense rows (full-rank coding or constructed effects) are accumulated at their own positions:
  // a column map applies to the one-entry-per-effect accumulation only.
  const bool dense = design.fullRank() || design.constructedCount > 0;
  const bool mapped = !dense && !block.columnMap.empty();
  int32_t b = design.columnTotal;
  if (mapped) {
    // Map positions count from 0, so the design block spans the largest position plus one.
    int32_t largest = -1;
    // Starting from -1 makes a map with no kept column give order 0, while the map (0, -1, 1)
    // gives a largest position of 1 and b = 2. Columns beyond the end of the map are ignored here,
    // as they are during accumulation.
    for (int32_t i = 0; i < design.columnTotal && static_cast<size_t>(i) < block.columnMap.size();
         ++i)
      largest = std::max(largest, block.columnMap[static_cast<size_t>(i)]);
    b = largest + 1;
  }
  // The other services read the order of the design block from here, which is why they request the
  // cross products, directly or through the sweep, before using it.
  block.designOrder = b;
  const int32_t c = responseCount(context);
  const int64_t w = static_cast<int64_t>(b) + c;
  if (tooLarge(context, w, c)) return nullptr;
  Entry* entry = findEntry(context, kDesignCrossProducts);
  if (entry == nullptr) entry = appendEntry(context, kDesignCrossProducts);
  std::vector<double>& packed = entry->values;
  packed.assign(static_cast<size_t>(packedSize(w)), 0.0);
  // Sized before the loop because the values routine writes through the raw pointer and the
  // accumulation reads c values from it.
  block.responseValues.resize(static_cast<size_t>(c));

  std::vector<double> row(dense ? static_cast<size_t>(design.columnTotal + c) : 0);
  double u = 1;
  context->observationsUsed = 0;
  // Going back to the first observation lets the pass be repeated, as happens when the in-place
  // sweep has consumed the sums.
  if (context->rewind != nullptr) context->rewind(context->observationArgument);
  while (context->nextObservation != nullptr &&
         context->nextObservation(context->observationArgument) != 0) {
    if (block.weightRoutine != nullptr &&
        block.weightRoutine(context, &u, block.weightArgument) == 0)
      continue;
    // Weights at or below the threshold become 0: with the default threshold of 0, a weight of -2
    // enters as 0. Without a weight routine u stays at its initial 1 unless the threshold reaches
    // it.
    if (block.weightThreshold >= u) u = 0;
    if (block.valuesRoutine != nullptr &&
        block.valuesRoutine(context, block.responseValues.data(), block.valuesArgument) == 0)
      continue;
    if (dense) {
      effFillDesignRow(rows, rows->continuousValues.data(), rows->levelIndex.data(), row.data());
      std::copy(block.responseValues.begin(), block.responseValues.end(),
                row.begin() + design.columnTotal);
      // addOuter refuses a row with a zero or missing weight or a missing entry, and such a row is
      // not counted as used.
      if (addOuter(packed, row.data(), static_cast<int32_t>(w), u)) ++context->observationsUsed;
    } else {
      addSparse(context, packed, b, u, mapped);
    }
  }
  return packed.data();
}

double* effServiceCholesky(DesignServiceContext* context) {
  const double* cross = filedMatrix(context, kDesignCrossProducts);
  if (cross == nullptr || context->kernels.choleskyRow == nullptr) return nullptr;
  const int32_t b = context->services.designOrder;
  const int32_t w = b + responseCount(context);
  if (tooLarge(context, w, b)) return nullptr;
  Entry* entry = findEntry(context, kDesignCholesky);
  if (entry == nullptr) entry = appendEntry(context, kDesignCholesky);
  entry->values.assign(cross, cross + packedSize(w));
  // The tolerances are taken for every row before factoring starts, because the factorization
  // overwrites the diagonal in place. Response rows are included, so the factor covers the full
  // order w.
  std::vector<double> tolerance(static_cast<size_t>(w));
  for (int32_t i = 0; i < w; ++i)
    tolerance[static_cast<size_t>(i)] = kDesignPivotTolerance * at(entry->values, i, i);
  // Rows must be taken in ascending order: the kernel step for row i needs the rows before it
  // already factored.
  for (int32_t i = 0; i < w; ++i)
    context->kernels.choleskyRow(i, entry->values.data(), tolerance[static_cast<size_t>(i)]);
  return entry->values.data();
}

double* effServiceCoefficients(DesignServiceContext* context) {
  const double* swept = filedMatrix(context, kDesignSwept);
  if (swept == nullptr) return nullptr;
  const int32_t b = context->services.designOrder;
  const int32_t c = responseCount(context);
  Entry* entry = findEntry(context, kDesignCoefficients);
  if (entry == nullptr) entry = appendEntry(context, kDesignCoefficients);
  entry->values.assign(static_cast<size_t>(c) * static_cast<size_t>(b), 0.0);
  // After the sweep, the first b entries of row b + i are the coefficients of response i. With b =
  // 3 and c = 2, entries 6 to 8 and 10 to 12 become the two rows of the result.
  for (int32_t i = 0; i < c; ++i)
    std::copy_n(swept + packedSize(b + i), b, entry->values.begin() + static_cast<int64_t>(i) * b);
  return entry->values.data();
}

double* effServiceResidualSscp(DesignServiceContext* context) {
  const double* swept = filedMatrix(context, kDesignSwept);
  if (swept == nullptr) return nullptr;
  const int32_t b = context->services.designOrder;
  const int32_t c = responseCount(context);
  // responseBlock takes a vector, while the cache hands out a bare pointer, hence the copy. The
  // response block of the swept matrix is the residual SSCP; the same block before the sweep is
  // the raw SSCP.
  const std::vector<double> copy(swept, swept + packedSize(b + c));
  Entry* entry = findEntry(context, kDesignResidualSscp);
  if (entry == nullptr) entry = appendEntry(context, kDesignResidualSscp);
  responseBlock(copy, b, c, &entry->values);
  return entry->values.data();
}

double* effServiceRawSscp(DesignServiceContext* context) {
  const double* cross = filedMatrix(context, kDesignCrossProducts);
  if (cross == nullptr) return nullptr;
  const int32_t b = context->services.designOrder;
  const int32_t c = responseCount(context);
  const std::vector<double> copy(cross, cross + packedSize(b + c));
  Entry* entry = findEntry(context, kDesignRawSscp);
  if (entry == nullptr) entry = appendEntry(context, kDesignRawSscp);
  responseBlock(copy, b, c, &entry->values);
  return entry->values.data();
}

HypothesisResult* effServiceHypothesis(DesignServiceContext* context,
                                       const HypothesisRequest& request, int32_t response,
                                       const char* letters) {
  const double* swept = filedMatrix(context, kDesignSwept);
  // These checks come before a result is added to the list, so a refused request leaves nothing
  // behind there.
  if (swept == nullptr || request.rows <= 0 || request.matrix == nullptr) return nullptr;
  if (effGetCachedResult(context, kDesignCoefficients, 0, nullptr, nullptr) == nullptr)
    return nullptr;
  const double* coefficients = findEntry(context, kDesignCoefficients)->values.data();
  const int32_t b = context->services.designOrder;
  const int32_t c = responseCount(context);
  // Rows of L are b doubles apart, but just the first p are used, so a map that makes b larger
  // than the column total does not draw in the extra positions.
  const int32_t p = std::min(context->rows->design->columnTotal, b);
  const int32_t k = request.rows;
  const int32_t f = response < 0 ? c : 1;
  const double* L = request.matrix;
  const auto g = [&](int32_t i, int32_t j) { return swept[ivlPackedIndex(i, j)]; };

  // V = L G L', G the leading design block of the swept cross products.
  std::vector<double> gl(static_cast<size_t>(k) * p, 0.0);  // row i: G L_i'
  // G L' is formed once and reused for each pair of hypothesis rows below, which avoids repeating
  // the double sum over the design columns.
  for (int32_t i = 0; i < k; ++i)
    for (int32_t r = 0; r < p; ++r) {
      double sum = 0;
      for (int32_t q = 0; q < p; ++q) sum += g(r, q) * L[static_cast<int64_t>(i) * b + q];
      gl[static_cast<size_t>(i) * p + r] = sum;
    }
  std::vector<double> v(static_cast<size_t>(packedSize(k)), 0.0);
  for (int32_t i = 0; i < k; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      double sum = 0;
      for (int32_t r = 0; r < p; ++r)
        sum += L[static_cast<int64_t>(i) * b + r] * gl[static_cast<size_t>(j) * p + r];
      at(v, i, j) = sum;
    }

  // Results are not looked up again: each successful request adds a new one, which stays until the
  // cache is cleared. The list keeps the returned address valid while others are added.
  context->hypotheses.emplace_back();
  HypothesisResult& result = context->hypotheses.back();
  const std::string wanted = letters == nullptr ? std::string() : std::string(letters);
  for (char letter : wanted) {
    if (letter == 'e') result.size = f * k;
    if (letter == 'v') {
      result.size = f * k;
      // V is copied now because the sweep below overwrites it. For f = 2 and k = 3 the array has
      // 21 entries; the first 6 hold V and the rest stay 0.
      result.variance.assign(static_cast<size_t>(packedSize(static_cast<int64_t>(f) * k)), 0.0);
      std::copy(v.begin(), v.end(), result.variance.begin());
    }
  }
  int32_t rank = 0;
  for (int32_t i = 0; i < k; ++i) {
    // G is minus a generalized inverse, so the diagonal of V is normally negative and so is this
    // tolerance: -2 gives about -2.2e-9. That works because the kernel compares magnitudes.
    const double q = std::min(kDesignPivotTolerance * at(v, i, i), 1e-4);
    if (context->kernels.sweepPivot != nullptr && context->kernels.sweepPivot(v.data(), k, i, q)) {
      ++rank;
      continue;
    }
    // A row that cannot be swept is cleared, so it adds neither to the rank nor to the hypothesis
    // SSCP.
    for (int32_t j = 0; j < k; ++j) at(v, i, j) = 0;
  }
  // Estimates: row r (a response asked for) holds L b_r.
  std::vector<double> t(static_cast<size_t>(f) * k, 0.0);
  for (int32_t r = 0; r < f; ++r) {
    // With a single response asked for, row 0 of t holds that response: response 1 of 3 gives f =
    // 1 and reads coefficients starting at element b.
    const int32_t source = response < 0 ? r : response;
    const double* beta = coefficients + static_cast<int64_t>(source) * b;
    for (int32_t j = 0; j < k; ++j) {
      double sum = 0;
      for (int32_t q = 0; q < p; ++q) sum += L[static_cast<int64_t>(j) * b + q] * beta[q];
      t[static_cast<size_t>(r) * k + j] = sum;
    }
  }
  for (char letter : wanted) {
    if (letter == 'd') result.rank = rank;
    if (letter == 's') {
      // Computes t V^- t' from the swept V. The two minus signs cancel: with one row, an estimate
      // of 3 and V = -0.5, the sweep leaves 2 and the sum is 3 * 2 * 3 = 18, that is 9 / 0.5.
      result.sscp.assign(static_cast<size_t>(packedSize(f)), 0.0);
      for (int32_t r = 0; r < f; ++r)
        for (int32_t s = 0; s <= r; ++s) {
          double sum = 0;
          for (int32_t i = 0; i < k; ++i)
            for (int32_t j = 0; j < k; ++j)
              sum += t[static_cast<size_t>(r) * k + i] * at(v, i, j) *
                     t[static_cast<size_t>(s) * k + j];
          at(result.sscp, r, s) = sum;
        }
    }
    if (letter == 'e') {
      result.size = k;
      result.estimates = t;
    }
  }
  return &result;
}
