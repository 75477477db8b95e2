// Placing the items of a score document in a score item store: groups entered and left by
// name, scalars, texts and arrays added with their elements copied, and the first failing
// status kept so that a writer can add a whole group and look at the status once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manager/score_item_store.h"

class ScoreItems {
 public:
  explicit ScoreItems(XmlisStore* store) : store_(store) {}

  // The cursor: to the root, into a child group (made on first use), one level up.
  ScoreItems& root();
  ScoreItems& enter(std::u16string_view group);
  ScoreItems& leave();

  ScoreItems& integer(std::u16string_view name, int32_t value);
  ScoreItems& real(std::u16string_view name, double value);
  ScoreItems& text(std::u16string_view name, std::u16string_view value);
  ScoreItems& xml(std::u16string_view name, std::u16string_view value);
  ScoreItems& chars(std::u16string_view name, std::span<const char> value);
  ScoreItems& integers(std::u16string_view name, std::span<const int32_t> values);
  ScoreItems& reals(std::u16string_view name, std::span<const double> values);
  ScoreItems& texts(std::u16string_view name, const std::vector<std::u16string>& values);

  // 0, or the first failing store status (-5 no memory, -6 name taken, -1 otherwise).
  int32_t status() const { return status_; }
  void clear() { status_ = 0; }

 private:
  ScoreItems& add(std::u16string_view name, ItemValue& value, uint32_t flags);
  XmlisStore* store_;
  int32_t status_ = 0;
};

// A counted name of up to 32 units.
NamePathItem mgrCountedName(std::u16string_view text);
