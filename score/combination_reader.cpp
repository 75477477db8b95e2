// The combination score reader: an XMLIS item store walked by path, each value checked for its
// type and for holding at least the elements its count states.
#include <cstdint>

#include "score/item_store.h"
#include "score/score_readers.h"
#include "spec/item_kinds.h"

namespace {

constexpr int32_t kInvalid = static_cast<int32_t>(kHostStatusInvalid);
constexpr int32_t kNoMemory = static_cast<int32_t>(kHostStatusNoMemory);

}  // namespace

// The record is cleared first and then filled item by item, so after a nonzero return it may be
// partly filled.
int32_t scReadCombinationScore(const XmlSupport* support, std::u16string_view text,
                               CombinationScore& record) {
  record = CombinationScore{};
  std::unique_ptr<ItemStore> store;
  const int32_t opened = ItemStore::open(support, text, store);
  if (opened == kItemStoreNoMemory) return kNoMemory;
  if (opened != 0) return kInvalid;
  const StoredItem* v = nullptr;
  // Leaves `v` at the value found, until the next lookup replaces it. The store owns that value
  // and ends with this function, so what is kept must be copied into the record.
  auto item = [&](std::u16string_view name, int32_t type, int64_t count) {
    return store->find(name, &v) == 0 && itemHasElements(v, type, count);
  };
  auto integer = [&](std::u16string_view name, int64_t low, int64_t high, int32_t& out) {
    // The range is tested on the 64-bit value, before it is narrowed.
    if (!item(name, kItemInt, 1) || v->integer < low || v->integer > high) return false;
    out = static_cast<int32_t>(v->integer);
    return true;
  };
  if (store->select(kScoreModelInfoGroup) != 0) return kInvalid;
  if (!item(kScoreDependentItem, kItemString, 0)) return kInvalid;
  record.depVar = v->text.substr(0, kItemNameUnits);
  if (!item(kScoreModelNameItem, kItemString, 0)) return kInvalid;
  record.modelName = v->text.substr(0, kItemNameUnits);
  // The label is optional: an absent item, or one with empty text, leaves it empty.
  if (store->find(kScoreModelLabelItem, &v) == 0 && v != nullptr && !v->text.empty()) {
    if (v->type != kItemString) return kInvalid;
    record.modelLabel = v->text.substr(0, 256);
  }
  if (!integer(u"lead", 0, kScoreMaxLead, record.lead)) return kInvalid;
  if (!integer(u"seMode", INT32_MIN, INT32_MAX, record.seMode)) return kInvalid;

  // n bounds the copies below: each array must hold at least n elements, and further ones are
  // ignored.
  int32_t n = 0;
  if (store->select(u"combineInfo") != 0 || !integer(u"nSources", 0, kScoreMaxInputs, n))
    return kInvalid;
  if (!item(u"sourceScores", kItemStringArray, n)) return kInvalid;
  record.sources.assign(v->strings.begin(), v->strings.begin() + n);
  if (!item(u"sourceWeights", kItemRealArray, n)) return kInvalid;
  record.weights.assign(v->reals.begin(), v->reals.begin() + n);

  // Goes back to the root, because find looks among the children of the selected node and
  // estcorrMatrix is not read from combineInfo.
  store->select(0, 0, nullptr);
  if (record.seMode == 1) {
    if (!item(u"estcorrMatrix", kItemRealArray, 0)) return kInvalid;
    const int64_t count = v->count;
    // The correlations of n sources: the full matrix or its packed lower triangle.
    if (count != int64_t{n} * n && count != int64_t{n} * (n + 1) / 2) return kInvalid;
    record.correlations = v->reals;
  }
  // The group is optional, but once present it must state postLength; a length of 0 leaves both
  // vectors empty.
  if (store->select(u"postAdjustData") == 0) {
    int32_t length = 0;
    if (!integer(u"postLength", 0, kScoreMaxCount, length)) return kInvalid;
    if (length >= 1) {
      if (!item(u"postOp", kItemIntArray, length)) return kInvalid;
      record.post.ops.assign(v->integers.begin(), v->integers.begin() + length);
      if (!item(u"post", kItemRealArray, length)) return kInvalid;
      record.post.values.assign(v->reals.begin(), v->reals.begin() + length);
    }
  }
  return 0;
}
