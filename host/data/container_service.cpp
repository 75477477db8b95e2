// The container service `vxquill`: ordered trees of caller-owned elements, keyed by UTF-16
// text, a 64-bit number, a double or a run of bytes held in the element. Each tree is a treap whose
// links are the element's first two words and whose priorities are a hash of the element's address,
// so no further per-element state is needed and the expected depth stays logarithmic whatever the
// order of inserts.
#include <cstring>
#include <new>

#include "host/platform/host_impl.h"
#include "host/data/value_order.h"
#include "tidemark/host/container_abi.h"

namespace host {
namespace {

struct Container {
  HostContainer table;  // first: the table pointer is the container
  uint32_t keyOffset = 0;
  uint32_t keyKind = 0;
  uint32_t keyLength = 0;  // kContainerKeyBytes
};

Container* containerOf(HostContainer* table) { return reinterpret_cast<Container*>(table); }

// The element's two link words.
void*& leftOf(void* element) { return static_cast<void**>(element)[0]; }
void*& rightOf(void* element) { return static_cast<void**>(element)[1]; }

// splitmix64 finaliser of the address: a well-spread priority for the treap.
uint64_t priorityOf(const void* element) {
  uint64_t z = reinterpret_cast<uintptr_t>(element) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

const void* keyOf(const Container* c, const void* element) {
  return static_cast<const unsigned char*>(element) + c->keyOffset;
}

// Orders text keys unit by unit as unsigned numbers, a shorter prefix first.
int compareText(const ContainerTextKey& a, const ContainerTextKey& b) {
  const int32_t common = a.length < b.length ? a.length : b.length;
  for (int32_t i = 0; i < common; ++i) {
    if (a.text[i] != b.text[i]) return a.text[i] < b.text[i] ? -1 : 1;
  }
  return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
}

int compareKeys(const Container* c, const void* a, const void* b) {
  if (c->keyKind == kContainerKeyText) {
    ContainerTextKey ka, kb;
    std::memcpy(&ka, a, sizeof ka);
    std::memcpy(&kb, b, sizeof kb);
    if (ka.length < 0) ka.length = 0;
    if (kb.length < 0) kb.length = 0;
    return compareText(ka, kb);
  }
  if (c->keyKind == kContainerKeyDouble) {
    double da, db;
    std::memcpy(&da, a, sizeof da);
    std::memcpy(&db, b, sizeof db);
    return compareDataValues(da, db);
  }
  if (c->keyKind == kContainerKeyBytes) return std::memcmp(a, b, c->keyLength);
  int64_t na, nb;
  std::memcpy(&na, a, sizeof na);
  std::memcpy(&nb, b, sizeof nb);
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

// Inserts below *slot; gives the element that holds the key afterwards. Rotations keep the
// larger priority above.
void* insertAt(const Container* c, void** slot, void* element) {
  void* node = *slot;
  if (node == nullptr) {
    leftOf(element) = nullptr;
    rightOf(element) = nullptr;
    *slot = element;
    return element;
  }
  const int order = compareKeys(c, keyOf(c, element), keyOf(c, node));
  if (order == 0) return node;
  if (order < 0) {
    void* result = insertAt(c, &leftOf(node), element);
    void* child = leftOf(node);
    if (result == element && priorityOf(child) > priorityOf(node)) {
      leftOf(node) = rightOf(child);
      rightOf(child) = node;
      *slot = child;
    }
    return result;
  }
  void* result = insertAt(c, &rightOf(node), element);
  void* child = rightOf(node);
  if (result == element && priorityOf(child) > priorityOf(node)) {
    rightOf(node) = leftOf(child);
    leftOf(child) = node;
    *slot = child;
  }
  return result;
}

void* containerInsert(HostContainer* table, void** root, void* element) {
  if (table == nullptr || root == nullptr || element == nullptr) return nullptr;
  return insertAt(containerOf(table), root, element);
}

void* containerFind(HostContainer* table, void* const* root, const void* key) {
  if (table == nullptr || root == nullptr || key == nullptr) return nullptr;
  const Container* c = containerOf(table);
  void* node = *root;
  while (node != nullptr) {
    const int order = compareKeys(c, key, keyOf(c, node));
    if (order == 0) return node;
    node = order < 0 ? leftOf(node) : rightOf(node);
  }
  return nullptr;
}

void* containerFirst(HostContainer* table, void* const* root) {
  if (table == nullptr || root == nullptr || *root == nullptr) return nullptr;
  void* node = *root;
  while (leftOf(node) != nullptr) node = leftOf(node);
  return node;
}

// The successor is found from the root, since elements keep no parent link.
void* containerNext(HostContainer* table, void* const* root, const void* element) {
  if (table == nullptr || root == nullptr || element == nullptr) return nullptr;
  const Container* c = containerOf(table);
  const void* key = keyOf(c, element);
  void* successor = nullptr;
  void* node = *root;
  while (node != nullptr) {
    if (compareKeys(c, key, keyOf(c, node)) < 0) {
      successor = node;
      node = leftOf(node);
    } else {
      node = rightOf(node);
    }
  }
  return successor;
}

void containerRelease(HostContainer* table) { delete containerOf(table); }

struct ServiceObject {
  ContainerService table;
};

HostContainer* serviceCreateContainer(ContainerService*, const ContainerDescriptor* descriptor,
                                      HostMessageSink* sink, const char* name) {
  const char* label = name != nullptr ? name : "container";
  const bool knownKind =
      descriptor != nullptr &&
      (descriptor->keyKind == kContainerKeyText || descriptor->keyKind == kContainerKeyNumber ||
       descriptor->keyKind == kContainerKeyDouble ||
       (descriptor->keyKind == kContainerKeyBytes && descriptor->keyLength >= 1 &&
        descriptor->keyLength <= 65536));
  if (descriptor == nullptr || descriptor->keyOffset < 2 * sizeof(void*) || !knownKind) {
    sinkPrint(sink, 4,
              u"The container %hs cannot be made: its key must lie after the first two words "
              u"of an element and be a text (kind 14), a number (kind 4), a double (kind 8) or "
              u"1 to 65536 bytes (kind 1).",
              label);
    return nullptr;
  }
  auto* container = new (std::nothrow) Container{};
  if (container == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  container->keyOffset = descriptor->keyOffset;
  container->keyKind = descriptor->keyKind;
  container->keyLength = static_cast<uint32_t>(descriptor->keyLength);
  HostContainer& t = container->table;
  t.release = containerRelease;
  t.insert = containerInsert;
  t.find = containerFind;
  t.first = containerFirst;
  t.next = containerNext;
  return &container->table;
}

void serviceRelease(ContainerService* table) { delete reinterpret_cast<ServiceObject*>(table); }

void* createContainerService(HostServices*, HostMessageSink* sink) {
  auto* service = new (std::nothrow) ServiceObject{};
  if (service == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  ContainerService& t = service->table;
  fillSiblingHeader(t, "vxquill", serviceRelease);
  t.createContainer = serviceCreateContainer;
  return &service->table;
}

}  // namespace

void registerContainerService(HostImpl& host) {
  host.registerSibling("vxquill", createContainerService);
}

}  // namespace host
