// The state of the spec-service extension as its nodes and services use it: the host, the
// extension pool and tracker, the container service with the one container that orders every
// node's variable index, the extension lock and the XML support record. The extension's entry
// fills it; word 0 of the extension's interface block points at it.
#pragma once

#include <cstdint>

#include "spec/xml_support.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/container_abi.h"

struct SpecExtensionState {
  HostServices* host;
  ExtensionHeader* header;
  HostPool* pool;  // "ZOLMPool"
  HostTracker* tracker;
  ContainerService* treeService;
  HostContainer* variableTree;  // orders every node's variable index (key 24 bytes in)
  HostLock* lock;
  XmlSupport xml;
  uint8_t closing;  // set while the extension is being destroyed
};

// The extension state behind a header (word 0 of its interface block); null when there is none.
inline SpecExtensionState* specExtensionOf(const ExtensionHeader* header) {
  if (header == nullptr || header->interfaceBlock == nullptr) return nullptr;
  return *static_cast<SpecExtensionState* const*>(header->interfaceBlock);
}
