// The deep copy of the component record, array by array; a count that is negative, or positive
// with no array behind it, refuses the copy rather than reading past what the record holds.
#include "procs/ucm/ucm_model_copy.h"

#include <algorithm>

#include "engines/ucm/input_placement.h"
#include "runtime/pool_array.h"

namespace ucm {
namespace {

// Thrown both for a pool that runs short and for a count that does not fit its array;
// ucpCopyModelRecord turns either into 101.
struct OutOfRoom {};

class Copier {
 public:
  explicit Copier(HostPool* pool) : pool_(pool) {}

  // A copy of count elements at `from` (null stays null with a count of 0).
  template <class T>
  T* array(const T* from, int64_t count) {
    // This test comes before any loop over the elements, so the callers below can use the same
    // count as a loop bound once array() has returned.
    if (count < 0 || (count > 0 && from == nullptr)) throw OutOfRoom{};
    if (from == nullptr) return nullptr;
    // At least one element is requested, so an array that is present but has a count of 0 stays
    // non-null in the copy.
    T* to = rtPoolArray<T>(pool_, std::max<int64_t>(count, 1));
    if (to == nullptr) throw OutOfRoom{};
    std::copy(from, from + count, to);
    return to;
  }

  // Lag polynomials with their lag and coefficient arrays.
  UvFilter* filters(const UvFilter* from, int32_t count) {
    // The elements are copied with their inner pointers still aimed at the source; the loop then
    // replaces each pointer with a copy of its own.
    UvFilter* to = array(from, count);
    for (int32_t f = 0; f < count; ++f) {
      to[f].lags = array(from[f].lags, from[f].termCount);
      to[f].coefficients = array(from[f].coefficients, from[f].termCount);
    }
    return to;
  }

  UvKnotList* knotLists(const UvKnotList* from, int32_t count) {
    UvKnotList* to = array(from, count);
    for (int32_t k = 0; k < count; ++k) to[k].knots = array(from[k].knots, from[k].nknots);
    return to;
  }

  void run(const uv_ucm& s, uv_ucm& u) {
    u.randGroupSize = array(s.randGroupSize, s.nrandGroupSize);
    u.inputInfo = array(s.inputInfo, s.nindep);
    for (int32_t i = 0; i < s.nindep; ++i) {
      const UvInputInfo& input = s.inputInfo[i];
      // The length has to match what regressors() allocates: the interior knots plus a pad of
      // degree entries on each side. With 5 knots of degree 3 that is 5 + 6 = 11 values.
      const int64_t knots = input.knots != nullptr ? int64_t{input.nKnots} + 2 * input.degree : 0;
      u.inputInfo[i].knots = array(input.knots, knots);
    }
    u.Irregular.arPoly = filters(s.Irregular.arPoly, s.Irregular.narfact);
    u.Irregular.maPoly = filters(s.Irregular.maPoly, s.Irregular.nmafact);
    u.Deplags.filt = filters(s.Deplags.filt, s.Deplags.nfactor);
    u.Season = array(s.Season, s.nseason);
    u.TrSeason = array(s.TrSeason, s.ntrseason);
    for (int32_t i = 0; i < s.ntrseason; ++i)
      u.TrSeason[i].harm = array(s.TrSeason[i].harm, s.TrSeason[i].nharm);
    u.BlockSeason = array(s.BlockSeason, s.nbseason);
    u.SplineSeason = array(s.SplineSeason, s.nsplseason);
    for (int32_t i = 0; i < s.nsplseason; ++i) {
      const UvSplineSeason& season = s.SplineSeason[i];
      u.SplineSeason[i].knotSpace =
          knotLists(season.knotSpace, season.knotSpace != nullptr ? 1 : 0);
      u.SplineSeason[i].knotGroups = knotLists(season.knotGroups, season.nGroups);
    }
    u.Cycle = array(s.Cycle, s.ncycle);
    const auto* items = static_cast<const UcmInputItem*>(s.transferInputs);
    // A null list is copied as empty whatever transferInputCount says, and the loop below carries
    // the same null test.
    UcmInputItem* copied = array(items, items != nullptr ? s.transferInputCount : 0);
    for (int32_t i = 0; items != nullptr && i < s.transferInputCount; ++i) {
      const int64_t n = items[i].denominator != nullptr
                            ? int64_t{items[i].arOrder} + items[i].seasonalArOrder
                            : 0;
      copied[i].denominator = array(items[i].denominator, n);
    }
    u.transferInputs = copied;
  }

 private:
  HostPool* pool_;
};

}  // namespace

int32_t ucpCopyModelRecord(const uv_ucm& source, HostPool* pool, uv_ucm** copy) {
  if (copy == nullptr) return 101;
  *copy = nullptr;
  // The plain assignment below brings over the scalars and, for the moment, the source's pointers.
  // run() then replaces the array pointers, and *copy is set last, so a caller does not receive a
  // half-copied record.
  auto* head = rtPoolArray<uv_ucm>(pool, 1);
  if (head == nullptr) return 101;
  *head = source;
  try {
    Copier(pool).run(source, *head);
  } catch (const OutOfRoom&) {
    return 101;
  }
  *copy = head;
  return 0;
}

}  // namespace ucm
