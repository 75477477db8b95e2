// What an engine adds to the framework's model object when it creates one: its own engine lock,
// named pools for what its runs build, and the release of its engine data (the model data word)
// back to the extension pool when the object is destroyed.
#pragma once

#include <cstdint>

#include "framework/create_settings.h"
#include "framework/model_object.h"
#include "tidemark/host/abi.h"

// A model object of an engine: moCreate's object with `dataBytes` zero-filled bytes of engine
// data from the extension pool on its model-data word and the engine's destroy installed. Null
// after a failure, traced at extension level under `source` when the data cannot be had.
ModelObject* moCreateEngineObject(ExtensionHeader* header, const CreateSettings* settings,
                                  int64_t dataBytes, MgrTrackedDestroy destroy, const char* source);

// The engine lock of an object whose creation settings ask for a lock, into *out (null when
// they do not). 0, or -1 when the host gives no lock.
int32_t moCreateEngineLock(ModelObject* object, HostLock** out);

// A named pool of the host, or null.
HostPool* moCreateEnginePool(HostServices* host, const char* name);

// Releases the pool when there is one and clears the pointer.
void moReleasePool(HostPool*& pool);

// Gives the object's engine data back to the extension pool and clears the model data word.
void moFreeEngineData(ModelObject* object);
