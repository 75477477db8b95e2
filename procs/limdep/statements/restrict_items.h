// The items of RESTRICT, TEST, BOUNDS and INIT statements read into the restriction store
// (frame/restriction_store.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/restriction_store.h"
#include "procs/limdep/frame/statement_records.h"

namespace limdep {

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

}  // namespace limdep
