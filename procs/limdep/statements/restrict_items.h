// The items of RESTRICT, TEST, BOUNDS and INIT statements and the store they fill: restriction
// records with their two term lists and relation, TEST records with their chained equations,
// label and test kinds, BOUNDS items with their two sides and relation, INIT values on the
// names, and the 101-bucket table of every name and number used (names upper-cased).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "procs/limdep/statements/statement_records.h"

namespace limdep {

struct ProcedureContext;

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

// The entry of a name or number item of the store (found or made): a text over 256 characters
// is cut after message (720, 12); INTERCEP becomes INTERCEPT after message (720, 74).
RestrictName* ldvRestrictNameOf(ProcedureContext& context, RestrictionStore& store,
                                const ProcWord& item);

// Reads one statement's items into the store. 0, or 3000 (a statement error) after a message
// of set 720; an item that does not parse names the item and its place.
int32_t ldvParseRestrictItems(ProcedureContext& context, RestrictionStore& store,
                              const ItemStatementRecord& record, int32_t sequence);
int32_t ldvParseTestItems(ProcedureContext& context, RestrictionStore& store,
                          const ItemStatementRecord& record, int32_t sequence);
int32_t ldvParseBoundItems(ProcedureContext& context, RestrictionStore& store,
                           const ItemStatementRecord& record);
int32_t ldvParseInitItems(ProcedureContext& context, RestrictionStore& store,
                          const ItemStatementRecord& record);

// Adds one TEST record of the given kind bits whose equations set each named parameter to 0,
// chained in the order given; names are entered upper-cased like the statements' names.
void ldvAddZeroTest(RestrictionStore& store, const std::vector<std::string>& names,
                    uint8_t kindBits);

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
