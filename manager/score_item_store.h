// The score item store: the document builder of the runtime with the model manager's writer
// operations installed, holding a tree of named, typed items that is written as one XMLIS
// document. The score-document writers create a store, place items with xisSetCursor and
// xisAddItem (values made by xisNewValue where the store should own the storage), serialise
// it with xisSerialize, and close it through its word 7 (rtWriterClose).
#pragma once

#include <cstdint>

#include "manager/writer_operations.h"
#include "manager/xmlis_text.h"
#include "runtime/document_builder.h"

// The store is a document builder; its settings are the builder's options (container
// service, memory service for the text, content, source and semantic names); an item's value
// is a ValueRecord whose type word is one of the item kinds of xmlis_text.h.
using XmlisStore = XmlWriter;
using XmlisSettings = XmlWriterOptions;
using ItemValue = ValueRecord;

// Creates a store (rtCreateXmlWriter) and installs the writer operations in its words 1, 2, 3
// and 6. The settings' memory service must be a HostPool: the serialised text is allocated
// from it. Gives 0; -1 when the container service, the memory service or the content name is
// missing; -5 when no memory; a mapped tree status when the name tree cannot be made.
int32_t mgrCreateScoreItemStore(const XmlisSettings* settings, XmlisStore** out);

// The store's operations, called through its table (a null store gives -1).
inline int32_t xisSetCursor(XmlisStore* store, uint32_t flags, int32_t count,
                            const NamePathItem* names) {
  return store != nullptr ? store->position(store, flags, count, names) : -1;
}
inline int32_t xisAddItem(XmlisStore* store, uint32_t flags, const char16_t* name,
                          ItemValue* value) {
  return store != nullptr ? store->addItem(store, flags, name, value) : -1;
}
inline int32_t xisNewValue(XmlisStore* store, const ItemValue* templateValue, ItemValue** value) {
  if (store == nullptr) {
    if (value != nullptr) *value = nullptr;
    return -1;
  }
  return store->makeValue(store, templateValue, value);
}
inline int32_t xisSerialize(XmlisStore* store, char16_t** text, int64_t* length) {
  if (store == nullptr) {
    if (text != nullptr) *text = nullptr;
    if (length != nullptr) *length = -1;
    return -1;
  }
  return store->writeDocument(store, text, length);
}
