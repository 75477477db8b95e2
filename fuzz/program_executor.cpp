// The program executor `kinbex` as a procedure drives it on the stored-model path: programming
// statements compiled by the host compiler within a step (over a small data set or none) and
// saved into an item-store entry; the entry, as saved or with bytes changed, loaded into a
// program object; more statements compiled onto it; the input and parameter layouts laid out;
// derivatives asked of every symbol by every parameter; rows run with values and missing values,
// resets between them. The input's parts are separated by NUL bytes: the step's statements, the
// statements compiled onto the loaded program, then byte changes of the saved entry (a two-byte
// offset and a byte to XOR there, three bytes each). Bit 0 of the first byte binds the data set.
// Errors are expected; a crash, a hang beyond the run's loop guard, an access outside the
// program's slots and buffers, or a derivative object that points outside its list is the fault
// looked for.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "host/compiler/executor_program.h"
#include "host/data/library_folders.h"
#include "host/procedure/proc_host.h"
#include "host/compiler/program_text.h"
#include "runtime/missing.h"
#include "tidemark/host/kinbex_abi.h"
#include "tidemark/host/program_compiler_abi.h"
#include "tidemark/host/service_loading.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "program executor: %s\n", what);
  std::abort();
}

// The step's grammar: PARMS names the parameters; every other statement is programming.
const ProcStatementGrammar kStatements[] = {
    {"PARMS|PARM$", kProcLeadVariables, 0, 0, -1, nullptr, 0, nullptr},
};
const ProcGrammar kGrammar = {"SSM", nullptr, 0, kStatements, 1};

// The names a layout or a derivative request looks for: the data set's variables are the
// input, a b p q the parameters, the rest what programs of the corpus assign.
const char* const kInputs[] = {"x", "y", "t"};
const char* const kParameters[] = {"a", "b", "p", "q"};
const char* const kOutputs[] = {"y", "z", "w", "u", "v", "s", "r", "f", "g", "lv", "rho", "c"};

// A run's loop guard: enough for every loop of the corpus, small enough that an endless loop
// ends well within the fuzzer's time limit under the sanitizers.
constexpr int64_t kLoopGuard = 20000;

// The scratch library of the whole run, with its data set d: x, y and t over four rows.
host::Libraries& libraries() {
  static host::Libraries* made = [] {
    auto* l = new host::Libraries();
    std::ofstream(l->workFolder() / "d.csv", std::ios::binary)
        << "x,y,t\n1.5,2,1\n-0.25,.,2\n3,0.5,3\n0,-1,4\n";
    return l;
  }();
  return *made;
}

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
  if (size > 0) std::memcpy(buffer, bytes.data(), static_cast<size_t>(size));
  return 0;
}
int32_t itemWrite(void* item, int64_t size, const void* buffer) {
  auto& bytes = static_cast<MemoryItem*>(item)->bytes;
  const auto* p = static_cast<const uint8_t*>(buffer);
  bytes.insert(bytes.end(), p, p + size);
  return 0;
}
constexpr ProgramItemAccess kAccess = {itemSize, itemRead, itemWrite};

// Compiles the statements within a step and saves the program; false when nothing was saved.
bool compileAndSave(const std::string& statements, bool bindData, MemoryItem& item) {
  std::vector<host::Token> tokens;
  std::vector<host::ProgramMessage> errors;
  if (!host::tokenizeProgram("proc ssm;\n" + statements + "\nrun;", tokens, errors)) return false;
  const std::vector<host::ProgramPart> parts = host::splitProgram(tokens);
  if (parts.empty() || !parts[0].isStep) return false;
  std::ostringstream log;
  host::ProcedureStep step(host::StepEnvironment{nullptr, &libraries(), nullptr, nullptr, &log, {}},
                           parts[0].tokens);
  ProcHost* table = step.table();
  const HostCompilerOps* ops = table->compilerOps(table);
  HostCompiler compiler{};
  compiler.host = table;
  if (ops->init(&compiler) != 0) return false;
  ProcStatement* first = nullptr;
  bool saved = false;
  if (ops->parse(&compiler, &kGrammar, &first) == 0) {
    ProcDataSet* data = nullptr;
    ProcWord name{"d", 1, 1, 0, 0};
    if (bindData && table->openDataSet(table, &name, &data) == 0) ops->bindData(&compiler, data);
    HostCompileCounts counts{};
    if (ops->errorCounts(&counts, &compiler) == 0) {
      ops->generate(&compiler);
      ops->finish(&compiler);
      saved = ops->saveProgram(&compiler, &kAccess, &item) == 0;
    }
  }
  ops->free(&compiler);
  return saved;
}

KinbexExtension* executor() {
  static KinbexExtension* made =
      hostLoadService<KinbexExtension>(fuzz::theHost().services(), u"kinbex", nullptr);
  if (made == nullptr) fail("the executor could not be loaded");
  return made;
}

// The compiler takes arrays of up to a million elements, each a symbol of its own: one that
// large takes a minute to compile and save under the sanitizers, the same work each time. An
// input whose arrays declare more than kLargestArray elements in all is not run.
constexpr double kLargestArray = 4096;
bool arraysSmall(std::string_view text) {
  std::vector<host::Token> tokens;
  std::vector<host::ProgramMessage> errors;
  host::tokenizeProgram(text, tokens, errors);
  double elements = 0;
  for (size_t i = 0; i + 2 < tokens.size(); ++i) {
    if (tokens[i].kind != host::TokenKind::kWord || tokens[i].upper != "ARRAY") continue;
    double count = 1;
    size_t k = i + 2;
    for (; k < tokens.size() && tokens[k].text != ";"; ++k) {
      if (tokens[k].kind == host::TokenKind::kNumber) count *= std::max(1.0, tokens[k].number);
      if (tokens[k].text == "]" || tokens[k].text == "}" || tokens[k].text == ")") break;
    }
    elements += count;
    // Numbered ranges of element names (x1-x4): as many as the numbers span.
    auto number = [](const std::string& word) {
      size_t digits = word.size();
      while (digits > 0 && std::isdigit(static_cast<unsigned char>(word[digits - 1]))) --digits;
      return digits < word.size() ? std::atof(word.c_str() + digits) : 0.0;
    };
    for (; k + 2 < tokens.size() && tokens[k].text != ";"; ++k)
      if (tokens[k + 1].text == "-" && tokens[k].kind == host::TokenKind::kWord &&
          tokens[k + 2].kind == host::TokenKind::kWord)
        elements += std::max(0.0, number(tokens[k + 2].text) - number(tokens[k].text));
  }
  return elements <= kLargestArray;
}

// Splits the input at NUL bytes into at most `count` parts (the last takes the rest).
std::vector<std::string_view> partsOf(std::string_view text, size_t count) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    const size_t at = text.find('\0');
    if (at == std::string_view::npos) break;
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  parts.push_back(text);
  parts.resize(count);
  return parts;
}

void exercise(KinbexProgram* p, std::string_view more) {
  const KinbexProgramOps* ops = p->ops;
  if (!more.empty()) ops->compileText(p, more.data(), static_cast<int64_t>(more.size()));
  ops->generate(p);
  ops->finish(p);
  ops->analyse(p, 0);
  auto find = [&](const char* name) {
    return ops->findSymbol(p, name, static_cast<uint16_t>(std::strlen(name)), 0);
  };

  // The input layout first, then the parameters': buffer k of a run is layout k.
  std::vector<double> input(std::size(kInputs), 0), parms(std::size(kParameters), 0.5);
  std::vector<KinbexSymbol*> parameterSymbols;
  auto layOut = [&](const char* name, const char* const* names, size_t count) {
    const KinbexLayoutRequest request{static_cast<uint32_t>(8 * count),
                                      static_cast<uint32_t>(count), name};
    KinbexLayout* layout = ops->newLayout(p, &request);
    if (layout == nullptr) return;
    for (size_t k = 0; k < count; ++k) {
      KinbexSymbol* s = find(names[k]);
      if (s == nullptr) continue;
      if (ops->layoutAddSymbol(p, layout, s, static_cast<int32_t>(8 * k)) == 0 &&
          names == kParameters)
        parameterSymbols.push_back(s);
    }
    // A place outside the buffer is refused.
    if (count > 0 && find(names[0]) != nullptr &&
        ops->layoutAddSymbol(p, layout, find(names[0]), static_cast<int32_t>(8 * count)) == 0)
      fail("a symbol was laid out past the end of its buffer");
  };
  layOut("InputDataVariables", kInputs, std::size(kInputs));
  layOut("Parm1", kParameters, std::size(kParameters));

  // Derivatives of every output and every parameter by each parameter.
  std::deque<KinbexSymbolList> lists;
  std::deque<KinbexDerivativeRequest> requests;
  for (KinbexSymbol* by : parameterSymbols) {
    KinbexSymbolList& of = lists.emplace_back();
    KinbexSymbolList& parameter = lists.emplace_back();
    for (const char* name : kOutputs)
      if (KinbexSymbol* s = find(name)) ops->listAppend(p, &of, s);
    for (KinbexSymbol* s : parameterSymbols) ops->listAppend(p, &of, s);
    ops->listAppend(p, &parameter, by);
    KinbexDerivativeRequest& request = requests.emplace_back();
    request.symbols = &of;
    request.parameters = &parameter;
    request.kind = kKinbexFirstDerivatives;
    request.parameterCount = 1;
    request.id = static_cast<int32_t>(requests.size());
    if (ops->deriveProgram(p, &request, 0) != 0) requests.pop_back();
  }

  KinbexBufferBlock block{};
  block.input = input.data();
  block.parameters = parms.data();
  KinbexRunRequest run{};
  run.version = 1;
  run.mode = 1;
  run.buffers = &block;
  ops->attachBuffers(p, &run);
  const double rows[][3] = {{1.5, 2, 1}, {-0.25, kRtMissing, 2}, {3, 0.5, 3}, {0, -1, 4}};
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t r = 0; r < std::size(rows); ++r) {
      std::memcpy(input.data(), rows[r], sizeof rows[r]);
      block.firstRow = r == 0 ? 1 : 0;
      ops->runOnce(p, &run);
      for (const KinbexDerivativeRequest& request : requests) {
        const KinbexDerivative& d = request.result;
        if (d.outputCount < 0 || d.outputCount > request.symbols->count)
          fail("a derivative object has more outputs than its list");
        for (int32_t k = 0; k < d.outputCount; ++k) {
          if (d.outputIndex[k] < 0 || d.outputIndex[k] >= request.symbols->count ||
              (k > 0 && d.outputIndex[k] <= d.outputIndex[k - 1]))
            fail("a derivative object's positions are not ascending within its list");
          (void)d.values[k];
        }
      }
    }
    for (const char* const* names : {kInputs, kParameters, kOutputs})
      for (size_t k = 0; k < 3; ++k)
        if (KinbexSymbol* s = find(names[k])) {
          const double* value = ops->valueAddress(p, s, ops->currentFrame(p, 0), 0);
          if (value == nullptr) fail("a symbol of the program has no value");
          for (KinbexSymbol* other : parameterSymbols) ops->symbolRefers(p, s, other, 0, 1);
        }
    const KinbexResetRecord reset{pass, 0, {}};
    ops->resetRun(p, 0, &reset);
    ops->newNumericSymbol(p, "_fz_extra_", 10, 2.5);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t selector = 0;
  if (!fuzz::takeSelector(data, size, selector)) return 0;
  const std::vector<std::string_view> parts =
      partsOf(std::string_view(reinterpret_cast<const char*>(data), size), 3);
  if (!arraysSmall(parts[0]) || !arraysSmall(parts[1])) return 0;
  MemoryItem item;
  if (!compileAndSave(std::string(parts[0]), (selector & 1) != 0, item)) return 0;
  // The byte changes of the entry.
  for (size_t at = 0; at + 3 <= parts[2].size() && !item.bytes.empty(); at += 3) {
    const auto offset = static_cast<size_t>(static_cast<uint8_t>(parts[2][at]) |
                                            (static_cast<uint8_t>(parts[2][at + 1]) << 8));
    item.bytes[offset % item.bytes.size()] ^= static_cast<uint8_t>(parts[2][at + 2]);
  }
  KinbexExtension* kinbex = executor();
  KinbexCreation creation{};
  creation.version = 1;
  KinbexProgram* program = kinbex->createProgram(kinbex, &creation);
  if (program == nullptr) fail("no program object");
  host::KinbexProgramObject::of(program)->setLoopGuard(kLoopGuard);
  if (program->ops->loadProgram(program, 0, 0, &kAccess, &item) == 0) exercise(program, parts[1]);
  kinbex->destroyProgram(kinbex, program);
  return 0;
}
