// Names in a model object's own text form: the object's two transcoders (made on first use
// through the host's language service), names converted between 8-bit text and UTF-16, and
// the counted 32-unit names that the variable store, the symbols and the output tables share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/model_object.h"
#include "framework/operation_records_abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

// Converts `length` bytes of 8-bit text in the object's encoding to UTF-16 through the
// object's transcoder. Gives the units written (at most `capacity`), or -1 when there is no
// transcoder, the conversion fails or the result does not fit.
int32_t moTranscodeName(ModelObject* object, const char* text, int32_t length, char16_t* buffer,
                        int32_t capacity);

// Writes a UTF-16 name into the field in the object's text form: at most 32 units for UTF-16
// objects; otherwise transcoded into the 32-byte buffer (length -1 when that fails). Gives 0,
// or -3 for a null object, field or buffer.
int32_t moNameToWide(ModelObject* object, const char16_t* name, int32_t length, MoNameField* out);

}  // extern "C"

// True when the object's names and spec text are UTF-16.
bool moObjectIsWide(const ModelPrivateState* state);

// The object's transcoder from its encoding to UTF-16 (toWide) or back, made on first use.
// Without a language service prints "Unable to get NLS extension\n" at level 4 on the
// object's sink and gives null with *status -11; a failed creation gives null with -11.
HostTranscoder* moObjectTranscoder(ModelPrivateState* state, bool toWide, int32_t* status);

// A caller's name (UTF-16 for UTF-16 objects, else 8-bit text in the object's encoding) as
// UTF-16 units in out[0..32). Gives the unit count (1 to 32), or -3 when the name is empty,
// does not convert or is longer than 32 units, or -11 when no transcoder can be had.
int32_t moNameFromCaller(ModelPrivateState* state, const void* name, int32_t length, char16_t* out);

// Copies a UTF-16 name into a counted name and its upper-cased key (both blank-filled to 32
// units; the key through the language service's upper-casing).
void moFillNames(const char16_t* name, int32_t length, MoCountedName* asWritten, char16_t* key);
