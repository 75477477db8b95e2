// The stored form of a compiled program, written field by field (no memory images, no
// padding), and its reader, which trusts no count, index or jump it finds.
#include "host/compiler/program_image.h"

#include <cstring>
#include <limits>

#include "host/compiler/symbol_table.h"

namespace host {
namespace {

// Turns a compiled program with its symbols into bytes and back, and checks the stack use of code
// by walking its paths. Writer and reader follow one field order (magic, slots, instructions,
// constants, texts), so a change on one side needs its match on the other. The reader fills the
// whole image first and verifies the code last, because the verifier looks operands up in the
// finished slot, constant and text tables. The depth it finds becomes the program's maxStack.
constexpr char kMagic[8] = {'T', 'M', 'P', 'R', 'O', 'G', '0', '1'};

// Builds the image in memory, least significant byte first whatever the host's byte order. Strings
// and integer lists carry a 32-bit count in front, which ByteReader::count reads back.
class ByteWriter {
 public:
  void bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
  }
  void u8(uint8_t v) { out_.push_back(v); }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void u32(uint32_t v) {
    for (int k = 0; k < 4; ++k) out_.push_back(static_cast<uint8_t>(v >> (8 * k)));
  }
  // The bit pattern is copied rather than a decimal form, so a value comes back exactly, negative
  // zero included.
  void f64(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int k = 0; k < 8; ++k) out_.push_back(static_cast<uint8_t>(bits >> (8 * k)));
  }
  void text(const std::string& s) {
    u32(static_cast<uint32_t>(s.size()));
    bytes(s.data(), s.size());
  }
  void ints(const std::vector<int32_t>& v) {
    u32(static_cast<uint32_t>(v.size()));
    for (int32_t x : v) i32(x);
  }
  // Moves the buffer out, so this must be the last call on a writer.
  std::vector<uint8_t> take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
};

// Reads fields from a byte span; any read past the end sets the failure flag and yields 0.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  size_t remaining() const { return bytes_.size() - at_; }
  bool take(void* out, size_t size) {
    // Failure is sticky: after one short read, later reads fail too, even small ones that would
    // fit. Since at_ moves only after this test, it never passes the end and remaining() cannot
    // wrap.
    if (!ok_ || remaining() < size) return fail();
    std::memcpy(out, bytes_.data() + at_, size);
    at_ += size;
    return true;
  }
  uint8_t u8() {
    uint8_t v = 0;
    take(&v, 1);
    return v;
  }
  uint32_t u32() {
    uint8_t b[4] = {};
    if (!take(b, 4)) return 0;
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  double f64() {
    uint8_t b[8] = {};
    if (!take(b, 8)) return 0;
    uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) bits |= static_cast<uint64_t>(b[k]) << (8 * k);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  // A count of items that each take at least `minBytes`: checked against what remains.
  bool count(size_t minBytes, uint32_t& n) {
    n = u32();
    // Dividing avoids the overflow that n * minBytes could have. With 40 bytes left and items of
    // 8, a count of 6 fails because 40 / 8 is 5. Callers resize only after this, so a forged count
    // cannot ask for far more memory than the input justifies.
    if (!ok_ || (minBytes > 0 && n > remaining() / minBytes)) return fail();
    return true;
  }
  bool text(std::string& s) {
    uint32_t n = 0;
    if (!count(1, n)) return false;
    s.assign(n, '\0');
    // An empty string is complete once its count is read, so nothing more is taken.
    return n == 0 || take(s.data(), n);
  }
  bool ints(std::vector<int32_t>& v) {
    uint32_t n = 0;
    if (!count(4, n)) return false;
    v.resize(n);
    for (uint32_t k = 0; k < n; ++k) v[k] = i32();
    return ok_;
  }

 private:
  bool fail() {
    ok_ = false;
    return false;
  }
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

bool isBinaryOp(int32_t op) {
  // Relies on the binary operators standing together in ProgramOp from kAdd to kOr; an operator
  // placed outside that range would be refused, and another kind of instruction placed inside it
  // would be accepted.
  return op >= static_cast<int32_t>(ProgramOp::kAdd) && op <= static_cast<int32_t>(ProgramOp::kOr);
}

// The arguments a function takes: exact count, or at least `minimum` when `any` is set.
bool callArgumentsValid(int32_t function, int32_t count) {
  // kMean serves as the last function. One added after it is refused until this bound moves, and
  // one added before it falls to the default of exactly one argument unless it gets a case.
  if (function < 0 || function > static_cast<int32_t>(ProgramFunction::kMean)) return false;
  switch (static_cast<ProgramFunction>(function)) {
    case ProgramFunction::kMinimum:
    case ProgramFunction::kMaximum:
    case ProgramFunction::kSum:
    case ProgramFunction::kMean:
      return count >= 1;
    case ProgramFunction::kRound:
    case ProgramFunction::kMod:
      return count == 2;
    case ProgramFunction::kNormalCdf:
    case ProgramFunction::kNormalPdf:
      return count == 3;
    default:
      return count == 1;
  }
}

}  // namespace

// Walks the code from instruction 0 with a work list, carrying the stack depth along both the
// fall-through and the jump. For two kConst, a kAdd and a kStore the entry depths are 0, 1, 2 and
// 1, the program ends at 0, and the result is 2.
int32_t verifyProgramCode(const CompiledProgram& program, int32_t slots) {
  const auto size = static_cast<int64_t>(program.code.size());
  // Positions are kept as int32_t, and pc + 1 must fit as well.
  if (size >= std::numeric_limits<int32_t>::max()) return -1;
  const auto slotOk = [&](int32_t s) { return s >= 0 && s < slots; };
  // A target equal to the code size is allowed and means the end of the program, which is why
  // depth has one element more than the code.
  const auto targetOk = [&](int32_t t) { return t >= 0 && t <= size; };
  // The stack depth on entry to each instruction, -1 while not reached; every path into an
  // instruction must bring the same depth (the compiler's code always does).
  std::vector<int32_t> depth(static_cast<size_t>(size) + 1, -1);
  std::vector<int32_t> work;
  int32_t deepest = 0;
  const auto reach = [&](int32_t at, int32_t d) {
    int32_t& known = depth[static_cast<size_t>(at)];
    // An instruction is queued only when first reached, so loops end the walk instead of repeating
    // it. A later arrival just compares depths, and a mismatch rejects the program.
    if (known == -1) {
      known = d;
      work.push_back(at);
      return true;
    }
    return known == d;
  };
  if (!reach(0, 0)) return -1;
  while (!work.empty()) {
    const int32_t pc = work.back();
    work.pop_back();
    if (pc == size) continue;  // the end of the program
    const ProgramInstruction& in = program.code[static_cast<size_t>(pc)];
    const int32_t d = depth[static_cast<size_t>(pc)];
    // needs is what must already be on the stack, after is the depth left behind, and peak is the
    // highest depth counted for the instruction itself. The defaults describe one that leaves the
    // depth alone.
    int32_t needs = 0, after = d, peak = d;
    bool next = true;
    int32_t jump = -1;
    switch (in.op) {
      case ProgramOp::kConst:
        if (in.a < 0 || static_cast<size_t>(in.a) >= program.constants.size()) return -1;
        after = peak = d + 1;
        break;
      case ProgramOp::kLoad:
        if (!slotOk(in.a)) return -1;
        after = peak = d + 1;
        break;
      case ProgramOp::kStore:
        if (!slotOk(in.a)) return -1;
        needs = 1, after = d - 1;
        break;
      case ProgramOp::kLoadElem:
      case ProgramOp::kStoreElem: {
        if (!slotOk(in.a)) return -1;
        const ProgramSlot& array = program.slots[static_cast<size_t>(in.a)];
        // There must be at least one subscript and no more than the array has dimensions.
        if (!array.array || in.b < 1 || static_cast<size_t>(in.b) > array.dimensions.size())
          return -1;
        int64_t elements = 1;
        for (int32_t dim : array.dimensions) {
          if (dim < 1) return -1;
          elements *= dim;
          // Testing after every factor keeps the product within 64 bits: it is at most slots
          // before the next multiplication by a 32-bit dimension.
          if (elements > slots) return -1;
        }
        if (static_cast<size_t>(elements) != array.elements.size()) return -1;
        // Elements must be plain slots, so an array cannot contain another array.
        for (int32_t e : array.elements)
          if (!slotOk(e) || program.slots[static_cast<size_t>(e)].array) return -1;
        if (in.op == ProgramOp::kLoadElem) {
          // The subscripts are replaced by the loaded value: with two subscripts, depth 2 becomes
          // 1.
          needs = in.b, after = d - in.b + 1;
        } else {
          // A store also consumes the value, so with two subscripts it needs depth 3 and leaves 0.
          needs = in.b + 1, after = d - in.b - 1;
        }
        break;
      }
      case ProgramOp::kNeg:
      case ProgramOp::kNot:
        needs = 1;
        break;
      case ProgramOp::kCall:
        if (!callArgumentsValid(in.a, in.b)) return -1;
        needs = in.b, after = d - in.b + 1;
        break;
      case ProgramOp::kJump:
        if (!targetOk(in.a)) return -1;
        // No fall-through is followed, so the instruction after an unconditional jump is reached
        // only if some other path leads there.
        next = false, jump = in.a;
        break;
      case ProgramOp::kJumpFalse:
        if (!targetOk(in.a)) return -1;
        needs = 1, after = d - 1, jump = in.a;
        break;
      case ProgramOp::kDoTest:
        if (!slotOk(in.a) || !slotOk(in.b) || !slotOk(in.c) || !targetOk(in.d)) return -1;
        // Both ways on are followed, into the body and out to the target, and neither changes the
        // depth.
        jump = in.d;
        break;
      case ProgramOp::kDoStep:
        if (!slotOk(in.a) || !slotOk(in.c) || !targetOk(in.d)) return -1;
        next = false, jump = in.d;
        break;
      case ProgramOp::kStop:
        next = false;
        break;
      case ProgramOp::kBinaryConst:
        if (in.a < 0 || static_cast<size_t>(in.a) >= program.constants.size() || !isBinaryOp(in.b))
          return -1;
        // The depth stays the same, but the peak counts one place more, as if the constant had
        // been pushed before the operator was applied.
        needs = 1, peak = d + 1;
        break;
      case ProgramOp::kBinarySlot:
        if (!slotOk(in.a) || !isBinaryOp(in.b)) return -1;
        needs = 1, peak = d + 1;
        break;
      case ProgramOp::kTextCompare:
        // The operand c must be one of the comparison operators, which are taken to run from kEq
        // to kGe in ProgramOp.
        if (!slotOk(in.a) || in.b < 0 || static_cast<size_t>(in.b) >= program.texts.size() ||
            in.c < static_cast<int32_t>(ProgramOp::kEq) ||
            in.c > static_cast<int32_t>(ProgramOp::kGe) || (in.d != 0 && in.d != 1))
          return -1;
        after = peak = d + 1;
        break;
      default:
        if (!isBinaryOp(static_cast<int32_t>(in.op))) return -1;
        needs = 2, after = d - 1;
        break;
    }
    // This comes before the new depths are recorded, so a negative depth never gets into the
    // table, where -1 means not reached.
    if (d < needs || after < 0) return -1;
    if (peak > deepest) deepest = peak;
    // Bounds the stack a loaded program can demand to 1048576 values.
    if (deepest > (1 << 20)) return -1;
    if (next && !reach(pc + 1, after)) return -1;
    if (jump >= 0 && !reach(jump, after)) return -1;
  }
  return deepest;
}

// Writes the symbols in slot order, so that slot numbers in uses, elements and instructions mean
// the same after reading. Each symbol that is not an array must have a value to point to, as it is
// dereferenced here.
std::vector<uint8_t> writeProgramImage(SymbolTable& symbols, const CompiledProgram& program) {
  ByteWriter w;
  w.bytes(kMagic, sizeof kMagic);
  const int32_t slots = symbols.size();
  w.i32(slots);
  for (int32_t s = 0; s < slots; ++s) {
    const SymbolEntry& entry = symbols.at(s);
    w.u8(entry.hidden ? 1 : 0);
    // Hidden symbols lose their names; the reader accepts an empty name only with the hidden flag
    // set.
    w.text(entry.hidden ? std::string() : entry.name);
    w.u8(static_cast<uint8_t>(entry.record.kind));
    w.u8(static_cast<uint8_t>(entry.record.type));
    w.i32(entry.record.dataVariable);
    // An array has no value of its own to store, so a zero keeps the field layout uniform.
    w.f64(entry.record.kind == 'a' ? 0.0 : *entry.record.value);
    w.ints(entry.uses);
    const ProgramSlot none;
    // The symbol table may hold more slots than the program describes; the extra ones are written
    // with a default ProgramSlot.
    const ProgramSlot& slot = static_cast<size_t>(s) < program.slots.size()
                                  ? program.slots[static_cast<size_t>(s)]
                                  : none;
    // The three flags share a byte: a retained array that is never assigned gives 1 + 4 = 5. The
    // reader tests the same bits.
    w.u8(static_cast<uint8_t>((slot.array ? 1 : 0) | (slot.assigned ? 2 : 0) |
                              (slot.retained ? 4 : 0)));
    w.ints(slot.dimensions);
    w.ints(slot.elements);
  }
  w.u32(static_cast<uint32_t>(program.code.size()));
  for (const ProgramInstruction& in : program.code) {
    w.u8(static_cast<uint8_t>(in.op));
    for (int32_t v : {in.a, in.b, in.c, in.d, in.line, in.column}) w.i32(v);
  }
  w.u32(static_cast<uint32_t>(program.constants.size()));
  for (double c : program.constants) w.f64(c);
  w.u32(static_cast<uint32_t>(program.texts.size()));
  for (const std::string& t : program.texts) w.text(t);
  return w.take();
}

bool readProgramImage(std::span<const uint8_t> bytes, ProgramImage& image) {
  image = ProgramImage{};
  ByteReader r(bytes);
  char magic[8] = {};
  if (!r.take(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) return false;
  // Each symbol takes at least 1 + 4 + 1 + 1 + 4 + 8 + 4 + 1 + 4 + 4 bytes.
  uint32_t slotCount = 0;
  if (!r.count(32, slotCount)) return false;
  image.symbols.resize(slotCount);
  image.program.slots.resize(slotCount);
  for (uint32_t s = 0; s < slotCount; ++s) {
    ProgramImageSymbol& symbol = image.symbols[s];
    symbol.hidden = r.u8() != 0;
    if (!r.text(symbol.name) || symbol.name.size() > 0xFFFF) return false;
    if (!symbol.hidden && symbol.name.empty()) return false;
    symbol.kind = static_cast<char>(r.u8());
    symbol.type = static_cast<char>(r.u8());
    if ((symbol.kind != 0 && symbol.kind != 'a') || (symbol.type != 'n' && symbol.type != 'c'))
      return false;
    symbol.dataVariable = r.i32();
    symbol.value = r.f64();
    if (!r.ints(symbol.uses)) return false;
    // Slots later in the image are valid here, since the bound is the full slot count and not the
    // symbols read so far.
    for (int32_t u : symbol.uses)
      if (u < 0 || static_cast<uint32_t>(u) >= slotCount) return false;
    ProgramSlot& slot = image.program.slots[s];
    const uint8_t flags = r.u8();
    slot.array = (flags & 1) != 0;
    slot.assigned = (flags & 2) != 0;
    slot.retained = (flags & 4) != 0;
    if (!r.ints(slot.dimensions) || !r.ints(slot.elements)) return false;
    // Array status is stored twice, as the symbol's kind and as a slot flag, and the two must
    // agree.
    if (slot.array != (symbol.kind == 'a')) return false;
    if (slot.dimensions.size() > 3) return false;
  }
  uint32_t codeCount = 0;
  // An instruction takes 25 bytes: one for the operation and six fields of four.
  if (!r.count(25, codeCount)) return false;
  image.program.code.resize(codeCount);
  for (ProgramInstruction& in : image.program.code) {
    const uint8_t op = r.u8();
    // Checked before the cast, so that no value beyond the last operation enters the enumeration.
    if (op > static_cast<uint8_t>(ProgramOp::kTextCompare)) return false;
    in.op = static_cast<ProgramOp>(op);
    in.a = r.i32(), in.b = r.i32(), in.c = r.i32(), in.d = r.i32();
    in.line = r.i32(), in.column = r.i32();
  }
  uint32_t constantCount = 0;
  if (!r.count(8, constantCount)) return false;
  image.program.constants.resize(constantCount);
  for (double& c : image.program.constants) c = r.f64();
  uint32_t textCount = 0;
  if (!r.count(4, textCount)) return false;
  image.program.texts.resize(textCount);
  for (std::string& t : image.program.texts)
    if (!r.text(t)) return false;
  // Fixed-size fields above are read without a test each, so a short read among them is caught
  // here. Bytes left over also make the image invalid.
  if (!r.ok() || r.remaining() != 0) return false;
  // Array shapes are checked here too, for arrays the code never subscripts.
  for (uint32_t s = 0; s < slotCount; ++s) {
    const ProgramSlot& slot = image.program.slots[s];
    if (!slot.array) {
      if (!slot.dimensions.empty() || !slot.elements.empty()) return false;
      continue;
    }
    int64_t elements = 1;
    for (int32_t dim : slot.dimensions) {
      if (dim < 1) return false;
      elements *= dim;
      if (elements > static_cast<int64_t>(slotCount)) return false;
    }
    // Every element needs its own entry: dimensions 2 and 3 call for exactly six.
    if (static_cast<size_t>(elements) != slot.elements.size()) return false;
    for (int32_t e : slot.elements)
      if (e < 0 || static_cast<uint32_t>(e) >= slotCount || image.program.slots[e].array)
        return false;
  }
  const int32_t deepest = verifyProgramCode(image.program, static_cast<int32_t>(slotCount));
  if (deepest < 0) return false;
  image.program.maxStack = deepest;
  return true;
}

}  // namespace host
