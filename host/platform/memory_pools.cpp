// Host memory pools. Small blocks come from per-size-class free lists carved out of large
// chunks; larger blocks are allocated one by one. Every block carries a small header so that
// free and realloc know its size. With TM_POOL_SEPARATE_BLOCKS (sanitizer builds) or the
// setting TIDEMARK_POOL_SEPARATE every block is a separate allocation, so that the
// sanitizers see each block's bounds. A pool may be shared by threads: a mutex guards it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "host/platform/host_impl.h"
#include "runtime/memory_need.h"

namespace host {
namespace {

constexpr int64_t kAlignment = 16;
constexpr int kSizeClasses = 8;  // 16, 32, ..., 2048 bytes of payload
constexpr int64_t kLargestSmallBlock = int64_t{16} << (kSizeClasses - 1);
constexpr int64_t kChunkBytes = 64 * 1024;
// Blocks from this size on are first checked against the memory the process may still take: the
// system grants far more than it holds and kills the process when the pages are touched, so a
// block beyond the headroom is refused here (the caller's out-of-memory path) instead.
constexpr int64_t kCheckedBlockBytes = int64_t{64} << 20;

// Precedes every block. Separate blocks are also linked in a list for empty/release.
struct alignas(kAlignment) BlockHeader {
  int64_t size;       // payload capacity in bytes
  int32_t sizeClass;  // -1 for a separately allocated block
  int32_t reserved;
  BlockHeader* prev;  // separate blocks only
  BlockHeader* next;
  int64_t requested;  // bytes the caller asked for: the contents a reallocation keeps
};
static_assert(sizeof(BlockHeader) % kAlignment == 0);

struct FreeBlock {
  FreeBlock* next;
};

struct Chunk {
  Chunk* next;
  int64_t used;
  alignas(kAlignment) unsigned char bytes[1];
};

struct Pool {
  HostPool table;  // first: the table pointer is the pool
  std::string name;
  std::mutex mutex;
  bool separateBlocks = false;
  BlockHeader separate{};  // sentinel of the list of separate blocks
  Chunk* chunks = nullptr;
  FreeBlock* freeLists[kSizeClasses] = {};
};

Pool* poolOf(HostPool* table) { return reinterpret_cast<Pool*>(table); }

int sizeClassFor(int64_t size) {
  int cls = 0;
  int64_t capacity = 16;
  while (capacity < size) {
    capacity <<= 1;
    ++cls;
  }
  return cls;
}

void* payloadOf(BlockHeader* header) { return header + 1; }
BlockHeader* headerOf(void* payload) { return static_cast<BlockHeader*>(payload) - 1; }

void* allocateSeparate(Pool* pool, int64_t size) {
  void* raw = std::malloc(sizeof(BlockHeader) + static_cast<size_t>(size));
  if (raw == nullptr) return nullptr;
  auto* header = static_cast<BlockHeader*>(raw);
  header->size = size;
  header->sizeClass = -1;
  header->prev = &pool->separate;
  header->next = pool->separate.next;
  if (header->next != nullptr) header->next->prev = header;
  pool->separate.next = header;
  return payloadOf(header);
}

void freeSeparate(BlockHeader* header) {
  header->prev->next = header->next;
  if (header->next != nullptr) header->next->prev = header->prev;
  std::free(header);
}

void* allocateSmall(Pool* pool, int64_t size) {
  const int cls = sizeClassFor(size);
  if (FreeBlock* block = pool->freeLists[cls]) {
    pool->freeLists[cls] = block->next;
    return block;
  }
  const int64_t capacity = int64_t{16} << cls;
  const int64_t need = static_cast<int64_t>(sizeof(BlockHeader)) + capacity;
  Chunk* chunk = pool->chunks;
  if (chunk == nullptr || chunk->used + need > kChunkBytes) {
    chunk = static_cast<Chunk*>(std::malloc(offsetof(Chunk, bytes) + kChunkBytes));
    if (chunk == nullptr) return nullptr;
    chunk->next = pool->chunks;
    chunk->used = 0;
    pool->chunks = chunk;
  }
  auto* header = reinterpret_cast<BlockHeader*>(chunk->bytes + chunk->used);
  chunk->used += need;
  header->size = capacity;
  header->sizeClass = cls;
  return payloadOf(header);
}

void* allocateUnlocked(Pool* pool, int64_t size, uint32_t flags) {
  if (size < 0 || size > (int64_t{1} << 46)) return nullptr;
  const int64_t asked = std::max<int64_t>(size, 1);
  if (asked >= kCheckedBlockBytes && !rtMemoryNeed(asked).fits) return nullptr;
  void* block = (pool->separateBlocks || asked > kLargestSmallBlock) ? allocateSeparate(pool, asked)
                                                                     : allocateSmall(pool, asked);
  if (block == nullptr) return nullptr;
  headerOf(block)->requested = size;
  if (flags & kPoolZeroFill) std::memset(block, 0, static_cast<size_t>(size));
  return block;
}

void freeUnlocked(Pool* pool, void* block) {
  if (block == nullptr) return;
  BlockHeader* header = headerOf(block);
  if (header->sizeClass < 0) {
    freeSeparate(header);
    return;
  }
  auto* free = static_cast<FreeBlock*>(block);
  free->next = pool->freeLists[header->sizeClass];
  pool->freeLists[header->sizeClass] = free;
}

void* reallocateUnlocked(Pool* pool, void* block, int64_t size, uint32_t flags) {
  if (block == nullptr) return allocateUnlocked(pool, size, flags);
  BlockHeader* header = headerOf(block);
  const int64_t kept = header->requested;
  auto zeroTail = [&](void* target) {
    if ((flags & kPoolZeroFill) && size > kept)
      std::memset(static_cast<unsigned char*>(target) + kept, 0, static_cast<size_t>(size - kept));
  };
  // A small block that still holds the new size stays where it is.
  if (size >= 0 && size <= header->size && header->sizeClass >= 0) {
    zeroTail(block);
    header->requested = size;
    return block;
  }
  void* fresh = allocateUnlocked(pool, size, 0);
  if (fresh == nullptr) return nullptr;  // the old block stays valid
  std::memcpy(fresh, block, static_cast<size_t>(std::min(kept, size)));
  zeroTail(fresh);
  freeUnlocked(pool, block);
  return fresh;
}

void emptyUnlocked(Pool* pool) {
  while (pool->separate.next != nullptr) freeSeparate(pool->separate.next);
  while (Chunk* chunk = pool->chunks) {
    pool->chunks = chunk->next;
    std::free(chunk);
  }
  std::fill(std::begin(pool->freeLists), std::end(pool->freeLists), nullptr);
}

void* poolAllocate(HostPool* table, int64_t size, uint32_t flags) {
  Pool* pool = poolOf(table);
  std::lock_guard lock(pool->mutex);
  return allocateUnlocked(pool, size, flags);
}

void poolFree(HostPool* table, void* block) {
  Pool* pool = poolOf(table);
  std::lock_guard lock(pool->mutex);
  freeUnlocked(pool, block);
}

void* poolReallocate(HostPool* table, void* block, int64_t size, uint32_t flags) {
  Pool* pool = poolOf(table);
  std::lock_guard lock(pool->mutex);
  return reallocateUnlocked(pool, block, size, flags);
}

void poolEmpty(HostPool* table) {
  Pool* pool = poolOf(table);
  std::lock_guard lock(pool->mutex);
  emptyUnlocked(pool);
}

void poolRelease(HostPool* table) {
  emptyUnlocked(poolOf(table));
  delete poolOf(table);
}

bool separateBlocksWanted() {
#if defined(TM_POOL_SEPARATE_BLOCKS)
  return true;
#else
  const char* setting = std::getenv("TIDEMARK_POOL_SEPARATE");
  return setting != nullptr && *setting != '\0' && *setting != '0';
#endif
}

}  // namespace

HostPool* createPool(const char* name) {
  auto* pool = new (std::nothrow) Pool;
  if (pool == nullptr) return nullptr;
  pool->table.release = poolRelease;
  pool->table.allocate = poolAllocate;
  pool->table.free = poolFree;
  pool->table.reallocate = poolReallocate;
  pool->table.empty = poolEmpty;
  pool->name = name != nullptr ? name : "";
  pool->separateBlocks = separateBlocksWanted();
  return &pool->table;
}

}  // namespace host
