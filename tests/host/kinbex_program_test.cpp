// The program executor `kinbex` on programs the host compiler wrote into an item: loading by
// name, symbols and lists, the input and parameter layouts, runs per row, and derivatives
// against central differences of the executor's own values; damaged images are refused.
#include "host/compiler/executor_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "host/compiler/program_image.h"
#include "host_fixture.h"
#include "runtime/missing.h"
#include "tidemark/host/kinbex_abi.h"
#include "tidemark/host/service_loading.h"

namespace {

using compiler_test::CompiledStep;

// An item-store entry in memory.
struct MemoryItem {
  std::vector<uint8_t> bytes;
};
int32_t itemSize(void* item, int64_t* size) {
  *size = static_cast<int64_t>(static_cast<MemoryItem*>(item)->bytes.size());
  return 0;
}
int32_t itemRead(void* item, int64_t size, void* buffer) {
  auto& bytes = static_cast<MemoryItem*>(item)->bytes;
  if (size > static_cast<int64_t>(bytes.size())) return 1;
  std::memcpy(buffer, bytes.data(), static_cast<size_t>(size));
  return 0;
}
int32_t itemWrite(void* item, int64_t size, const void* buffer) {
  auto& bytes = static_cast<MemoryItem*>(item)->bytes;
  const auto* p = static_cast<const uint8_t*>(buffer);
  bytes.insert(bytes.end(), p, p + size);
  return 0;
}
constexpr ProgramItemAccess kAccess = {itemSize, itemRead, itemWrite};

MemoryItem saved(CompiledStep& step) {
  MemoryItem item;
  EXPECT_EQ(step.ops->saveProgram(&step.compiler, &kAccess, &item), 0);
  return item;
}

// A program object holding `statements`' program, with an input layout of `inputs` and a
// parameter layout of `parms`.
class Executor {
 public:
  Executor(const std::string& statements, const std::vector<const char*>& inputs,
           const std::vector<const char*>& parms)
      : input_(inputs.size() + 1), parms_(parms.size() + 1), step_(statements) {
    EXPECT_TRUE(step_.compiled()) << step_.log();
    MemoryItem item = saved(step_);
    p_ = object_.handle();
    ops = p_->ops;
    EXPECT_EQ(ops->loadProgram(p_, 0, 0, &kAccess, &item), 0);
    layOut("InputDataVariables", inputs);
    layOut("Parm1", parms);
    block_.input = input_.data();
    block_.parameters = parms.empty() ? nullptr : parms_.data();
    run_.version = 1;
    run_.mode = 1;
    run_.buffers = &block_;
    ops->attachBuffers(p_, &run_);
  }
  KinbexSymbol* symbol(const char* name) {
    return ops->findSymbol(p_, name, static_cast<uint16_t>(std::strlen(name)), 0);
  }
  double value(const char* name) {
    KinbexSymbol* s = symbol(name);
    EXPECT_NE(s, nullptr) << name;
    return s != nullptr ? *ops->valueAddress(p_, s, ops->currentFrame(p_, 0), 0) : 0;
  }
  int32_t run(bool firstRow = false) {
    block_.firstRow = firstRow ? 1 : 0;
    return ops->runOnce(p_, &run_);
  }
  KinbexDerivativeRequest& derive(const char* by, const std::vector<const char*>& of) {
    KinbexSymbolList& a = lists_.emplace_back();
    KinbexSymbolList& b = lists_.emplace_back();
    for (const char* name : of) ops->listAppend(p_, &a, symbol(name));
    ops->listAppend(p_, &b, symbol(by));
    KinbexDerivativeRequest& request = requests_.emplace_back();
    request.symbols = &a;
    request.parameters = &b;
    request.kind = kKinbexFirstDerivatives;
    request.parameterCount = 1;
    request.id = static_cast<int32_t>(requests_.size());
    EXPECT_EQ(ops->deriveProgram(p_, &request, 0), 0);
    return request;
  }

  KinbexProgram* program() { return p_; }
  const KinbexProgramOps* ops = nullptr;
  KinbexRunRequest run_{};
  std::vector<double> input_, parms_;

 private:
  void layOut(const char* name, const std::vector<const char*>& symbols) {
    if (symbols.empty()) return;
    KinbexLayoutRequest request{static_cast<uint32_t>(8 * symbols.size()),
                                static_cast<uint32_t>(symbols.size()), name};
    KinbexLayout* layout = ops->newLayout(p_, &request);
    ASSERT_NE(layout, nullptr);
    for (size_t k = 0; k < symbols.size(); ++k)
      EXPECT_EQ(ops->layoutAddSymbol(p_, layout, symbol(symbols[k]), static_cast<int32_t>(8 * k)),
                0)
          << symbols[k];
  }
  CompiledStep step_;
  host::KinbexProgramObject object_;
  KinbexProgram* p_ = nullptr;
  KinbexBufferBlock block_{};
  std::deque<KinbexSymbolList> lists_;
  std::deque<KinbexDerivativeRequest> requests_;
};

class KinbexServiceTest : public HostTest {};

TEST_F(KinbexServiceTest, LoadsByNameAndMakesPrograms) {
  auto* kinbex = hostLoadService<KinbexExtension>(services_, u"kinbex", nullptr);
  ASSERT_NE(kinbex, nullptr);
  KinbexCreation creation{};
  creation.version = 1;
  KinbexProgram* program = kinbex->createProgram(kinbex, &creation);
  ASSERT_NE(program, nullptr);
  // Nothing loaded yet: no symbols, runs refused.
  EXPECT_EQ(program->ops->findSymbol(program, "x", 1, 0), nullptr);
  KinbexRunRequest run{};
  EXPECT_EQ(program->ops->runOnce(program, &run), kKinbexNoProgram);
  EXPECT_EQ(program->ops->compileText(program, "x = 1;", 6), kKinbexNoProgram);
  kinbex->destroyProgram(kinbex, program);
  creation.version = 2;
  EXPECT_EQ(kinbex->createProgram(kinbex, &creation), nullptr);
  kinbex->release(kinbex);
}

TEST(KinbexProgramTest, RunsRowsOnTheCallersBuffers) {
  Executor e("parms a b;\nz = x*a + b; w = z*z; array r[1] (0); r[1] = r[1] + 1; n = r[1];", {"x"},
             {"a", "b"});
  e.parms_ = {2.0, 0.5, 0};
  e.input_[0] = 3.0;
  ASSERT_EQ(e.run(true), 0);
  EXPECT_DOUBLE_EQ(e.value("z"), 6.5);
  EXPECT_DOUBLE_EQ(e.value("w"), 42.25);
  EXPECT_DOUBLE_EQ(e.value("n"), 1.0);
  // The values of laid-out symbols are the buffer's own.
  EXPECT_EQ(e.ops->valueAddress(e.program(), e.symbol("x"), nullptr, 0), &e.input_[0]);
  EXPECT_EQ(e.ops->valueAddress(e.program(), e.symbol("b"), nullptr, 0), &e.parms_[1]);
  e.input_[0] = -1.0;
  ASSERT_EQ(e.run(false), 0);
  EXPECT_DOUBLE_EQ(e.value("z"), -1.5);
  EXPECT_DOUBLE_EQ(e.value("n"), 2.0);  // retained from row to row
  ASSERT_EQ(e.run(true), 0);
  EXPECT_DOUBLE_EQ(e.value("n"), 1.0);  // a new pass starts again
  EXPECT_EQ(e.run_.stopped, 0);
  EXPECT_EQ(e.run_.lookAgain, 0);
  // A missing input gives missing results and asks the caller to look again.
  e.input_[0] = kRtMissing;
  ASSERT_EQ(e.run(false), 0);
  EXPECT_TRUE(rtIsMissing(e.value("z")));
  EXPECT_EQ(e.run_.lookAgain, 1);
}

TEST(KinbexProgramTest, SymbolsListsAndReferences) {
  Executor e("parms a;\nrho = 1/(1+exp(-a)); t = rho*2; u = x + 1;", {"x"}, {"a"});
  KinbexSymbol* rho = e.symbol("RHO");  // names match without regard to case
  ASSERT_NE(rho, nullptr);
  EXPECT_EQ(std::string(rho->name, rho->length), "rho");
  EXPECT_EQ(rho->type, 'n');
  EXPECT_EQ(e.symbol("nothing"), nullptr);
  // References follow assignments through symbols in between.
  auto refers = [&](const char* a, const char* b) {
    return e.ops->symbolRefers(e.program(), e.symbol(a), e.symbol(b), 0, 1);
  };
  EXPECT_EQ(refers("t", "a"), 1);
  EXPECT_EQ(refers("t", "rho"), 1);
  EXPECT_EQ(refers("a", "a"), 1);
  EXPECT_EQ(refers("u", "a"), 0);
  EXPECT_EQ(refers("a", "t"), 0);
  EXPECT_EQ(e.ops->symbolRefers(nullptr, e.symbol("t"), e.symbol("a"), 0, 1), 0);
  // Lists grow by appending; a lowered count starts the list again from there.
  KinbexSymbolList list{};
  e.ops->listAppend(e.program(), &list, e.symbol("t"));
  e.ops->listAppend(e.program(), &list, e.symbol("u"));
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.entries[1], e.symbol("u"));
  list.count = 1;
  e.ops->listAppend(e.program(), &list, rho);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.entries[1], rho);
  // New numeric symbols: a taken name is refused.
  EXPECT_EQ(e.ops->newNumericSymbol(e.program(), "rho", 3, 1.0), nullptr);
  KinbexSymbol* fresh = e.ops->newNumericSymbol(e.program(), "_ID_DELTA_", 10, 7.0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(*e.ops->valueAddress(e.program(), fresh, nullptr, 0), 7.0);
  EXPECT_EQ(e.run(true), 0);
}

TEST(KinbexProgramTest, DerivativesEqualCentralDifferences) {
  const std::vector<std::string> programs = {
      "y = p**3 + sin(p)*q + x*p;",
      "if p > x then y = p*p*q; else y = -p + q;",
      "y = 0; do i = 1 to 4; y = y + p**i / i * q; end;",
      "array w[3]; do i = 1 to 3; w[i] = p*i + q; end; y = w[2]*w[3];",
      "y = logistic(p) + probnorm(p*q) + log(p) + sqrt(q) + exp(-p*p/2) + max(p, q*x);",
      "t = p*q; u = t + x; y = u*u;",
  };
  for (const std::string& text : programs) {
    // Every program reads x (the row's input), whether y uses it or not.
    Executor e("parms p q;\nseen = x;\n" + text, {"x"}, {"p", "q"});
    const KinbexDerivativeRequest& byP = e.derive("p", {"y", "x"});
    const KinbexDerivativeRequest& byQ = e.derive("q", {"x", "y"});
    // x depends on neither parameter: each object keeps only y's position.
    ASSERT_EQ(byP.result.outputCount, 1) << text;
    EXPECT_EQ(byP.result.outputIndex[0], 0);
    ASSERT_EQ(byQ.result.outputCount, 1) << text;
    EXPECT_EQ(byQ.result.outputIndex[0], 1);
    auto yAt = [&](double p, double q) {
      e.parms_[0] = p;
      e.parms_[1] = q;
      EXPECT_EQ(e.run(true), 0);
      return e.value("y");
    };
    for (const double x : {0.5, 2.5}) {
      e.input_[0] = x;
      const double p = 1.3, q = 0.8, h = 1e-5;
      const double dp = (yAt(p + h, q) - yAt(p - h, q)) / (2 * h);
      const double dq = (yAt(p, q + h) - yAt(p, q - h)) / (2 * h);
      yAt(p, q);
      EXPECT_NEAR(byP.result.values[0], dp, 1e-6 * std::max(1.0, std::fabs(dp))) << text;
      EXPECT_NEAR(byQ.result.values[0], dq, 1e-6 * std::max(1.0, std::fabs(dq))) << text;
    }
  }
}

// Statements compiled onto a loaded program run after its own, read its symbols and the row,
// make new symbols, and carry derivatives like the loaded statements.
TEST(KinbexProgramTest, CompiledStatementsRunAfterTheLoadedProgram) {
  Executor e("parms a;\nz = x*a;", {"x"}, {"a"});
  const std::string text =
      "_CMP_ODD_3617_ = 0; w = z + 1; array q[2] (5 7); q[1] = q[1] + x; s = q[1] * a;\n"
      "if w > 3 then big = 1; else big = 0;";
  ASSERT_EQ(e.ops->compileText(e.program(), text.data(), static_cast<int64_t>(text.size())), 0);
  ASSERT_EQ(e.ops->generate(e.program()), 0);
  e.ops->finish(e.program());
  ASSERT_NE(e.symbol("w"), nullptr);
  EXPECT_TRUE(e.symbol("_CMP_ODD_3617_") != nullptr);
  EXPECT_EQ(e.symbol("q")->kind, 'a');
  // z = x a (loaded), w = z + 1, q1 retained from row to row from its initial 5, s = q1 a.
  const KinbexDerivativeRequest& byA = e.derive("a", {"w", "s", "z"});
  ASSERT_EQ(byA.result.outputCount, 3);
  e.parms_[0] = 2.0;
  e.input_[0] = 3.0;
  ASSERT_EQ(e.run(true), 0);
  EXPECT_DOUBLE_EQ(e.value("_CMP_ODD_3617_"), 0.0);
  EXPECT_DOUBLE_EQ(e.value("z"), 6.0);
  EXPECT_DOUBLE_EQ(e.value("w"), 7.0);
  EXPECT_DOUBLE_EQ(e.value("s"), 16.0);  // (5 + 3) * 2
  EXPECT_DOUBLE_EQ(e.value("big"), 1.0);
  // dw/da = x, ds/da = q1, dz/da = x.
  EXPECT_DOUBLE_EQ(byA.result.values[0], 3.0);
  EXPECT_DOUBLE_EQ(byA.result.values[1], 8.0);
  EXPECT_DOUBLE_EQ(byA.result.values[2], 3.0);
  e.input_[0] = -1.0;
  ASSERT_EQ(e.run(false), 0);
  EXPECT_DOUBLE_EQ(e.value("w"), -1.0);
  EXPECT_DOUBLE_EQ(e.value("s"), 14.0);  // q1 = 8 - 1
  EXPECT_DOUBLE_EQ(e.value("big"), 0.0);
  ASSERT_EQ(e.run(true), 0);  // a new pass starts q1 again from 5
  EXPECT_DOUBLE_EQ(e.value("s"), 8.0);
  // The references of the compiled assignments are known to the dependence queries.
  EXPECT_EQ(e.ops->symbolRefers(e.program(), e.symbol("w"), e.symbol("a"), 0, 1), 1);
  EXPECT_EQ(e.ops->symbolRefers(e.program(), e.symbol("big"), e.symbol("x"), 0, 1), 1);
  EXPECT_EQ(e.ops->symbolRefers(e.program(), e.symbol("q"), e.symbol("a"), 0, 1), 0);
}

// Text that does not compile is refused with a status and changes nothing: no new symbols, no
// code of the statements that did compile, the loaded program runs as before.
TEST(KinbexProgramTest, StatementsThatDoNotCompileAreRefused) {
  Executor e("parms a;\nz = x*a;", {"x"}, {"a"});
  const char* bad[] = {
      "w = z + ;",                  // an expression cut short
      "w = 1; v = nofunction(z);",  // an unknown function after a good statement
      "w = 'unclosed;",             // an unclosed quote
      "proc print; run;",           // not a programming statement
      "array q[2] (1 2 3);",        // more initial values than elements
      "do i = 1 to 3; w = i;",      // a DO without its END
  };
  for (const char* text : bad) {
    EXPECT_EQ(e.ops->compileText(e.program(), text, static_cast<int64_t>(std::strlen(text))),
              kKinbexBadStatement)
        << text;
    EXPECT_EQ(e.symbol("w"), nullptr) << text;
    EXPECT_EQ(e.symbol("v"), nullptr) << text;
  }
  EXPECT_EQ(e.ops->compileText(e.program(), nullptr, 3), kKinbexBadArgument);
  EXPECT_EQ(e.ops->compileText(e.program(), "w = 1;", -1), kKinbexBadArgument);
  EXPECT_EQ(e.ops->compileText(nullptr, "w = 1;", 6), kKinbexBadArgument);
  e.parms_[0] = 2.0;
  e.input_[0] = 3.0;
  ASSERT_EQ(e.run(true), 0);
  EXPECT_DOUBLE_EQ(e.value("z"), 6.0);
  EXPECT_EQ(e.run_.lookAgain, 0);
  // Only the length given is read.
  const char* longer = "w = z * 2; v = 1/0;";
  ASSERT_EQ(e.ops->compileText(e.program(), longer, 10), 0);
  ASSERT_EQ(e.run(true), 0);
  EXPECT_DOUBLE_EQ(e.value("w"), 12.0);
  EXPECT_EQ(e.symbol("v"), nullptr);
}

// A caller's loop guard: a loop of fewer backward jumps than the guard completes, a longer one
// stops the run as a loop without end, and a run after it starts its count again.
TEST(KinbexProgramTest, ALoopGuardSetByTheCallerEndsLongLoops) {
  // The DO loop jumps back about once per pass.
  Executor e("y = 0; do i = 1 to x; y = y + 1; end;", {"x"}, {});
  host::KinbexProgramObject::of(e.program())->setLoopGuard(10);
  struct Case {
    double passes;
    int32_t status;
  };
  const Case cases[] = {{5, 0}, {9, 0}, {50, kKinbexRunEndless}, {3, 0}};
  for (const Case& c : cases) {
    e.input_[0] = c.passes;
    EXPECT_EQ(e.run(true), c.status) << c.passes;
    if (c.status == 0) {
      EXPECT_DOUBLE_EQ(e.value("y"), c.passes) << c.passes;
    }
  }
}

TEST(KinbexProgramTest, ModelWithoutParametersRunsWithoutParameterBuffer) {
  Executor e("y = x*2;", {"x"}, {});
  e.input_[0] = 4;
  ASSERT_EQ(e.run(true), 0);
  EXPECT_DOUBLE_EQ(e.value("y"), 8.0);
}

TEST(KinbexProgramTest, DamagedImagesAreRefused) {
  CompiledStep step("parms a;\narray c[2] c1 c2; c1 = a*2; c2 = c[1] + 1; if c2 > 1 then y = 1;");
  ASSERT_TRUE(step.compiled()) << step.log();
  const MemoryItem good = saved(step);
  host::KinbexProgramObject object;
  KinbexProgram* p = object.handle();
  MemoryItem copy = good;
  ASSERT_EQ(p->ops->loadProgram(p, 0, 0, &kAccess, &copy), 0);
  // Every truncation is refused; so is every single-byte change that breaks the image (most
  // changes of a value byte still make a valid image, which is fine).
  for (size_t n = 0; n < good.bytes.size(); ++n) {
    MemoryItem cut{std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + n)};
    EXPECT_NE(p->ops->loadProgram(p, 0, 0, &kAccess, &cut), 0) << n;
  }
  for (size_t n = 0; n < good.bytes.size(); ++n)
    for (const uint8_t flip : {0x01, 0x80, 0xFF}) {
      MemoryItem bad = good;
      bad.bytes[n] ^= flip;
      if (p->ops->loadProgram(p, 0, 0, &kAccess, &bad) != 0) continue;
      // What loads must run without reading out of bounds (the sanitizer builds watch this).
      KinbexRunRequest run{};
      KinbexBufferBlock block{};
      run.buffers = &block;
      p->ops->runOnce(p, &run);
    }
  MemoryItem trailing = good;
  trailing.bytes.push_back(0);
  EXPECT_EQ(p->ops->loadProgram(p, 0, 0, &kAccess, &trailing), kKinbexBadProgram);
}

TEST(ProgramImageTest, CodeVerifierRejectsUnsafePrograms) {
  using host::ProgramInstruction;
  using host::ProgramOp;
  host::CompiledProgram program;
  program.constants = {1.0};
  program.slots.resize(2);
  auto depth = [&](std::vector<ProgramInstruction> code) {
    program.code = std::move(code);
    return host::verifyProgramCode(program, 2);
  };
  ProgramInstruction c{ProgramOp::kConst};
  ProgramInstruction store{ProgramOp::kStore};
  store.a = 1;
  ProgramInstruction add{ProgramOp::kAdd};
  EXPECT_EQ(depth({c, c, add, store}), 2);
  EXPECT_EQ(depth({c, add}), -1);  // pops more than was pushed
  store.a = 2;
  EXPECT_EQ(depth({c, store}), -1);  // slot out of range
  ProgramInstruction jump{ProgramOp::kJump};
  jump.a = 0;
  EXPECT_EQ(depth({c, jump}), -1);  // a loop that grows the stack
  jump.a = 5;
  EXPECT_EQ(depth({jump}), -1);  // past the end
  ProgramInstruction call{ProgramOp::kCall};
  call.a = static_cast<int32_t>(host::ProgramFunction::kMod);
  call.b = 1;
  EXPECT_EQ(depth({c, call}), -1);  // MOD takes two arguments
}

}  // namespace
