// The printing service of the candidate fits: loading the bridge, creating and telling the
// service, naming its tables and relaying the optimizer's progress to it.
#include "procs/limdep/runs/variable_selection_print.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/frame/host_thunks.h"

namespace limdep {
namespace {

constexpr const char* kBridgeName = "qorbirch";
// Notification codes of the printing service.
constexpr int32_t kNewCandidate = kOptNoticeNewFit, kProgress = kOptNoticeProgress;
constexpr int32_t kIterationRow = kOptNoticeIterationRow, kRowEnd = kOptNoticeRowEnd;
constexpr int32_t kFitEnd = kOptNoticeFitEnd;
constexpr int kSlotIterHist = 1, kSlotIterStart = 9;  // of the table-name record
// An iteration of a candidate fit ended (told with ITPRINT): its record, then its history line.
constexpr int32_t kIterationEnded = 1006, kIterationHistory = 1010;
constexpr int32_t kIterationStatusOffset = 112;  // of the instance's iteration record

// The server's table-name slots, in order.
constexpr const char* kTables[13] = {"InputOptions",
                                     "IterHist",
                                     "IterStop",
                                     "ConvergenceStatus",
                                     "Lagrange",
                                     "ProjGrad",
                                     "ParameterEstimatesStart",
                                     "ParameterEstimatesResults",
                                     "ProblemDescription",
                                     "IterStart",
                                     "LinCon",
                                     "LinConSol",
                                     "LinConDel"};

SelectionPrinting* printingOf(OptimizerServerBlock* server) {
  auto* problem = reinterpret_cast<VarselProblem*>(server);
  if (problem->options == nullptr || problem->options->userData == nullptr) return nullptr;
  // The candidate session's first word is its printing hand-off (variable_selection.cpp).
  return *static_cast<SelectionPrinting**>(problem->options->userData);
}

int32_t progressNotify(OptimizerServerBlock* server, double a, double b) {
  SelectionPrinting* p = printingOf(server);
  if (p != nullptr && p->service != nullptr && p->service->notify != nullptr)
    p->service->notify(p->service, kProgress, a, b);
  return 0;
}

// An iteration of the fit (the problem's step phase 1) becomes a row of the service's history
// when a table that lists the iterations is named; any other call tells the fit's end.
int32_t stepNotify(OptimizerServerBlock* server, double a, double b) {
  SelectionPrinting* p = printingOf(server);
  if (p == nullptr || p->service == nullptr || p->service->notify == nullptr) return 0;
  OptimizerPrintService* service = p->service;
  if (reinterpret_cast<const VarselProblem*>(server)->stepPhase != kVarselStepIteration) {
    service->notify(service, kFitEnd, a, b);
    return 0;
  }
  const OptimizerTableNames* tables = service->tables;
  if (tables != nullptr &&
      (tables->names[kSlotIterHist] != nullptr || tables->names[kSlotIterStart] != nullptr ||
       tables->extraTable != nullptr)) {
    service->notify(service, kIterationRow, a, b);
    service->notify(service, kRowEnd, a, b);
  }
  return 0;
}

}  // namespace

SelectionPrinting::~SelectionPrinting() {
  if (service != nullptr && service->release != nullptr) service->release(service);
  service = nullptr;
  // The holder's unload operation (its seventh word), when the bridge set one.
  using Unload = void (*)(OptimizerPrintHolder*);
  if (loaded && holder.reserved3[3] != nullptr)
    reinterpret_cast<Unload>(holder.reserved3[3])(&holder);
  loaded = false;
}

int32_t ldvLoadSelectionPrinting(ProcedureContext& context, SelectionPrinting& printing) {
  printing.holder = {};
  printing.loaded = false;
  printing.service = nullptr;
  printing.context = &context;
  ProcHost* host = context.host;
  void* handle = nullptr;
  void* entry = nullptr;
  void* out = nullptr;
  const bool loaded =
      host != nullptr && host->loadInterfaceBridge != nullptr && host->findBridgeEntry != nullptr &&
      hostLoadBridge(host, kBridgeName, kOptimizerBridgeInterface, 1, &handle, 1) == 0 &&
      hostFindBridgeEntry(host, handle, &entry) == 0 &&
      (entry == nullptr ||
       reinterpret_cast<OptimizerBridgeEntry>(entry)(&printing.holder, &out) == 0);
  if (!loaded) {
    if (host != nullptr && host->log != nullptr) {
      const std::string line = std::string("could not load ") + kBridgeName +
                               " bridge: Your installation of QOR is likely not correct.";
      host->log(host, kProcError, 0, 0, line.c_str());
    }
    printing.holder = {};
    return 1;
  }
  printing.holder.bridgeHandle = handle;
  printing.loaded = true;
  return 0;
}

std::vector<const char*> ldvCandidateTableNames(uint32_t printLevel) {
  const auto named = [](std::initializer_list<int> slots) {
    std::vector<const char*> names(13, nullptr);
    for (int k : slots) names[static_cast<size_t>(k)] = kTables[k];
    return names;
  };
  switch (printLevel) {
    case 0:
      return std::vector<const char*>(13, nullptr);
    case 1:  // ProblemDescription, ParameterEstimatesStart, IterStart, IterStop, Convergence
      return named({8, 6, 9, 2, 3});
    case 2:  // and the iteration history
      return named({9, 8, 6, 1, 2, 3});
    case 3:
    case 4:
      return named({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    default:
      return named({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  }
}

int32_t ldvCandidatePrintSwitch(uint32_t printLevel) {
  switch (printLevel) {
    case 0:
      return 1;
    case 1:
      return 4;
    case 2:
      return 8;
    case 4:
      return 2;
    default:
      return 16;
  }
}

int32_t ldvPrepareCandidatePrinting(SelectionPrinting& printing, VarselInstance* instance,
                                    VarselProblem* problem, const char* const* names,
                                    int32_t maxNameLength) {
  if (!printing.loaded) return 0;
  printing.firstNegativeStatus = 0;
  if (printing.service != nullptr) {
    if (printing.service->notify != nullptr)
      printing.service->notify(printing.service, kNewCandidate, 0, 0);
  } else {
    if (printing.holder.create == nullptr) return 1;
    const void* request[5] = {instance->memory, nullptr, problem, names, nullptr};
    printing.service = printing.holder.create(&printing.holder, request);
    if (printing.service == nullptr) return 1;
  }
  if (printing.service->names != nullptr) {
    printing.service->names->parameterNames = names;
    printing.service->names->maxNameLength = maxNameLength;
  }
  const ProcedureContext& context = *printing.context;
  if (context.optimizerDetailPrint) {
    problem->kernels->progressA = progressNotify;
    problem->kernels->progressB = stepNotify;
  }
  OptimizerTableNames* tables = printing.service->tables;
  if (tables == nullptr) return 0;
  tables->outputManager = context.printEnabled ? printing.outputManager : nullptr;
  // Without ITPRINT no table is named; with it, the tables by the problem's print level.
  const uint32_t level = problem->options != nullptr ? problem->options->printLevel : 0;
  const std::vector<const char*> chosen = context.optimizerDetailPrint && context.printEnabled
                                              ? ldvCandidateTableNames(level)
                                              : std::vector<const char*>(13, nullptr);
  std::copy(chosen.begin(), chosen.end(), std::begin(tables->names));
  const bool none = std::all_of(chosen.begin(), chosen.end(), [](auto n) { return !n; });
  // The service's print switch tells it how much of each table to print; naming a table also
  // switches the history back on.
  tables->printOff = none ? 1 : ldvCandidatePrintSwitch(level);
  tables->historyOff = none ? 1 : 0;
  return 0;
}

int32_t ldvVarselIterationHook(void* iteration, void* context, void*) {
  // The run's context is the candidate session, whose first word is its printing hand-off.
  SelectionPrinting* printing =
      context != nullptr ? *static_cast<SelectionPrinting**>(context) : nullptr;
  if (iteration == nullptr || printing == nullptr) return 0;
  int32_t status = 0;
  std::memcpy(&status, static_cast<const char*>(iteration) + kIterationStatusOffset, sizeof status);
  if (status < 0 && printing->firstNegativeStatus == 0) {
    printing->firstNegativeStatus = status;
    if (printing->service != nullptr && printing->service->tables != nullptr &&
        printing->service->tables->failureSeen == 0)
      printing->service->tables->failureSeen = 1;
  }
  // With ITPRINT the service prints the iteration and its history line.
  if (printing->context != nullptr && printing->context->optimizerDetailPrint &&
      printing->service != nullptr && printing->service->notify != nullptr) {
    printing->service->notify(printing->service, kIterationEnded, 0, 0);
    printing->service->notify(printing->service, kIterationHistory, 0, 0);
  }
  return 0;
}

}  // namespace limdep
