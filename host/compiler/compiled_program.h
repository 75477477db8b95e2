// The compiled form of a step's programming statements: a flat list of stack-machine
// instructions over numbered symbol slots and a constant pool. It holds no pointers, so the
// same form can be written to a store and run again by another executor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class ProgramOp : uint8_t {
  kConst,      // push constants[a]
  kLoad,       // push slot a
  kLoadElem,   // pop the subscripts of array a (b of them); push the element
  kStore,      // pop into slot a
  kStoreElem,  // pop the value, then the b subscripts of array a; store the element
  kNeg,        // unary minus
  kAdd,        // binary arithmetic: pop y, pop x, push x op y
  kSub,
  kMul,
  kDiv,
  kPow,
  kMin,  // the >< and <> operators, in the order of comparisons (missing lowest)
  kMax,
  kEq,  // comparisons give 1 or 0; a missing value is below every number
  kNe,
  kLt,
  kLe,
  kGt,
  kGe,
  kAnd,  // logic on truth values (0 and missing are false)
  kOr,
  kNot,
  kCall,         // function a with b arguments
  kJump,         // go to instruction a
  kJumpFalse,    // pop; go to instruction a when false
  kDoTest,       // slots a (index), b (end), c (step); go to instruction d when the loop is done
  kDoStep,       // slot a += slot c; go to instruction d
  kStop,         // STOP: end the run, marking it stopped
  kBinaryConst,  // push constants[a], then binary operator b (one dispatch for the pair)
  kBinarySlot,   // push slot a, then binary operator b
  // Character variable a against texts[b] by comparison c (a ProgramOp, kEq to kGe), the
  // variable on the left when d is 0 and on the right when d is 1; push 1 or 0.
  kTextCompare,
};

// The functions a program can call, by number.
enum class ProgramFunction : uint8_t {
  kExp,
  kLog,
  kLog10,
  kSqrt,
  kAbs,
  kSin,
  kCos,
  kTan,
  kArcos,
  kArsin,
  kAtan,
  kSinh,
  kCosh,
  kTanh,
  kLogistic,
  kInt,
  kRound,  // 1 or 2 arguments
  kCeil,
  kFloor,
  kMod,
  kProbnorm,   // also CDF('NORMAL', x [, mean, sd])
  kNormalPdf,  // PDF('NORMAL', x [, mean, sd]) and its argument count
  kNormalCdf,  // CDF('NORMAL', x, mean, sd)
  kMinimum,    // MIN, MAX, SUM, MEAN: any count, missing arguments ignored
  kMaximum,
  kSum,
  kMean,
};

struct ProgramInstruction {
  ProgramOp op;
  uint8_t pad0 = 0;
  uint16_t pad1 = 0;
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
  int32_t d = 0;
  int32_t line = 0;  // where the statement that made it was written (run-time messages)
  int32_t column = 0;
};

// What a slot is, as far as a run cares.
struct ProgramSlot {
  bool array = false;  // an array: `elements` lists its element slots in row-major order
  bool assigned = false;
  bool retained = false;  // keeps its value from one observation to the next
  std::vector<int32_t> dimensions;
  std::vector<int32_t> elements;
};

struct CompiledProgram {
  std::vector<ProgramInstruction> code;
  std::vector<double> constants;
  std::vector<std::string> texts;  // the quoted texts that character variables are compared with
  std::vector<ProgramSlot> slots;  // by slot number, shared with the symbol table
  int32_t maxStack = 0;            // the deepest the value stack grows
};

}  // namespace host
