// The extension of a forecasting engine and the three entries of its interface block (create a
// model object from spec text, from a parsed spec record or from the engine's built-in spec,
// and parse spec text), the same for every engine. An engine describes itself once (its names,
// its spec reader, its object factory and its default spec) and the module entry hands that
// description to moCreateEngineExtension; the entries find it through the header's module data.
#pragma once

#include <cstdint>

#include "framework/create_settings.h"
#include "framework/engine_extension.h"
#include "framework/model_object.h"
#include "spec/spec_records.h"
#include "tidemark/host/abi.h"

extern "C" {

struct MoEngineDescription {
  const char* moduleName;       // the header's name, upper case ("VXGARNET")
  const int32_t* version;       // the component version (three numbers)
  const char* objectSource;     // trace module name of the objects and the create entries
  const char* parseSource;      // trace module name of the parse entry
  int32_t specKind;             // the SpecKind of the engine's documents
  const char* defaultSpecText;  // the built-in specification, 8-bit text
  // Reads spec text of `bytes` bytes into a record from the pool: 0 with *record, or a nonzero
  // status (the record then null). What the reader refuses or skips goes to `sink` (may be
  // null).
  int32_t (*readSpec)(const XmlSupport* parser, HostPool* pool, int32_t encoding, const void* text,
                      int64_t bytes, int32_t seasonLength, SpecHeader** record,
                      HostMessageSink* sink);
  void (*freeSpec)(SpecHeader* record);
  // A model object of the engine without a specification yet; null after a traced failure.
  ModelObject* (*createObject)(ExtensionHeader* header, const CreateSettings* settings);
  // Gives the object its specification from a record of the engine's kind, copying what it
  // keeps. 0, or the status to fail the creation with.
  int32_t (*adoptSpec)(ModelObject* object, const SpecHeader* record);
  // The destroy of the engine's objects.
  MgrTrackedDestroy destroyObject;
  // The module's normal-weight table: its entries and the routine that fills it.
  int32_t normalWeightCount;
  int32_t (*fillNormalWeights)(double* table);
};

// The built-in specification read for one season length, kept in the extension's pool.
struct MoDefaultSpec {
  int32_t seasonLength;
  const SpecHeader* record;
  MoDefaultSpec* next;
};

// The module data on the header's engine-data word.
struct MoEngineModule {
  const MoEngineDescription* description;
  double* normalWeights;  // the standard table of normal weights, filled once
  void* engineRecord;     // a record of the engine's own that its entry hangs here, or null
  // The built-in specification as read so far, one record per season length (newest first;
  // published atomically, added under the extension lock).
  MoDefaultSpec* defaultSpecs;
};

// Builds an engine's extension: moExtCreate with the description's name and version, the module
// data with its filled normal-weight table, and the three entries below in the interface block.
// Null when the framework cannot be created (reported by it) or memory fails (0x803FC002
// reported through the sink, the extension destroyed).
ExtensionHeader* moCreateEngineExtension(HostServices* host, HostMessageSink* sink,
                                         const MoEngineDescription* description);

// Interface block word 4: parses spec text (`length` bytes; a negative encoding is 62) into a
// record from the extension pool. 0 with the record in *out; -11 without a parser, -3 without
// an out, -17 for text that does not parse, -14 for another kind of document.
int32_t moEngineParseSpec(ExtensionHeader* header, int32_t encoding, const void* text,
                          int64_t length, const CreateSettings* settings, void** out);

// Word 2: a model object from spec text of `length` characters (UTF-16 for encoding 25, whose
// byte count is twice that; a negative encoding is 62), or null.
ModelObject* moEngineCreateFromText(ExtensionHeader* header, int32_t encoding, const void* text,
                                    int64_t length, const CreateSettings* settings);

// Word 3: a model object from a parsed record of the engine's kind (copied), or from the built-in
// specification when `spec` is null; null on failure (-3 traced for a record of another kind).
ModelObject* moEngineCreateFromSpec(ExtensionHeader* header, const void* spec,
                                    const CreateSettings* settings);

}  // extern "C"

// The module data of an engine's extension, or null for a header without one.
const MoEngineModule* moEngineModule(ExtensionHeader* header);
