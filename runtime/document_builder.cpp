// The document builder's creation and close. Everything it holds lives in its own pool, so a
// close is one tree release and one pool release.
#include "runtime/document_builder.h"

#include <cstring>

#include "runtime/host_binding.h"
#include "tidemark/host/creation_records.h"

namespace {

constexpr int32_t kWriterBadOptions = -1;
constexpr int32_t kWriterNoMemory = -5;
constexpr int32_t kWriterNotInstalled = -1;

// Stand-ins for the writer's operations until the document writer installs its own: they
// report that the operation is not there instead of calling through a null word.
int32_t positionNotInstalled(XmlWriter*, uint32_t, int32_t, const NamePathItem*) {
  return kWriterNotInstalled;
}
int32_t addItemNotInstalled(XmlWriter*, uint32_t, const char16_t*, ValueRecord*) {
  return kWriterNotInstalled;
}
int32_t makeValueNotInstalled(XmlWriter*, const ValueRecord*, ValueRecord** out) {
  if (out != nullptr) *out = nullptr;
  return kWriterNotInstalled;
}
int32_t writeNotInstalled(XmlWriter*, char16_t** text, int64_t* length) {
  if (text != nullptr) *text = nullptr;
  if (length != nullptr) *length = -1;
  return kWriterNotInstalled;
}

}  // namespace

int32_t rtCreateXmlWriter(const XmlWriterOptions* options, XmlWriter** out) {
  if (out != nullptr) *out = nullptr;
  if (options == nullptr || out == nullptr || options->containerService == nullptr ||
      options->memoryService == nullptr || options->content.length == 0)
    return kWriterBadOptions;
  HostServices* host = rtHost();
  if (host == nullptr) return kWriterNoMemory;
  const HostPoolAttributes poolRecord = hostPoolAttributes();
  HostPool* pool = host->createPool(host, &poolRecord, nullptr, nullptr);
  if (pool == nullptr) return kWriterNoMemory;
  auto* builder = static_cast<XmlWriter*>(pool->allocate(pool, sizeof(XmlWriter), kPoolZeroFill));
  if (builder == nullptr) {
    pool->release(pool);
    return kWriterNoMemory;
  }
  builder->pool = pool;
  builder->position = positionNotInstalled;
  builder->addItem = addItemNotInstalled;
  builder->makeValue = makeValueNotInstalled;
  builder->writeDocument = writeNotInstalled;
  builder->close = rtWriterClose;
  builder->options = *options;
  builder->values.pool = pool;

  const NameTreeSettings settings{options->containerService, pool, pool, nullptr, 0,
                                  kNameTreeWithLock};
  if (const int32_t status = rtNameTreeCreate(&settings, &builder->tree); status != 0) {
    pool->release(pool);
    return rtMapEngineStatus(status);
  }
  *out = builder;
  return 0;
}

int32_t rtWriterClose(XmlWriter* builder) {
  if (builder == nullptr) return 0;
  HostPool* pool = builder->pool;
  rtNameTreeRelease(builder->tree, 0);
  if (pool != nullptr) pool->release(pool);  // frees the builder itself too
  return 0;
}
