// Item placement for the score documents over the store's writer operations.
#include "manager/score_items.h"

#include <algorithm>
#include <bit>

namespace {

// The record only borrows the storage: words[0] holds the address of the caller's elements, which
// must stay alive until the add call returns. That is why the callers below pass
// kWriterAddCopyElements.
ItemValue elements(int32_t kind, size_t count, const void* data) {
  ItemValue value{};
  value.type = kind;
  value.count = static_cast<int32_t>(count);
  value.words[0] = reinterpret_cast<uintptr_t>(data);
  return value;
}

}  // namespace

// Longer text is cut without an error, so two names that agree in their first kRtNameUnits units
// become the same name. A name of full length has no terminator; readers must go by length.
NamePathItem mgrCountedName(std::u16string_view text) {
  NamePathItem name{};
  const size_t n = std::min<size_t>(text.size(), kRtNameUnits);
  name.length = static_cast<uint16_t>(n);
  std::copy_n(text.begin(), n, name.units);
  return name;
}

ScoreItems& ScoreItems::root() {
  if (status_ == 0) status_ = xisSetCursor(store_, 0, 0, nullptr);
  return *this;
}

// The group name is cut by mgrCountedName, whereas item names in add keep their full length. After
// a failure the cursor no longer moves, so the later adds must be skipped too or they would land
// in the wrong group.
ScoreItems& ScoreItems::enter(std::u16string_view group) {
  if (status_ != 0) return *this;
  const NamePathItem name = mgrCountedName(group);
  status_ = xisSetCursor(store_, 1, 1, &name);
  return *this;
}

ScoreItems& ScoreItems::leave() {
  if (status_ == 0) status_ = xisSetCursor(store_, 1, -1, nullptr);
  return *this;
}

// Scalars pass flags 0 because their value sits in the record itself; arrays and texts pass the
// copy flag because the record merely points at them.
ScoreItems& ScoreItems::add(std::u16string_view name, ItemValue& value, uint32_t flags) {
  if (status_ != 0) return *this;
  std::u16string zero(name);  // the store takes zero-terminated names
  status_ = xisAddItem(store_, flags, zero.c_str(), &value);
  return *this;
}

// The cast through uint32_t zero-extends a negative value: -1 is stored as 0xFFFFFFFF with the
// upper half of the word clear.
ScoreItems& ScoreItems::integer(std::u16string_view name, int32_t value) {
  ItemValue v{};
  v.type = kItemInt;
  v.count = 1;
  v.words[0] = static_cast<uint32_t>(value);
  return add(name, v, 0);
}

// The word carries the bit pattern, not a converted number: 1.0 is stored as 0x3FF0000000000000,
// and a missing value keeps its exact bits.
ScoreItems& ScoreItems::real(std::u16string_view name, double value) {
  ItemValue v{};
  v.type = kItemReal;
  v.count = 1;
  v.words[0] = std::bit_cast<uint64_t>(value);
  return add(name, v, 0);
}

ScoreItems& ScoreItems::text(std::u16string_view name, std::u16string_view value) {
  ItemValue v = elements(kItemString, value.size(), value.data());
  return add(name, v, kWriterAddCopyElements);
}

ScoreItems& ScoreItems::xml(std::u16string_view name, std::u16string_view value) {
  ItemValue v = elements(kItemXml, value.size(), value.data());
  return add(name, v, kWriterAddCopyElements);
}

ScoreItems& ScoreItems::chars(std::u16string_view name, std::span<const char> value) {
  ItemValue v = elements(kItemCharArray, value.size(), value.data());
  return add(name, v, kWriterAddCopyElements);
}

ScoreItems& ScoreItems::integers(std::u16string_view name, std::span<const int32_t> values) {
  ItemValue v = elements(kItemIntArray, values.size(), values.data());
  return add(name, v, kWriterAddCopyElements);
}

ScoreItems& ScoreItems::reals(std::u16string_view name, std::span<const double> values) {
  ItemValue v = elements(kItemRealArray, values.size(), values.data());
  return add(name, v, kWriterAddCopyElements);
}

// The counted names live in a local vector that is gone on return, so the copy flag is essential
// here. Each text is cut like a group name.
ScoreItems& ScoreItems::texts(std::u16string_view name, const std::vector<std::u16string>& values) {
  std::vector<NamePathItem> names;
  names.reserve(values.size());
  for (const std::u16string& t : values) names.push_back(mgrCountedName(t));
  ItemValue v = elements(kItemStringArray, names.size(), names.data());
  return add(name, v, kWriterAddCopyElements);
}
