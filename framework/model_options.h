// The numbered options of a model object (operation words 3 and 4) and the reset to defaults
// (word 2): the framework's codes (ModelOptionCode), their value types, the read-only codes, the
// time interval set by name, and the defaults a new or reset object starts with. Engines answer
// their own codes and hand every other code to these operations.
#pragma once

#include <cstdint>
#include <cstring>

#include "framework/model_object.h"
#include "framework/model_option_codes.h"
#include "framework/operation_records_abi.h"
#include "tidemark/host/layout_pins.h"

// Longest interval name the INTERVAL option takes, in units (8-bit objects: bytes).
inline constexpr int32_t kMoIntervalNameCapacity = 22;

// Values of options and attributes are read and written through the caller's addresses, which
// need not be aligned.
template <class T>
T moLoadValue(const void* address) {
  T value;
  std::memcpy(&value, address, sizeof(T));
  return value;
}
template <class T>
void moSaveValue(void* address, T value) {
  std::memcpy(address, &value, sizeof(T));
}

extern "C" {

// Word 2, exclusive lock: empties the symbol store, the variable store, the snapshot store and
// the data pool, clears the dependent, results, variable table and parameter list, and puts
// the default option values back. The name, settings, pools, sink and lock are kept. 0 or -2.
int32_t moReset(ModelObject* object);

// Word 3, exclusive lock: sets option `code` from the value at `value` (for kMoOptionTimeValues
// and kMoOptionEnginePointer `value` itself is the value). 0; -2 lock refused; -3 unknown or
// read-only code, null address or bad value; -11 no transcoder; -1 or -11 when the snapshot store
// cannot be opened.
int32_t moSetOption(ModelObject* object, int32_t code, const void* value);

// Word 4, shared lock: writes option `code` to `result`. 0; -2; -3 unknown or write-only code
// or null address; -4 for kMoOptionVariableTableRows without a variable table; -11 no
// transcoder.
int32_t moGetOption(ModelObject* object, int32_t code, void* result);

}  // extern "C"

// Puts the default option values into the state: significance 0.05, interval OBS, selection by
// RMSE, progress notifications on, the season length from the settings, the engine field -1 and
// the input span markers.
void moSetDefaultOptions(ModelPrivateState* state);
