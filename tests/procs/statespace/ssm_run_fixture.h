// A program object of the executor `kinbex` holding a step's compiled program: the statements
// are compiled by the host compiler, written into an in-memory item and loaded, as the
// stored-model path hands its program over.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/compiler_fixture.h"
#include "host/compiler/executor_program.h"
#include "tidemark/host/kinbex_abi.h"

namespace ssm_run_test {

// Compiles statements and carries the result through a byte vector into an executor program object
// that tests can inspect and run. saveProgram and loadProgram reach the vector through the
// callbacks in kMemoryAccess. The constructor compiles, saves and loads in that order, so symbol
// lookups, value access and runs all act on the loaded program.
struct MemoryItem {
  std::vector<uint8_t> bytes;
};
inline int32_t itemSize(void* item, int64_t* size) {
  *size = static_cast<int64_t>(static_cast<MemoryItem*>(item)->bytes.size());
  return 0;
}
inline int32_t itemRead(void* item, int64_t size, void* buffer) {
  auto& bytes = static_cast<MemoryItem*>(item)->bytes;
  // No read position is kept: with 10 bytes stored, a size of 4 yields the first four, while 11
  // returns 1 and leaves the buffer untouched.
  if (size > static_cast<int64_t>(bytes.size())) return 1;
  std::memcpy(buffer, bytes.data(), static_cast<size_t>(size));
  return 0;
}
inline int32_t itemWrite(void* item, int64_t size, const void* buffer) {
  auto& bytes = static_cast<MemoryItem*>(item)->bytes;
  const auto* p = static_cast<const uint8_t*>(buffer);
  // Appending lets several writes build one image; a second save into the same item would follow
  // the first, not replace it.
  bytes.insert(bytes.end(), p, p + size);
  return 0;
}
inline constexpr ProgramItemAccess kMemoryAccess = {itemSize, itemRead, itemWrite};

class LoadedProgram {
 public:
  explicit LoadedProgram(const std::string& statements) : step_(statements) {
    // ASSERT macros return from the function, which a constructor does not allow, so a failure
    // here is recorded and the later steps still run.
    EXPECT_TRUE(step_.compiled()) << step_.log();
    EXPECT_EQ(step_.ops->saveProgram(&step_.compiler, &kMemoryAccess, &item_), 0);
    EXPECT_EQ(program()->ops->loadProgram(program(), 0, 0, &kMemoryAccess, &item_), 0);
  }
  KinbexProgram* program() { return object_.handle(); }
  compiler_test::CompiledStep& step() { return step_; }
  KinbexSymbol* symbol(const char* name) {
    KinbexSymbol* s =
        program()->ops->findSymbol(program(), name, static_cast<uint16_t>(std::strlen(name)), 0);
    EXPECT_NE(s, nullptr) << name;
    return s;
  }
  // Returns a reference, so a test can set a variable before a call and read it afterwards.
  double& value(const char* name) {
    return *program()->ops->valueAddress(program(), symbol(name), nullptr, 0);
  }
  KinbexSymbolList list(const std::vector<const char*>& names) {
    KinbexSymbolList out{};
    for (const char* n : names) program()->ops->listAppend(program(), &out, symbol(n));
    return out;
  }
  int32_t run() {
    KinbexBufferBlock block{};
    block.firstRow = 1;
    KinbexRunRequest request{};
    request.version = 1;
    request.buffers = &block;
    return program()->ops->runOnce(program(), &request);
  }

 private:
  compiler_test::CompiledStep step_;
  MemoryItem item_;
  host::KinbexProgramObject object_;
};

}  // namespace ssm_run_test
