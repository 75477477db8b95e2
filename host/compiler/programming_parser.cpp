// Recursive-descent parser of programming statements that emits stack-machine code directly.
// Operator priorities, from the loosest: OR; AND; comparisons; + -; * /; and the tightest
// group: ** (right to left), the min and max operators >< and <>, prefix - + and NOT. A prefix
// minus binds looser than **, so -x**2 is -(x**2) as in the written formula.
#include "host/compiler/programming_parser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>

#include "interval/calendar.h"
#include "runtime/missing.h"

namespace host {
namespace {

// Compiles the tokens of a step's programming statements into stack-machine code in one pass, with
// no syntax tree: operands are emitted before their operator, and forward jumps are filled in once
// their target is known. Statement methods handle control flow and call the expression methods,
// which descend from the loosest operator to a single value. Meanwhile the parser records what
// each assignment depends on and where named symbols are read and written. Symbol numbers double
// as slot indexes, so the slots must grow with the symbol table. An error throws ParseFailure,
// which the nearest guardedStatement catches to resume after the next semicolon.
struct ParseFailure {};

// Describes a function whose arguments are ordinary expressions; call() checks the argument count
// against it and emits one kCall carrying the function and the count.
struct FunctionSpec {
  const char* name;
  ProgramFunction function;
  int32_t minArgs;
  // A negative value also lets call() accept an OF list, so SUM(OF X1-X3) parses while ROUND(OF
  // X1) does not.
  int32_t maxArgs;  // -1: any number
};

// DIM, CDF and PDF are not listed because call() parses their arguments by separate methods. Names
// must be in upper case here, since they are compared with Token::upper.
constexpr FunctionSpec kFunctions[] = {
    {"EXP", ProgramFunction::kExp, 1, 1},           {"LOG", ProgramFunction::kLog, 1, 1},
    {"LOG10", ProgramFunction::kLog10, 1, 1},       {"SQRT", ProgramFunction::kSqrt, 1, 1},
    {"ABS", ProgramFunction::kAbs, 1, 1},           {"SIN", ProgramFunction::kSin, 1, 1},
    {"COS", ProgramFunction::kCos, 1, 1},           {"TAN", ProgramFunction::kTan, 1, 1},
    {"ARCOS", ProgramFunction::kArcos, 1, 1},       {"ARSIN", ProgramFunction::kArsin, 1, 1},
    {"ATAN", ProgramFunction::kAtan, 1, 1},         {"SINH", ProgramFunction::kSinh, 1, 1},
    {"COSH", ProgramFunction::kCosh, 1, 1},         {"TANH", ProgramFunction::kTanh, 1, 1},
    {"LOGISTIC", ProgramFunction::kLogistic, 1, 1}, {"INT", ProgramFunction::kInt, 1, 1},
    {"ROUND", ProgramFunction::kRound, 1, 2},       {"CEIL", ProgramFunction::kCeil, 1, 1},
    {"FLOOR", ProgramFunction::kFloor, 1, 1},       {"MOD", ProgramFunction::kMod, 2, 2},
    {"PROBNORM", ProgramFunction::kProbnorm, 1, 1}, {"MIN", ProgramFunction::kMinimum, 1, -1},
    {"MAX", ProgramFunction::kMaximum, 1, -1},      {"SUM", ProgramFunction::kSum, 1, -1},
    {"MEAN", ProgramFunction::kMean, 1, -1},
};

// The result points into the static table, so it stays valid; null means that no entry matches,
// which call() reports as an unknown function.
const FunctionSpec* findFunction(const std::string& upper) {
  for (const FunctionSpec& spec : kFunctions)
    if (upper == spec.name) return &spec;
  return nullptr;
}

class ProgramParser {
 public:
  ProgramParser(const std::vector<Token>& tokens, SymbolTable& symbols, CompiledProgram& program,
                ProgramCompileResult& result)
      : tokens_(tokens), symbols_(symbols), program_(program), result_(result) {}

  // The loop ends because guardedStatement consumes at least one token per call, even when the
  // statement fails.
  void run() {
    while (pos_ < tokens_.size()) guardedStatement(false);
    // Gives a slot to symbols that no statement touched, including the case of an empty token
    // list.
    syncSlots();
  }

 private:
  // ---- tokens ------------------------------------------------------------------------------
  bool atEnd() const { return pos_ >= tokens_.size(); }
  // At the end this returns the last token, so that an error there still has a line and column.
  // Its text must not be taken for input still to be read: callers check atEnd() or use accept(),
  // which matches nothing at the end.
  const Token& token() const {
    static const Token kNone{};
    return atEnd() ? (tokens_.empty() ? kNone : tokens_.back()) : tokens_[pos_];
  }
  // Adjacent means that no blank or comment lies between the two tokens: the byte after the first
  // is the start of the second.
  bool adjacent(size_t at) const {
    return at + 1 < tokens_.size() && tokens_[at].end == tokens_[at + 1].offset;
  }
  // How many tokens from `at` spell the operator `op` (one or two adjacent symbols), or 0.
  size_t spells(size_t at, std::string_view op) const {
    if (at >= tokens_.size() || tokens_[at].kind != TokenKind::kSymbol) return 0;
    if (op.size() == 1) {
      if (tokens_[at].text != op) return 0;
      // A one-character operator must not be the first half of a two-character one.
      if (adjacent(at) && tokens_[at + 1].kind == TokenKind::kSymbol) {
        // Symbols are compared here one character at a time: for "A <= B" a test for "<" sees the
        // pair "<=" and returns 0, so the order in which callers try operators does not matter. In
        // "A < = B" the symbols are apart, so "<" matches alone.
        const std::string pair = tokens_[at].text + tokens_[at + 1].text;
        for (const char* two : {"**", "<=", ">=", "^=", "~=", "<>", "><"})
          if (pair == two) return 0;
      }
      return 1;
    }
    if (!adjacent(at) || tokens_[at + 1].kind != TokenKind::kSymbol) return 0;
    return tokens_[at].text + tokens_[at + 1].text == op ? 2 : 0;
  }
  // Moves past the operator only when it matches; a failed test leaves the position unchanged, so
  // callers can try alternatives in turn.
  bool accept(std::string_view op) {
    const size_t n = spells(pos_, op);
    pos_ += n;
    return n > 0;
  }
  bool isWord(size_t at, const char* upper) const {
    return at < tokens_.size() && tokens_[at].kind == TokenKind::kWord &&
           tokens_[at].upper == upper;
  }
  bool acceptWord(const char* upper) {
    if (!isWord(pos_, upper)) return false;
    ++pos_;
    return true;
  }
  // At the end of the tokens the argument is ignored, because token() then returns the last token,
  // which has already been read.
  std::string describe(const Token& t) const {
    if (atEnd()) return "the end of the step";
    return "\"" + t.text + "\"";
  }
  // Counts the error as syntax or semantic, stores one message and leaves the statement by
  // exception. Control does not return, so callers may rely on the tested condition afterwards.
  [[noreturn]] void fail(const Token& at, const std::string& text, bool semantic = false) {
    (semantic ? result_.semanticErrors : result_.syntaxErrors) += 1;
    // In X = &N; the parser stops at '&' looking for a value; the macro sentence then replaces the
    // general text, as it names the real cause.
    const std::string macro = macroReferenceMessage(tokens_, at);
    result_.messages.push_back({at.line, at.column, macro.empty() ? text : macro});
    throw ParseFailure{};
  }
  [[noreturn]] void expected(const std::string& what) {
    fail(token(), what + " is expected here, not " + describe(token()));
  }
  void expect(std::string_view op) {
    if (!accept(op)) expected("\"" + std::string(op) + "\"");
  }
  void expectSemicolon() {
    if (!accept(";")) expected("\";\" (the end of the statement)");
  }

  // ---- code --------------------------------------------------------------------------------
  static bool binaryOperator(ProgramOp op) {
    // These are the operators that emit() may fuse with their right operand. Each pops two values
    // and pushes one, and each must reach the default case of the switch in emit().
    switch (op) {
      case ProgramOp::kAdd:
      case ProgramOp::kSub:
      case ProgramOp::kMul:
      case ProgramOp::kDiv:
      case ProgramOp::kPow:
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
        return true;
      default:
        return false;
    }
  }

  // Appends an instruction, keeps the stack depth up to date and returns the instruction's index,
  // which callers keep to fill in a jump target later.
  int32_t emit(ProgramOp op, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0) {
    // A binary operator whose right operand is one constant or one variable (the instruction
    // just emitted, never a jump target) takes that operand into itself.
    if (binaryOperator(op) && !program_.code.empty()) {
      // In postfix code the last instruction yields the right operand, so a kConst or kLoad there
      // is that whole operand. X + 2 first gives kLoad X, kConst 2; adding kAdd turns the second
      // into kBinaryConst with a = the constant's index and b = kAdd.
      ProgramInstruction& last = program_.code.back();
      if (last.op == ProgramOp::kConst || last.op == ProgramOp::kLoad) {
        last.op = last.op == ProgramOp::kConst ? ProgramOp::kBinaryConst : ProgramOp::kBinarySlot;
        last.b = static_cast<int32_t>(op);
        // The operand had been counted as a pushed value; the fused instruction works on the left
        // value in place, so the depth falls from 2 to 1 in that example.
        --depth_;
        return static_cast<int32_t>(program_.code.size()) - 1;
      }
    }
    ProgramInstruction instruction{};
    instruction.op = op;
    instruction.a = a;
    instruction.b = b;
    instruction.c = c;
    instruction.d = d;
    // Instructions carry the place of the statement most recently begun, not that of the operator.
    instruction.line = place_.line;
    instruction.column = place_.column;
    program_.code.push_back(instruction);
    switch (op) {
      case ProgramOp::kConst:
      case ProgramOp::kLoad:
      case ProgramOp::kTextCompare:
        ++depth_;
        break;
      case ProgramOp::kLoadElem:
      case ProgramOp::kCall:
        // Here b is the number of subscripts or arguments popped, and one result is pushed: MOD(X,
        // 3) has b = 2 and lowers the depth by 1.
        depth_ += 1 - b;
        break;
      case ProgramOp::kStore:
      case ProgramOp::kJumpFalse:
        --depth_;
        break;
      case ProgramOp::kStoreElem:
        // Pops the b subscripts and the value above them.
        depth_ -= b + 1;
        break;
      case ProgramOp::kNeg:
      case ProgramOp::kNot:
      case ProgramOp::kJump:
      case ProgramOp::kDoTest:
      case ProgramOp::kDoStep:
      case ProgramOp::kStop:
      case ProgramOp::kBinaryConst:
      case ProgramOp::kBinarySlot:
        break;
      // An operation added without a case of its own lands here and is counted as popping two
      // values and pushing one, which would falsify the depth for any other kind.
      default:  // binary operators
        --depth_;
        break;
    }
    // The maximum is taken before later fusing removes an operand, so it may exceed what the final
    // code needs but does not fall below it.
    if (depth_ > program_.maxStack) program_.maxStack = depth_;
    return static_cast<int32_t>(program_.code.size()) - 1;
  }
  int32_t here() const { return static_cast<int32_t>(program_.code.size()); }
  // Equal values are not shared; each call adds an entry, so an index refers to one use.
  int32_t constant(double value) {
    program_.constants.push_back(value);
    return static_cast<int32_t>(program_.constants.size()) - 1;
  }
  void syncSlots() {
    // Slots are added but not removed. The resize may move them all, so a reference from slot()
    // must not be kept across anything that can add a symbol.
    if (program_.slots.size() < static_cast<size_t>(symbols_.size()))
      program_.slots.resize(static_cast<size_t>(symbols_.size()));
  }
  ProgramSlot& slot(int32_t s) {
    syncSlots();
    return program_.slots[static_cast<size_t>(s)];
  }
  // Finds the name or creates a symbol for it, then makes sure that its slot exists before the
  // caller indexes the slots with the number.
  int32_t variable(const Token& name) {
    const int32_t s = symbols_.intern(name.text, name.line, name.column);
    syncSlots();
    return s;
  }
  // Serves two records: the dependency list of the statement being parsed, and the ordered list of
  // accesses.
  void read(int32_t s, const Token& at) {
    if (reads_ != nullptr) reads_->push_back(s);
    note(s, false, at);
  }
  // Records a read or an assignment of a named symbol for the definition checks.
  void note(int32_t s, bool write, const Token& at) {
    if (symbols_.at(s).hidden) return;
    result_.accesses.push_back(ProgramAccess{s, write, at.line, at.column, openLoops_, false});
  }
  // Numbers are not reused, so two loops that follow each other at the same level remain
  // distinguishable in the recorded accesses.
  void openLoop() { openLoops_.push_back(nextLoop_++); }
  // Marks `target` assigned from `reads` under the conditions now open. `recorded`: the
  // assignment joins the definition checks' accesses (an array stored by a computed subscript
  // is recorded once, for the array, not once per element).
  void assign(int32_t target, const std::vector<int32_t>& reads, bool recorded = true) {
    slot(target).assigned = true;
    symbols_.at(target).record.attribute25 |= 0x80;  // the program assigns it
    if (recorded) note(target, true, place_);
    // A value assigned under a condition also depends on what the condition reads: IF A THEN X =
    // B; records that X uses both B and A.
    std::vector<int32_t> uses = reads;
    for (const auto& condition : conditions_)
      uses.insert(uses.end(), condition.begin(), condition.end());
    symbols_.addUses(target, uses);
  }

  // ---- statements --------------------------------------------------------------------------
  // Deeply nested input (brackets, IF-THEN chains, DO groups) is refused before the parser's
  // own recursion could exhaust the stack.
  struct Nesting {
    // If the limit is hit, the constructor throws and its destructor does not run, so the
    // increment remains; guardedStatement puts the old count back.
    explicit Nesting(ProgramParser& parser) : p(parser) {
      if (++p.nesting_ > kMaxNesting)
        p.fail(p.token(), "the statements or expressions are nested too deeply here");
    }
    ~Nesting() { --p.nesting_; }
    ProgramParser& p;
  };
  // Statements, expressions, prefix operators and signed operands all count. In X = (5); the
  // statement, expression and unary take 3 and the bracket 2 more, so n brackets need 3 + 2n and
  // 126 of them still fit.
  static constexpr int32_t kMaxNesting = 256;

  // Parses one statement and absorbs its failure, so that the rest is still checked. Since bodies
  // of IF and DO pass through here too, a bad statement inside a DO group does not end the group.
  void guardedStatement(bool inBlock) {
    const size_t start = pos_;
    // A failure can leave half-read expressions, open conditions and open loops behind; these
    // saved values bring the state back to what it was before the statement.
    const int32_t depth = depth_;
    const int32_t nesting = nesting_;
    const size_t conditions = conditions_.size();
    const size_t loops = openLoops_.size();
    try {
      Nesting nested(*this);
      statement(inBlock);
    } catch (const ParseFailure&) {
      nesting_ = nesting;
      depth_ = depth;
      conditions_.resize(conditions);
      openLoops_.resize(loops);
      // A statement that fails on its first token has consumed nothing; without this step the
      // callers' loops could retry it forever.
      if (pos_ == start) ++pos_;
      // Skip the rest of the statement with its ';'.
      while (!atEnd() && !accept(";")) ++pos_;
    }
  }

  void statement(bool inBlock) {
    const Token& head = token();
    place_ = head;
    if (accept(";")) return;  // an empty statement
    if (head.kind != TokenKind::kWord)
      fail(head, "a programming statement must start with a name, not " + describe(head));
    // Assignment is tested before the keywords, so STOP = 1; assigns a variable named STOP. A
    // round bracket counts only after a known array, because IF (X > 1) THEN also has one after
    // its first word.
    const bool assignment = spells(pos_ + 1, "=") == 1 || spells(pos_ + 1, "[") == 1 ||
                            spells(pos_ + 1, "{") == 1 ||
                            (spells(pos_ + 1, "(") == 1 && isArray(head));
    if (assignment) return assignmentStatement();
    if (acceptWord("IF")) return ifStatement();
    if (acceptWord("DO")) return doStatement();
    if (acceptWord("ARRAY")) return arrayStatement();
    if (isWord(pos_, "STOP") || isWord(pos_, "ABORT")) {
      const bool abort = head.upper == "ABORT";
      ++pos_;
      expectSemicolon();
      // The operand tells the two statements apart: 1 for ABORT, 0 for STOP.
      emit(ProgramOp::kStop, abort ? 1 : 0);
      return;
    }
    if (isWord(pos_, "END"))
      fail(head, inBlock ? "END must stand alone: \"END;\"" : "END without a DO");
    if (isWord(pos_, "ELSE")) fail(head, "ELSE without an IF-THEN statement before it");
    fail(head, "\"" + head.text + "\" is not a programming statement this procedure can run");
  }

  // The symbol may be known to the table before it has a slot, hence the bounds check. An array is
  // recognised only after its ARRAY statement has been compiled.
  bool isArray(const Token& name) const {
    const int32_t s = symbols_.find(name.text);
    return s >= 0 && static_cast<size_t>(s) < program_.slots.size() &&
           program_.slots[static_cast<size_t>(s)].array;
  }

  // Emits the code of the value, then the store. The target's dependencies are recorded after the
  // whole statement has parsed, so a failed assignment does not mark its target as assigned.
  void assignmentStatement() {
    const Token& name = token();
    ++pos_;
    const int32_t target = variable(name);
    std::vector<int32_t> reads;
    reads_ = &reads;
    if (slot(target).array) {
      // Computed subscripts are emitted before the value, which gives the order on the stack that
      // kStoreElem relies on: subscripts first, value on top.
      const int32_t element = subscripts(target, name);
      expect("=");
      expression();
      reads_ = nullptr;
      expectSemicolon();
      if (element >= 0) {
        emit(ProgramOp::kStore, element);
        assign(element, reads);
      } else {
        const auto dims = static_cast<int32_t>(slot(target).dimensions.size());
        emit(ProgramOp::kStoreElem, target, dims);
        // Which element is stored is not known here, so all elements are marked as assigned with
        // the same dependencies. The list is copied because assign() goes through slot(), which
        // may resize the slots.
        for (int32_t e : std::vector<int32_t>(slot(target).elements)) assign(e, reads, false);
        assign(target, reads);
      }
      return;
    }
    if (!accept("=")) {
      reads_ = nullptr;
      fail(name, name.text + " is not an array: it takes no subscript", true);
    }
    expression();
    reads_ = nullptr;
    expectSemicolon();
    emit(ProgramOp::kStore, target);
    assign(target, reads);
  }

  // Reads the subscripts of array `array` after its name. With constant subscripts the
  // element's slot is returned (checked now); otherwise the subscript code is emitted and -1
  // is returned.
  int32_t subscripts(int32_t array, const Token& name) {
    const Token& open = token();
    const char* close = accept("[") ? "]" : accept("{") ? "}" : accept("(") ? ")" : nullptr;
    if (close == nullptr) fail(name, "the array " + name.text + " needs a subscript here", true);
    // Copies: the subscript expressions may add symbols, and with them slots.
    const std::vector<int32_t> dimensions = slot(array).dimensions;
    // Marks where the subscript code starts, so that it can be dropped again if all subscripts
    // turn out to be constants.
    const size_t codeStart = program_.code.size();
    const int32_t depthStart = depth_;
    std::vector<double> constants;
    bool allConstant = true;
    size_t count = 0;
    do {
      const size_t before = program_.code.size();
      expression();
      ++count;
      const ProgramInstruction& last = program_.code.back();
      // A subscript is constant only if it compiled to a single kConst. A[2] and A[DIM(A)]
      // qualify; A[1+1] yields two instructions and is computed when the program runs.
      if (program_.code.size() == before + 1 && last.op == ProgramOp::kConst)
        constants.push_back(program_.constants[static_cast<size_t>(last.a)]);
      else
        allConstant = false;
    } while (accept(","));
    expect(close);
    if (count != dimensions.size())
      fail(open,
           "the array " + name.text + " has " + std::to_string(dimensions.size()) +
               " dimension(s) but " + std::to_string(count) + " subscript(s) are given",
           true);
    if (!allConstant) return -1;
    size_t offset = 0;
    for (size_t d = 0; d < count; ++d) {
      const double v = constants[d];
      // Missing is tested first, then whole number and range from 1 to the dimension, so the
      // conversion to size_t below cannot go below zero.
      if (rtIsMissing(v) || v != std::floor(v) || v < 1 || v > dimensions[d])
        fail(open, "the subscript of the array " + name.text + " is out of its range", true);
      // The last subscript varies fastest. For dimensions 2 by 3 and subscripts [2,3] the offset
      // goes 0*2+2-1 = 1, then 1*3+3-1 = 5, the sixth element.
      offset = offset * static_cast<size_t>(dimensions[d]) + static_cast<size_t>(v) - 1;
    }
    program_.code.resize(codeStart);  // the constants are folded into the element's slot
    depth_ = depthStart;
    return slot(array).elements[offset];
  }

  // The layout is condition, kJumpFalse, THEN statement and, with an ELSE, a kJump over the ELSE
  // statement. Both branches are compiled while the condition's reads are open, so assignments in
  // either depend on them.
  void ifStatement() {
    std::vector<int32_t> reads;
    reads_ = &reads;
    expression();
    reads_ = nullptr;
    if (!acceptWord("THEN")) expected("THEN");
    const int32_t jumpFalse = emit(ProgramOp::kJumpFalse);
    conditions_.push_back(reads);
    guardedStatement(false);
    if (isWord(pos_, "ELSE")) {
      ++pos_;
      const int32_t jumpEnd = emit(ProgramOp::kJump);
      // The target is taken after the kJump was emitted, so a false condition lands on the ELSE
      // statement and not on the jump that skips it.
      program_.code[static_cast<size_t>(jumpFalse)].a = here();
      guardedStatement(false);
      program_.code[static_cast<size_t>(jumpEnd)].a = here();
    } else {
      program_.code[static_cast<size_t>(jumpFalse)].a = here();
    }
    conditions_.pop_back();
  }

  // The statements of a DO group up to its END;.
  void block(const Token& doToken) {
    // Errors in the group's statements are caught inside guardedStatement; a missing END is thrown
    // from here and ends the DO statement itself, with the message placed at its DO.
    while (!isWord(pos_, "END")) {
      if (atEnd()) fail(doToken, "this DO has no END", false);
      guardedStatement(true);
    }
    ++pos_;
    expectSemicolon();
  }

  // A bracketed condition of WHILE or UNTIL; its reads join `reads`.
  void condition(std::vector<int32_t>& reads) {
    // Leaves the condition's value on the stack; the caller must emit the instruction that
    // consumes it.
    expect("(");
    reads_ = &reads;
    expression();
    reads_ = nullptr;
    expect(")");
  }

  void doStatement() {
    // DO has just been accepted, so it is the token before the current position.
    const Token doToken = tokens_[pos_ - 1];
    if (accept(";")) return block(doToken);
    std::vector<int32_t> reads;
    if (acceptWord("WHILE")) {
      const int32_t top = here();
      condition(reads);
      expectSemicolon();
      const int32_t exit = emit(ProgramOp::kJumpFalse);
      conditions_.push_back(reads);
      openLoop();  // the condition is tested before the body: it is outside the loop
      block(doToken);
      openLoops_.pop_back();
      conditions_.pop_back();
      // Jumps back to the condition rather than the body, so the test is repeated before each pass
      // and the body may run zero times.
      emit(ProgramOp::kJump, top);
      program_.code[static_cast<size_t>(exit)].a = here();
      return;
    }
    if (acceptWord("UNTIL")) {
      const int32_t top = here();
      openLoop();  // the condition is tested after the body: it is inside the loop
      condition(reads);
      // The condition is tested after the body: move its code there.
      std::vector<ProgramInstruction> test(program_.code.begin() + top, program_.code.end());
      program_.code.resize(static_cast<size_t>(top));
      expectSemicolon();
      conditions_.push_back(reads);
      block(doToken);
      conditions_.pop_back();
      openLoops_.pop_back();
      // The test goes back in without emit(), as its value has been counted in depth_ since it was
      // parsed. The kJumpFalse below takes that value off and repeats the body while the condition
      // is false.
      program_.code.insert(program_.code.end(), test.begin(), test.end());
      emit(ProgramOp::kJumpFalse, top);
      return;
    }
    // DO index = start TO end [BY step] [WHILE (...) | UNTIL (...)];
    const Token& name = token();
    if (name.kind != TokenKind::kWord || spells(pos_ + 1, "=") != 1)
      expected("\";\", WHILE, UNTIL or an index variable with \"=\"");
    // Skips the name and the "=", both verified by the test above.
    ++pos_;
    ++pos_;
    const int32_t index = variable(name);
    if (slot(index).array) fail(name, "an array cannot be the index of a DO loop", true);
    std::vector<int32_t> startReads, endReads, stepReads;
    reads_ = &startReads;
    expression();
    emit(ProgramOp::kStore, index);
    // The write is recorded before the bounds are parsed, in the order the code runs: in DO I = 1
    // TO I + 5; the bound reads the index after it has been assigned.
    note(index, true, name);
    if (!acceptWord("TO")) {
      reads_ = nullptr;
      expected("TO");
    }
    // End and step are kept in temporaries and evaluated once before the loop, so changing N in
    // the body of DO I = 1 TO N; does not move the end.
    const int32_t end = symbols_.temporary();
    const int32_t step = symbols_.temporary();
    syncSlots();
    reads_ = &endReads;
    expression();
    emit(ProgramOp::kStore, end);
    reads_ = &stepReads;
    if (acceptWord("BY"))
      expression();
    else
      emit(ProgramOp::kConst, constant(1.0));
    emit(ProgramOp::kStore, step);
    reads_ = nullptr;
    assign(index, startReads);
    assign(end, endReads);
    assign(step, stepReads);
    // What is assigned in the body depends on how often the body runs, hence on index, end and
    // step, and on the reads of a WHILE or UNTIL, which are added below.
    std::vector<int32_t> loopReads{index, end, step};
    // The exit target is still unknown and is filled in after the body. With WHILE the order is
    // kDoTest, condition, body, kDoStep; with UNTIL the condition stands between body and kDoStep.
    const int32_t top = emit(ProgramOp::kDoTest, index, end, step);
    int32_t whileExit = -1;
    std::vector<ProgramInstruction> untilTest;
    if (acceptWord("WHILE")) {
      condition(loopReads);
      whileExit = emit(ProgramOp::kJumpFalse);
      openLoop();
    } else if (acceptWord("UNTIL")) {
      openLoop();
      const size_t start = program_.code.size();
      condition(loopReads);
      untilTest.assign(program_.code.begin() + static_cast<long>(start), program_.code.end());
      program_.code.resize(start);
    } else {
      openLoop();
    }
    expectSemicolon();
    conditions_.push_back(loopReads);
    block(doToken);
    conditions_.pop_back();
    openLoops_.pop_back();
    int32_t untilExit = -1;
    if (!untilTest.empty()) {
      program_.code.insert(program_.code.end(), untilTest.begin(), untilTest.end());
      // kJumpFalse leaves on false but UNTIL must leave on true, so the condition is inverted
      // first.
      emit(ProgramOp::kNot);
      untilExit = emit(ProgramOp::kJumpFalse);
    }
    // The index grows after the body: it uses itself and the step.
    symbols_.addUses(index, {step});
    emit(ProgramOp::kDoStep, index, 0, step, top);
    // The three exits meet after kDoStep. Leaving through WHILE or UNTIL therefore skips the step,
    // and the index keeps the value it had when the condition was tested.
    program_.code[static_cast<size_t>(top)].d = here();
    if (whileExit >= 0) program_.code[static_cast<size_t>(whileExit)].a = here();
    if (untilExit >= 0) program_.code[static_cast<size_t>(untilExit)].a = here();
  }

  // ARRAY name[dims] [elements] [(initial values)];
  void arrayStatement() {
    const Token& name = token();
    if (name.kind != TokenKind::kWord) expected("the name of the array");
    // A name already in the symbol table is refused, so the ARRAY statement must come before the
    // first use of its name.
    if (symbols_.find(name.text) >= 0)
      fail(name, name.text + " is already a variable: it cannot be declared an array", true);
    ++pos_;
    const char* close = accept("[") ? "]" : accept("{") ? "}" : accept("(") ? ")" : nullptr;
    if (close == nullptr) expected("the dimensions of the array in brackets");
    std::vector<int32_t> dimensions;
    bool star = false;
    do {
      if (accept("*")) {
        star = true;
        // The 0 holds the place until the element names have been counted.
        dimensions.push_back(0);
        // In a do-while loop this goes to the accept(",") test, so a comma after "*" is still read
        // and the extra dimension is reported below.
        continue;
      }
      const Token& size = token();
      if (size.kind != TokenKind::kNumber || size.number != std::floor(size.number) ||
          size.number < 1 || size.number > 32767)
        expected("a whole number from 1 to 32767 (a dimension)");
      dimensions.push_back(static_cast<int32_t>(size.number));
      ++pos_;
    } while (accept(","));
    expect(close);
    if (star && dimensions.size() != 1) fail(name, "\"*\" must be the only dimension", true);
    if (dimensions.size() > 3) fail(name, "an array has at most 3 dimensions", true);
    // Elements: names and numbered ranges (x1-x3).
    std::vector<const Token*> elementTokens;
    std::vector<std::string> elementNames;
    // Names are collected without touching the symbol table; the list ends at the first token that
    // is not a word, such as the bracket of the initial values.
    while (!atEnd() && token().kind == TokenKind::kWord) {
      const Token& first = token();
      ++pos_;
      if (spells(pos_, "-") == 1 && pos_ + 1 < tokens_.size() &&
          tokens_[pos_ + 1].kind == TokenKind::kWord) {
        const Token& last = tokens_[pos_ + 1];
        pos_ += 2;
        expandRange(first, last, elementTokens, elementNames);
      } else {
        elementTokens.push_back(&first);
        elementNames.push_back(first.text);
      }
    }
    size_t count = 1;
    if (star) {
      if (elementNames.empty()) fail(name, "an array of dimension \"*\" needs its elements", true);
      dimensions[0] = static_cast<int32_t>(elementNames.size());
    }
    // With at most 3 dimensions of up to 32767 the product stays near 3.5e13, which a 64-bit
    // size_t holds, so the limit can be tested after multiplying.
    for (int32_t d : dimensions) count *= static_cast<size_t>(d);
    if (count > 1000000) fail(name, "the array " + name.text + " has too many elements", true);
    if (!elementNames.empty() && elementNames.size() != count)
      fail(name,
           "the array " + name.text + " has " + std::to_string(count) + " elements but " +
               std::to_string(elementNames.size()) + " names are listed",
           true);
    std::vector<double> initial;
    const char* closeInitial = accept("(") ? ")" : accept("{") ? "}" : nullptr;
    if (closeInitial != nullptr) {
      while (!accept(closeInitial)) {
        if (atEnd()) expected("\"" + std::string(closeInitial) + "\"");
        // Commas between initial values are optional: (1, 2, 3) and (1 2 3) give the same list.
        if (accept(",")) continue;
        initial.push_back(numberLiteral());
      }
      if (initial.size() > count)
        fail(name, "the array " + name.text + " has more initial values than elements", true);
    }
    expectSemicolon();
    // Symbols are created only after the semicolon, so an error up to there leaves the array name
    // free for a later statement.
    const int32_t array = variable(name);
    std::vector<int32_t> elements;
    for (size_t e = 0; e < count; ++e) {
      const Token& at = elementNames.empty() ? name : *elementTokens[e];
      // Without a list the elements are named after the array and numbered in storage order: ARRAY
      // A[2,2]; has A1 to A4, where A3 is A[2,1].
      const std::string element =
          elementNames.empty() ? name.text + std::to_string(e + 1) : elementNames[e];
      const int32_t s = symbols_.intern(element, at.line, at.column);
      syncSlots();
      // The array flag of the new array is set only at the end, so an element with the array's own
      // name needs the separate comparison.
      if (program_.slots[static_cast<size_t>(s)].array || s == array)
        fail(at, element + " is an array: it cannot be an element of " + name.text, true);
      elements.push_back(s);
      // Fewer initial values than elements are allowed: with (1 2) on three elements, the third
      // gets no initial value and is not marked retained.
      if (e < initial.size()) {
        *symbols_.at(s).record.value = initial[e];
        program_.slots[static_cast<size_t>(s)].retained = true;
      }
    }
    symbols_.makeArray(array, dimensions, elements);
    ProgramSlot& a = slot(array);
    a.array = true;
    a.dimensions = dimensions;
    a.elements = elements;
  }

  void expandRange(const Token& first, const Token& last, std::vector<const Token*>& tokens,
                   std::vector<std::string>& names) {
    // Splits a name into stem and trailing digits: X12 gives X and 12. It fails for a name without
    // trailing digits.
    auto split = [](const std::string& text, std::string& stem, long& number) {
      size_t digits = text.size();
      while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1]))) --digits;
      // At most 9 digits are accepted, so the number fits even a 32-bit long and std::stol cannot
      // overflow.
      if (digits == text.size() || text.size() - digits > 9) return false;
      stem = text.substr(0, digits);
      number = std::stol(text.substr(digits));
      return true;
    };
    std::string stem1, stem2;
    long from = 0, to = 0;
    if (!split(first.text, stem1, from) || !split(last.text, stem2, to) ||
        upperName(stem1) != upperName(stem2) || to < from || to - from > 1000000)
      fail(first, "\"" + first.text + "-" + last.text + "\" is not a numbered range of names",
           true);
    for (long k = from; k <= to; ++k) {
      // All names of the range point to its first token, which serves as their place in messages.
      tokens.push_back(&first);
      names.push_back(stem1 + std::to_string(k));
    }
  }

  // A signed number or a missing literal (array initial values).
  double numberLiteral() {
    const bool negative = accept("-");
    if (!negative) accept("+");
    const Token& t = token();
    if (!atEnd() && t.kind == TokenKind::kNumber) {
      ++pos_;
      return negative ? -t.number : t.number;
    }
    // A minus before a missing literal is refused, since a missing value has no sign here.
    if (!negative && spells(pos_, ".") == 1) return missingLiteral();
    expected("a number");
  }

  // "." or ".A" to ".Z" or "._" (the '.' is the current token).
  double missingLiteral() {
    ++pos_;
    // The letter must touch the point: ".A" is one literal, while in ". A" the point is an
    // ordinary missing value and A is left for the caller.
    if (!atEnd() && pos_ > 0 && tokens_[pos_ - 1].end == tokens_[pos_].offset &&
        tokens_[pos_].kind == TokenKind::kWord && tokens_[pos_].text.size() == 1) {
      const char letter = tokens_[pos_].text[0];
      ++pos_;
      return rtMissingFromChar(static_cast<char16_t>(letter));
    }
    return kRtMissing;
  }

  // ---- expressions -------------------------------------------------------------------------
  void expression() {
    Nesting nested(*this);
    andExpression();
    while (accept("|") || acceptWord("OR")) {
      andExpression();
      emit(ProgramOp::kOr);
    }
  }
  void andExpression() {
    comparison();
    while (accept("&") || acceptWord("AND")) {
      comparison();
      emit(ProgramOp::kAnd);
    }
  }
  static constexpr std::pair<const char*, ProgramOp> kComparisonSymbols[] = {
      {"<=", ProgramOp::kLe}, {">=", ProgramOp::kGe}, {"^=", ProgramOp::kNe},
      {"~=", ProgramOp::kNe}, {"=", ProgramOp::kEq},  {"<", ProgramOp::kLt},
      {">", ProgramOp::kGt}};
  static constexpr std::pair<const char*, ProgramOp> kComparisonWords[] = {
      {"EQ", ProgramOp::kEq}, {"NE", ProgramOp::kNe}, {"LT", ProgramOp::kLt},
      {"LE", ProgramOp::kLe}, {"GT", ProgramOp::kGt}, {"GE", ProgramOp::kGe}};

  // Takes at most one comparison. In A < B < C the second "<" is left unread, and the caller
  // reports it when it expects something else there.
  void comparison() {
    if (textComparison()) return;
    additive();
    for (const auto& [text, op] : kComparisonSymbols)
      if (accept(text)) {
        additive();
        emit(op);
        return;
      }
    for (const auto& [text, op] : kComparisonWords)
      if (acceptWord(text)) {
        additive();
        emit(op);
        return;
      }
  }

  // The tokens of a comparison operator at `at` (0 when there is none) and the operator.
  size_t comparisonAt(size_t at, ProgramOp* op) const {
    for (const auto& [text, which] : kComparisonSymbols)
      if (const size_t n = spells(at, text)) {
        *op = which;
        return n;
      }
    for (const auto& [text, which] : kComparisonWords)
      if (isWord(at, text)) {
        *op = which;
        return 1;
      }
    return 0;
  }
  // A quoted text at `at` that is not a date literal ('01JAN1960'd).
  bool plainTextAt(size_t at) const {
    // A text directly followed by D is a number of days and belongs to the numeric comparison.
    return at < tokens_.size() && tokens_[at].kind == TokenKind::kText &&
           !(adjacent(at) && isWord(at + 1, "D"));
  }
  // A plain variable name at `at`: no array, no function call, no subscript.
  bool plainNameAt(size_t at) const {
    if (at >= tokens_.size() || tokens_[at].kind != TokenKind::kWord) return false;
    if (spells(at + 1, "(") == 1 || spells(at + 1, "[") == 1 || spells(at + 1, "{") == 1)
      return false;
    return !isArray(tokens_[at]);
  }
  // A character variable compared with a quoted text, either way round (REGION = 'EAST',
  // 'EAST' ^= REGION): the program computes numbers, and this comparison is the one place
  // where a character value enters it. Whether the name is a character variable is known
  // only when the data set is bound; the definition checks report a numeric one.
  bool textComparison() {
    // Decides by lookahead and returns false with nothing consumed, so that comparison() can parse
    // the same tokens as numbers.
    ProgramOp op = ProgramOp::kEq;
    const bool nameFirst = plainNameAt(pos_);
    if (!nameFirst && !plainTextAt(pos_)) return false;
    const size_t width = comparisonAt(pos_ + 1, &op);
    if (width == 0) return false;
    // With REGION ^= 'EAST' the name is at pos_, the operator has width 2, and the text is found
    // at pos_ + 3.
    const size_t other = pos_ + 1 + width;
    if (nameFirst ? !plainTextAt(other) : !plainNameAt(other)) return false;
    const Token& name = tokens_[nameFirst ? pos_ : other];
    const Token& text = tokens_[nameFirst ? other : pos_];
    pos_ = other + 1;
    const int32_t s = variable(name);
    program_.texts.push_back(text.text);
    // The operator is stored as written; the last operand is 1 when the text stood first, so that
    // 'B' < NAME is not taken for NAME < 'B'.
    emit(ProgramOp::kTextCompare, s, static_cast<int32_t>(program_.texts.size()) - 1,
         static_cast<int32_t>(op), nameFirst ? 0 : 1);
    if (reads_ != nullptr) reads_->push_back(s);
    if (!symbols_.at(s).hidden)
      result_.accesses.push_back(ProgramAccess{s, false, name.line, name.column, openLoops_, true});
    return true;
  }
  void additive() {
    // The loop makes operators of equal priority group from the left: A - B - C is compiled as (A
    // - B) - C.
    multiplicative();
    for (;;) {
      if (accept("+")) {
        multiplicative();
        emit(ProgramOp::kAdd);
      } else if (accept("-")) {
        multiplicative();
        emit(ProgramOp::kSub);
      } else {
        return;
      }
    }
  }
  void multiplicative() {
    unary();
    for (;;) {
      if (accept("*")) {
        unary();
        emit(ProgramOp::kMul);
      } else if (accept("/")) {
        unary();
        emit(ProgramOp::kDiv);
      } else {
        return;
      }
    }
  }
  void unary() {
    // Prefix operators recurse without any bracket, so a long run of them must count as nesting
    // too.
    Nesting nested(*this);
    if (accept("-")) {
      unary();
      emit(ProgramOp::kNeg);
    } else if (accept("+")) {
      unary();
    } else if (accept("^") || accept("~") || acceptWord("NOT")) {
      // NOT takes just the next tight operand: NOT X = 1 means (NOT X) = 1, so negating a
      // comparison needs brackets.
      unary();
      emit(ProgramOp::kNot);
    } else {
      power();
    }
  }
  void power() {
    primary();
    for (;;) {
      if (accept("**")) {
        // The recursive call also takes a signed exponent, as in 2**-1, and any tight operators
        // after it, so nothing is left for this loop.
        unary();  // right to left: 2**3**2 is 2**9
        emit(ProgramOp::kPow);
        return;
      }
      if (accept("><")) {
        // Reads a single operand and not a whole unary(), which would swallow the operators after
        // it. A >< -B <> C thus groups as (A >< (-B)) <> C.
        primaryOrSigned();
        emit(ProgramOp::kMin);
      } else if (accept("<>")) {
        primaryOrSigned();
        emit(ProgramOp::kMax);
      } else {
        return;
      }
    }
  }
  void primaryOrSigned() {
    Nesting nested(*this);
    if (accept("-")) {
      primaryOrSigned();
      emit(ProgramOp::kNeg);
    } else {
      primary();
    }
  }

  // Emits the code of one operand, which leaves exactly one value on the stack. The kind of the
  // current token decides the case.
  void primary() {
    const Token& t = token();
    if (atEnd()) expected("a value");
    if (t.kind == TokenKind::kNumber) {
      ++pos_;
      emit(ProgramOp::kConst, constant(t.number));
      return;
    }
    if (spells(pos_, ".") == 1) {
      emit(ProgramOp::kConst, constant(missingLiteral()));
      return;
    }
    if (accept("(")) {
      expression();
      expect(")");
      return;
    }
    if (t.kind == TokenKind::kText) {
      // The D must touch the closing quote, otherwise the text is an error at this point.
      if (adjacent(pos_) && isWord(pos_ + 1, "D")) {
        const double day = dateLiteral(t.text);
        if (rtIsMissing(day)) fail(t, "'" + t.text + "'d is not a date such as '01JAN1960'd", true);
        pos_ += 2;
        emit(ProgramOp::kConst, constant(day));
        return;
      }
      fail(t, "a quoted text cannot stand here: the program computes numbers", true);
    }
    if (t.kind != TokenKind::kWord) expected("a value");
    ++pos_;
    const bool bracket = spells(pos_, "(") == 1 || spells(pos_, "[") == 1 || spells(pos_, "{") == 1;
    // Arrays are looked up before functions, so an array named SUM makes SUM(1) an element and no
    // longer a call.
    if (isArray(t)) {
      const int32_t array = symbols_.find(t.text);
      if (!bracket) fail(t, "the array " + t.text + " needs a subscript here", true);
      const int32_t element = subscripts(array, t);
      if (element >= 0) {
        // A constant subscript reads like an ordinary variable: just that element is loaded and
        // recorded as a dependency.
        emit(ProgramOp::kLoad, element);
        read(element, t);
      } else {
        const ProgramSlot& a = slot(array);
        emit(ProgramOp::kLoadElem, array, static_cast<int32_t>(a.dimensions.size()));
        // Any element may be the one read, so the statement is made to depend on the array and on
        // all its elements.
        if (reads_ != nullptr) {
          reads_->push_back(array);
          reads_->insert(reads_->end(), a.elements.begin(), a.elements.end());
        }
        note(array, false, t);  // which element is read is known only when the program runs
      }
      return;
    }
    // A word with a round bracket that is no array is a function call; without a bracket even MAX
    // or SUM is an ordinary variable.
    if (spells(pos_, "(") == 1) return call(t);
    if (bracket) fail(t, t.text + " is not an array: it takes no subscript", true);
    const int32_t s = variable(t);
    emit(ProgramOp::kLoad, s);
    read(s, t);
  }

  // The arguments of SUM(OF ...) and its kin: names, numbered ranges (x1-x3) and whole arrays
  // (a[*]), up to the closing bracket. Each is loaded; the count is returned.
  int32_t ofList() {
    int32_t count = 0;
    // Items follow each other without commas: SUM(OF X1-X3 Y) emits four loads and returns 4. An
    // empty list returns 0, which the argument check in call() rejects.
    while (!accept(")")) {
      const Token& name = token();
      if (atEnd() || name.kind != TokenKind::kWord)
        expected("a name, a range x1-x3 or an array a[*]");
      ++pos_;
      if (isArray(name)) {
        const char* close = accept("[") ? "]" : accept("{") ? "}" : accept("(") ? ")" : nullptr;
        if (close == nullptr || !accept("*") || !accept(close))
          fail(name, "an array in an OF list is written with [*]: " + name.text + "[*]", true);
        const int32_t array = symbols_.find(name.text);
        // The element list is copied so that the loop does not depend on the slots staying where
        // they are.
        for (int32_t element : std::vector<int32_t>(slot(array).elements)) {
          emit(ProgramOp::kLoad, element);
          read(element, name);
          ++count;
        }
        continue;
      }
      std::vector<const Token*> tokens;
      std::vector<std::string> names;
      if (spells(pos_, "-") == 1 && pos_ + 1 < tokens_.size() &&
          tokens_[pos_ + 1].kind == TokenKind::kWord) {
        const Token& last = tokens_[pos_ + 1];
        pos_ += 2;
        expandRange(name, last, tokens, names);
      } else {
        names.push_back(name.text);
      }
      for (const std::string& each : names) {
        const int32_t s = symbols_.intern(each, name.line, name.column);
        syncSlots();
        if (program_.slots[static_cast<size_t>(s)].array)
          fail(name, "an array in an OF list is written with [*]: " + each + "[*]", true);
        emit(ProgramOp::kLoad, s);
        read(s, name);
        ++count;
      }
    }
    return count;
  }

  // A date literal's text, DDMONYYYY or DDMONYY (two-digit years by the cutoff 1926), as days
  // since 1 January 1960; the missing value when it is no valid date.
  static double dateLiteral(const std::string& text) {
    static constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    size_t at = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    // After one or two day digits, at least three letters and a two-digit year must follow:
    // '1JAN60' has length 6, the minimum for a one-digit day.
    if (at == 0 || at > 2 || text.size() < at + 5) return kRtMissing;
    const int32_t day = std::stoi(text.substr(0, at));
    const std::string month = upperName(text.substr(at, 3));
    const std::string year = text.substr(at + 3);
    if ((year.size() != 2 && year.size() != 4) ||
        !std::all_of(year.begin(), year.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
      return kRtMissing;
    int32_t m = 0;
    for (int32_t k = 0; k < 12; ++k)
      if (month == kMonths[k]) m = k + 1;
    int32_t y = std::stoi(year);
    if (year.size() == 2) y = ivlApplyYearCutoff(y, 1926);
    if (m == 0 || day < 1) return kRtMissing;
    // The date is converted and converted back to catch days that the month lacks: for 30FEB1960
    // the way back cannot give day 30 in month 2, so the literal is missing.
    const int64_t number = ivlDayFromYmd(y, m, day);
    int32_t checkMonth = 0, checkDay = 0, checkYear = 0;
    if (ivlDateToMdy(&checkMonth, &checkDay, &checkYear, static_cast<int32_t>(number)) != 0 ||
        checkDay != day || checkMonth != m)
      return kRtMissing;
    return static_cast<double>(number);
  }

  void call(const Token& name) {
    ++pos_;  // '('
    if (name.upper == "DIM") return dimension(name);
    if (name.upper == "CDF" || name.upper == "PDF") return distribution(name);
    const FunctionSpec* spec = findFunction(name.upper);
    if (spec == nullptr)
      fail(name, "unknown function " + name.text + " (or " + name.text + " is not an array)", true);
    int32_t count = 0;
    if (spec->maxArgs < 0 && acceptWord("OF")) {
      count = ofList();
    } else if (!accept(")")) {
      do {
        expression();
        ++count;
      } while (accept(","));
      expect(")");
    }
    // A message for unequal limits joins the two with "or", which fits ROUND with 1 or 2; an entry
    // allowing 1 to 3 arguments would need other wording.
    if (count < spec->minArgs || (spec->maxArgs >= 0 && count > spec->maxArgs))
      fail(name,
           "the function " + std::string(spec->name) + " takes " +
               (spec->maxArgs < 0 ? "at least " + std::to_string(spec->minArgs)
                : spec->minArgs == spec->maxArgs
                    ? std::to_string(spec->minArgs)
                    : std::to_string(spec->minArgs) + " or " + std::to_string(spec->maxArgs)) +
               " argument(s), not " + std::to_string(count),
           true);
    // ROUND(X) becomes ROUND(X, 1), so kCall for ROUND carries two arguments in both forms.
    if (spec->function == ProgramFunction::kRound && count == 1) {
      emit(ProgramOp::kConst, constant(1.0));
      count = 2;
    }
    emit(ProgramOp::kCall, static_cast<int32_t>(spec->function), count);
  }

  // DIM(array [, dimension]): a constant.
  void dimension(const Token& name) {
    const Token& arrayName = token();
    if (arrayName.kind != TokenKind::kWord || !isArray(arrayName))
      fail(arrayName, "DIM needs the name of an array", true);
    ++pos_;
    const ProgramSlot& a = slot(symbols_.find(arrayName.text));
    // Without a second argument the first dimension is taken: for ARRAY A[2,5]; DIM(A) is 2 and
    // DIM(A, 2) is 5.
    double value = static_cast<double>(a.dimensions.empty() ? 0 : a.dimensions[0]);
    if (accept(",")) {
      const Token& k = token();
      if (k.kind != TokenKind::kNumber || k.number < 1 || k.number > a.dimensions.size() ||
          k.number != std::floor(k.number))
        fail(k, "the dimension number of DIM is out of range", true);
      value = a.dimensions[static_cast<size_t>(k.number) - 1];
      ++pos_;
    }
    expect(")");
    (void)name;
    // Emitting a single constant is what lets subscripts() treat DIM as a constant subscript.
    emit(ProgramOp::kConst, constant(value));
  }

  // CDF('NORMAL', x [, mean, sd]) and PDF('NORMAL', x [, mean, sd]).
  void distribution(const Token& name) {
    const Token& family = token();
    if (family.kind != TokenKind::kText || upperName(family.text) != "NORMAL")
      fail(family, name.upper + " computes the 'NORMAL' distribution only", true);
    ++pos_;
    int32_t count = 0;
    // Arguments are counted after the family name, so CDF('NORMAL', X, 10, 2) has count 3; a mean
    // without a standard deviation gives 2 and is refused.
    while (accept(",")) {
      expression();
      ++count;
    }
    expect(")");
    if (count != 1 && count != 3)
      fail(name, name.upper + "('NORMAL', x) takes x, or x, the mean and the standard deviation",
           true);
    // The short form gets mean 0 and standard deviation 1 pushed after x, so the call below has
    // three arguments in either form.
    if (count == 1) {
      emit(ProgramOp::kConst, constant(0.0));
      emit(ProgramOp::kConst, constant(1.0));
    }
    emit(ProgramOp::kCall,
         static_cast<int32_t>(name.upper == "CDF" ? ProgramFunction::kNormalCdf
                                                  : ProgramFunction::kNormalPdf),
         3);
  }

  const std::vector<Token>& tokens_;
  SymbolTable& symbols_;
  CompiledProgram& program_;
  ProgramCompileResult& result_;
  // Index of the next unread token; after a failure at the very end it may pass the size, so tests
  // use >= and not equality.
  size_t pos_ = 0;
  // Number of values on the stack at this point of the code. Complete statements leave it
  // unchanged; maxStack records its peak.
  int32_t depth_ = 0;
  int32_t nesting_ = 0;
  // First token of the statement most recently begun, copied so that emit() and assign() can take
  // the place from it.
  Token place_;
  // Points at the list that collects the symbols read by the current expression. A statement must
  // set it to its own list before parsing an expression.
  std::vector<int32_t>* reads_ = nullptr;
  // One list of read symbols for each enclosing IF or loop; pushes and pops must pair, and
  // guardedStatement cuts the stack back after an error.
  std::vector<std::vector<int32_t>> conditions_;
  std::vector<int32_t> openLoops_;  // the loops around the statement being read, by number
  int32_t nextLoop_ = 0;
};

}  // namespace

// Errors do not leave this function as exceptions; they are counted and listed in the result. The
// parser keeps references to all four arguments and exists only during the call.
void compileProgramStatements(const std::vector<Token>& tokens, SymbolTable& symbols,
                              CompiledProgram& program, ProgramCompileResult& result) {
  ProgramParser(tokens, symbols, program, result).run();
}

}  // namespace host
