// The UCM score reader: an XMLIS item store walked by path. The model's names, inputs and
// future values are checked for their types; the storage's items are read as integers (flags
// included) and reals, each list checked to hold the elements its count states, and every count
// is capped before anything is sized by it.
#include <array>
#include <cstdint>
#include <string>

#include "engines/ucm/score_layout.h"
#include "runtime/missing.h"
#include "score/item_store.h"
#include "score/score_readers.h"
#include "score/ucm_score_record.h"
#include "spec/item_kinds.h"

namespace {

// Fills a UcmScore from an opened item store in four stages: model names, inputs with their future
// values, post adjustments, then the storage group with final state, description, transforms and
// input histories. The stages share one lookup cursor in the store and one pointer to the item
// found last, so a group must be entered before its items are asked for and left before its
// siblings are. Counts are read ahead of the lists they size. The description is a plain structure
// of pointers, so arrays in the same record hold what it points to, and these must be at their
// final size before an address is taken. A failed step makes the whole read invalid, and the
// record may then be partly filled.
constexpr int32_t kInvalid = static_cast<int32_t>(kHostStatusInvalid);
constexpr int32_t kNoMemory = static_cast<int32_t>(kHostStatusNoMemory);
constexpr int64_t kMaxComponents = 64;    // seasons, cycles or filter factors of one model
constexpr int64_t kMaxStateOrder = 4096;  // state dimension of a stored final state

// Builds the name of a numbered item or group, the number in decimal without padding: prefix "K"
// and 12 give "K12". The digits are ASCII, so widening them one by one yields valid UTF-16.
std::u16string indexed(std::u16string_view prefix, int64_t i) {
  const std::string digits = std::to_string(i);
  return std::u16string(prefix) + std::u16string(digits.begin(), digits.end());
}

// Works for one document and one record. The lookup helpers come first, then one method per group
// of the document; a false from any of them is passed up unchanged until read() turns it into
// kInvalid.
class UcmReader {
 public:
  UcmReader(ItemStore& store, UcmScore& record) : s_(store), r_(record) {}

  // Each stage selects its own root group first, so none relies on where the one before left the
  // cursor.
  int32_t read() {
    if (!readModelInfo() || !readInputs() || !readPost()) return kInvalid;
    return readStorage() ? 0 : kInvalid;
  }

 private:
  // Leaves v_ on the item found, and callers go on to read its values through v_. A count of 0 is
  // passed where the caller has no minimum length to demand, as for strings or for lists whose
  // length it checks itself.
  bool item(std::u16string_view name, int32_t type, int64_t count) {
    return s_.find(name, &v_) == 0 && itemHasElements(v_, type, count);
  }
  // The range is tested on the 64-bit value before narrowing; otherwise 4294967297 would turn into
  // 1 and pass as a small count. On failure `out` keeps its former value.
  bool integer(std::u16string_view name, int64_t low, int64_t high, int32_t& out) {
    if (!item(name, kItemInt, 1) || v_->integer < low || v_->integer > high) return false;
    out = static_cast<int32_t>(v_->integer);
    return true;
  }
  bool any(std::u16string_view name, int32_t& out) {
    return integer(name, INT32_MIN, INT32_MAX, out);
  }
  // Accepts any 32-bit integer and keeps its low byte, so 1 stays 1 and -1 is stored as 255.
  // Callers test for nonzero, not for 1.
  bool flag(std::u16string_view name, uint8_t& out) {
    int32_t value = 0;
    if (!any(name, value)) return false;
    out = static_cast<uint8_t>(value & 0xFF);
    return true;
  }
  // A scalar real may also be stored as an integer item, so 2 is read as 2.0. The list reader
  // reals() makes no such allowance.
  bool real(std::u16string_view name, double& out) {
    if (s_.find(name, &v_) != 0 || v_ == nullptr) return false;
    if (v_->type == kItemReal)
      out = v_->real;
    else if (v_->type == kItemInt)
      out = static_cast<double>(v_->integer);
    else
      return false;
    return true;
  }
  // A count of zero or less gives an empty list without looking the item up, so the document may
  // omit it; v_ then still points to whatever was found before. An element outside 32 bits refuses
  // the whole list.
  bool ints(std::u16string_view name, int64_t count, std::vector<int32_t>& out) {
    out.clear();
    if (count <= 0) return true;
    if (!item(name, kItemIntArray, count)) return false;
    for (int64_t i = 0; i < count; ++i) {
      const int64_t x = v_->integers[size_t(i)];
      if (x < INT32_MIN || x > INT32_MAX) return false;
      out.push_back(static_cast<int32_t>(x));
    }
    return true;
  }
  // Same rule for an empty count as ints(). A stored list may be longer than `count`; the surplus
  // is ignored.
  bool reals(std::u16string_view name, int64_t count, std::vector<double>& out) {
    out.clear();
    if (count <= 0) return true;
    if (!item(name, kItemRealArray, count)) return false;
    out.assign(v_->reals.begin(), v_->reals.begin() + count);
    return true;
  }
  // The limits of an integer item's range.
  static std::pair<int64_t, int64_t> limits(UcmScoreRange range) {
    // kInputBound is bounded only from above, so negative values pass. kAny leaves the switch and
    // gets the full 32-bit range.
    switch (range) {
      case UcmScoreRange::kSeasonLength:
        return {2, kScoreMaxDegree};
      case UcmScoreRange::kBlockSize:
        return {1, kScoreMaxDegree};
      case UcmScoreRange::kCount:
        return {0, kScoreMaxDegree};
      case UcmScoreRange::kSmallDegree:
        return {0, 64};
      case UcmScoreRange::kCycleOrder:
        return {1, 64};
      case UcmScoreRange::kValueCount:
        return {0, kScoreMaxCount};
      case UcmScoreRange::kFactorCount:
        return {0, 2};
      case UcmScoreRange::kInputCount:
        return {0, kScoreMaxInputs};
      case UcmScoreRange::kInputBound:
        return {INT32_MIN, kScoreMaxInputs};
      case UcmScoreRange::kAny:
        break;
    }
    return {INT32_MIN, INT32_MAX};
  }
  // The scalar items of a component record, each checked for its kind and range.
  template <typename Record, size_t N>
  bool items(Record& record, const std::array<UcmScoreField<Record>, N>& fields) {
    // Reads the fields in table order and stops at the first that is missing, of another type or
    // out of range; earlier fields are already stored by then. The table entry's member pointer
    // picks the destination, so one loop serves every component record.
    for (const UcmScoreField<Record>& field : fields) {
      bool read = false;
      switch (field.value) {
        case UcmScoreValue::kFlag:
        case UcmScoreValue::kByte:
          read = flag(field.name, record.*field.byte);
          break;
        case UcmScoreValue::kInteger: {
          const auto [low, high] = limits(field.range);
          read = integer(field.name, low, high, record.*field.integer);
          break;
        }
        case UcmScoreValue::kReal:
          read = real(field.name, record.*field.real);
          break;
      }
      if (!read) return false;
    }
    return true;
  }
  // Moves one level down from the current group, and leave() moves one level up. Each successful
  // enter() needs its leave() before a sibling is entered. After a failure the level is not
  // restored, which is harmless because the whole read then ends as invalid.
  bool enter(std::u16string_view name) { return s_.select(1, 1, &name) == 0; }
  bool leave() { return s_.select(1, -1, nullptr) == 0; }
  bool root(std::u16string_view name) { return s_.select(name) == 0; }

  bool readModelInfo() {
    if (!root(kScoreModelInfoGroup)) return false;
    if (!item(kScoreDependentItem, kItemString, 0)) return false;
    // Names beyond the limit are cut, not refused; the limit counts UTF-16 units.
    r_.depVar = v_->text.substr(0, kItemNameUnits);
    if (!item(kScoreModelNameItem, kItemString, 0)) return false;
    r_.modelName = v_->text.substr(0, kItemNameUnits);
    if (!item(kScoreModelLabelItem, kItemString, 0)) return false;
    r_.modelLabel = v_->text.substr(0, 256);
    return true;
  }

  bool readInputs() {
    int32_t nSymbols = 0;
    // The symbol list may hold one name more than the input cap, 1025 against 1024.
    if (!root(UcmScoreGroup::kDataSetInfo) ||
        !integer(UcmScoreItem::kSymbolCount, 0, kScoreMaxInputs + 1, nSymbols))
      return false;
    if (nSymbols > 0) {
      if (!item(UcmScoreItem::kSymbols, kItemStringArray, nSymbols)) return false;
      // Symbols are appended, so the record is expected to arrive empty; names from an earlier
      // read would stay in front.
      for (int32_t i = 0; i < nSymbols; ++i)
        r_.symbols.push_back(v_->strings[size_t(i)].substr(0, kItemNameUnits));
    }
    if (!integer(UcmScoreItem::kPredictorCount, 0, kScoreMaxInputs, r_.nPredict)) return false;
    if (r_.nPredict >= 1 && !ints(UcmScoreItem::kInputUsed, r_.nPredict, r_.useInput)) return false;
    // ints() accepts a longer list, but here the length must match exactly. The test relies on v_
    // still pointing to the item ints() has just found.
    if (r_.nPredict >= 1 && v_->count != r_.nPredict) return false;
    if (!root(UcmScoreGroup::kFutureInputs) ||
        !integer(UcmScoreItem::kLead, 0, kScoreMaxLead, r_.lead))
      return false;
    // The two caps alone would allow 1024 inputs times 65536 periods, about 67 million values. The
    // product is therefore limited too, in 64 bits: at the longest lead at most 64 inputs pass.
    // Unused inputs count as well.
    if (int64_t{r_.nPredict} * r_.lead > kScoreMaxFutureValues) return false;
    r_.futureX.resize(size_t(r_.nPredict));
    for (int32_t i = 0; i < r_.nPredict; ++i) {
      // An unused input keeps an empty vector, so that index i means the same input in futureX and
      // useInput.
      if (r_.useInput[size_t(i)] == 0) continue;
      // The stored list may be shorter than the lead but not longer, hence the count of 0 here and
      // the separate check on v_->count.
      if (!item(indexed(UcmScoreItem::kFutureInputPrefix, i), kItemRealArray, 0) ||
          v_->count > r_.lead)
        return false;
      std::vector<double>& x = r_.futureX[size_t(i)];
      // Periods without a stored value stay missing: with a lead of 12 and 5 stored values, the
      // last 7 are kRtMissing.
      x.assign(size_t(r_.lead), kRtMissing);
      std::copy(v_->reals.begin(), v_->reals.begin() + v_->count, x.begin());
    }
    return true;
  }

  bool readPost() {
    int32_t length = 0;
    if (!root(UcmScoreGroup::kPostAdjustments) ||
        !integer(UcmScoreItem::kPostCount, INT32_MIN, kScoreMaxCount, length))
      return false;
    // A zero or negative length means no adjustments, and the two lists need not exist then.
    // Otherwise both must hold `length` elements, which keeps ops and values paired by index.
    if (length < 1) return true;
    return ints(UcmScoreItem::kPostOperations, length, r_.post.ops) &&
           reals(UcmScoreItem::kPostValues, length, r_.post.values);
  }

  bool readStorage() {
    if (!root(UcmScoreGroup::kStorage) ||
        !integer(UcmScoreItem::kInputCount, 0, kScoreMaxInputs, r_.nindep))
      return false;
    const int32_t n = r_.nindep;
    if (!enter(UcmScoreGroup::kStateInfo) || !readInfo() || !leave()) return false;
    if (!enter(UcmScoreGroup::kDescription) || !readDescription() || !leave()) return false;
    // The number of inputs is stored twice. The transforms, differencing and past values are sized
    // by this one and the description's input array by the other, so both must agree before an
    // index is used across them.
    if (r_.description.nindep != n) return false;
    r_.transforms.assign(size_t(n) + 1, SeriesTransform{0, kRtMissing, 0});
    if (!enter(UcmScoreGroup::kTransforms)) return false;
    // There is one transform more than there are inputs: with n = 2 the groups numbered 0, 1 and 2
    // must all be present.
    for (int32_t k = 0; k <= n; ++k) {
      SeriesTransform& t = r_.transforms[size_t(k)];
      if (!enter(indexed(UcmScoreGroup::kTransformPrefix, k)) ||
          !any(UcmScoreItem::kTransformCode, t.code) ||
          !any(UcmScoreItem::kTransformOption, t.option) ||
          !real(UcmScoreItem::kTransformParameter, t.parameter) || !leave())
        return false;
    }
    if (!leave()) return false;
    r_.differencing.resize(size_t(n));
    r_.pastX.resize(size_t(n));
    // Without inputs the differencing and past-input groups are not looked up, so a document may
    // lack them. Returning inside the storage group is fine, as this is the last stage.
    if (n < 1) return true;
    if (!enter(UcmScoreGroup::kDifferencing)) return false;
    for (int32_t i = 0; i < n; ++i) {
      UcmInputDifferencing& dif = r_.differencing[size_t(i)];
      int32_t ndif = 0;
      // The delay must not be negative, while a difference count of zero or less simply means no
      // lags.
      if (!enter(indexed(UcmScoreGroup::kDifferencingPrefix, i)) ||
          !integer(UcmScoreItem::kDelay, 0, kScoreMaxCount, dif.delay) ||
          !integer(UcmScoreItem::kDifferenceCount, INT32_MIN, kScoreMaxDegree, ndif) ||
          !ints(UcmScoreItem::kDifferenceLags, ndif, dif.lags) || !leave())
        return false;
    }
    if (!leave() || !enter(UcmScoreGroup::kPastInputs)) return false;
    std::vector<int32_t> lengths;
    // All lengths stand in one list next to the input groups, so they are read before the first
    // group is entered. Its elements have only been checked to fit 32 bits, hence the range test
    // in the loop. An input of length 0 still needs its group.
    if (!ints(UcmScoreItem::kPastInputLengths, n, lengths)) return false;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t length = lengths[size_t(i)];
      if (length < 0 || length > kScoreMaxCount) return false;
      if (!enter(indexed(UcmScoreGroup::kInputPrefix, i)) ||
          !reals(UcmScoreItem::kPastInputValues, length, r_.pastX[size_t(i)]) || !leave())
        return false;
    }
    return leave();
  }

  // The final state: m state values, then the packed covariance (in finalStateInfo after the
  // state, or in finalStateCov); the whole triangle must be there before any of it is read.
  bool readInfo() {
    int32_t stateInfoL = 0;
    // The range 0 to 0 for the diffuse count refuses every score that still has a diffuse part.
    if (!integer(UcmScoreItem::kStateCount, 1, kMaxStateOrder, r_.m) ||
        !integer(UcmScoreItem::kDiffuseCount, 0, 0, r_.d) ||
        !any(UcmScoreItem::kInvalidPrior, r_.invalidPrior) ||
        !any(UcmScoreItem::kCheckEstimates, r_.checkEst) ||
        !integer(UcmScoreItem::kLastTimeIndex, 0, INT32_MAX, r_.lastTimeIndex) ||
        !integer(UcmScoreItem::kStateInfoLength, 1, kScoreMaxCount, stateInfoL))
      return false;
    const int64_t m = r_.m;
    // The packed triangle of a symmetric m by m matrix: m = 3 gives 6 values, so finalStateInfo
    // must hold 9 when it carries the covariance too. Computed in 64 bits.
    const int64_t triangle = m * (m + 1) / 2;
    if (!item(UcmScoreItem::kFinalStateInfo, kItemRealArray, stateInfoL) || stateInfoL < m)
      return false;
    r_.state.assign(v_->reals.begin(), v_->reals.begin() + m);
    // The separate item wins when it exists; if it is malformed or too short the read fails and
    // does not fall back to finalStateInfo. Large states need it: finalStateInfo is capped at
    // 1048576 values, which holds state and triangle only up to m = 1446.
    if (s_.find(UcmScoreItem::kFinalStateCovariance, &v_) == 0) {
      if (!itemHasElements(v_, kItemRealArray, triangle)) return false;
      r_.covariance.assign(v_->reals.begin(), v_->reals.begin() + triangle);
      return true;
    }
    // Looked up again because the search for the covariance item has used v_, which can no longer
    // be taken to point to finalStateInfo.
    if (!item(UcmScoreItem::kFinalStateInfo, kItemRealArray, stateInfoL) ||
        stateInfoL < m + triangle)
      return false;
    r_.covariance.assign(v_->reals.begin() + m, v_->reals.begin() + m + triangle);
    return true;
  }

  // Appends `count` filters to the shared array, with their lags and coefficients in parallel
  // arrays. `out` is only set to null here; the caller points it at the first filter once both
  // factor lists are in.
  bool readFilters(std::u16string_view group, int32_t count, UvFilter*& out) {
    out = nullptr;
    if (count <= 0) return true;
    if (count > kMaxComponents || !enter(group)) return false;
    UcmDescriptionArrays& a = r_.arrays;
    const size_t first = a.filters.size();
    for (int32_t k = 0; k < count; ++k) {
      UvFilter f{};
      if (!enter(indexed(UcmScoreGroup::kFactorPrefix, k)) ||
          !integer(UcmScoreItem::kFactorDegree, 0, kScoreMaxDegree, f.termCount))
        return false;
      a.lags.emplace_back();
      a.coefficients.emplace_back();
      if (!ints(UcmScoreItem::kFactorLags, f.termCount, a.lags.back()) ||
          !reals(UcmScoreItem::kFactorCoefficients, f.termCount, a.coefficients.back()) || !leave())
        return false;
      a.filters.push_back(f);
    }
    // Pointers are set after the loop, when the arrays have stopped growing in this call. The
    // call's own lists are the last `count` entries: with 2 AR factors read earlier and 1 MA
    // factor now, `at` is 3 - 1 + 0 = 2. A filter without terms gets null pointers.
    for (size_t k = 0; k < size_t(count); ++k) {
      const size_t at = a.lags.size() - size_t(count) + k;
      a.filters[first + k].lags = a.lags[at].empty() ? nullptr : a.lags[at].data();
      a.filters[first + k].coefficients =
          a.coefficients[at].empty() ? nullptr : a.coefficients[at].data();
    }
    return leave();
  }

  bool readWalk(std::u16string_view group, UvWalk& w) {
    return enter(group) && items(w, kUcmScoreWalkItems<UvWalk>) && leave();
  }

  // Runs in the middle of the description, whose group must be current. The outer arrays are sized
  // before the loop, so the references and the knot pointers taken in it stay valid.
  bool readInputInfo(int32_t n) {
    UcmDescriptionArrays& a = r_.arrays;
    a.inputs.assign(size_t(n), UvInputInfo{});
    a.knots.resize(size_t(n));
    if (n < 1) return true;
    if (!enter(UcmScoreGroup::kInputs)) return false;
    for (int32_t i = 0; i < n; ++i) {
      UvInputInfo& x = a.inputs[size_t(i)];
      if (!enter(indexed(UcmScoreGroup::kInputPrefix, i)) ||
          !items(x, kUcmScoreInputItems<UvInputInfo>))
        return false;
      std::vector<double>& knots = a.knots[size_t(i)];
      if (!reals(UcmScoreItem::kKnots, x.nKnots, knots) || !leave()) return false;
      // Room for the pads of the spline basis around the interior knots.
      knots.resize(size_t(x.nKnots) + 2 * size_t(x.degree) + 1, 0.0);
      // Taken after the resize, which may move the buffer. With 3 knots and degree 3 it has 10
      // elements: the 3 stored knots in front, then 7 zeros.
      x.knots = knots.data();
    }
    return leave();
  }

  // Fills the description and links its pointers to the record's arrays. The order is bound by the
  // data: the head items supply the counts for the random groups and the inputs, and each presence
  // flag is read before its group. A component whose flag is 0 is not looked up at all.
  bool readDescription() {
    uv_ucm& u = r_.description;
    UcmDescriptionArrays& a = r_.arrays;
    if (!items(u, kUcmScoreDescriptionHead<uv_ucm>) ||
        !ints(UcmScoreItem::kRandomGroupSizes, u.nrandGroupSize, a.randGroupSize))
      return false;
    u.randGroupSize = a.randGroupSize.empty() ? nullptr : a.randGroupSize.data();
    if (!readInputInfo(u.nindep)) return false;
    u.inputInfo = a.inputs.empty() ? nullptr : a.inputs.data();
    if (!items(u, kUcmScoreDescriptionMiddle<uv_ucm>) ||
        !flag(UcmScoreItem::kIrregularPresent, u.irregPresent))
      return false;
    if (u.irregPresent != 0) {
      UvIrregular& r = u.Irregular;
      if (!enter(UcmScoreGroup::kIrregular) || !items(r, kUcmScoreIrregularItems<UvIrregular>))
        return false;
      // Room for both factor lists first: the filters' addresses stay put afterwards.
      a.filters.reserve(size_t(r.narfact + r.nmafact));
      // AR factors must be read before MA factors, because the pointers below are derived from
      // that order in the one shared array.
      if (!readFilters(UcmScoreGroup::kArFactors, r.narfact, r.arPoly) ||
          !readFilters(UcmScoreGroup::kMaFactors, r.nmafact, r.maPoly) || !leave())
        return false;
      // With 2 AR and 1 MA factors, arPoly points to element 0 and maPoly to element 2. A kind
      // with no factors keeps the null set by readFilters. This counts from the start of the
      // array, so it must have been empty before.
      if (r.narfact > 0) r.arPoly = a.filters.data();
      if (r.nmafact > 0) r.maPoly = a.filters.data() + r.narfact;
    }
    if (!flag(UcmScoreItem::kLevelPresent, u.levelPresent)) return false;
    if (u.levelPresent != 0 && !readWalk(UcmScoreGroup::kLevel, u.Level)) return false;
    if (!flag(UcmScoreItem::kSlopePresent, u.slopePresent)) return false;
    if (u.slopePresent != 0 && !readWalk(UcmScoreGroup::kSlope, u.Slope)) return false;
    if (!flag(UcmScoreItem::kAutoregPresent, u.autoregPresent)) return false;
    if (u.autoregPresent != 0) {
      UvAutoreg& r = u.Autoreg;
      if (!enter(UcmScoreGroup::kAutoreg) || !items(r, kUcmScoreAutoregItems<UvAutoreg>) ||
          !leave())
        return false;
    }
    // Dependent lags make the observation a state of its own: not carried by this forecast.
    if (!flag(UcmScoreItem::kDependentLagsPresent, u.deplagsPresent) || u.deplagsPresent != 0)
      return false;
    return readCycles() && readSeasons() && items(u, kUcmScoreDescriptionTail<uv_ucm>);
  }

  // A count of zero or less means no cycles, and the group is then not needed.
  bool readCycles() {
    uv_ucm& u = r_.description;
    if (!integer(UcmScoreItem::kCycleCount, INT32_MIN, kMaxComponents, u.ncycle)) return false;
    if (u.ncycle <= 0) return true;
    std::vector<UvCycle>& cycles = r_.arrays.cycles;
    cycles.assign(size_t(u.ncycle), UvCycle{});
    if (!enter(UcmScoreGroup::kCycles)) return false;
    for (int32_t i = 0; i < u.ncycle; ++i) {
      UvCycle& c = cycles[size_t(i)];
      if (!enter(indexed(UcmScoreGroup::kCyclePrefix, i)) ||
          !items(c, kUcmScoreCycleItems<UvCycle>) || !leave())
        return false;
    }
    u.Cycle = cycles.data();
    return leave();
  }

  // Reads four kinds of season in turn: plain, trigonometric, block and spline. Each count is an
  // item of the description group, so the group of one kind must be left before the count of the
  // next is read.
  bool readSeasons() {
    uv_ucm& u = r_.description;
    UcmDescriptionArrays& a = r_.arrays;
    if (!integer(UcmScoreItem::kSeasonCount, INT32_MIN, kMaxComponents, u.nseason)) return false;
    if (u.nseason > 0) {
      a.seasons.assign(size_t(u.nseason), UvSeason{});
      if (!enter(UcmScoreGroup::kSeasons)) return false;
      for (int32_t i = 0; i < u.nseason; ++i) {
        UvSeason& s = a.seasons[size_t(i)];
        if (!enter(indexed(UcmScoreGroup::kSeasonPrefix, i)) ||
            !items(s, kUcmScoreSeasonItems<UvSeason>) || !leave())
          return false;
      }
      u.Season = a.seasons.data();
      if (!leave()) return false;
    }
    if (!integer(UcmScoreItem::kTrigonometricSeasonCount, INT32_MIN, kMaxComponents, u.ntrseason))
      return false;
    if (u.ntrseason > 0) {
      a.trSeasons.assign(size_t(u.ntrseason), UvTrSeason{});
      a.harmonics.resize(size_t(u.ntrseason));
      if (!enter(UcmScoreGroup::kTrigonometricSeasons)) return false;
      for (int32_t i = 0; i < u.ntrseason; ++i) {
        // The harmonic count comes from the season's own items, so these are read before the list
        // it sizes. The outer array already has its full size, so the pointer stored in `harm` is
        // not disturbed by later seasons.
        UvTrSeason& s = a.trSeasons[size_t(i)];
        if (!enter(indexed(UcmScoreGroup::kSeasonPrefix, i)) ||
            !items(s, kUcmScoreTrSeasonItems<UvTrSeason>) ||
            !ints(UcmScoreItem::kHarmonics, s.nharm, a.harmonics[size_t(i)]) || !leave())
          return false;
        s.harm = a.harmonics[size_t(i)].empty() ? nullptr : a.harmonics[size_t(i)].data();
      }
      u.TrSeason = a.trSeasons.data();
      if (!leave()) return false;
    }
    return readBlockSeasons(u, a) && readSplineSeasons(u, a);
  }

  bool readBlockSeasons(uv_ucm& u, UcmDescriptionArrays& a) {
    if (!integer(UcmScoreItem::kBlockSeasonCount, INT32_MIN, kMaxComponents, u.nbseason))
      return false;
    if (u.nbseason <= 0) return true;
    a.blockSeasons.assign(size_t(u.nbseason), UvBlockSeason{});
    if (!enter(UcmScoreGroup::kBlockSeasons)) return false;
    for (int32_t i = 0; i < u.nbseason; ++i) {
      UvBlockSeason& s = a.blockSeasons[size_t(i)];
      if (!enter(indexed(UcmScoreGroup::kSeasonPrefix, i)) ||
          !items(s, kUcmScoreBlockSeasonItems<UvBlockSeason>) || !leave())
        return false;
    }
    u.BlockSeason = a.blockSeasons.data();
    return leave();
  }

  // One knot list (K<index>) of the current element into `list`, its positions into `values`.
  bool readKnots(int32_t index, UvKnotList& list, std::vector<int32_t>& values) {
    if (!enter(indexed(UcmScoreGroup::kKnotPrefix, index)) ||
        !integer(UcmScoreItem::kKnotCount, 0, kScoreMaxDegree, list.nknots) ||
        !ints(UcmScoreItem::kKnots, list.nknots, values) || !leave())
      return false;
    // Taken only after the list is filled, since filling may move its buffer; the caller must not
    // resize `values` later. An empty list gives null.
    list.knots = values.empty() ? nullptr : values.data();
    return true;
  }

  // Each season owns one array of knot lists and a matching array of positions. Both outer arrays
  // get one entry per season up front, so pointers kept by earlier seasons stay valid while later
  // ones are read.
  bool readSplineSeasons(uv_ucm& u, UcmDescriptionArrays& a) {
    if (!integer(UcmScoreItem::kSplineSeasonCount, INT32_MIN, kMaxComponents, u.nsplseason))
      return false;
    if (u.nsplseason <= 0) return true;
    a.splineSeasons.assign(size_t(u.nsplseason), UvSplineSeason{});
    a.knotLists.assign(size_t(u.nsplseason), {});
    a.knotPositions.assign(size_t(u.nsplseason), {});
    if (!enter(UcmScoreGroup::kSplineSeasons)) return false;
    for (int32_t i = 0; i < u.nsplseason; ++i) {
      UvSplineSeason& s = a.splineSeasons[size_t(i)];
      // The offset counts from 1 within the season: a length of 12 admits 1 to 12.
      if (!enter(indexed(UcmScoreGroup::kSeasonPrefix, i)) ||
          !items(s, kUcmScoreSplineSeasonItems<UvSplineSeason>) || s.offset < 1 ||
          s.offset > s.slength)
        return false;
      // Sized once before any pointer into them is taken.
      std::vector<UvKnotList>& lists = a.knotLists[size_t(i)];
      std::vector<std::vector<int32_t>>& positions = a.knotPositions[size_t(i)];
      // Entry 0 is the knot space and the groups follow. With 2 groups there are 3 entries, and
      // group g of the document, numbered from 0, lands in entry g + 1.
      lists.assign(size_t(s.nGroups) + 1, UvKnotList{});
      positions.assign(size_t(s.nGroups) + 1, {});
      if (!enter(UcmScoreGroup::kKnotSpace) || !readKnots(0, lists[0], positions[0]) || !leave())
        return false;
      if (s.nGroups > 0) {
        if (!enter(UcmScoreGroup::kKnotGroups)) return false;
        for (int32_t g = 0; g < s.nGroups; ++g)
          if (!readKnots(g, lists[size_t(g) + 1], positions[size_t(g) + 1])) return false;
        if (!leave()) return false;
      }
      // knotGroups points into the same array, one entry past the knot space, so the array must
      // keep its size as long as the description is used.
      s.knotSpace = &lists[0];
      s.knotGroups = s.nGroups > 0 ? &lists[1] : nullptr;
      if (!leave()) return false;
    }
    u.SplineSeason = a.splineSeasons.data();
    return leave();
  }

  ItemStore& s_;
  UcmScore& r_;
  // The item found last. Every lookup may change it, so its values must be used or copied before
  // the next one.
  const StoredItem* v_ = nullptr;
};

}  // namespace

// The store lives only for this call, which is why the reader copies lists into the record instead
// of pointing into the store. Any failure to open other than lack of memory counts as an invalid
// document.
int32_t scReadUcmScore(const XmlSupport* support, std::u16string_view text, UcmScore& record) {
  std::unique_ptr<ItemStore> store;
  const int32_t opened = ItemStore::open(support, text, store);
  if (opened == kItemStoreNoMemory) return kNoMemory;
  if (opened != 0) return kInvalid;
  return UcmReader(*store, record).read();
}
