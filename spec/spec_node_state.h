// The private state of a spec node and the helpers its files share (messages through the node's
// filter, counting by kind, copying texts into the node pool). The node's object, table and state
// are one zero-filled allocation.
#pragma once

#include <cstdint>
#include <string_view>

#include "spec/spec_extension.h"
#include "spec/spec_node.h"

struct SpecNodeState {
  char16_t name[32];
  int32_t nameLength;
  void* registryEntry;  // for a node of a service
  SpecNodeSettings settings;
  SpecNodeView view;
  HostServices* host;
  ExtensionHeader* extension;
  HostPool* ownerPool;  // the pool the node was allocated from
  HostPool* nodePool;   // every text, list and entry of the node
  HostTranscoder* transcoder;
  HostMessageSink* journal;
  void* userValue;
  SpecManager* manager;
  SpecEntry rootEntry;
  ModelSelection rootList;
  // The variable index.
  SpecVariableRow* freeRows;
  SpecVariableRow* indexHead;
  SpecVariableRow* indexTail;
  void* indexRoot;
  int64_t indexCount;
  int64_t freeCount;
  int64_t capacity;
  SpecMessageFilter* messageFilter;
  int64_t trackerHandle;
  uint8_t ownedByService;
  uint8_t loaded;  // a list was loaded since the last reset
};

// The object, its table and its state in one block.
struct SpecNodeObject {
  SpecNode node;
  SpecNodeTable table;
  SpecNodeState state;
};

inline SpecNodeState* specStateOf(SpecNode* node) {
  return node != nullptr && node->table != nullptr ? node->table->state : nullptr;
}

namespace spec_node {

// The extension behind the node.
SpecExtensionState* extensionOf(const SpecNodeState* state);

// Whether a message of this severity (4 error, 3 warning) may be issued: a journal is needed;
// a message filter decides, else the quiet flag.
bool mayReport(const SpecNodeState* state, int32_t severity);

// Where the readers report the values they refuse and the names they skip in the node's
// documents: the node's journal when the node is not quiet; nowhere when it is, or when a
// message filter decides (the filter is asked once per message the node itself issues, and a
// reader's messages are not the node's).
HostMessageSink* readerSink(const SpecNodeState* state);

// Issues a host message with one or two names as arguments, when allowed.
void report(const SpecNodeState* state, int32_t severity, uint32_t message, std::u16string_view a);
void report(const SpecNodeState* state, int32_t severity, uint32_t message, std::u16string_view a,
            std::u16string_view b);

// Counts a registered entry by its kind.
void countKind(SpecNodeState* state, int32_t kind);

// Copies a document into the node pool as UTF-16 (through the node's transcoder when it has one;
// then `length` is in bytes). 0, -1 without memory or -9 when the conversion fails.
int32_t copyText(SpecNodeState* state, const void* text, int64_t length, char16_t** out,
                 int32_t* outLength);

// Fills the view from the root (as a load and the summary do).
void fillView(SpecNodeState* state);

// Compacts a list after a filtered load or clone: a selection list loses its null members and
// its empty member lists and gives -8 when more than one member is left; member lists are
// compacted the same way. 0 or the first -8.
int32_t compactList(ModelSelection* list);

// Empties the variable index.
void clearIndex(SpecNodeState* state);

}  // namespace spec_node
