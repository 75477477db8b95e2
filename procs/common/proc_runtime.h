// The process record of one procedure step and its message-text cache. The record holds what
// the start-up reads from the host (the DEBUG option's SYN and SEM switches, which give the
// parser's trace level), what the parser leaves (the first statement record and the parse
// status) and the handle of the step's dummy-regressor data set. The message cache copies
// catalogue texts into fields or into an arena that lives until it is emptied or destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tidemark/host/procedure_abi.h"

namespace procs {

// The text of message (group, number) of a procedure's catalogue, or null when there is none.
using ProcMessageLookup = const char* (*)(int32_t group, int32_t number);

// A growable arena with a byte budget: blocks stay valid until it is emptied or destroyed.
class MessageArena {
 public:
  explicit MessageArena(int64_t budget) : budget_(budget) {}
  char* allocate(int64_t bytes);  // null when the budget is spent
  void empty();

 private:
  int64_t budget_;
  int64_t used_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
};

inline constexpr int64_t kDefaultMessageArena = 1 << 20;

struct ProcRuntime {
  ProcHost* host = nullptr;
  ProcMessageLookup messages = nullptr;
  ProcStatement* first = nullptr;  // the PROC statement's record, left by the parser
  int16_t parseStatus = 0;         // nonzero: the statements could not be parsed
  ProcOutputDataSet* dummyDataSet = nullptr;
  bool syn = false;  // DEBUG names SYN
  bool sem = false;  // DEBUG names SEM
  std::unique_ptr<MessageArena> arena;

  // The parser's trace level: 2 SYN + SEM.
  int32_t traceLevel() const { return 2 * (syn ? 1 : 0) + (sem ? 1 : 0); }
};

// Starts a step: the record for the host, with the DEBUG option read (upper-cased; SYN and
// SEM set when they occur anywhere in it).
void ucpStartup(ProcRuntime& runtime, ProcHost* host, ProcMessageLookup messages);

// The message cache. group -1: creates the arena (`number` is its size, -1 the default) and
// returns it, or null when it cannot be made; group 0: empties the arena, returns null;
// group -2: destroys it, returns null. Any other group copies message (group, number): width
// w > 0 into a field of w bytes padded with blanks; -w into a buffer of w bytes holding at
// most w - 1 characters and a NUL; 0 the whole text and a NUL. Into `buffer`, or into the
// arena when `buffer` is null. A text longer than its room is cut after two reports; a
// missing text is "????", and so is the result when the arena has no room (after a line that
// says so).
void* zmsgsav(ProcRuntime& runtime, int32_t group, int64_t number, char* buffer = nullptr,
              int32_t width = 0);

}  // namespace procs
