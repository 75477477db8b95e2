// The text-valued options of a model object: the time interval set and read by name, the model
// specification's name and the object's name. Texts are UTF-16 for UTF-16 objects and 8-bit text
// in the object's encoding otherwise, converted through the object's transcoders. Each routine
// gives a status and reports nothing itself.
#pragma once

#include <cstdint>

#include "framework/model_object.h"

// kMoOptionIntervalName set: parses the zero-terminated name into the object's interval. -3 for a
// name of more than 22 units (bytes), one that does not convert, or one the parser refuses; -11
// when no transcoder can be had. The interval changes only when the name parses.
int32_t moSetIntervalName(ModelPrivateState* state, const void* value);
// kMoOptionIntervalName read: the interval's name, zero-terminated (at most 22 units or bytes
// before the zero). -3 when the name does not fit 22 bytes once converted; -11 without a
// transcoder.
int32_t moGetIntervalName(ModelPrivateState* state, void* result);
// kMoOptionSpecName read: the label of the engine's model specification, blank-padded to 256 units
// or bytes behind its length (MoSpecNameUnits or MoSpecNameBytes). Length 0 without a label.
int32_t moGetSpecName(ModelPrivateState* state, void* result);
// kMoOptionObjectNameBytes set: the object name from zero-terminated 8-bit text of at most 32
// bytes.
int32_t moSetObjectNameBytes(ModelPrivateState* state, const char* value);
// kMoOptionObjectName set and read: the object name as a counted UTF-16 text (MoObjectName).
int32_t moSetObjectNameUnits(ModelPrivateState* state, const void* value);
int32_t moGetObjectNameUnits(const ModelPrivateState* state, void* result);
