// The builder's writer operations over its name tree, value-record owner and options. The
// runtime's value records carry no storage for 64-bit integers (kinds 2 and 6), so the copies
// made here complete those records themselves: an I64 scalar or array is never lost in a copy.
#include "manager/writer_operations.h"

#include <cstring>

#include "manager/xmlis_text.h"
#include "runtime/text_buffer.h"

namespace {

// Completes a record of kind 2 or 6 made by rtCreateVarRecord from `source` with `mode`: the
// scalar is copied; an array gets storage of capacity elements (copied with kRtValueCopyData)
// or refers to the source's elements.
int32_t completeWideIntegers(XmlWriter* builder, uint32_t mode, const ValueRecord& source,
                             ValueRecord* record) {
  if (record->type == kItemInt64) {
    record->words[0] = source.words[0];
    return 0;
  }
  if (record->type != kItemInt64Array) return 0;
  if ((mode & kRtValueAllocStorage) == 0) {
    record->words[0] = source.words[0];
    return 0;
  }
  record->capacity = source.capacity == 0 ? source.count : source.capacity;
  record->words[0] = 0;
  if (record->capacity == 0) return 0;
  HostPool* pool = builder->values.pool;
  auto* data = static_cast<int64_t*>(
      pool->allocate(pool, int64_t{record->capacity} * int64_t{sizeof(int64_t)}, 0));
  if (data == nullptr) return kWriterNoMemory;
  if ((mode & kRtValueCopyData) != 0 && source.count > 0)
    std::memcpy(data, reinterpret_cast<const void*>(static_cast<uintptr_t>(source.words[0])),
                static_cast<size_t>(source.count) * sizeof(int64_t));
  record->words[0] = reinterpret_cast<uintptr_t>(data);
  return 0;
}

// The checks that rtCreateVarRecord makes for the kinds with a data pointer, made here for
// the 64-bit integer array, which the runtime holds without one.
bool wideArrayCopyable(uint32_t mode, const ValueRecord& source) {
  if (source.type != kItemInt64Array || (mode & kRtValueAllocStorage) == 0) return true;
  if (source.count < 0 || source.capacity < 0) return false;
  if (source.capacity != 0 && source.capacity < source.count) return false;
  return (mode & kRtValueCopyData) == 0 || source.count == 0 || source.words[0] != 0;
}

// A record made from `source` in the builder's value blocks.
int32_t makeRecord(XmlWriter* builder, uint32_t mode, const ValueRecord& source,
                   ValueRecord** out) {
  if (!wideArrayCopyable(mode, source)) return kWriterBadRequest;
  if (const int32_t status = rtCreateVarRecord(&builder->values, mode, &source, out); status != 0)
    return status;
  return completeWideIntegers(builder, mode, source, *out);
}

}  // namespace

int32_t mgrWriterPosition(XmlWriter* builder, uint32_t flags, int32_t count,
                          const NamePathItem* path) {
  if (builder == nullptr || builder->tree == nullptr) return kWriterBadRequest;
  if (count > 0 && path == nullptr) return kWriterBadRequest;
  const int32_t status = rtNameTreeMove(builder->tree, &builder->cursor, flags, count, path);
  return status < 0 ? rtMapEngineStatus(status) : 0;
}

int32_t mgrWriterAddItem(XmlWriter* builder, uint32_t flags, const char16_t* name,
                         ValueRecord* value) {
  if (builder == nullptr || builder->tree == nullptr || value == nullptr || name == nullptr ||
      name[0] == u'\0')
    return kWriterBadRequest;
  // An item that holds a value cannot also be a group: its value would have no place in the
  // text.
  const NameTreeNode* at = builder->cursor.node;
  if (at != nullptr && at != builder->tree->root && at->value != nullptr) return kWriterBadRequest;

  ValueRecord* record = value;
  if ((flags & kWriterAddKeepRecord) == 0) {
    const uint32_t mode = (flags & kWriterAddCopyElements) != 0
                              ? kRtValueAllocStorage | kRtValueCopyData
                              : kRtValueReferData;
    if (const int32_t status = makeRecord(builder, mode, *value, &record); status != 0)
      return status;
  }
  const int32_t status =
      rtNameTreeAdd(builder->tree, &builder->cursor.node, kNameAddByReference, name, -1, record);
  return status < 0 ? rtMapEngineStatus(status) : 0;
}

int32_t mgrWriterMakeValue(XmlWriter* builder, const ValueRecord* source, ValueRecord** out) {
  if (out != nullptr) *out = nullptr;
  if (builder == nullptr || source == nullptr || out == nullptr) return kWriterBadRequest;
  ValueRecord* record = nullptr;
  if (const int32_t status = makeRecord(builder, kRtValueAllocStorage, *source, &record);
      status != 0)
    return status;
  *out = record;
  return 0;
}

int32_t mgrWriteXmlisHeader(XmlWriter* builder, char16_t** text, int64_t* length) {
  if (text != nullptr) *text = nullptr;
  if (length != nullptr) *length = -1;
  if (builder == nullptr || builder->tree == nullptr || text == nullptr || length == nullptr)
    return kWriterBadRequest;

  TextBuffer buffer{};
  rtBufferInit(&buffer, static_cast<HostPool*>(builder->options.memoryService));
  XmlisText out(&buffer);
  const XmlWriterOptions& options = builder->options;
  int32_t status = xisWriteHeader(out, options.content, options.source, options.semantic);
  for (const NameTreeNode* item = builder->tree->root->firstChild; status == 0 && item != nullptr;
       item = item->newerSibling)
    status = mgrWriteItem(out, item);
  if (status == 0) status = out.put(u"</XMLIS>\n");
  if (status == 0) status = out.flush();
  if (status != 0) {
    rtBufferRelease(&buffer);
    return status;
  }
  *text = buffer.text;
  *length = buffer.length;
  return 0;
}
