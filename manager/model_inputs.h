// What a candidate's model object needs from the caller besides the series: the input series
// its specification's symbols name (from the caller's series store, through the list entry's
// Input mappings), and the parameter values the caller gives for the series, list and model.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "framework/model_object.h"
#include "manager/output_rows.h"
#include "manager/session_state.h"

// Adds every input symbol of the object (trend curves aside, which the engine makes) as an
// input variable with the store's values, attached up to `needed` positions (the model's
// window; 0: all the values): one that covers them is referred to rather than copied, and one
// the caller's generator made is flagged as such. A symbol the caller's series do not name is
// looked up under the event the list entry's Event mapping gives it (flagged as an event, and
// counted in `use` apart from the plain inputs). Gives the number of inputs bound, or -9
// (kMgrFailure) after warning that a symbol's series is not in the store, the store's negative
// status after warning that it could not be read, or -5 when the engine refuses one (warned
// when it refuses the name) or fails.
struct MgrInputUse {
  int32_t plain = 0;     // inputs of the caller's series or generator, under their own names
  int32_t events = 0;    // events the list entry maps a symbol to
  int32_t outliers = 0;  // of those, the outlier events (LS... or AO... names)
};
int32_t mgrBindInputs(MgrSessionState& session, const ModelNode& node, ModelObject* object,
                      bool selecting = false, int64_t needed = 0, MgrInputUse* use = nullptr);

// How a record of the caller's series store is bound to a model symbol.
struct MgrStoredBinding {
  int64_t needed = 0;        // positions the model needs (0: none asked)
  int32_t inclusion = 0;     // 1: the model has no intercept or level of its own
  int32_t dataVariable = 0;  // 1: the name is the symbol's own data-variable name
  uint8_t mark = 0;          // the mapping's mark: the inputs are not to be differenced
};

// Binds the store's record `storeName` to the model symbol `symbol`: each column (all, or all
// but the last, the record's constant, when the record is marked and the model has an intercept
// or level of its own) becomes an input variable under the column's name with role flags 0x2 |
// 0x20, plus 0x100 when the record reaches the needed positions, 0x40 for a data-variable name
// (else 0x10), 0x80 when the record or the mapping marks it; the column's values are attached
// (the stored length) unless the engine knew the variable already, and the variable is bound to
// the symbol. Gives the number of columns bound; -5 after warning that the store holds no such
// record (or there is no store), after warning that the engine refuses a name, or when the
// engine fails.
int32_t mgrBindStoredSeries(MgrSessionState& session, const ModelNode& node, ModelObject* object,
                            const MgrStoredBinding& binding, std::u16string_view storeName,
                            std::u16string_view symbol);

// Whether the caller's series store holds a record of several columns under the name.
bool mgrHasStoredRecord(const MgrSessionState& session, std::u16string_view name);

// The caller's values of the input a model symbol names (through the list entry's Input
// mappings): 0 with the values and their count, 1 when the store has no such series (or no
// store is given), or the store's negative status.
// True when the caller's series store gives the input's data series the control-variable role.
bool mgrIsControlVariable(const MgrSessionState& session, const ModelNode& node,
                          std::u16string_view symbol);

// A series the caller's generator makes (caller value 0) comes through the session's store of
// generated series: made once (under the store's mutex), -23 once the generator had no such
// data, -5 when it failed otherwise; outside a selection (`selecting` false) the generator is
// told that the series is used.
int32_t mgrFindInput(const MgrSessionState& session, const ModelNode& node,
                     std::u16string_view symbol, const double** values, int64_t* count,
                     bool selecting = false);

// Whether the input series of the data name is the caller's generator's to make: the caller's
// store declares it with a role other than plain data, or does not hold it and the generator
// takes the name. False without a generator.
bool mgrIsGeneratedInput(const MgrSessionState& session, std::u16string_view dataName);
// The data name of a model symbol: the list entry's Input mapping, else the symbol itself.
std::u16string_view mgrInputDataName(const ModelNode& node, std::u16string_view symbol);

// The session's store of generated series (caller holds the store's mutex): the entry of the
// name, made empty (state 0) when there is none.
MgrCallerStores::StoredSeries& mgrGeneratedEntry(const MgrSessionState& session,
                                                 std::u16string_view name);
// Asks the generator for an entry's values (the working length, the usable observations as
// data): 0 complete; -23 the generator has no such data (the entry is failed for the session);
// -5 it failed otherwise (the entry stays empty, to be asked again). The caller holds the
// store's mutex or is the only one touching the entry.
int32_t mgrFillGenerated(const MgrSessionState& session, MgrCallerStores::StoredSeries& entry);
// Rebuilds the view of the generated series (result 21) after entries were filled (caller holds
// the store's mutex).
void mgrPublishGenerated(const MgrSessionState& session);

// Hands the caller's parameter values for (series, the node's list, the node) to the object:
// 0 handed over, 1 none given for that path, -5 an entry whose factor, lag or shift is not a
// 32-bit whole number or that the engine refuses (entries handed over before stay), or the
// store's negative status.
int32_t mgrAddParameterSpecs(MgrSessionState& session, const ModelNode& node, ModelObject* object);

// The estimate rows of a model whose parameters are all held at the caller's values (run mode
// 4) when its engine gives none: one row per given value for (series, the node's list, the
// node), names as handed to the engine (trimmed, upper case), the first value word as the
// estimate and no standard error, t value or p value. Appends nothing when none are given.
void mgrHeldParameterRows(const MgrSessionState& session, const ModelNode& node,
                          std::vector<EstimatesRow>& out);
