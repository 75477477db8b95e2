// One program object of the program executor `kinbex`: a compiled program loaded from an
// item-store entry (and statements compiled onto it by the host compiler's parser), its symbols
// as the executor's records, the caller's buffer layouts, and the derivative objects. Runs go
// through the host compiler's stack machine: the stored-model path runs the main path's code.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/compiler/stack_machine.h"
#include "host/compiler/compiled_program.h"
#include "host/compiler/symbol_table.h"
#include "tidemark/host/kinbex_abi.h"

struct KinbexLayout {
  std::string name;
  uint32_t count = 0;
  uint32_t byteSize = 0;
  int32_t index = 0;                                    // which buffer of a run it lays out
  std::vector<std::pair<int32_t, int32_t>> placements;  // slot, byte offset
};

namespace host {

class KinbexProgramObject {
 public:
  KinbexProgramObject();
  KinbexProgramObject(const KinbexProgramObject&) = delete;
  KinbexProgramObject& operator=(const KinbexProgramObject&) = delete;

  KinbexProgram* handle() { return &handle_; }
  static KinbexProgramObject* of(KinbexProgram* program);

  int32_t load(const ProgramItemAccess* store, void* item);
  // Compiles statements onto the end of the loaded program with the host compiler's parser; 0,
  // or a status with nothing changed when they do not compile.
  int32_t compile(const char* text, int64_t length);
  bool loaded() const { return loaded_; }
  KinbexSymbol* find(const char* name, uint16_t length);
  KinbexSymbol* newNumeric(const char* name, uint16_t length, double value);
  void listAppend(KinbexSymbolList* list, KinbexSymbol* symbol);
  int32_t refers(const KinbexSymbol* symbol, const KinbexSymbol* other);
  int32_t derive(KinbexDerivativeRequest* request);
  KinbexLayout* newLayout(const KinbexLayoutRequest* request);
  int32_t layoutAdd(KinbexLayout* layout, const KinbexSymbol* symbol, int32_t byteOffset);
  void attach(const KinbexBufferBlock* buffers);
  void reset(bool full);
  int32_t runOnce(KinbexRunRequest* run);
  double* valueAddress(const KinbexSymbol* symbol);
  // The most backward jumps one run takes before it stops as a loop without end (the
  // machine's own bound unless set lower, as a caller that runs untrusted text may).
  void setLoopGuard(int64_t backwardJumps) { loopGuard_ = backwardJumps; }

 private:
  struct Derivative {
    int32_t parameter = 0;           // slot
    std::vector<int32_t> positions;  // in the request's list
    std::vector<int32_t> slots;
    std::vector<double> values;
    KinbexSymbolList symbols{};  // the executor's copy of the list differentiated
  };

  int32_t slotOf(const KinbexSymbol* symbol) const;
  void addRecord(int32_t slot);
  void adoptCompiledSlots(size_t before, const std::vector<bool>& wasRetained);
  void prepare();
  void observationReset();

  KinbexProgram handle_{};
  bool loaded_ = false;
  SymbolTable table_;
  CompiledProgram program_;
  std::deque<KinbexSymbol> records_;  // by slot; stable addresses
  std::deque<double> own_;            // each slot's own value
  std::vector<double> initial_;       // what the program loaded with
  std::vector<double*> values_;       // where each slot's value lives now
  std::vector<uint8_t> bound_;        // laid out in a caller's buffer
  std::deque<KinbexLayout> layouts_;
  const double* attached_[2] = {nullptr, nullptr};
  std::deque<Derivative> derivatives_;
  std::vector<int32_t> laneParameters_;
  std::vector<double> stack_, stackTangents_, slotTangents_;
  std::vector<int32_t> resetSlots_, retainedSlots_;
  bool dirty_ = true;
  int64_t loopGuard_ = MachineRun{}.maxBackwardJumps;
  std::deque<std::vector<KinbexSymbol*>> listStorage_;
  std::unordered_set<const void*> ownStorage_;
  MachineNotes notes_;
};

const KinbexProgramOps* kinbexProgramOps();

}  // namespace host
