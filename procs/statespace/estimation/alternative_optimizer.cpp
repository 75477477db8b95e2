// The `vxdoltan` path of the optimizer hand-off, with the procedure log handler through which
// the optimizer writes its lines to the step's log.
#include "procs/statespace/estimation/alternative_optimizer.h"

#include "procs/common/procedure_frame.h"
#include "procs/statespace/frame/log_handler.h"
#include "tidemark/host/service_loading.h"

namespace ssm {
namespace {

// Minimizes the alternative objective through a service obtained from the host and brings the
// results back to the model's units. The entry function fills a session step by step (service,
// instance, log) and then hands it on for the run. The problem, objective, options and starting
// point are set before the run, and results are read only after it returns 0. The scaled search
// stands between both sides: the optimizer sees its coordinates, the objective sees the model's
// values.
constexpr int32_t kMessageNoGradient = 5007;
constexpr int32_t kMessageNoCovariance = 5008;
constexpr int32_t kMessageNoStart = 5031;

// Everything the call made, released in reverse order whatever the outcome.
struct AltSession {
  DoltanService* service = nullptr;
  DoltanInstance* instance = nullptr;
  DoltanLogHandler* log = nullptr;
  bool attached = false;
  ~AltSession() {
    // A return may come after any step of the setup, so each member is tested. The log is detached
    // before it is released, and the service goes last because the calls above it are made through
    // it.
    if (attached) service->detachLog(instance);
    if (log != nullptr) log->release(log);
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
  // Code 5 gives truncated Newton with memory 3, code 7 truncated Newton with memory 10, and other
  // codes quasi-Newton with memory 3.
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
  // A negative limit selects 200; a limit of 0 is passed on as 0.
  return set(kDoltanOptionMaxIterations, c.maxIter >= 0 ? c.maxIter : 200);
}

int32_t runAndRead(SspContext& c, const SspObjectiveHooks& hooks, AltSession& s,
                   SspScaledSearch& search) {
  const int32_t n = c.parmCount;
  // The gradient is offered only while noAdjointStorage is 0; otherwise the optimizer is told of
  // the objective alone.
  const int32_t derivatives =
      kDoltanGivesObjective | (c.noAdjointStorage == 0 ? kDoltanGivesGradient : 0);
  if (const int32_t r =
          s.service->defineProblem(s.instance, n, 1, derivatives, search.lower(), search.upper()))
    return r;
  // With scaling active this is the search's own callback, which converts x to model values before
  // it calls the hook and multiplies the gradient by the factors afterwards.
  const DoltanObjective objective = search.wrap(hooks.alternative, &c);
  if (const int32_t r = s.service->setObjective(s.instance, objective, search.wrappedContext()))
    return r;
  if (const int32_t r = setOptions(c, s)) return r;
  if (c.parmValue != nullptr &&
      s.service->setArray(s.instance, kDoltanArrayStart, search.coordinates(), n) != 0)
    return kSspOptStartRefused;
  if (const int32_t r =
          s.service->setIntegerOption(s.instance, kDoltanOptionHistory, c.itHist != 0 ? 1 : 0))
    return r;
  // The status is kept in the context even on failure, when none of the results below are read.
  c.optimizerStatus = s.service->run(s.instance);
  if (c.optimizerStatus != 0) return c.optimizerStatus;
  int32_t code = 0;
  if (const int32_t r =
          s.service->integerResult(s.instance, kDoltanResultIterations, &c.iterationCount))
    return r;
  if (const int32_t r = s.service->integerResult(s.instance, kDoltanResultConvergence, &code))
    return r;
  s.service->integerResult(s.instance, kDoltanResultFunctionCalls, &c.functionCalls);
  if (const int32_t r =
          s.service->getArray(s.instance, kDoltanArraySolution, search.coordinates(), n))
    return r;
  // The last point evaluated need not be the solution, so the model's values are set again from
  // the solution's coordinates: 0.5 with factor 4 becomes 2.
  search.finish();
  if (code == kDoltanStartFailed) sspMessage(c.host, kProcError, kMessageNoStart);
  c.convergenceCode = sspDoltanConvergenceCode(code);
  // Both fetches are made; the covariance's decides the result.
  if (s.service->fetchGradient(s.instance, c.parmGradient, n) != 0)
    sspMessage(c.host, kProcError, kMessageNoGradient);
  else
    search.gradientToModel(c.parmGradient);
  if (s.service->fetchCovariance(s.instance, c.parmCovariance, n) != 0) {
    sspMessage(c.host, kProcError, kMessageNoCovariance);
    return kSspOptCovarianceFailed;
  }
  // Covariances multiply by both factors where gradients divide by one: with factors 4 and 1, the
  // first variance grows 16 times and the covariance of the two 4 times.
  search.covarianceToModel(c.parmCovariance);
  return 0;
}

}  // namespace

int32_t sspOptimizeAlternative(SspContext& c, const SspObjectiveHooks& hooks,
                               SspScaledSearch& search) {
  AltSession s;
  HostServices* services = c.host != nullptr ? c.host->services : nullptr;
  s.service = hostLoadService<DoltanService>(services, kHostDoltanService,
                                             static_cast<HostMessageSink*>(c.runJournal));
  if (s.service == nullptr) return kSspOptAltMissing;
  s.instance = s.service->createInstance(s.service, kDoltanModeMinimize,
                                         static_cast<HostMessageSink*>(c.runJournal));
  if (s.instance == nullptr) return kSspOptAltMissing;
  s.log = sspCreateLogHandler(c.host);
  // A refused attachment leaves `attached` false, so the log is released without being detached.
  if (s.log == nullptr || s.service->attachLog(s.instance, s.log) != 0) return kSspOptAltMissing;
  s.attached = true;
  return runAndRead(c, hooks, s, search);
}

}  // namespace ssm
