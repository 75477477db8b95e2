// What every caller of the combination engine's model object does the same way: the object
// made from its creation record on first use and reset on a later one, destroyed once, and each
// source added as a variable bound to a symbol of its name (or "_SOURCE<k>" when the engine
// cannot take that name). The model manager and the score evaluator both drive the engine so.
#pragma once

#include <cstdint>
#include <string_view>

#include "engines/combine/combine_options.h"
#include "framework/create_settings.h"
#include "framework/model_object.h"
#include "framework/variable_store.h"
#include "tidemark/host/abi.h"

// Outcomes of combineOpenObject.
enum class CombineOpenResult : int32_t {
  kReady = 0,        // a new object, or the kept one reset
  kNotCreated = 1,   // the engine gave no object (its extension or interface block missing)
  kResetFailed = 2,  // the kept object refused its reset (the status in *resetStatus)
};

// Makes `object` ready for a run: creates it from `record` through the engine's interface block
// when it is null, else resets it. The object stays the caller's (see combineDestroyObject).
CombineOpenResult combineOpenObject(ExtensionHeader* engine, const CombineCreateRecord& record,
                                    const CreateSettings& settings, ModelObject*& object,
                                    int32_t* resetStatus);

// Destroys the object (if any) and clears the pointer.
void combineDestroyObject(ModelObject*& object);

// Adds source `index` (counted from 0) as a variable of role 3 bound to a symbol of kind 3 of
// its name; a name the engine refuses (too long, or taken by an earlier source) is replaced by
// "_SOURCE<index + 1>". 0 with *variable set, -1 when the engine runs out of memory, else the
// status of the failing call under the replacement name.
int32_t combineAddSource(ModelObject* object, std::u16string_view name, size_t index,
                         MoVariable** variable);
