// The `vxdoltan` path of the optimizer hand-off, with the log handler through which the
// optimizer writes its lines to the step's log.
#include "procs/statespace/ssm_optimize_alt.h"

#include <cstdarg>
#include <string>

#include "procs/common/procedure_frame.h"
#include "tidemark/host/service_loading.h"

namespace ssm {
namespace {

constexpr int32_t kMessageNoGradient = 5007;
constexpr int32_t kMessageNoCovariance = 5008;
constexpr int32_t kMessageNoStart = 5031;

// The optimizer's lines go to the step's log as notes. The table comes first: the optimizer
// hands the handler back as its table.
struct LogHandler {
  DoltanLogHandler table{};
  ProcHost* host = nullptr;
};

// The optimizer formats its lines as "%.*S": a length and a UTF-16 text.
int32_t messageByFormat(DoltanLogHandler* handler, int32_t, const char16_t*, int64_t formatLength,
                        ...) {
  auto* self = reinterpret_cast<LogHandler*>(handler);
  va_list args;
  va_start(args, formatLength);
  const int length = va_arg(args, int);
  const char16_t* text = va_arg(args, const char16_t*);
  va_end(args);
  std::string line;
  for (int k = 0; text != nullptr && k < length; ++k)
    line.push_back(text[k] < 0x80 ? static_cast<char>(text[k]) : '?');
  procs::procNote(self->host, line);
  return 0;
}

int32_t messageByNumber(DoltanLogHandler*, int32_t, int32_t, ...) { return 0; }
int32_t releaseHandler(DoltanLogHandler*) { return 0; }

// Everything the call made, released in reverse order whatever the outcome.
struct AltSession {
  DoltanService* service = nullptr;
  DoltanInstance* instance = nullptr;
  LogHandler log;
  bool attached = false;
  ~AltSession() {
    if (attached) {
      service->detachLog(instance);
      log.table.release(&log.table);
    }
    if (instance != nullptr) service->destroyInstance(service, instance);
    if (service != nullptr) service->release(service);
  }
};

// The integer options: technique and update memory by the procedure's technique code,
// multiple starts, the iteration limit and the iteration history.
int32_t setOptions(const SspContext& c, const AltSession& s) {
  const auto set = [&](int32_t number, int32_t value) {
    return s.service->setIntegerOption(s.instance, number, value);
  };
  int32_t technique =
      c.technique == 5 ? kDoltanTechniqueTruncatedNewton : kDoltanTechniqueQuasiNewton;
  int32_t memory = 3;
  if (c.technique == 7) {
    technique = kDoltanTechniqueTruncatedNewton;
    memory = 10;
  }
  if (const int32_t r = set(kDoltanOptionTechnique, technique)) return r;
  if (const int32_t r = set(kDoltanOptionUpdateMemory, memory)) return r;
  if (c.multiStart != 0) {
    if (const int32_t r = set(kDoltanOptionMultiStart, 1)) return r;
    if (c.msNumStarts != 0)
      if (const int32_t r = set(kDoltanOptionStartCount, 8)) return r;
  }
  return set(kDoltanOptionMaxIterations, c.maxIter >= 0 ? c.maxIter : 200);
}

int32_t runAndRead(SspContext& c, const SspObjectiveHooks& hooks, AltSession& s) {
  const int32_t n = c.parmCount;
  const int32_t derivatives =
      kDoltanGivesObjective | (c.noAdjointStorage == 0 ? kDoltanGivesGradient : 0);
  if (const int32_t r =
          s.service->defineProblem(s.instance, n, 1, derivatives, c.parmLower, c.parmUpper))
    return r;
  if (const int32_t r = s.service->setObjective(s.instance, hooks.alternative, &c)) return r;
  if (const int32_t r = setOptions(c, s)) return r;
  if (c.parmValue != nullptr &&
      s.service->setArray(s.instance, kDoltanArrayStart, c.parmValue, n) != 0)
    return kSspOptStartRefused;
  if (const int32_t r =
          s.service->setIntegerOption(s.instance, kDoltanOptionHistory, c.itHist != 0 ? 1 : 0))
    return r;
  c.optimizerStatus = s.service->run(s.instance);
  if (c.optimizerStatus != 0) return c.optimizerStatus;
  int32_t code = 0;
  if (const int32_t r =
          s.service->integerResult(s.instance, kDoltanResultIterations, &c.iterationCount))
    return r;
  if (const int32_t r = s.service->integerResult(s.instance, kDoltanResultConvergence, &code))
    return r;
  s.service->integerResult(s.instance, kDoltanResultFunctionCalls, &c.functionCalls);
  if (const int32_t r = s.service->getArray(s.instance, kDoltanArraySolution, c.parmValue, n))
    return r;
  if (code == kDoltanStartFailed) sspMessage(c.host, kProcError, kMessageNoStart);
  c.convergenceCode = sspDoltanConvergenceCode(code);
  // Both fetches are made; the covariance's decides the result.
  if (s.service->fetchGradient(s.instance, c.parmGradient, n) != 0)
    sspMessage(c.host, kProcError, kMessageNoGradient);
  if (s.service->fetchCovariance(s.instance, c.parmCovariance, n) != 0) {
    sspMessage(c.host, kProcError, kMessageNoCovariance);
    return kSspOptCovarianceFailed;
  }
  return 0;
}

}  // namespace

int32_t sspOptimizeAlternative(SspContext& c, const SspObjectiveHooks& hooks) {
  AltSession s;
  HostServices* services = c.host != nullptr ? c.host->services : nullptr;
  s.service = hostLoadService<DoltanService>(services, kHostDoltanService,
                                             static_cast<HostMessageSink*>(c.runJournal));
  if (s.service == nullptr) return kSspOptAltMissing;
  s.instance = s.service->createInstance(s.service, kDoltanModeMinimize,
                                         static_cast<HostMessageSink*>(c.runJournal));
  if (s.instance == nullptr) return kSspOptAltMissing;
  s.log.host = c.host;
  s.log.table.messageByNumber = messageByNumber;
  s.log.table.messageByFormat = messageByFormat;
  s.log.table.release = releaseHandler;
  if (s.service->attachLog(s.instance, &s.log.table) != 0) return kSspOptAltMissing;
  s.attached = true;
  return runAndRead(c, hooks, s);
}

}  // namespace ssm
