// The host's side of the stored-model, scoring, store and log services (stored_model_services.h).
#include "host/procedure/stored_model_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "host/procedure/compiler_service.h"
#include "host/platform/host.h"
#include "tidemark/host/procedure_abi.h"
#include "tidemark/host/program_compiler_abi.h"
#include "tidemark/host/step_services_abi.h"
#include "tidemark/host/vxmarrow_abi.h"

namespace host {
namespace {

thread_local ProcedureServices* currentServices = nullptr;

// ---- IO objects ------------------------------------------------------------------------------

// A directive at the start of a line (after blanks): "%", an optional sign, digits and one of
// the letters "ahkmtwz". Gives the length of the directive, 0 when the line has none.
size_t directiveLength(std::u16string_view line) {
  size_t at = 0;
  while (at < line.size() && line[at] == u' ') ++at;
  if (at >= line.size() || line[at] != u'%') return 0;
  size_t k = at + 1;
  if (k < line.size() && (line[k] == u'-' || line[k] == u'+')) ++k;
  while (k < line.size() && line[k] >= u'0' && line[k] <= u'9') ++k;
  if (k >= line.size() ||
      std::u16string_view(u"ahkmtwz").find(line[k]) == std::u16string_view::npos)
    return 0;
  return k + 1;
}

int32_t ioRelease(HostIoObject* io) {
  delete io;
  return 0;
}

// The text behind a directive is written for the host's printer: "%%" stands for "%".
std::u16string unescaped(std::u16string_view text) {
  std::u16string out;
  for (size_t k = 0; k < text.size(); ++k) {
    out.push_back(text[k]);
    if (text[k] == u'%' && k + 1 < text.size() && text[k + 1] == u'%') ++k;
  }
  return out;
}

// Lines of a directive IO object lose their directive: the host shows the text it introduces.
int32_t ioWriteLine(HostIoObject* io, const char16_t* text, int32_t length, int32_t lineClass) {
  if (io == nullptr || length < 0 || (text == nullptr && length > 0) || lineClass < 0 ||
      lineClass > 2)
    return static_cast<int32_t>(kHostServiceBadArgument);
  std::u16string_view line(text != nullptr ? text : u"", static_cast<size_t>(length));
  std::u16string shown(line);
  if (io->kind == kHostIoDirectiveLines) {
    if (const size_t directive = directiveLength(line); directive > 0)
      shown = unescaped(line.substr(directive));
  }
  if (ProcedureServices* services = ProcedureServices::current())
    services->logLine(lineClass, toUtf8(shown));
  return 0;
}

int64_t ioQuery(HostIoObject* io, int64_t argument) {
  if (io == nullptr) return static_cast<int64_t>(kHostServiceBadArgument);
  return argument == 0 ? io->kind : static_cast<int64_t>(kHostServiceNotHandled);
}

HostIoObject* serviceCreateIo(int32_t kind) {
  if (kind != kHostIoPlainLines && kind != kHostIoDirectiveLines) return nullptr;
  auto* io = new HostIoObject{};
  io->release = ioRelease;
  io->writeLine = ioWriteLine;
  io->query = ioQuery;
  io->kind = kind;
  return io;
}

int32_t serviceQueryAttribute(ProcDataSet* data, int32_t attribute, const int32_t* variables,
                              int32_t* values, int32_t count) {
  ProcedureServices* services = ProcedureServices::current();
  return services != nullptr ? services->queryAttribute(data, attribute, variables, values, count)
                             : static_cast<int32_t>(kHostServiceBadArgument);
}

int32_t serviceLogIo() {
  ProcedureServices* services = ProcedureServices::current();
  return services != nullptr ? services->endLine() : 0;
}

int32_t servicePrintNumber(void* object, int64_t value, int32_t width, int32_t code,
                           int32_t flags) {
  if (object != nullptr || code != kHostNumberWhole || flags != 0 || width < 1 || width > 32)
    return static_cast<int32_t>(kHostServiceBadArgument);
  char field[48];
  std::snprintf(field, sizeof field, "%*lld", width, static_cast<long long>(value));
  if (ProcedureServices* services = ProcedureServices::current()) services->appendToLine(field);
  return 0;
}

// ---- Step, module and library ----------------------------------------------------------------

int32_t serviceNameModule(int32_t number, const char* name, int32_t flag) {
  ProcedureServices* services = ProcedureServices::current();
  if (services == nullptr) return static_cast<int32_t>(kHostServiceBadArgument);
  return services->nameModule(number, name, flag);
}

int32_t serviceStepFinish(ProcHost* table, int32_t code) {
  ProcedureServices* services = ProcedureServices::current();
  if (services == nullptr) return static_cast<int32_t>(kHostServiceBadArgument);
  return services->stepFinish(table, code);
}

// One-level names of this host live in WORK, so WORK is the library a store option without
// one refers to.
int32_t serviceDefaultLibrary(void* /*handle*/, char* library, int32_t /*first*/,
                              int32_t /*second*/) {
  if (library == nullptr) return static_cast<int32_t>(kHostServiceBadArgument);
  std::memcpy(library, "WORK    ", 8);
  return 0;
}

// ---- The compiler's program holder, program saving and list collection ----------------------

int32_t serviceInitHolder(HostProgramHolder* holder) {
  if (holder == nullptr) return static_cast<int32_t>(kHostServiceBadArgument);
  *holder = HostProgramHolder{};
  holder->tag = kHostProgramHolderTag;
  return 0;
}

int32_t entrySize(void* entry, int64_t* size) {
  if (entry == nullptr || size == nullptr) return 1;
  auto* stream = static_cast<ItemStoreStream*>(entry);
  *size = stream->remaining(stream);
  return *size >= 0 ? 0 : 1;
}
int32_t entryRead(void*, int64_t, void*) { return 1; /* the entry is open for writing */ }
int32_t entryWrite(void* entry, int64_t size, const void* bytes) {
  if (entry == nullptr) return 1;
  auto* stream = static_cast<ItemStoreStream*>(entry);
  int32_t status = 0;
  return stream->write(stream, bytes, size, &status);
}
constexpr ProgramItemAccess kEntryAccess = {entrySize, entryRead, entryWrite};

int32_t serviceSaveProgram(HostCompiler* compiler, int32_t zero, ItemStoreService* store,
                           ItemStoreStream* entry, int32_t flag) {
  const HostCompilerOps* ops = hostCompilerOps();
  if (compiler == nullptr || zero != 0 || store == nullptr || entry == nullptr || flag != 1 ||
      entry->write == nullptr || entry->remaining == nullptr || ops->saveProgram == nullptr)
    return static_cast<int32_t>(kHostServiceBadArgument);
  return ops->saveProgram(compiler, &kEntryAccess, entry);
}

int32_t serviceListCollect(HostSymbolList* list, int32_t* count, HostCompiler* compiler) {
  ProcedureServices* services = ProcedureServices::current();
  if (services == nullptr) return static_cast<int32_t>(kHostServiceBadArgument);
  return services->collect(list, count, compiler);
}

template <class Fn>
void put(std::vector<void*>& table, int slot, Fn fn) {
  if (table.size() <= static_cast<size_t>(slot)) table.resize(static_cast<size_t>(slot) + 1);
  table[static_cast<size_t>(slot)] = reinterpret_cast<void*>(fn);
}

// The slots [0, count) of a group the output system offers already (its tables of groups 0 and
// 39 have room for every slot of these services).
std::vector<void*> existing(HostVector* vector, int group, int count) {
  std::vector<void*> table(static_cast<size_t>(count), nullptr);
  if (vector != nullptr && group < vector->groupCount && vector->groups[group] != nullptr)
    std::copy(vector->groups[group], vector->groups[group] + count, table.begin());
  return table;
}

}  // namespace

ProcedureServices::ProcedureServices(ProcHost* table, LogLine log)
    : table_(table), log_(std::move(log)), previous_(currentServices) {
  currentServices = this;
}

ProcedureServices::~ProcedureServices() {
  endLine();
  currentServices = previous_;
}

ProcedureServices* ProcedureServices::current() { return currentServices; }

void ProcedureServices::offerTo(OutputSystem& output) {
  HostVector* vector = output.hostVector();
  messages_ =
      existing(vector, kSvcGroupMessages, std::max(kSvcSlotGetMessage, kSvcSlotStepFinish) + 1);
  steps_ = existing(vector, kSvcGroupSteps, std::max(kSvcSlotCopyMessage, kSvcSlotLogIo) + 1);
  put(messages_, kSvcSlotNameModule, static_cast<HostNameModuleFn>(&serviceNameModule));
  put(messages_, kSvcSlotStepFinish, static_cast<HostStepFinishFn>(&serviceStepFinish));
  put(steps_, kSvcSlotQueryAttribute, static_cast<HostQueryAttributeFn>(&serviceQueryAttribute));
  put(steps_, kSvcSlotPrintNumber, static_cast<HostPrintNumberFn>(&servicePrintNumber));
  put(steps_, kSvcSlotCreateIo, static_cast<HostCreateIoFn>(&serviceCreateIo));
  put(steps_, kSvcSlotLogIo, static_cast<HostLogIoFn>(&serviceLogIo));
  put(libraryNames_, kSvcSlotDefaultLibrary,
      static_cast<HostDefaultLibraryFn>(&serviceDefaultLibrary));
  put(compilerServices_, kSvcSlotCmpListCollect,
      static_cast<HostCmpListCollectFn>(&serviceListCollect));
  put(compilerServices_, kSvcSlotCmpInitHolder,
      static_cast<HostCmpInitHolderFn>(&serviceInitHolder));
  put(compilerServices_, kSvcSlotCmpSaveProgram,
      static_cast<HostCmpSaveProgramFn>(&serviceSaveProgram));
  output.offerGroup(kSvcGroupMessages, messages_.data());
  output.offerGroup(kSvcGroupSteps, steps_.data());
  output.offerGroup(kSvcGroupLibraryNames, libraryNames_.data());
  output.offerGroup(kSvcGroupCompilerServices, compilerServices_.data());
}

const std::string* ProcedureServices::moduleName(int32_t number) const {
  const auto it = modules_.find(number);
  return it != modules_.end() ? &it->second : nullptr;
}

const std::vector<HostProgramSymbol*>* ProcedureServices::collectedParameters(
    const HostCompiler* compiler) const {
  const auto it = collected_.find(compiler);
  return it != collected_.end() ? &it->second : nullptr;
}

int32_t ProcedureServices::nameModule(int32_t number, const char* name, int32_t flag) {
  if (number <= 0 || name == nullptr || flag != 1)
    return static_cast<int32_t>(kHostServiceBadArgument);
  // Eight characters, blank-padded; the name is kept without its padding.
  std::string text(name, 8);
  text.erase(text.find_last_not_of(' ') + 1);
  if (text.empty()) return static_cast<int32_t>(kHostServiceBadArgument);
  modules_[number] = text;
  return 0;
}

int32_t ProcedureServices::stepFinish(ProcHost* table, int32_t code) {
  if (table == nullptr || table != table_ || code != kHostStepRunOver || runOver_)
    return static_cast<int32_t>(kHostServiceBadArgument);
  endLine();
  runOver_ = true;
  return 0;
}

int32_t ProcedureServices::endLine() {
  if (!line_.empty()) log_(0, line_);
  line_.clear();
  return 0;
}

int32_t ProcedureServices::queryAttribute(ProcDataSet* data, int32_t attribute,
                                          const int32_t* variables, int32_t* values,
                                          int32_t count) {
  const auto bad = static_cast<int32_t>(kHostServiceBadArgument);
  if (attribute != kHostAttributeValueWidth || count < 0 || (count > 0 && variables == nullptr) ||
      (count > 0 && values == nullptr) || table_ == nullptr || table_->variableCount == nullptr)
    return bad;
  const int32_t variablesOfData = data != nullptr ? table_->variableCount(data) : 0;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t number = variables[k];
    if (number < 1 || number > variablesOfData) return bad;
    ProcVariableInfo info{};
    if (table_->variableInfo == nullptr || table_->variableInfo(data, number - 1, &info) != 0)
      return bad;
    values[k] = info.formatWidth > 0 ? info.formatWidth : info.type == 2 ? info.length : 12;
  }
  return 0;
}

int32_t ProcedureServices::collect(HostSymbolList* list, int32_t* count, HostCompiler* compiler) {
  if (list == nullptr || count == nullptr || compiler == nullptr || *count < 0 ||
      *count > list->count || (*count > 0 && list->items == nullptr))
    return static_cast<int32_t>(kHostServiceBadArgument);
  const HostCompilerOps* ops = hostCompilerOps();
  std::vector<HostProgramSymbol*> kept;
  for (int32_t k = 0; k < *count; ++k) {
    HostProgramSymbol* symbol = list->items[k];
    // Only the compiler's own symbols: a pointer from elsewhere is never kept.
    if (symbol != nullptr && ops->findSymbol(symbol->name, symbol->length, compiler) == symbol)
      kept.push_back(symbol);
  }
  *count = static_cast<int32_t>(kept.size());
  collected_[compiler] = std::move(kept);
  return 0;
}

}  // namespace host
