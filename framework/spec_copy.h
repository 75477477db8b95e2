// Copying the common part of a parsed specification record into another record of the same
// kind, as an engine does when it is handed a caller's record: the kind and header words, the
// label text and the declared symbols, all allocated from the target's pool, so that the copy
// lives as long as the engine's object and not as the caller's record.
#pragma once

#include <cstdint>

#include "spec/spec_records.h"

// Copies source's header into target, whose pool is kept (target's earlier label and symbols
// are not released: the target is expected empty). 0, or 0x803FC002 when memory fails, with
// whatever was copied released again.
int32_t moCopySpecRecord(const SpecHeader* source, SpecHeader* target);
