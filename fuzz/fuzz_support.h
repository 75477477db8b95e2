// What every fuzz target shares: one host for the whole run, bound to the runtime; a counting
// pool that stops the run when an input makes a reader ask for more than a budget or leaves a
// block behind; and the small conversions of raw input into the texts the readers take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/platform/host.h"
#include "runtime/host_binding.h"
#include "tidemark/host/abi.h"

namespace fuzz {

// The most one input may make a reader ask the pool for in all (blocks given back included).
// The inputs are at most tens of kilobytes: a reader that asks for more has let a count the
// input declares, rather than what it holds, decide what it allocates.
inline constexpr int64_t kPoolBudgetBytes = int64_t{64} << 20;

// The host of the run, made on first use and bound to the runtime; the environment is not read.
inline host::Host& theHost() {
  static std::unique_ptr<host::Host> made = [] {
    host::HostOptions options;
    options.readEnvironment = false;
    auto h = host::Host::create(options);
    rtBindHost(h->services());
    return h;
  }();
  return *made;
}

// A host pool over the C heap that knows every block it gave. A request past the budget stops
// the run with a report, and so does finish() when a block was not given back.
class CountingPool {
 public:
  explicit CountingPool(int64_t budget = kPoolBudgetBytes) : budget_(budget) {
    table_.allocate = [](HostPool* pool, int64_t size, uint32_t flags) -> void* {
      return of(pool)->take(nullptr, size, flags);
    };
    table_.reallocate = [](HostPool* pool, void* block, int64_t size, uint32_t flags) -> void* {
      return of(pool)->take(block, size, flags);
    };
    table_.free = [](HostPool* pool, void* block) { of(pool)->give(block); };
    table_.empty = [](HostPool* pool) { of(pool)->giveAll(); };
    table_.release = [](HostPool* pool) { of(pool)->giveAll(); };
  }
  ~CountingPool() { giveAll(); }
  CountingPool(const CountingPool&) = delete;
  CountingPool& operator=(const CountingPool&) = delete;

  HostPool* pool() { return &table_; }
  int64_t live() const { return static_cast<int64_t>(blocks_.size()); }
  int64_t requested() const { return requested_; }

  // Ends an input: every block must have been given back.
  void finish(const char* what) {
    if (!blocks_.empty()) {
      std::fprintf(stderr, "%s: %lld block(s) not given back\n", what,
                   static_cast<long long>(blocks_.size()));
      std::abort();
    }
    requested_ = 0;
  }

 private:
  static CountingPool* of(HostPool* pool) { return reinterpret_cast<CountingPool*>(pool); }

  void* take(void* block, int64_t size, uint32_t flags) {
    if (size < 0) return nullptr;
    if (size > budget_ - requested_) {
      std::fprintf(stderr, "one input made the reader ask for more than %lld bytes\n",
                   static_cast<long long>(budget_));
      std::abort();
    }
    requested_ += size;
    const size_t bytes = size == 0 ? 1 : static_cast<size_t>(size);
    if (block == nullptr) {
      void* fresh = std::calloc(1, bytes);
      if (fresh != nullptr) blocks_[fresh] = bytes;
      return fresh;
    }
    const auto found = blocks_.find(block);
    if (found == blocks_.end()) {
      std::fprintf(stderr, "a block the pool did not give was reallocated\n");
      std::abort();
    }
    const size_t kept = found->second;
    void* moved = std::realloc(block, bytes);
    if (moved == nullptr) return nullptr;
    blocks_.erase(found);
    blocks_[moved] = bytes;
    if ((flags & kPoolZeroFill) != 0 && bytes > kept)
      std::memset(static_cast<char*>(moved) + kept, 0, bytes - kept);
    return moved;
  }
  void give(void* block) {
    if (block == nullptr) return;
    if (blocks_.erase(block) == 0) {
      std::fprintf(stderr, "a block the pool did not give was freed\n");
      std::abort();
    }
    std::free(block);
  }
  void giveAll() {
    for (const auto& [block, bytes] : blocks_) std::free(block);
    blocks_.clear();
  }

  HostPool table_{};  // first: the table pointer is the pool
  int64_t budget_;
  int64_t requested_ = 0;
  std::unordered_map<void*, size_t> blocks_;
};

// Raw input bytes as UTF-16 units in host order (an odd last byte is dropped).
inline std::u16string unitsOf(const uint8_t* data, size_t size) {
  std::u16string units(size / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  return units;
}

// Takes the first byte of the input as a selector; false for an empty input.
inline bool takeSelector(const uint8_t*& data, size_t& size, uint8_t& selector) {
  if (size == 0) return false;
  selector = data[0];
  ++data;
  --size;
  return true;
}

}  // namespace fuzz
