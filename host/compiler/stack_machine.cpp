// The stack machine of compiled programs. Missing values: arithmetic and functions with a
// missing operand give the ordinary missing value (counted once per operation); a division by
// zero gives the missing value (counted); an invalid argument or an overflow gives the missing
// value and sets the run's error flag. Loads and stores copy values as they are, so special
// missing values survive assignments. Derivatives: forward mode, one tangent lane per
// parameter, with the exact derivative rule of every operation.
#include "host/compiler/stack_machine.h"

#include <cmath>

#include "interval/probability.h"
#include "runtime/missing.h"

namespace host {
namespace {

// Error phrases start with a verb and have no subject; a new message should follow the same form.
// This one is shared by the operators, the one-argument functions, the summaries and ROUND.
constexpr const char* kOverflow = "overflows: its result is too large for a number";

// A missing value counts as false, so a jump on a missing condition is taken and NOT of a missing
// value gives 1.
bool truth(double x) { return !rtIsMissing(x) && x != 0; }

// Rank of a missing value among missing values: ._ < . < .A < ... < .Z.
int missingRank(double x) {
  // Letters map to 2 (.A) through 27 (.Z), which leaves 0 and 1 for the two codes that sort below
  // them. Any code that is neither an underscore nor a letter ranks as the ordinary missing value.
  const char16_t code = rtMissingCodeChar(x);
  if (code == u'_') return 0;
  if (code >= u'A' && code <= u'Z') return 2 + (code - u'A');
  return 1;
}

// Runs one program over the caller's values, stack and tangent arrays. With kTangents false, every
// tangent access is compiled out, so the tangent arrays are never read and the values are computed
// alone. Any operation that writes a stack value must also set, scale or clear the tangent lanes
// of that entry, or a later operation would use stale derivatives.
template <bool kTangents>
class Machine {
 public:
  Machine(const CompiledProgram& program, MachineRun& run, MachineNotes& notes)
      : p_(program), r_(run), n_(notes), lanes_(kTangents ? run.lanes : 0) {}

  // Interprets the code from the first instruction until pc runs past the end, a STOP, an
  // out-of-range subscript or too many backward jumps. Values stored in variables before an early
  // end stay as they are.
  void execute() {
    const ProgramInstruction* code = p_.code.data();
    const auto size = static_cast<int32_t>(p_.code.size());
    double* const* v = r_.values;
    double* s = r_.stack;
    // Counts backward jumps over the whole run, not per loop, so nested and successive loops share
    // the one limit. Exactly maxBackwardJumps are allowed; the next one ends the run.
    int64_t backward = 0;
    int32_t pc = 0;
    top_ = 0;
    while (pc < size) {
      const ProgramInstruction& in = code[pc];
      switch (in.op) {
        case ProgramOp::kConst:
          s[top_] = p_.constants[static_cast<size_t>(in.a)];
          // A constant does not depend on any parameter, and this stack entry may still hold lanes
          // from an earlier value.
          zero(top_);
          ++top_;
          break;
        case ProgramOp::kLoad:
          push(in.a);
          break;
        case ProgramOp::kLoadElem: {
          // The subscripts are the top in.b stack entries, and they are popped only after the
          // element is found. The loaded value then takes the place of the first subscript.
          const int32_t element = elementOf(in, top_ - in.b);
          if (element < 0) return;
          top_ -= in.b;
          push(element);
          break;
        }
        case ProgramOp::kStore:
          --top_;
          *v[in.a] = s[top_];
          storeTangent(in.a, top_);
          break;
        case ProgramOp::kStoreElem: {
          // The value to store lies above its subscripts, so the subscripts start at top_ - 1 -
          // in.b. With two subscripts and top_ at 3, they are entries 0 and 1 and the value is
          // entry 2; all three are popped at the end.
          const int32_t element = elementOf(in, top_ - 1 - in.b);
          if (element < 0) return;
          *v[element] = s[top_ - 1];
          storeTangent(element, top_ - 1);
          top_ -= in.b + 1;
          break;
        }
        case ProgramOp::kNeg:
          if (rtIsMissing(s[top_ - 1])) {
            missing(top_ - 1, in);
          } else {
            s[top_ - 1] = -s[top_ - 1];
            scale(top_ - 1, -1.0);
          }
          break;
        case ProgramOp::kAdd:
        case ProgramOp::kSub:
        case ProgramOp::kMul:
        case ProgramOp::kDiv:
        case ProgramOp::kPow:
          arithmetic(in.op, in);
          break;
        case ProgramOp::kMin:
        case ProgramOp::kMax:
        case ProgramOp::kEq:
        case ProgramOp::kNe:
        case ProgramOp::kLt:
        case ProgramOp::kLe:
        case ProgramOp::kGt:
        case ProgramOp::kGe:
        case ProgramOp::kAnd:
        case ProgramOp::kOr:
          binary(in.op, in);
          break;
        // A push and a binary operator joined in one instruction: in.a gives the right operand,
        // in.b the operator. The operand briefly takes a stack entry, so the stack needs room for
        // it even though the depth afterwards is unchanged.
        case ProgramOp::kBinaryConst:
          s[top_] = p_.constants[static_cast<size_t>(in.a)];
          zero(top_);
          ++top_;
          binary(static_cast<ProgramOp>(in.b), in);
          break;
        case ProgramOp::kBinarySlot:
          push(in.a);
          binary(static_cast<ProgramOp>(in.b), in);
          break;
        case ProgramOp::kNot:
          s[top_ - 1] = truth(s[top_ - 1]) ? 0.0 : 1.0;
          zero(top_ - 1);
          break;
        case ProgramOp::kCall:
          call(in);
          break;
        case ProgramOp::kJump:
          // A target at or before the current instruction counts as backward, including a jump to
          // itself. Forward jumps cannot repeat code on their own, so they are not counted.
          if (in.a <= pc && ++backward > r_.maxBackwardJumps) return endless(in);
          pc = in.a;
          continue;
        case ProgramOp::kJumpFalse:
          // The condition is popped before the branch is decided, so both paths go on with the
          // same stack depth.
          --top_;
          if (!truth(s[top_])) {
            if (in.a <= pc && ++backward > r_.maxBackwardJumps) return endless(in);
            pc = in.a;
            continue;
          }
          break;
        case ProgramOp::kDoTest: {
          // The index, end and step are read from their slots at every test, so an assignment to
          // one of them inside the body affects the following tests.
          const double index = *v[in.a], end = *v[in.b], step = *v[in.c];
          if (rtIsMissing(index) || rtIsMissing(end) || rtIsMissing(step) || step == 0) {
            // This sets the error flag and notes the place but does not end the run: execution
            // goes on at in.d. A step of 0 is refused because the index would never move towards
            // the end.
            invalid(
                in,
                "runs a DO loop whose start, end or step is missing, or whose step is 0");  // the
                                                                                            // loop
                                                                                            // does
                                                                                            // not
                                                                                            // run
            pc = in.d;
            continue;
          }
          // The end value itself is included. With end 3 and step 1, index 3 passes and 4 leaves;
          // with end 1 and step -1, index 1 passes and 0 leaves.
          if (step > 0 ? index > end : index < end) {
            pc = in.d;
            continue;
          }
          break;
        }
        case ProgramOp::kDoStep:
          *v[in.a] += *v[in.c];
          // The step always counts as a backward jump, without comparing in.d with pc, so a
          // counted loop is held to the same limit as the other loops.
          if (++backward > r_.maxBackwardJumps) return endless(in);
          pc = in.d;
          continue;
        case ProgramOp::kTextCompare:
          textCompare(in);
          break;
        case ProgramOp::kStop:
          r_.stopped = 1;
          // Only the operand 1 raises the error flag; any other STOP ends the run and leaves the
          // flag as earlier instructions set it.
          if (in.a == 1) r_.errorFlag = 1;
          return;
      }
      // Reached only by instructions that fall through; those that jump set pc themselves and use
      // continue, which skips this step.
      ++pc;
    }
  }

 private:
  // The lanes of one stack entry lie side by side: with 3 lanes, entry 2 starts at offset 6. Slot
  // tangents have the same layout, indexed by slot.
  double* tangent(int32_t stackIndex) { return r_.stackTangents + stackIndex * lanes_; }
  double* slotTangent(int32_t slot) { return r_.slotTangents + slot * lanes_; }
  void zero(int32_t at) {
    if constexpr (kTangents) {
      double* t = tangent(at);
      for (int32_t l = 0; l < lanes_; ++l) t[l] = 0;
    }
  }
  // Applies the chain rule for a function of one operand: the operand's lanes, multiplied by the
  // derivative, become the lanes of the result in the same entry.
  void scale(int32_t at, double factor) {
    if constexpr (kTangents) {
      double* t = tangent(at);
      for (int32_t l = 0; l < lanes_; ++l) t[l] *= factor;
    }
  }
  void copyTangent(int32_t from, int32_t to) {
    if constexpr (kTangents) {
      const double* a = tangent(from);
      double* b = tangent(to);
      for (int32_t l = 0; l < lanes_; ++l) b[l] = a[l];
    }
  }
  void push(int32_t slot) {
    r_.stack[top_] = *r_.values[slot];
    if constexpr (kTangents) {
      const double* a = slotTangent(slot);
      double* b = tangent(top_);
      for (int32_t l = 0; l < lanes_; ++l) b[l] = a[l];
    }
    ++top_;
  }
  void storeTangent(int32_t slot, int32_t from) {
    if constexpr (kTangents) {
      const double* a = tangent(from);
      double* b = slotTangent(slot);
      for (int32_t l = 0; l < lanes_; ++l) b[l] = a[l];
    }
  }
  // Result at `at`: the missing value after a missing operand.
  void missing(int32_t at, const ProgramInstruction&) {
    r_.stack[at] = kRtMissing;
    zero(at);
    ++n_.missingOperations;
  }
  // Records the error without touching the stack, so it also serves the DO test, which has no
  // result. The last position is overwritten by other events such as a division by zero, while the
  // invalid position keeps pointing at the latest invalid argument.
  void invalid(const ProgramInstruction& in, const char* what) {
    ++n_.invalidArguments;
    r_.errorFlag = 1;
    n_.lastLine = in.line;
    n_.lastColumn = in.column;
    n_.lastInvalid = what;
    n_.invalidLine = in.line;
    n_.invalidColumn = in.column;
  }
  void invalidResult(int32_t at, const ProgramInstruction& in, const char* what) {
    r_.stack[at] = kRtMissing;
    zero(at);
    invalid(in, what);
  }
  void endless(const ProgramInstruction& in) {
    r_.status = kRunEndlessLoop;
    n_.lastLine = in.line;
    n_.lastColumn = in.column;
  }

  // The element slot of array in.a from the in.b subscripts at stack[first...]; -1 after an
  // out-of-range subscript (the run ends with its status).
  int32_t elementOf(const ProgramInstruction& in, int32_t first) {
    // The array must have at least in.b dimensions, and its element table lists the slots with the
    // last subscript varying fastest.
    const ProgramSlot& array = p_.slots[static_cast<size_t>(in.a)];
    int64_t offset = 0;
    for (int32_t d = 0; d < in.b; ++d) {
      const double x = r_.stack[first + d];
      const int32_t size = array.dimensions[static_cast<size_t>(d)];
      // The range is tested on the number before it is cut to an integer, so the conversion cannot
      // overflow. For size 3, a subscript of 3.9 is accepted and becomes 3, while 0.5 and 4 are
      // refused.
      if (rtIsMissing(x) || !(x >= 1) || !(x < size + 1.0)) {
        r_.status = kRunSubscriptOutOfRange;
        r_.errorFlag = 1;
        n_.lastLine = in.line;
        n_.lastColumn = in.column;
        return -1;
      }
      // For dimensions 2 and 3 with subscripts (2, 3), the offset is 0 * 2 + 2 - 1 = 1 and then 1
      // * 3 + 3 - 1 = 5, the last of the six elements.
      offset = offset * size + static_cast<int64_t>(x) - 1;  // a fraction is truncated
    }
    return array.elements[static_cast<size_t>(offset)];
  }

  // A character variable against a quoted text: pushes 1 or 0.
  void textCompare(const ProgramInstruction& in) {
    const char* value = nullptr;
    int64_t length = 0;
    // Without text arrays, or with a null entry, the variable has length 0 and compares like a
    // text of blanks.
    if (r_.texts != nullptr && r_.textLengths != nullptr) {
      value = r_.texts[in.a];
      length = value != nullptr ? r_.textLengths[in.a] : 0;
    }
    const std::string& text = p_.texts[static_cast<size_t>(in.b)];
    int order = compareProgramTexts(value, length, text.data(), static_cast<int64_t>(text.size()));
    // The comparison above always puts the variable first. For a quoted "A" < X with X holding
    // "B", the order is 1; negated to -1, it makes the less-than hold.
    if (in.d == 1) order = -order;  // the text was written first
    r_.stack[top_] = comparisonHolds(static_cast<ProgramOp>(in.c), order) ? 1.0 : 0.0;
    zero(top_);
    ++top_;
  }
  static bool comparisonHolds(ProgramOp op, int order) {
    switch (op) {
      case ProgramOp::kEq:
        return order == 0;
      case ProgramOp::kNe:
        return order != 0;
      case ProgramOp::kLt:
        return order < 0;
      case ProgramOp::kLe:
        return order <= 0;
      case ProgramOp::kGt:
        return order > 0;
      default:
        return order >= 0;
    }
  }

  // The binary operators on the two values on top of the stack.
  void binary(ProgramOp op, const ProgramInstruction& in) {
    switch (op) {
      case ProgramOp::kAdd:
      case ProgramOp::kSub:
      case ProgramOp::kMul:
      case ProgramOp::kDiv:
      case ProgramOp::kPow:
        // Plain arithmetic instructions go to arithmetic() directly; this path serves the joined
        // instructions that carry their operator in in.b.
        return arithmetic(op, in);
      case ProgramOp::kMin:
      case ProgramOp::kMax: {
        const double x = r_.stack[top_ - 2], y = r_.stack[top_ - 1];
        // Missing values take part here as the smallest values, so the minimum of . and 5 is the
        // missing value, and it is not counted as a missing operation. The MINIMUM function in
        // summary() differs: it skips missing arguments.
        const int order = compareProgramValues(x, y);
        const bool takeY = op == ProgramOp::kMin ? order > 0 : order < 0;
        // On a tie the left operand stays, together with its tangents.
        if (takeY) {
          r_.stack[top_ - 2] = y;
          copyTangent(top_ - 1, top_ - 2);
        }
        --top_;
        break;
      }
      case ProgramOp::kEq:
      case ProgramOp::kNe:
      case ProgramOp::kLt:
      case ProgramOp::kLe:
      case ProgramOp::kGt:
      case ProgramOp::kGe: {
        const int order = compareProgramValues(r_.stack[top_ - 2], r_.stack[top_ - 1]);
        const bool result = comparisonHolds(op, order);
        --top_;
        r_.stack[top_ - 1] = result ? 1.0 : 0.0;
        // A comparison result is a step function, so its derivative is taken as 0 and the left
        // operand's lanes must be cleared.
        zero(top_ - 1);
        break;
      }
      case ProgramOp::kAnd:
        --top_;
        // Both operands were already computed and pushed, so an error in the right one is recorded
        // even when the left one decides the result.
        r_.stack[top_ - 1] = truth(r_.stack[top_ - 1]) && truth(r_.stack[top_]) ? 1.0 : 0.0;
        zero(top_ - 1);
        break;
      case ProgramOp::kOr:
        --top_;
        r_.stack[top_ - 1] = truth(r_.stack[top_ - 1]) || truth(r_.stack[top_]) ? 1.0 : 0.0;
        zero(top_ - 1);
        break;
      default:
        break;
    }
  }

  void arithmetic(ProgramOp op, const ProgramInstruction& in) {
    double* s = r_.stack;
    const int32_t a = top_ - 2, b = top_ - 1;
    // The result replaces the left operand. The right operand is now above the top, but its value
    // and lanes stay readable until the next push.
    --top_;
    const double x = s[a], y = s[b];
    if (rtIsMissing(x) || rtIsMissing(y)) return missing(a, in);
    double result = 0, dx = 0, dy = 0;  // result and its partial derivatives
    switch (op) {
      case ProgramOp::kAdd:
        result = x + y, dx = 1, dy = 1;
        break;
      case ProgramOp::kSub:
        result = x - y, dx = 1, dy = -1;
        break;
      case ProgramOp::kMul:
        result = x * y, dx = y, dy = x;
        break;
      case ProgramOp::kDiv:
        if (y == 0) {
          s[a] = kRtMissing;
          zero(a);
          ++n_.divisionsByZero;
          n_.lastLine = in.line;
          n_.lastColumn = in.column;
          return;
        }
        // For 6 / 3 the result is 2, dx is 1/3 and dy is -2/3.
        result = x / y, dx = 1 / y, dy = -result / y;
        break;
      default:  // kPow
        // Zero to a negative power is a division by zero, so it is counted as one and does not set
        // the error flag.
        if (x == 0 && y < 0) {
          s[a] = kRtMissing;
          zero(a);
          ++n_.divisionsByZero;
          n_.lastLine = in.line;
          n_.lastColumn = in.column;
          return;
        }
        if (x < 0 && y != std::floor(y))
          return invalidResult(a, in, "raises a negative number to a power that is not whole");
        result = std::pow(x, y);
        if constexpr (kTangents) {
          // The case y == 0 is separate because 0 times an infinite power would not be a number
          // when x is 0. The derivative by the exponent needs the logarithm of x, so it is set to
          // 0 for x at or below 0.
          dx = y == 0 ? 0 : y * std::pow(x, y - 1);
          dy = x > 0 ? result * std::log(x) : 0;
          // At x = 0 and y = 0.5 the slope is infinite; 0 replaces it so that the lanes stay
          // finite.
          if (!std::isfinite(dx)) dx = 0;
        }
        break;
    }
    if (!std::isfinite(result)) return invalidResult(a, in, kOverflow);
    s[a] = result;
    if constexpr (kTangents) {
      double* ta = tangent(a);
      const double* tb = tangent(b);
      // ta is both an input and the output, so each lane is combined in a single expression.
      for (int32_t l = 0; l < lanes_; ++l) ta[l] = dx * ta[l] + dy * tb[l];
    }
  }

  void call(const ProgramInstruction& in) {
    double* s = r_.stack;
    const int32_t count = in.b;
    const int32_t first = top_ - count;
    // Every function leaves one value, placed where its first argument was. The top is lowered
    // before the work starts, and the helpers still read the other arguments above it.
    top_ = first + 1;
    const auto function = static_cast<ProgramFunction>(in.a);
    switch (function) {
      case ProgramFunction::kMinimum:
      case ProgramFunction::kMaximum:
      case ProgramFunction::kSum:
      case ProgramFunction::kMean:
        return summary(function, first, count, in);
      case ProgramFunction::kRound:
      case ProgramFunction::kMod:
        return twoArguments(function, first, in);
      case ProgramFunction::kNormalCdf:
      case ProgramFunction::kNormalPdf:
        return normal(function, first, in);
      default:
        break;
    }
    const double x = s[first];
    if (rtIsMissing(x)) return missing(first, in);
    double result = 0, derivative = 0;
    switch (function) {
      case ProgramFunction::kExp:
        result = std::exp(x), derivative = result;
        break;
      case ProgramFunction::kLog:
        if (x <= 0)
          return invalidResult(first, in,
                               "takes the logarithm (LOG) of a number that is not positive");
        result = std::log(x), derivative = 1 / x;
        break;
      case ProgramFunction::kLog10:
        if (x <= 0)
          return invalidResult(first, in,
                               "takes the logarithm (LOG10) of a number that is not positive");
        result = std::log10(x), derivative = 1 / (x * std::log(10.0));
        break;
      case ProgramFunction::kSqrt:
        if (x < 0)
          return invalidResult(first, in, "takes the square root (SQRT) of a negative number");
        // The slope at 0 is infinite and is replaced by 0, as for ARCOS and ARSIN at -1 and 1.
        result = std::sqrt(x), derivative = result > 0 ? 0.5 / result : 0;
        break;
      case ProgramFunction::kAbs:
        result = std::fabs(x), derivative = x > 0 ? 1 : x < 0 ? -1 : 0;
        break;
      case ProgramFunction::kSin:
        result = std::sin(x), derivative = std::cos(x);
        break;
      case ProgramFunction::kCos:
        result = std::cos(x), derivative = -std::sin(x);
        break;
      case ProgramFunction::kTan:
        result = std::tan(x), derivative = 1 + result * result;
        break;
      case ProgramFunction::kArcos:
      case ProgramFunction::kArsin: {
        if (x < -1 || x > 1)
          return invalidResult(first, in, "takes ARCOS or ARSIN of a number outside -1 to 1");
        const double root = std::sqrt(1 - x * x);
        const double slope = root > 0 ? 1 / root : 0;
        if (function == ProgramFunction::kArcos)
          result = std::acos(x), derivative = -slope;
        else
          result = std::asin(x), derivative = slope;
        break;
      }
      case ProgramFunction::kAtan:
        result = std::atan(x), derivative = 1 / (1 + x * x);
        break;
      case ProgramFunction::kSinh:
        result = std::sinh(x), derivative = std::cosh(x);
        break;
      case ProgramFunction::kCosh:
        result = std::cosh(x), derivative = std::sinh(x);
        break;
      case ProgramFunction::kTanh:
        result = std::tanh(x), derivative = 1 - result * result;
        break;
      case ProgramFunction::kLogistic: {
        const double e = std::exp(-std::fabs(x));  // never overflows
        // Both branches give 1 / (1 + exp(-x)). For x = -2, e is about 0.135 and the result is
        // 0.135 / 1.135, about 0.119.
        result = x >= 0 ? 1 / (1 + e) : e / (1 + e);
        derivative = result * (1 - result);
        break;
      }
      case ProgramFunction::kInt:
        // The derivative stays 0 here and for CEIL and FLOOR, so the scaling at the end clears the
        // lanes.
        result = std::trunc(x);
        break;
      case ProgramFunction::kCeil:
        result = std::ceil(x);
        break;
      case ProgramFunction::kFloor:
        result = std::floor(x);
        break;
      case ProgramFunction::kProbnorm:
        result = ivlNormalCdf(x), derivative = ivlNormalDensity(x);
        break;
      default:
        return invalidResult(first, in, "calls a function that cannot be computed here");
    }
    if (!std::isfinite(result)) return invalidResult(first, in, kOverflow);
    s[first] = result;
    scale(first, derivative);
  }

  // Skips missing arguments and gives a missing value only when all are missing or there are none.
  // MEAN divides by the number present: for 2, . and 4 the total is 6, the factor 1/2 and the
  // result 3.
  void summary(ProgramFunction function, int32_t first, int32_t count,
               const ProgramInstruction& in) {
    double* s = r_.stack;
    int32_t present = 0, chosen = -1;
    double total = 0;
    for (int32_t k = 0; k < count; ++k) {
      const double x = s[first + k];
      if (rtIsMissing(x)) continue;
      ++present;
      total += x;
      if (chosen < 0 || (function == ProgramFunction::kMinimum && x < s[first + chosen]) ||
          (function == ProgramFunction::kMaximum && x > s[first + chosen]))
        chosen = k;
    }
    if (present == 0) return missing(first, in);
    if (function == ProgramFunction::kMinimum || function == ProgramFunction::kMaximum) {
      s[first] = s[first + chosen];
      // Strict comparisons pick the earliest of equal arguments, and its tangents go with it.
      if (chosen != 0) copyTangent(first + chosen, first);
      return;
    }
    const double factor = function == ProgramFunction::kMean ? 1.0 / present : 1.0;
    if (!std::isfinite(total)) return invalidResult(first, in, kOverflow);
    if constexpr (kTangents) {
      // The sum of the lanes is built in place on the first argument's lanes. If that argument is
      // missing, its lanes are cleared so they add nothing. The value s[first] must stay unchanged
      // until after this test, which is why the result is stored last.
      double* t = tangent(first);
      if (rtIsMissing(s[first]))
        for (int32_t l = 0; l < lanes_; ++l) t[l] = 0;
      for (int32_t k = 1; k < count; ++k) {
        if (rtIsMissing(s[first + k])) continue;
        const double* u = tangent(first + k);
        for (int32_t l = 0; l < lanes_; ++l) t[l] += u[l];
      }
      for (int32_t l = 0; l < lanes_; ++l) t[l] *= factor;
    }
    s[first] = total * factor;
  }

  void twoArguments(ProgramFunction function, int32_t first, const ProgramInstruction& in) {
    double* s = r_.stack;
    const double x = s[first], y = s[first + 1];
    if (rtIsMissing(x) || rtIsMissing(y)) return missing(first, in);
    if (function == ProgramFunction::kRound) {
      if (y <= 0) return invalidResult(first, in, "rounds (ROUND) to a unit that is not positive");
      // Halves round away from zero: 12.5 to the unit 5 gives 2.5, then 3, then 15. The result is
      // flat between jumps, hence the zero derivative.
      const double result = std::round(x / y) * y;
      if (!std::isfinite(result)) return invalidResult(first, in, kOverflow);
      s[first] = result;
      zero(first);
      return;
    }
    if (y == 0)
      return invalidResult(first, in, "takes a number modulo 0 (MOD with a divisor of 0)");
    s[first] = std::fmod(x, y);
    if constexpr (kTangents) {
      // The remainder equals x - trunc(x / y) * y and takes the sign of x. For 7 and 3 it is 1,
      // with derivative 1 by x and -2 by y.
      const double dy = -std::trunc(x / y);
      double* t = tangent(first);
      const double* u = tangent(first + 1);
      for (int32_t l = 0; l < lanes_; ++l) t[l] += dy * u[l];
    }
  }

  // CDF and PDF of the normal distribution with a mean and a standard deviation.
  void normal(ProgramFunction function, int32_t first, const ProgramInstruction& in) {
    double* s = r_.stack;
    // Three values are read whatever the argument count says, so the program must push the mean
    // and the standard deviation even where defaults are meant.
    const double x = s[first], mean = s[first + 1], sd = s[first + 2];
    if (rtIsMissing(x) || rtIsMissing(mean) || rtIsMissing(sd)) return missing(first, in);
    if (!(sd > 0))
      return invalidResult(first, in,
                           "gives a normal distribution a standard deviation that is not positive");
    const double z = (x - mean) / sd;
    const double density = ivlNormalDensity(z);
    double result = 0, dx = 0, dsd = 0;  // d/dmean = -d/dx for both
    if (function == ProgramFunction::kNormalCdf) {
      result = ivlNormalCdf(z), dx = density / sd, dsd = -z * density / sd;
    } else {
      result = density / sd, dx = -z * density / (sd * sd), dsd = density * (z * z - 1) / (sd * sd);
    }
    s[first] = result;
    if constexpr (kTangents) {
      double* t = tangent(first);
      const double* tm = tangent(first + 1);
      const double* ts = tangent(first + 2);
      // The mean enters with the opposite sign of x, so its lanes are subtracted before the common
      // factor dx is applied.
      for (int32_t l = 0; l < lanes_; ++l) t[l] = dx * (t[l] - tm[l]) + dsd * ts[l];
    }
  }

  const CompiledProgram& p_;
  MachineRun& r_;
  MachineNotes& n_;
  const int32_t lanes_;
  // The number of values on the stack, which is also the index of the next free entry.
  int32_t top_ = 0;
};

}  // namespace

// Gives one total order over numbers and missing values: every missing value sorts below every
// number, and two missing values with the same code are equal. Only the sign of the result has
// meaning, since two missing values return the difference of their ranks.
int compareProgramValues(double a, double b) {
  const bool ma = rtIsMissing(a), mb = rtIsMissing(b);
  if (ma || mb) {
    if (!mb) return -1;
    if (!ma) return 1;
    return missingRank(a) - missingRank(b);
  }
  return a < b ? -1 : a > b ? 1 : 0;
}

// Pads the shorter text with blanks, so "AB" equals "AB  " and sorts before "ABC", where a blank
// meets C. A null pointer is fine with length 0, since it is then never read.
int compareProgramTexts(const char* a, int64_t aLength, const char* b, int64_t bLength) {
  const int64_t longest = aLength > bLength ? aLength : bLength;
  for (int64_t k = 0; k < longest; ++k) {
    // Bytes compare as unsigned values, so texts beyond ASCII order by their encoding.
    const auto x = static_cast<unsigned char>(k < aLength ? a[k] : ' ');
    const auto y = static_cast<unsigned char>(k < bLength ? b[k] : ' ');
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Resets the run's status and flags but not the notes, whose counts therefore add up over runs
// that share them. The caller provides a stack deep enough for the program and, when lanes is
// above 0, slot tangents already set to their starting values.
void runCompiledProgram(const CompiledProgram& program, MachineRun& run, MachineNotes& notes) {
  run.status = 0;
  run.errorFlag = 0;
  run.stopped = 0;
  if (run.lanes > 0)
    Machine<true>(program, run, notes).execute();
  else
    Machine<false>(program, run, notes).execute();
}

}  // namespace host
