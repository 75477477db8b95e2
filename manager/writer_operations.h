// The document builder's writer operations, which the model manager installs in words 1, 2, 3
// and 6 of every builder it creates (score_item_store.h): moving the cursor, adding an item,
// making an empty value with storage, and writing the whole tree as an XMLIS document.
// Tree statuses reach the callers through rtMapEngineStatus.
#pragma once

#include <cstdint>

#include "runtime/document_builder.h"

// Statuses of the writer operations that callers tell apart.
enum : int32_t {
  kWriterBadRequest = -1,  // a null or bad argument, a name too long, a lock refused
  kWriterNoMemory = -5,
  kWriterNameTaken = -6,
  kWriterNotFound = -8,
};

// Flags of mgrWriterAddItem.
enum : uint32_t {
  kWriterAddCopyElements = 1,  // copy the elements into the builder (else refer to them)
  kWriterAddKeepRecord = 2,    // store the caller's record itself (e.g. one from MakeValue)
};

// Moves the builder's cursor along `count` names (bit 0 of flags: from the cursor, else from
// the root), creating missing levels; with bit 0 and a count below 0 it climbs -count levels.
// Gives 0, -1 for a null builder or a missing path, else the mapped tree status (-8 not found,
// -1 name too long, -6 name taken, -5 no memory, -1 lock refused).
int32_t mgrWriterPosition(XmlWriter* builder, uint32_t flags, int32_t count,
                          const NamePathItem* path);

// Adds the leaf `name` (zero-terminated, 1 to 32 units) at the cursor holding `value`; the
// cursor stays. With kWriterAddKeepRecord the record itself is stored, else a copy (elements
// copied with kWriterAddCopyElements, referred to otherwise; scalars and the sparse-matrix
// header words always copied). Gives 0; -1 for a null builder, name or value, an empty name,
// a cursor on an item that already holds a value, or a record that cannot be copied; -5 no
// memory; the mapped tree status otherwise (-6 name taken, -1 name longer than 32 units).
int32_t mgrWriterAddItem(XmlWriter* builder, uint32_t flags, const char16_t* name,
                         ValueRecord* value);

// Makes a builder-owned record with the source's kind, count and capacity and uninitialised
// storage for capacity (0: count) elements. Gives 0; -1 for a null source (or builder, or
// out) or a capacity below the count; -5 no memory.
int32_t mgrWriterMakeValue(XmlWriter* builder, const ValueRecord* source, ValueRecord** out);

// Writes the builder's tree as an XMLIS document into a text buffer over the builder's memory
// service (a HostPool: the caller frees the text with its word 4) and hands back the text and
// its length in UTF-16 units. The tree is left as it was, so the document can be written
// again. On failure the text is released, *text is null, *length -1, and the status is given:
// -1 for a null argument or a bad value, -2 or -11 from the buffer, -9999 for a value that
// cannot be written.
int32_t mgrWriteXmlisHeader(XmlWriter* builder, char16_t** text, int64_t* length);
