// The spec-service extension and its SpecService: the extension's entry builds a header whose
// interface block opens services and creates standalone nodes; a service is a client's registry
// of named spec nodes that counts the references it hands out and gives every node the client's
// journal, text encoding and transcoder. Clients reach a service through its operation table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/atomics.h"
#include "spec/spec_extension.h"
#include "spec/spec_node.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/container_abi.h"
#include "tidemark/host/layout_pins.h"

struct SpecService;
struct SpecServiceState;

// What the caller of open gives.
struct SpecServiceOptions {
  int32_t encoding;            // of every text the client passes (25: UTF-16)
  HostMessageSink* journal;    // the client's message sink, or null: the service makes one
  uint8_t locked;              // create a lock and take it in every registry operation
  uint8_t named;               // keep nodes by the names the client gives (else "1", "2", ...)
  HostTranscoder* transcoder;  // or null: one is had from the language service when needed
};

// One registered node. The first two words are the registry tree's links; the key pair sits 16
// bytes in, over the upper-cased name.
struct SpecRegistryEntry {
  void* treeLinks[2];
  ContainerTextKey key;
  SpecNode* node;
  RtTaggedWord references;   // changed only by atomic add; tag 3157 while registered
  char16_t name[32];         // upper-cased
  SpecRegistryEntry* chain;  // scratch link while the tree is rebuilt after a removal
};
TM_PIN_OFFSET(SpecRegistryEntry, key, 16);

// The service's operation table; the field for word N sits at byte 8N.
struct SpecServiceTable {
  void* reserved0;
  SpecServiceState* state;                                                               // word 1
  ExtensionHeader* extension;                                                            // word 2
  SpecServiceOptions* options;                                                           // word 3
  int32_t (*clear)(SpecService* service);                                                // word 4
  int32_t (*reportStatus)(SpecService* service, int32_t status, HostMessageSink* sink);  // 5
  void* reserved6;
  SpecNode* (*getNode)(SpecService* service, const SpecNodeSettings* settings,
                       HostMessageSink* sink, int32_t* status);                       // word 7
  int32_t (*nextNode)(SpecService* service, void** cursor, SpecNode** node);          // word 8
  SpecNode* (*findNode)(SpecService* service, const char16_t* name, int64_t length);  // 9
};
TM_PIN_WORD(SpecServiceTable, state, 1);
TM_PIN_WORD(SpecServiceTable, options, 3);
TM_PIN_WORD(SpecServiceTable, clear, 4);
TM_PIN_WORD(SpecServiceTable, reportStatus, 5);
TM_PIN_WORD(SpecServiceTable, getNode, 7);
TM_PIN_WORD(SpecServiceTable, nextNode, 8);
TM_PIN_WORD(SpecServiceTable, findNode, 9);

// The handle: laid out like every tracked object of the extension (magic, a zero word, destroy
// in word 2, then the table), so the tracker's cleanup can close it.
struct SpecService {
  uint64_t magic;  // kExtensionMagic
  void* reserved1;
  int32_t (*destroy)(SpecService* service);  // word 2: specServiceClose
  SpecServiceTable* table;                   // word 3
};
TM_PIN_WORD(SpecService, destroy, 2);
TM_PIN_WORD(SpecService, table, 3);

// The extension's interface block (header word 9).
struct SpecInterfaceBlock {
  SpecExtensionState* state;  // word 0
  SpecService* (*openService)(ExtensionHeader* extension, const SpecServiceOptions* options,
                              HostMessageSink* sink, void* unused);  // word 1
  SpecNode* (*createStandaloneNode)(ExtensionHeader* extension, const SpecNodeSettings* settings,
                                    HostMessageSink* sink);  // word 2
};
TM_PIN_WORD(SpecInterfaceBlock, openService, 1);
TM_PIN_WORD(SpecInterfaceBlock, createStandaloneNode, 2);

// ---- The extension ----

// Builds the extension over the host: its pool "ZOLMPool", the container service with the
// variable-index container, the lock, the XML support and the tracker that destroys what is
// still open when the extension goes. Null (reported through the sink) when any is missing.
ExtensionHeader* specCreateExtension(HostServices* host, HostMessageSink* sink);

// Destroys the extension: every service and standalone node still open, then what it holds. 0.
int32_t specDestroyExtension(ExtensionHeader* header);

// ---- Services ----

// Opens a service (interface word 1). Null, reported through the sink, when it cannot be had.
SpecService* specOpenService(ExtensionHeader* extension, const SpecServiceOptions* options,
                             HostMessageSink* sink, void* unused);

// The node registered under the settings' name (1 to 32 units, upper-cased), with one more
// reference, or a new node with one reference. Status 0; -3 for a missing or bad name or
// settings, -2 when the lock cannot be taken or the name appeared meanwhile, -1 without memory.
SpecNode* specServiceGetNode(SpecService* service, const SpecNodeSettings* settings,
                             HostMessageSink* sink, int32_t* status);

// The node registered under the name (case aside), or null; no reference is added.
SpecNode* specServiceFindNode(SpecService* service, const char16_t* name, int64_t length);

// Walks the registry in name order: a null *cursor starts at the first name. Stores the node
// (null past the last) and moves the cursor. 0, -2 when the lock cannot be taken, -3 for a null
// cursor place or node place.
int32_t specServiceNextNode(SpecService* service, void** cursor, SpecNode** node);

// Releases one reference of a registered node (its destroy word); the last one destroys it and
// removes its name. 0, or -2 when the lock cannot be taken.
int32_t specServiceReleaseNode(SpecNode* node);

// Destroys every registered node whatever its count and empties the registry. 0 or -2.
int32_t specServiceClear(SpecService* service);

// Destroys every registered node and releases the service. 0.
int32_t specServiceClose(SpecService* service);

// Reports a status from -1 to -11 with its host message (empty name) through the sink, or the
// service's journal when the sink is null. 1 when a message was issued, else 0.
int32_t specServiceReportStatus(SpecService* service, int32_t status, HostMessageSink* sink);
