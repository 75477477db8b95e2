// The document builder: a name tree whose nodes are a score document's items and whose values
// are ValueRecords, with its own host pool so that closing it frees everything at once. Its
// handle is a table of operations; positioning, adding items, making values and writing the
// XMLIS text are the document writer's (the model manager's), which installs them in words
// 1, 2, 3 and 6. Until it does, those words give -1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/name_tree.h"
#include "runtime/value_record.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/container_abi.h"
#include "tidemark/host/layout_pins.h"

// The options of a document: the container service, the writer's memory service (any
// non-null word the writer needs), and three counted names: content, source and semantic.
struct XmlWriterOptions {
  ContainerService* containerService;
  void* memoryService;
  NamePathItem content;  // required (length > 0)
  NamePathItem source;
  NamePathItem semantic;
};

struct XmlWriter;
typedef int32_t (*XmlWriterPosition)(XmlWriter* builder, uint32_t flags, int32_t count,
                                     const NamePathItem* path);
typedef int32_t (*XmlWriterAddItem)(XmlWriter* builder, uint32_t flags, const char16_t* name,
                                    ValueRecord* value);
typedef int32_t (*XmlWriterMakeValue)(XmlWriter* builder, const ValueRecord* source,
                                      ValueRecord** out);
typedef int32_t (*XmlWriterWrite)(XmlWriter* builder, char16_t** text, int64_t* length);

struct XmlWriter {
  HostPool* pool;                        // word 0
  XmlWriterPosition position;            // word 1
  XmlWriterAddItem addItem;              // word 2
  XmlWriterMakeValue makeValue;          // word 3
  void* reserved4;                       // word 4
  void* reserved5;                       // word 5
  XmlWriterWrite writeDocument;          // word 6
  int32_t (*close)(XmlWriter* builder);  // word 7: rtWriterClose
  XmlWriterOptions options;
  ValueRecordOwner values;  // value-record block state, over the builder's pool
  NameTree* tree;
  NameTreeCursor cursor;
};
TM_PIN_WORD(XmlWriter, position, 1);
TM_PIN_WORD(XmlWriter, addItem, 2);
TM_PIN_WORD(XmlWriter, makeValue, 3);
TM_PIN_WORD(XmlWriter, writeDocument, 6);
TM_PIN_WORD(XmlWriter, close, 7);

// Makes a builder: -1 when the options lack the container service, the memory service or the
// content name (or out is null); -5 when no pool or memory can be had (no host included); a
// tree status mapped by rtMapEngineStatus when its name tree cannot be made. Gives 0.
int32_t rtCreateXmlWriter(const XmlWriterOptions* options, XmlWriter** out);

// Releases the builder's name tree (without freeing its memory) and then its pool, which
// frees everything the builder allocated. A null builder is accepted. Gives 0.
int32_t rtWriterClose(XmlWriter* builder);
