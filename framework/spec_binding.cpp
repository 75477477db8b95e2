// Binding the specification's symbols to variables during prepare, the variable table built
// from the bindings, and the table's entries for the engines and the model manager.
#include "framework/spec_binding.h"

#include <algorithm>
#include <cstring>

#include "framework/model_guard.h"
#include "framework/output_names.h"
#include "framework/status_trace.h"
#include "framework/variable_store.h"

namespace {

int32_t fail(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kMoSourceHelpers, line);
}

// Compares variable addresses, not names, across all links of the symbol.
bool boundTo(const MoSymbol* symbol, const MoVariable* variable) {
  for (const MoSymbolLink* link = symbol->firstVariable; link != nullptr; link = link->next) {
    if (link->variable == variable) return true;
  }
  return false;
}

}  // namespace

// Stops at the first failure and leaves the bindings already made in place. A repeated call is
// harmless to them: the dependent is tested with boundTo, and later symbols that have a variable
// are passed over.
int32_t moBindSpecSymbols(ModelObject* object) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return kMoBadArgument;
  MoSymbolStore* store = state->symbols;
  if (store == nullptr || store->first == nullptr) return 0;
  MoSymbol* first = store->first;
  if (state->dependent == nullptr) return fail(object, kMoNotAllowed, __LINE__);
  // The first symbol is bound to the dependent whatever name it was written with; the other
  // symbols are matched by name.
  if (!boundTo(first, state->dependent)) {
    const int32_t status = moBindSymbol(state, first, state->dependent);
    if (status != 0) return fail(object, status, __LINE__);
  }
  for (MoSymbol* symbol = first->next; symbol != nullptr; symbol = symbol->next) {
    if (symbol->firstVariable != nullptr) continue;
    MoVariable* variable =
        moStoreFind(state->variables, symbol->asWritten.units, symbol->asWritten.length);
    if (variable == nullptr) {
      // Reached only when no variable has the symbol's name, so a variable the caller added under
      // a trend curve's name takes precedence over the engine's values.
      if ((symbol->flags & kMoSymbolTrendCurve) != 0) continue;
      return fail(object, kMoNotAllowed, __LINE__);  // a series the caller did not add
    }
    const int32_t status = moBindSymbol(state, symbol, variable);
    if (status != 0) return fail(object, status, __LINE__);
  }
  return 0;
}

// Rows follow symbol order, then link order within a symbol, so a symbol with two variables takes
// two consecutive rows.
int32_t moBuildVariableTable(ModelObject* object) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return kMoBadArgument;
  // The old table is dropped and its row count zeroed before the new one is allocated, so a failed
  // allocation leaves the object without a table and not with a pointer to freed memory.
  if (state->variableTable != nullptr) {
    state->dataPool->free(state->dataPool, state->variableTable);
    state->variableTable = nullptr;
    state->variableTableRows = 0;
  }
  MoSymbolStore* store = state->symbols;
  // linkCount sizes the table, while the loops below fill it by walking the links without a bounds
  // check. The count must therefore agree with the links actually chained to the symbols.
  const int64_t rows = store != nullptr ? store->linkCount : 0;
  // At least one row is allocated, so a table without bindings is still non-null and a reader gets
  // a bad-row status and not the status for having no table.
  auto* table = static_cast<MoVariableTableRow*>(state->dataPool->allocate(
      state->dataPool, std::max<int64_t>(1, rows) * sizeof(MoVariableTableRow), kPoolZeroFill));
  if (table == nullptr) return fail(object, kMoNoMemory, __LINE__);
  int32_t n = 0;
  for (MoSymbol* symbol = store != nullptr ? store->first : nullptr; symbol != nullptr;
       symbol = symbol->next) {
    for (MoSymbolLink* link = symbol->firstVariable; link != nullptr; link = link->next) {
      MoVariableTableRow& row = table[n++];
      row.variable = link->variable;
      row.symbol = symbol;
      // The names are addresses inside the variable and the symbol, so a row is valid only as long
      // as both live. The role flags are copied and keep their value until the table is rebuilt.
      row.variableName = &link->variable->name->asWritten;
      row.symbolName = &symbol->asWritten;
      row.roleFlags = link->variable->roleFlags;
      row.curveBit = symbol->curveBit;
    }
  }
  state->variableTable = table;
  state->variableTableRows = n;
  return 0;
}

// `out` is untyped: its target must have the type that `kind` implies, as nothing here can check
// it. The lock covers the call only, so the addresses given by kinds 1, 2 and 6 are used after it
// has been released.
extern "C" int32_t moGetVariableTableEntry(ModelObject* object, int32_t row, int32_t kind,
                                           void* out) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return kMoBadArgument;
  MoObjectLock lock(state, MoLockMode::kShared);
  if (lock.refused()) return fail(object, kMoLockRefused, __LINE__);
  if (state->variableTable == nullptr) return fail(object, kMoNotAllowed, __LINE__);
  if (row < 0 || row >= state->variableTableRows || out == nullptr) {
    return fail(object, kMoBadArgument, __LINE__);
  }
  const MoVariableTableRow& entry = state->variableTable[row];
  switch (kind) {
    case 0:
      *static_cast<int32_t*>(out) = entry.roleFlags;
      return 0;
    case 1:
      *static_cast<const MoCountedName**>(out) = entry.symbolName;
      return 0;
    case 2:
      *static_cast<const MoCountedName**>(out) = entry.variableName;
      return 0;
    case 4: {
      auto* name = static_cast<MoCountedName*>(out);
      // A result of 0 means the curve bit gave no name, and the symbol's own name is copied
      // instead.
      if (moTrendCurveName(entry.curveBit, name) == 0) *name = *entry.symbolName;
      return 0;
    }
    case 5:
      *static_cast<uint32_t*>(out) = entry.curveBit;
      return 0;
    // This address points into the table row itself, so it dies when moBuildVariableTable replaces
    // the table. The caller reads two consecutive addresses from here, which makes the order of
    // the row's name fields part of the interface.
    case 6:
      *static_cast<const MoCountedName* const**>(out) = &entry.variableName;
      return 0;
    default:
      return fail(object, kMoBadArgument, __LINE__);
  }
}
