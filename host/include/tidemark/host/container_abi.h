// Binary interface of the container service `vxquill`, a sibling extension of the host that
// keeps ordered, keyed trees of caller-owned elements. The caller supplies the elements (their
// first two words belong to the container) and keeps one root word per tree; a container
// describes where the key sits in an element and what kind of key it is. Word N at byte 8N.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

// Key kinds of a container.
enum : uint32_t {
  kContainerKeyNumber = 4,  // a signed 64-bit number
  kContainerKeyText = 14,   // a pointer to UTF-16 text followed by its 32-bit length in units
  kContainerKeyDouble = 8,  // a double: missing values first (by their code), then numbers
  kContainerKeyBytes = 1,   // keyLength bytes held in the element, compared as unsigned bytes
};

// The key of kind kContainerKeyText as it sits in an element (and as find takes it).
struct ContainerTextKey {
  const char16_t* text;
  int32_t length;
};

// Describes a container (24 bytes): 1, the key's byte offset within an element, the key kind,
// 1, then the key's length in bytes for kContainerKeyBytes (1 to 65536; 0 for the other
// kinds). The key must lie past the element's first two words.
struct ContainerDescriptor {
  uint32_t one;        // byte 0
  uint32_t keyOffset;  // byte 4
  uint32_t keyKind;    // byte 8
  uint32_t one2;       // byte 12
  uint64_t keyLength;  // byte 16
};

// A container: the ordering rule for every tree whose root word is passed to it. It keeps no
// tree of its own, so one container serves any number of trees; callers serialise changes to
// one tree (finds may run together).
struct HostContainer {
  void* reserved0;
  void* reserved1;
  void (*release)(HostContainer* container);  // word 2
  void* reserved3[11];
  // word 14: inserts the element into the tree of *root. Gives the element now in the tree
  // under that key: the element itself, or the one already there (the new one is then not
  // linked). Null for a null root or element.
  void* (*insert)(HostContainer* container, void** root, void* element);
  // word 15: the element whose key equals *key (a ContainerTextKey, an int64_t, a double or
  // keyLength bytes, by the key kind), or null.
  void* (*find)(HostContainer* container, void* const* root, const void* key);
  // word 16: the element with the smallest key, or null for an empty tree.
  void* (*first)(HostContainer* container, void* const* root);
  // word 17: the element with the next larger key after the element, or null at the end.
  void* (*next)(HostContainer* container, void* const* root, const void* element);
};

// The service `vxquill` (its first words are an extension header).
struct ContainerService {
  uint64_t magic;                              // word 0: kExtensionMagic
  const char* name;                            // word 1: "vxquill"
  void (*release)(ContainerService* service);  // word 2
  ExtensionVersionQuery interfaceVersion;      // word 3
  ExtensionVersionQuery componentVersion;      // word 4
  void* reserved5[4];
  // word 9: a container for the descriptor; null (with a message to the sink) for a
  // descriptor that is not valid or when no memory is left. `name` labels messages.
  HostContainer* (*createContainer)(ContainerService* service,
                                    const ContainerDescriptor* descriptor, HostMessageSink* sink,
                                    const char* name);
};

}  // extern "C"

TM_PIN_SIZE(ContainerDescriptor, 24);
TM_PIN_OFFSET(ContainerTextKey, length, 8);
TM_PIN_WORD(HostContainer, release, 2);
TM_PIN_WORD(HostContainer, insert, 14);
TM_PIN_WORD(HostContainer, find, 15);
TM_PIN_WORD(HostContainer, first, 16);
TM_PIN_WORD(HostContainer, next, 17);
TM_PIN_WORD(ContainerService, release, 2);
TM_PIN_WORD(ContainerService, createContainer, 9);
