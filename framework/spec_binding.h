// Binding a model specification's symbols to the caller's variables before a model is
// estimated, the variable table that records each binding, and table word 24 that reads it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/model_object.h"
#include "framework/object_text.h"
#include "framework/operation_records_abi.h"
#include "framework/symbols.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

// Word 24 (shared lock): kind 0 the role flags (32-bit); 1 the address of the symbol's name; 2
// the address of the variable's name; 4 the trend-curve name of the symbol's curve bit, else
// the symbol's name (a MoCountedName copied to out); 5 the curve bit (32-bit); 6 the address of
// the row's two name addresses. 0; -4 without a table; -3 a bad row or kind; -2.
int32_t moGetVariableTableEntry(ModelObject* object, int32_t row, int32_t kind, void* out);

}  // extern "C"

// Binds the first symbol to the dependent variable and every other symbol without variables to
// the variable of its name. 0; -4 no dependent, a kind that is not the variable's role, or a
// symbol naming a series that was not added; -1. A trend-curve symbol without a variable of its
// name stays unbound: the engine makes its values.
int32_t moBindSpecSymbols(ModelObject* object);
// Builds the variable table (one row per binding, the dependent's first) from the data pool,
// replacing an earlier one. 0; -1.
int32_t moBuildVariableTable(ModelObject* object);
