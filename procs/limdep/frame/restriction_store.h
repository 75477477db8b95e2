// The store the RESTRICT, TEST, BOUNDS and INIT statements fill (their item parsers are in
// statements/restrict_items.h): restriction records with their two term lists and relation,
// TEST records with their chained equations, label and test kinds, BOUNDS items with their two
// sides and relation, INIT values on the names, and the 101-bucket table of every name and
// number used (names upper-cased).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace limdep {

inline constexpr int32_t kRestrictNameLimit = 256;
// A name range (x1-x100) may name at most this many names; a longer one is refused.
inline constexpr int64_t kNameRangeLimit = 100000;

struct RestrictName {
  RestrictName* next = nullptr;  // next of its bucket
  std::string text;              // upper case; a number's text as written
  double value = 0;              // missing for a name until INIT gives it a value
  int32_t kind = 1;              // 1 name, 0 number
};

struct RestrictTerm {
  RestrictName* first = nullptr;
  RestrictName* second = nullptr;  // a product's second factor, or null
  bool negative = false;
};

// Relations: 0 "=", 1 "<=", 2 ">=", 3 "<", 4 ">"; -1 none yet (BOUNDS).
struct RestrictionRecord {
  int32_t sequence = 0;  // the statement's number in the step
  // The record's name: the statement's label (name: RESTRICT ...), else its quoted label.
  std::string name;
  std::string label;
  std::vector<RestrictTerm> left, right;
  bool hasRight = false;
  int32_t relation = 0;
};

struct TestRecord {
  int32_t sequence = 0;
  std::string name;  // as a restriction's: the statement label, else the quoted label
  std::string label;
  std::vector<RestrictionRecord> equations;  // chained in order
  uint8_t kindBits = 0;                      // bit 128 >> n for test kind n
};

struct BoundItem {
  int32_t relation = -1;
  std::vector<RestrictName*> left, right;
};

struct RestrictionStore {
  std::deque<RestrictName> nameStorage;
  RestrictName* buckets[101] = {};
  int32_t nameCount = 0;
  std::vector<RestrictionRecord> restricts;
  std::vector<TestRecord> tests;
  std::vector<BoundItem> bounds;
  std::vector<RestrictName*> inits;  // the INIT names in order, their values set
};

// Puts a store in force for the fits of its lifetime and the one before back afterwards.
class ScopedRestrictionStore {
 public:
  ScopedRestrictionStore(RestrictionStore*& slot, RestrictionStore* store)
      : slot_(slot), saved_(slot) {
    slot = store;
  }
  ~ScopedRestrictionStore() { slot_ = saved_; }
  ScopedRestrictionStore(const ScopedRestrictionStore&) = delete;
  ScopedRestrictionStore& operator=(const ScopedRestrictionStore&) = delete;

 private:
  RestrictionStore*& slot_;
  RestrictionStore* saved_;
};

}  // namespace limdep
