// The stack machine that runs a compiled program once, on values reached through one pointer
// per slot, optionally carrying forward-mode derivatives (tangents) by several parameters at
// once. It allocates nothing: the caller hands it the stacks.
#pragma once

#include <cstdint>

#include "host/compiler/compiled_program.h"

namespace host {

// Statuses of a run that could not go on.
inline constexpr int32_t kRunSubscriptOutOfRange = 1;
inline constexpr int32_t kRunEndlessLoop = 2;

// What a run noticed; counts add up over runs until the owner clears them.
struct MachineNotes {
  int64_t missingOperations = 0;  // arithmetic or a function on a missing value
  int64_t divisionsByZero = 0;
  int64_t invalidArguments = 0;  // LOG(0), SQRT(-1), overflow, bad DO-loop bounds, ...
  int32_t lastLine = 0;          // where the last error or failure happened
  int32_t lastColumn = 0;
  // What the last invalid argument or overflow was ("takes the square root (SQRT) of a
  // negative number"), a text with static storage; null when there was none.
  const char* lastInvalid = nullptr;
  int32_t invalidLine = 0;  // where it happened
  int32_t invalidColumn = 0;
};

struct MachineRun {
  double* const* values = nullptr;  // per slot: where its value lives
  double* stack = nullptr;          // maxStack + 1 doubles
  // Per slot: the value of a character variable (textLengths bytes, blank-padded), or null
  // (a blank value); both null when the program compares no character variable.
  const char* const* texts = nullptr;
  const int32_t* textLengths = nullptr;
  // Tangents: `lanes` derivatives per slot (slotTangents, slots x lanes) and per stack entry
  // (stackTangents, (maxStack + 1) x lanes); lanes 0 runs without derivatives.
  int32_t lanes = 0;
  double* slotTangents = nullptr;
  double* stackTangents = nullptr;
  // Backward jumps one run may take before its loop counts as endless (status 2).
  int64_t maxBackwardJumps = 100000000;
  // Results of the run.
  int32_t status = 0;
  int32_t errorFlag = 0;  // the program met an invalid argument, or ran ABORT
  int32_t stopped = 0;    // the program ran STOP or ABORT
};

void runCompiledProgram(const CompiledProgram& program, MachineRun& run, MachineNotes& notes);

// The order of values in comparisons: missing values below every number, and among
// themselves ._ < . < .A < ... < .Z. Negative, zero or positive as a < b, a == b, a > b.
int compareProgramValues(double a, double b);

// Two texts compared byte by byte, the shorter one padded with blanks (trailing blanks do not
// count). Negative, zero or positive as a < b, a == b, a > b.
int compareProgramTexts(const char* a, int64_t aLength, const char* b, int64_t bLength);

}  // namespace host
