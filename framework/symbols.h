// The symbols of a model object: the names a model specification gives its series (the
// dependent, inputs, events, trend curves), kept in declaration order and in a keyed container
// of their upper-cased names; declaring them (by name or as trend curves from a flag word),
// finding one to bind a variable to it, and visiting them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/model_object.h"
#include "framework/object_text.h"
#include "framework/operation_records_abi.h"
#include "tidemark/host/container_abi.h"
#include "tidemark/host/layout_pins.h"

// Trend-curve bits.
enum : uint32_t {
  kMoCurveLinear = 0x1,
  kMoCurveQuadratic = 0x2,
  kMoCurveCubic = 0x4,
  kMoCurveLogistic = 0x8,
  kMoCurveLogarithmic = 0x10,
  kMoCurveExponential = 0x20,
  kMoCurveHyperbolic = 0x40,
  kMoCurvePower = 0x80,
  kMoCurveSeasonal = 0x100,
  kMoCurveInverseExponential = 0x200,
  kMoCurveInverse = 0x400,
};

extern "C" {

// One variable bound to a symbol.
struct MoSymbolLink {
  MoSymbolLink* next;
  MoVariable* variable;
};

// A symbol. The first two words belong to the container; the key sits at byte 16.
struct MoSymbol {
  void* containerWords[2];
  ContainerTextKey key;  // byte 16: the upper-cased name
  char16_t upper[32];
  MoCountedName asWritten;  // 16-bit length, then the units
  MoSymbol* next;           // declaration order
  MoSymbolLink* firstVariable;
  MoSymbolLink* lastVariable;
  int32_t number;  // declaration number, from 0
  int32_t flags;
  uint32_t curveBit;  // 0 for symbols that are not trend curves
};

struct MoSymbolStore {
  HostContainer* container;  // "MSTavl": UTF-16 keys at byte 16
  void* root;
  MoSymbol* first;  // the dependent's symbol comes first
  MoSymbol* last;
  int32_t count;
  MoSymbol* free;  // unused symbols of the newest block
  int64_t freeCount;
  MoSymbolLink* freeLinks;
  int64_t freeLinkCount;
  int64_t linkCount;
  uint32_t trendCurves;    // the curve bits of the declared symbols
  int32_t kind2Counts[4];  // kind-2 symbols: all, trend curves, with flag 0x10, the others
};

// Word 20: declares a symbol by the caller's name (UTF-16 for UTF-16 objects, else 8-bit).
// 0; -3 a length outside 1 to 32 or kind 1; -4 while the symbols are visited; -1; -12; -2.
int32_t moDeclareSymbolOp(ModelObject* object, int32_t flags, const void* name, int32_t length);
// Word 21: binds the variable to the symbol of that name. 0; -3 bad length or null variable;
// -13 no symbol store or no such symbol; -4 the symbol's kind is not the variable's role; -1;
// -2.
int32_t moFindSymbol(ModelObject* object, const void* name, int32_t length, MoVariable* variable);
// Calls the visitor for each symbol in declaration order until it gives nonzero. 0; -4 when a
// visit is already running (visitors may not declare symbols either).
int32_t moForEachSymbol(ModelObject* object, MoSymbolVisitor visitor, void* argument);

}  // extern "C"

TM_PIN_OFFSET(MoSymbol, key, 16);

// Declares a symbol with a UTF-16 name (1 to 32 units), without lock or checks of the caller's
// side. 0; -1 no memory or no symbol store; -12 the name is taken.
int32_t moDeclareSymbol(ModelObject* object, int32_t flags, const char16_t* name, int32_t length);
// Declares a symbol of flags 0x40 for each curve bit 0x1 to 0x200 set in the word, lowest
// first; -2 (and nothing declared) when a bit outside 0x3FF is set. 0, -1, -12.
int32_t moDeclareTrendCurves(ModelObject* object, uint32_t curveWord);
// Appends the variable to the symbol's variables and adds the symbol's flags above the kind to
// the variable's role flags. 0; -4 the kind is not the role; -1 no memory.
int32_t moBindSymbol(ModelPrivateState* state, MoSymbol* symbol, MoVariable* variable);

// Empties the symbol store (moReset): no symbols, no counts; the blocks stay in the data pool.
void moResetSymbolStore(ModelPrivateState* state);
// Releases the symbol store and its container (moDestroy).
void moReleaseSymbolStore(ModelPrivateState* state);
