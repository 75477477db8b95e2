// The named objects of the distributed bootstrap. The master writes "PELT_DATA" (the BY group's
// series record and its arrays) and "PELT_SPEC" (the run options and the model description with
// its variable parts); a node reads them, runs its chunks and writes one "PELT_BOOTVAR" per chunk
// (its number, status and seed range, the result record's head and its block of sums), which
// the master reads into its own chunk of that number.
//
// Every object is a versioned envelope (magic, version, kind, payload length) around its
// payload. A reader refuses, with kUvcGridObjectRefused and before it allocates or copies
// anything that lies past the end, an object that is short, of another version or kind, whose
// counts are negative or do not add up to its length, or (for a chunk) that does not match the
// master's layout of that chunk. Records travel as their images in this build's layout (every
// process of a launch runs the same program); pointer words are rewritten by the reader.
#pragma once

#include <cstdint>
#include <vector>

#include "tidemark/host/task_runner_abi.h"
#include "ucengine/bootstrap.h"
#include "ucengine/pelt_abi.h"

inline constexpr char kUvcDataObject[] = "PELT_DATA";
inline constexpr char kUvcSpecObject[] = "PELT_SPEC";
inline constexpr char kUvcBootvarObject[] = "PELT_BOOTVAR";

// The bytes of each object. The spec refuses (kUvcModelRefused) a model whose given start
// values it cannot size.
int32_t uvcEncodeSeriesData(const UvcSeriesData& series, std::vector<uint8_t>& out);
int32_t uvcEncodeRunSpec(const UvcRunOptions& options, const uv_ucm& model,
                         std::vector<uint8_t>& out);
void uvcEncodeChunk(int32_t index, const UvcChunk& chunk, std::vector<uint8_t>& out);

// Readers: the records rebuilt with their arrays in `pool`. 0, kUvcGridObjectRefused, or
// kUvcMissingService without memory.
int32_t uvcDecodeSeriesData(const uint8_t* bytes, int64_t length, HostPool* pool,
                            UvcSeriesData& series);
int32_t uvcDecodeRunSpec(const uint8_t* bytes, int64_t length, HostPool* pool,
                         UvcRunOptions& options, uv_ucm** model);
// Copies a chunk's sums into chunks[its number], whose layout they must match.
int32_t uvcDecodeChunk(const uint8_t* bytes, int64_t length, UvcChunk* chunks, int32_t count);

// The task runner's callbacks. The writer of a distribute request: "PELT_DATA" and "PELT_SPEC"
// of the instance's BY group into the store. The reader of a run request: every "PELT_BOOTVAR"
// of one node's answer into the instance's chunks.
int32_t uvcWriteGridData(void* instance, void* store);
int32_t uvcReadBootstrapResult(void* instance, void* store);

// A node: every chunk of its share (number modulo shareCount == share) as "PELT_BOOTVAR".
int32_t uvcWriteChunkResults(TaskRunnerStore* store, const UvcChunk* chunks, int32_t count,
                             int32_t share, int32_t shareCount);
