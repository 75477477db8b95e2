// The engine extension object: what moExtCreate hands a forecasting engine module at its entry.
// One zero-filled block from the extension's own pool holds the engine's header record (opened
// by the ExtensionHeader every extension carries), the interface block with the engine's
// factories, and the framework data that all model objects of the engine share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/create_settings.h"
#include "runtime/atomics.h"
#include "spec/xml_support.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/container_abi.h"
#include "tidemark/host/file_abi.h"
#include "tidemark/host/layout_pins.h"

struct ModelObject;

extern "C" {

// The engines' factories (interface block words 2 to 4).
typedef ModelObject* (*MoCreateFromTextOp)(ExtensionHeader* extension, int32_t encoding,
                                           const void* text, int64_t length,
                                           const CreateSettings* settings);
typedef ModelObject* (*MoCreateFromSpecOp)(ExtensionHeader* extension, const void* spec,
                                           const CreateSettings* settings);
typedef int32_t (*MoParseSpecOp)(ExtensionHeader* extension, int32_t encoding, const void* text,
                                 int64_t length, const CreateSettings* settings, void** out);

struct EngineFrameworkData;

struct EngineInterfaceBlock {
  void* reserved0;                    // word 0
  EngineFrameworkData* framework;     // word 1
  MoCreateFromTextOp createFromText;  // word 2
  MoCreateFromSpecOp createFromSpec;  // word 3 (null spec: the engine's default)
  MoParseSpecOp parseSpec;            // word 4
};

struct EngineFrameworkData {
  int32_t version[3];  // words 0-1: the component version (major, minor, level)
  int32_t reserved1;
  HostServices* host;              // word 2
  ExtensionHeader* extension;      // word 3: back pointer to the header (the object's start)
  HostPool* pool;                  // word 4: "QMOPool", which holds the whole extension object
  HostTracker* tracker;            // word 5: "QMOTracker"
  ContainerService* containers;    // word 6: `vxquill`
  HostLock* lock;                  // word 7: guards the one-time set-ups only
  HostMessageSink* parserSink;     // word 8: sink for setting up the shared parser (null)
  RtTaggedWord parserReady;        // words 9-10: 0, then 1 once the parser is set up
  XmlSupport parser;               // words 11-14: the shared spec parser
  UtilityService* utilityService;  // word 15: `vxtallow`, loaded on first snapshot use
  FileService* fileService;        // word 16: `vxbrant`, loaded with it
  RtTaggedWord snapshotReady;      // words 17-18: 0, then 1 once both services are loaded
  HostContainer* numberIndex;      // word 19: variables by their 64-bit sequence number
  HostContainer* nameIndex;        // word 20: names by counted UTF-16 text
  uint8_t closing;                 // word 21: set while the extension is being destroyed
  uint8_t reserved21[7];
};

// Creates the extension object of an engine. `headerSize` is the size of the engine's header
// record (at least an ExtensionHeader); `version` is the component version the header's
// component-version query gives. Gives 0 with the header in *out, -1 (no pool or memory, no
// container service, no tracker or lock) or -11 (an index could not be made); -3 for a null
// host, version or out, or a header size below an ExtensionHeader. Only the first two failures
// are reported through the sink (0x803fc002, severity 4); everything acquired is released.
int32_t moExtCreate(HostServices* host, HostMessageSink* sink, int64_t headerSize,
                    const int32_t version[3], const char* moduleName, ExtensionHeader** out);

// Releases everything the extension holds, in creation order undone, ending with its pool
// (which frees the extension object). Model objects still registered are destroyed by the
// tracker's release. Gives 0; a null header is ignored.
int32_t moExtDestroy(ExtensionHeader* header);

// Writes the component version given at creation, each number widened to 64 bits. Gives 0.
int32_t moExtGetVersion(ExtensionHeader* header, uint64_t* major, uint64_t* minor, uint64_t* level);

// The shared spec parser, set up on the first call under the extension lock; null when the
// set-up failed (the next call tries again) or for a null header.
XmlSupport* moExtGetParser(ExtensionHeader* header);

// Releases `vxtallow` and `vxbrant` when loaded and clears their words.
void moExtReleaseSnapServices(EngineFrameworkData* framework);

}  // extern "C"

// The framework data of an extension header made by moExtCreate; null for any other.
EngineFrameworkData* moExtFramework(ExtensionHeader* header);

// Words of the records, pinned.
TM_PIN_WORD(EngineInterfaceBlock, framework, 1);
TM_PIN_WORD(EngineInterfaceBlock, createFromText, 2);
TM_PIN_WORD(EngineInterfaceBlock, parseSpec, 4);
TM_PIN_SIZE(EngineInterfaceBlock, 8 * 5);
TM_PIN_WORD(EngineFrameworkData, host, 2);
TM_PIN_WORD(EngineFrameworkData, extension, 3);
TM_PIN_WORD(EngineFrameworkData, pool, 4);
TM_PIN_WORD(EngineFrameworkData, tracker, 5);
TM_PIN_WORD(EngineFrameworkData, containers, 6);
TM_PIN_WORD(EngineFrameworkData, lock, 7);
TM_PIN_WORD(EngineFrameworkData, parserSink, 8);
TM_PIN_WORD(EngineFrameworkData, parserReady, 9);
TM_PIN_WORD(EngineFrameworkData, parser, 11);
TM_PIN_WORD(EngineFrameworkData, parser.initialised, 14);
TM_PIN_WORD(EngineFrameworkData, utilityService, 15);
TM_PIN_WORD(EngineFrameworkData, fileService, 16);
TM_PIN_WORD(EngineFrameworkData, snapshotReady, 17);
TM_PIN_WORD(EngineFrameworkData, numberIndex, 19);
TM_PIN_WORD(EngineFrameworkData, nameIndex, 20);
TM_PIN_WORD(EngineFrameworkData, closing, 21);
TM_PIN_SIZE(EngineFrameworkData, 8 * 22);
