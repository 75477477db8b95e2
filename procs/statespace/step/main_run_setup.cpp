// The run objects of the main run path and their release.
#include "procs/statespace/step/main_run_setup.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/pool_array.h"
#include "tidemark/host/creation_records.h"
#include "tidemark/host/optimizer_abi.h"
#include "tidemark/host/qorcedar_abi.h"
#include "tidemark/host/service_loading.h"

namespace ssm {
namespace {

constexpr const char* kPrintingBridge = "qorbirch";
constexpr int32_t kNameTextLength = 12;
// Numbers of up to 8 digits fill this width exactly. A longer one widens the field, and even the
// 10 digits of the largest int32_t fit in the 12 places.
constexpr int32_t kNameFieldWidth = 8;

// Missing services and a missing createPool operation both come back as a null pool, so the caller
// has a single test to make.
HostPool* createPool(HostServices* services, const char* name) {
  if (services == nullptr || services->createPool == nullptr) return nullptr;
  const HostPoolAttributes attributes = hostPoolAttributes();
  return services->createPool(services, &attributes, nullptr, name);
}

void logLine(const SspContext& context, const std::string& line) {
  ProcHost* host = context.host;
  if (host != nullptr && host->log != nullptr) host->log(host, kProcError, 0, 0, line.c_str());
}

// Loads the printing bridge into the holder; false when it cannot be loaded or started.
bool loadBridge(const SspContext& context, OptimizerPrintHolder& holder) {
  ProcHost* host = context.host;
  void* handle = nullptr;
  void* entry = nullptr;
  void* out = nullptr;
  // The order of the tests matters: the entry is looked up only with a handle from a successful
  // load, and it is started only if the lookup succeeded. A lookup that succeeds with a null entry
  // still counts as loaded; there is then nothing to start.
  const bool loaded =
      host != nullptr && host->loadInterfaceBridge != nullptr && host->findBridgeEntry != nullptr &&
      host->loadInterfaceBridge(host, kPrintingBridge, kOptimizerBridgeInterface, 1, &handle, 1) ==
          0 &&
      handle != nullptr && host->findBridgeEntry(host, handle, &entry) == 0 &&
      (entry == nullptr || reinterpret_cast<OptimizerBridgeEntry>(entry)(&holder, &out) == 0);
  if (loaded) holder.bridgeHandle = handle;
  return loaded;
}

// The name table: parameter i (1-based) is written right-aligned in 8 places of 12.
SspParmNameRecord* makeNameTable(const SspContext& context) {
  const int32_t p = context.estimation.parmCount;
  // Null means either no parameters or a failed allocation. sspRunSetup tells them apart by
  // testing parmCount again.
  if (p <= 0) return nullptr;
  // Records and texts both come from the run pool because the printing service keeps pointers to
  // them. They stay valid until sspFreeRun releases that pool, after the service itself.
  auto* records = rtPoolArray<SspParmNameRecord>(context.runPool, p);
  auto* texts = rtPoolArray<char>(context.runPool, int64_t{p} * (kNameTextLength + 1));
  if (records == nullptr || texts == nullptr) return nullptr;
  for (int32_t i = 0; i < p; ++i) {
    char* text = texts + int64_t{i} * (kNameTextLength + 1);
    std::memset(text, ' ', kNameTextLength);
    char field[32];
    std::snprintf(field, sizeof field, "%*d", kNameFieldWidth, i + 1);
    std::memcpy(text, field,
                std::strlen(field) < kNameTextLength ? std::strlen(field) : kNameTextLength);
    // For parameter 12 the text is six blanks, "12" and four blanks, so the length drops from 12
    // to 8. The leading blanks stay and count.
    int32_t length = kNameTextLength;
    while (length > 0 && text[length - 1] == ' ') --length;
    records[i].text = text;
    records[i].length = length;
  }
  return records;
}

// The procedure options the run path reads, under its own names.
void copyRunOptions(SspContext& c) {
  c.estimation.setupOnly = c.options.noAnalysis;
  c.estimation.useAltOptimizer = c.options.pirtOff;
  c.estimation.useAdjoint = c.model.modelAdjoint;
  c.estimation.adjointStorage = 1;
}

}  // namespace

// Each object is stored in the context as soon as it exists, so that after an early return or a
// thrown step end sspReleaseStep can still find and release what was made. sspRunStep starts the
// groups only on 0.
int32_t sspRunSetup(SspContext& c) {
  copyRunOptions(c);
  HostServices* services = c.host != nullptr ? c.host->services : nullptr;
  c.byPool = createPool(services, "BYPOOL");
  c.runPool = createPool(services, "LSSPOOL");
  if (c.byPool == nullptr || c.runPool == nullptr) return -1;
  // A null services pointer has already led to null pools and a return, so it can be dereferenced
  // from here on.
  if (services->createJournal != nullptr) {
    const HostJournalAttributes attributes = hostJournalAttributes();
    c.estimation.runJournal = services->createJournal(services, &attributes, nullptr, "lssJournal");
  }
  if (c.estimation.runJournal == nullptr) return -1;
  auto* sink = static_cast<HostMessageSink*>(c.estimation.runJournal);
  auto* service = hostLoadService<OptimizerService>(services, kHostOptimizerService, sink);
  if (service == nullptr) return -1;
  c.estimation.optExtension = service;
  c.estimation.optInstance =
      service->createOptimizer != nullptr ? service->createOptimizer(service, sink) : nullptr;
  if (c.estimation.optInstance == nullptr) return -1;
  // Set only once the optimizer object exists. If its creation fails, the release skips
  // destroyOptimizer but still releases the service.
  c.estimation.optLoaded = 1;

  auto* holder = rtPoolArray<OptimizerPrintHolder>(c.runPool, 1);
  if (holder == nullptr) return -1;
  if (!loadBridge(c, *holder)) {
    logLine(c, std::string("could not load ") + kPrintingBridge +
                   " bridge: Your installation of QOR is likely not correct.");
    logLine(c, "Could not load pirtPrintingService");
    sspFailStep(kSspEndNoCompiler);
  }
  // Stored only after a successful load, so the release never looks for an unload operation in a
  // holder whose bridge did not load.
  c.estimation.optBridge = holder;
  const void* request[5] = {c.runPool, c.estimation.optInstance, nullptr, nullptr, nullptr};
  OptimizerPrintService* printing =
      holder->create != nullptr ? holder->create(holder, request) : nullptr;
  if (printing == nullptr) return 1;
  c.estimation.optServer = printing;
  // With no parameters the table is null and set-up still succeeds.
  SspParmNameRecord* names = makeNameTable(c);
  if (c.estimation.parmCount > 0 && names == nullptr) return 1;
  if (printing->names != nullptr) {
    printing->names->parameterNames = names;
    printing->names->maxNameLength = kNameFieldWidth;
  }
  return 0;
}

// Users go before what they use: the optimizer object before the service that destroys it, the
// printing service before its bridge, and the journal last because the optimizer was given it as
// message sink. The bridge holder lies in the run pool, so this must run before that pool is
// released, as sspFreeRun does. Clearing each pointer makes a second call do nothing.
void sspReleaseRunObjects(SspContext& c) {
  if (c.estimation.optLoaded != 0) {
    auto* service = static_cast<OptimizerService*>(c.estimation.optExtension);
    if (service != nullptr && service->destroyOptimizer != nullptr)
      service->destroyOptimizer(service, static_cast<OptimizerObject*>(c.estimation.optInstance));
    c.estimation.optLoaded = 0;
  }
  c.estimation.optInstance = nullptr;
  if (auto* service = static_cast<OptimizerService*>(c.estimation.optExtension))
    if (service->release != nullptr) service->release(service);
  c.estimation.optExtension = nullptr;
  if (auto* printing = static_cast<OptimizerPrintService*>(c.estimation.optServer))
    if (printing->release != nullptr) printing->release(printing);
  c.estimation.optServer = nullptr;
  if (auto* holder = static_cast<OptimizerPrintHolder*>(c.estimation.optBridge)) {
    // The holder's unload operation (its seventh word), when the bridge set one.
    using Unload = void (*)(OptimizerPrintHolder*);
    if (holder->reserved3[3] != nullptr) reinterpret_cast<Unload>(holder->reserved3[3])(holder);
  }
  c.estimation.optBridge = nullptr;
  if (auto* journal = static_cast<HostMessageSink*>(c.estimation.runJournal))
    if (journal->release != nullptr) journal->release(journal);
  c.estimation.runJournal = nullptr;
}

}  // namespace ssm
