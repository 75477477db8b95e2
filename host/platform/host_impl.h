// The host's private side: the state behind the HostServices table and the factories of the
// host objects. Each object is a C operation table followed by the host's C++ state, so the
// table pointer handed to modules is also the object.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/platform/host.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/creation_records.h"

namespace host {

using NamedValue = std::variant<std::u16string, double, int64_t, void*>;

class HostImpl;

// The table handed to modules, followed by the way back to the host that made it.
struct ServicesBlock {
  HostServices table;
  HostImpl* owner;
};

class HostImpl final : public Host {
 public:
  explicit HostImpl(HostOptions options);
  ~HostImpl() override;

  HostServices* services() override { return &block_.table; }
  void setText(std::u16string_view name, std::u16string_view value) override;
  void setDouble(std::u16string_view name, double value) override;
  void setInteger(std::u16string_view name, int64_t value) override;
  void setObject(std::u16string_view name, void* object) override;
  void registerSibling(std::string_view name, SiblingFactory factory) override;
  const std::filesystem::path& moduleDir() const override { return moduleDir_; }
  HostMessageSink* consoleSink() override { return consoleSink_; }

  // Named-value lookup for host word 14; names compare without case.
  int32_t readNamedValue(std::u16string_view name, int32_t kind, void* value, int64_t* size);
  bool namedValueExists(std::u16string_view name);
  // Stores a value of `kind` (double, integer or text of `size` bytes). An existing value of
  // another kind is kept and the status is kHostStatusWrongType.
  int32_t writeNamedValue(std::u16string_view name, bool create, int32_t kind, const void* value,
                          int64_t size);
  // The host's own read of a text setting, whatever its length; nullopt when there is no
  // setting of that name or it is not a text.
  std::optional<std::u16string> textSetting(std::u16string_view name);
  // Extension loading for host word 9.
  void* loadExtension(std::u16string_view name, HostMessageSink* sink);
  HostMessageContext** messageContextCell() { return &defaultMessageContextCell_; }
  HostLanguageService* languageService() { return languageService_; }
  // Keeps a built-in service object alive as long as the host.
  void adopt(std::shared_ptr<void> object) { adopted_.push_back(std::move(object)); }

 private:
  ServicesBlock block_{};
  HostServices& table_ = block_.table;
  std::filesystem::path moduleDir_;
  std::mutex mutex_;
  std::map<std::u16string, NamedValue> settings_;  // keys upper-cased
  std::map<std::string, SiblingFactory> siblings_;
  std::vector<void*> loadedLibraries_;  // dlopen handles, closed with the host
  HostOwnerRecord ownerRecord_{};
  HostMessageContext defaultMessageContext_{};
  HostMessageContext* defaultMessageContextCell_ = nullptr;
  HostLanguageService* languageService_ = nullptr;
  HostMessageSink* consoleSink_ = nullptr;
  std::vector<std::shared_ptr<void>> adopted_;  // built-in services, released with the host
};

HostImpl* hostImplOf(HostServices* services);

// A host status as the int32_t that the C tables give.
constexpr int32_t asStatus(uint32_t code) { return static_cast<int32_t>(code); }

// The version query in the headers of the built-in siblings: version 1.0.0 (the header and
// null out words are ignored).
int32_t siblingVersion(ExtensionHeader* header, uint64_t* major, uint64_t* minor, uint64_t* level);

// Fills the extension-header words every built-in sibling's table starts with: its magic and
// name, its release operation and the two version queries.
template <typename Table, typename Release>
void fillSiblingHeader(Table& table, const char* name, Release release) {
  table.magic = kExtensionMagic;
  table.name = name;
  table.release = release;
  table.interfaceVersion = siblingVersion;
  table.componentVersion = siblingVersion;
}

// Object factories behind the host words. Each gives null when the object cannot be made.
HostPool* createPool(const char* name);
// Keeps freed memory in the process (once for the process; the first host does it).
void keepFreedMemory();
HostLock* createLock();
HostEvent* createEvent();
// A journal; with a creation record, its line face, formatting context and attribute word
// (null when the record's face is not a line face).
HostMessageSink* createJournal(std::string name, bool echoToStderr,
                               const HostJournalAttributes* record = nullptr);
HostTracker* createTracker(std::string name);
HostContext* currentContext();
HostContext* defaultContext();
int32_t statusAfterTrap(int32_t query, int32_t* result, uint32_t flags);
// HostServices word 33: the trap status, the system and the processor information.
int32_t systemQuery(int32_t kind, void* result, uint32_t flags);
HostLanguageService* createLanguageService();
void releaseLanguageService(HostLanguageService* service);
// Host words are C functions called by modules: an exception (in practice an allocation that
// failed) must not unwind into the caller. The word gives its failure value instead.
template <class Result, class Body>
Result guardedWord(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

// Built-in services registered when a host is made (siblings and named objects).
void registerFileServices(HostImpl& host);
void registerCustomIntervalService(HostImpl& host);
void registerContainerService(HostImpl& host);
void registerTaskServices(HostImpl& host);
void registerTaskRunner(HostImpl& host);
void registerOptimizerService(HostImpl& host);
void registerDoltanService(HostImpl& host);
void registerFormatService(HostImpl& host);
void registerMessageService(HostImpl& host);
void registerVariableSelectionService(HostImpl& host);
void registerMixedModelService(HostImpl& host);
void registerSamplerService(HostImpl& host);
void registerQuantileService(HostImpl& host);
void registerMonteCarloIntegrationService(HostImpl& host);
void registerItemStoreService(HostImpl& host);
void registerProgramExecutorService(HostImpl& host);

// Print and report through a sink, when there is one (a null sink, or a sink without that
// operation, is skipped).
void sinkPrint(HostMessageSink* sink, int64_t level, const char16_t* format, ...);
void sinkReport(HostMessageSink* sink, int64_t severity, uint32_t status, ...);
// The form of a setting name under which it is kept: ASCII letters upper-cased.
std::u16string upcaseName(std::u16string_view name);

// Reads a number written by the C rules ('.' decimal point, no grouping, an optional sign)
// from the start of a UTF-16 text, after any blanks and tabs; *end (when given) gets the first
// unit not used. Gives 0, or kHostStatusInvalid when no number is there (a double must be
// finite, an integer must fit). The locales of the language service read numbers through it.
int32_t readNumberText(const char16_t* text, int64_t length, double* value, const char16_t** end);
int32_t readNumberText(const char16_t* text, int64_t length, int64_t* value, const char16_t** end);

}  // namespace host
