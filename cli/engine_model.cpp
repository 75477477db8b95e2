// Loading an engine, its model objects and their messages, for the command's verbs.
#include "cli/engine_model.h"

#include <array>
#include <unordered_map>

#include "framework/operation_records_abi.h"
#include "spec/document_kind_abi.h"
#include "spec/reader_messages_abi.h"
#include "tidemark/host/creation_records.h"
#include "tidemark/host/service_loading.h"

namespace cli {
namespace {

// Lookups hand out pointers into this table, which lives as long as the program; the fit compares
// such pointers to see whether `--engine` and the document name the same engine, so each engine
// keeps a single row. Module names stand here without the "lib" and ".so" that the messages add.
constexpr std::array<EngineKind, 4> kEngines = {{
    {"arima", "vxgarnet", kSpecKindArimax},
    {"esm", "vxsorrel", kSpecKindEsm},
    {"idm", "vxtamber", kSpecKindIdm},
    {"ucm", "vxhollin", kSpecKindUcm},
}};

// A symbol without a name is still pushed, with an empty one, so that positions hold: the fit
// takes the first symbol as the dependent and binds inputs from index 1.
int32_t collectSymbol(ModelObject*, void* argument, void* record) {
  const auto* visit = static_cast<const MoSymbolVisit*>(record);
  auto* symbols = static_cast<std::vector<SymbolInfo>*>(argument);
  std::u16string_view name;
  if (visit->name != nullptr && visit->name->length > 0)
    name = std::u16string_view(visit->name->units, static_cast<size_t>(visit->name->length));
  symbols->push_back({host::toUtf8(name), visit->flags});
  return 0;
}

}  // namespace

// The match is exact, including case; null means no such engine, and callers must test for it.
const EngineKind* engineByName(std::string_view name) {
  for (const EngineKind& kind : kEngines) {
    if (kind.name == name) return &kind;
  }
  return nullptr;
}

const EngineKind* engineByDocumentKind(int32_t documentKind) {
  for (const EngineKind& kind : kEngines) {
    if (kind.documentKind == documentKind) return &kind;
  }
  return nullptr;
}

MessageJournal::MessageJournal(HostServices* host) {
  const HostJournalAttributes record = hostJournalAttributes();
  sink_ = host->createJournal(host, &record, nullptr, "tidemark");
}

// The module and the model settings are given this sink, so the fit declares the journal before
// them: locals are destroyed in reverse order and the sink goes last.
MessageJournal::~MessageJournal() {
  if (sink_ != nullptr) sink_->release(sink_);
}

bool isSpecReaderMessage(const JournalEntry& entry) {
  const auto id = static_cast<uint32_t>(entry.message);
  return id == kSpecMessageBadKeyword || id == kSpecMessageBadNumber ||
         id == kSpecMessageUnknownElement || id == kSpecMessageUnknownAttribute;
}

// The sink keeps its messages; `taken_` marks how far they were read. Calling this and dropping
// the result therefore clears the way for the next step's messages. Repeats are counted within one
// call only.
std::vector<JournalEntry> MessageJournal::take() {
  std::vector<JournalEntry> entries;
  const std::vector<host::JournalMessage>* kept = host::journalMessages(sink_);
  if (kept == nullptr) return entries;
  // A message repeated word for word (a reader skipping each of 100,000 nested elements) is
  // kept once, where it first came, and says how often it came.
  std::unordered_map<std::string, size_t> seen;
  std::vector<int64_t> counts;
  for (; taken_ < kept->size(); ++taken_) {
    const host::JournalMessage& message = (*kept)[taken_];
    std::string text = host::toUtf8(message.text);
    // Callers put the text inside sentences of their own, so "failed. \n" becomes "failed".
    while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\n'))
      text.pop_back();
    // The NUL separators keep the parts apart: without them "x1" at level 2 and "x" at level 12
    // would run together alike. The same words at another level or status stay a separate entry.
    std::string key =
        text + '\0' + std::to_string(message.level) + '\0' + std::to_string(message.status);
    // The size before the push is the index the new entry will get; for a repeat, `emplace` leaves
    // the first index in place. `counts` runs parallel to `entries`.
    const auto [at, isNew] = seen.emplace(std::move(key), entries.size());
    if (!isNew) {
      ++counts[at->second];
      continue;
    }
    entries.push_back({std::move(text), message.level, message.status});
    counts.push_back(1);
  }
  // The suffix waits until the counts are final: a text met three times ends in " (3 times)".
  for (size_t i = 0; i < entries.size(); ++i)
    if (counts[i] > 1) entries[i].text += " (" + std::to_string(counts[i]) + " times)";
  return entries;
}

bool isStatusWarning(const JournalEntry& entry) {
  // Identifiers travel as 32-bit words (the warnings' read as negative integers).
  const auto id = static_cast<uint32_t>(entry.message);
  return id >= kMoWarningMessageBase && id < kMoWarningMessageBase + 10;
}

std::vector<std::string> explainedWarnings(const std::vector<JournalEntry>& entries) {
  std::vector<std::string> out;
  bool engineWarning = false;  // the last warning or error was the engine's own
  for (const JournalEntry& entry : entries) {
    // Notes are passed over without touching `engineWarning`, so one between an engine's warning
    // and its status warning does not part them.
    if (entry.severity < kSeverityWarning) continue;
    const bool status = isStatusWarning(entry);
    if (!(status && engineWarning)) out.push_back(entry.text);
    // One engine warning covers one status warning: of engine warning, status, status, the second
    // status is kept. An error resets the flag too.
    engineWarning = !status && entry.severity == kSeverityWarning;
  }
  return out;
}

std::string moduleNotLoaded(std::string_view what, std::string_view module,
                            const std::filesystem::path& folder) {
  std::error_code ec;
  const bool there = std::filesystem::is_directory(folder, ec);
  return std::string(what) + " (module lib" + std::string(module) + ".so) could not be loaded " +
         (there ? "from the module folder " + folder.string()
                : "because the module folder " + folder.string() + " does not exist") +
         "; give --module-path (or TIDEMARK_MODULE_PATH) the folder that holds the modules "
         "(tidemark modules checks them)";
}

EngineModule::EngineModule(HostServices* host, const EngineKind& kind, HostMessageSink* sink,
                           std::string& error) {
  const std::u16string name = host::toUtf16(kind.module);
  // A header without an interface block counts as not loaded, so `block()` is non-null whenever
  // the module tests true.
  header_ = hostLoadService<ExtensionHeader>(host, name, sink);
  if (header_ == nullptr || header_->interfaceBlock == nullptr) {
    header_ = nullptr;
    error = "the " + std::string(kind.name) + " engine (module lib" + std::string(kind.module) +
            ".so) could not be loaded";
  }
}

EngineModule::~EngineModule() {
  if (header_ != nullptr && header_->destroy != nullptr) header_->destroy(header_);
}

// Destroying goes through the object's own table, so a handle must end before the module that
// created it. An empty handle, as after a failed creation, does nothing.
ModelHandle::~ModelHandle() {
  if (object_ != nullptr && object_->destroy != nullptr) object_->destroy(object_, 0, 0, 0);
}

std::vector<SymbolInfo> modelSymbols(ModelObject* object) {
  std::vector<SymbolInfo> symbols;
  object->operations->forEachSymbol(object, collectSymbol, &symbols);
  return symbols;
}

std::vector<double> resultSeries(ModelObject* object, int32_t type) {
  MoResultSeries* descriptor = nullptr;
  // `engineWord0` is taken as the number of rows and sizes the buffer below.
  if (object->operations->getSeries(object, type, &descriptor) != 0 || descriptor == nullptr ||
      descriptor->engineWord0 <= 0)
    return {};
  std::vector<double> values(static_cast<size_t>(descriptor->engineWord0));
  MoSeriesWindow window{0, descriptor->engineWord0, values.data()};
  if (object->operations->getSeriesWindow(object, type, &window) != 0) return {};
  // The call leaves in `window.count` the rows it gave: with 60 asked for and 48 given, 48 remain;
  // a negative count gives an empty series.
  values.resize(static_cast<size_t>(std::max<int64_t>(window.count, 0)));
  return values;
}

}  // namespace cli
