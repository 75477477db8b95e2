// The `vxdoltan` path of the optimizer hand-off, with the procedure log handler through which
// the optimizer writes its lines to the step's log.
#include "procs/statespace/optimization/alternative_optimizer.h"

#include <algorithm>
#include <vector>

#include "procs/common/procedure_frame.h"
#include "procs/statespace/frame/log_handler.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "statespace/packed_symmetric.h"
#include "tidemark/host/service_loading.h"

namespace ssm {
namespace {

// The objective over the free coordinates: the held ones keep their values in `full`.
struct HeldProblem {
  DoltanObjective objective = nullptr;
  void* context = nullptr;
  // full and gradient have the order of the whole problem; free maps a reduced index to its full
  // one, in ascending order.
  std::vector<double> full, gradient;
  std::vector<int32_t> free;
};

// Spreads the reduced point z into full before calling the real objective. With free = {0, 2},
// z[1] lands in full[2], while full[1] keeps its held value.
int32_t heldObjective(void* self, const double* z, double* f, double* g) {
  auto& p = *static_cast<HeldProblem*>(self);
  for (size_t k = 0; k < p.free.size(); ++k) p.full[static_cast<size_t>(p.free[k])] = z[k];
  const int32_t r =
      p.objective(p.context, p.full.data(), f, g != nullptr ? p.gradient.data() : nullptr);
  // The objective fills the whole gradient; the entries of held coordinates are dropped here.
  // After a failure g is left unwritten.
  if (r == 0 && g != nullptr)
    for (size_t k = 0; k < p.free.size(); ++k) g[k] = p.gradient[static_cast<size_t>(p.free[k])];
  return r;
}

// Defines the search, runs it and reads it back, then fetches the gradient and covariance at the
// solution. The service and the search work in search coordinates, so the fetched results are
// converted before they stay in the context.
int32_t runAndRead(SspContext& c, const SspObjectiveHooks& hooks, SspDoltanSession& s,
                   SspScaledSearch& search) {
  const int32_t n = c.estimation.parmCount;
  SspDoltanProblem problem;
  problem.parmCount = n;
  // The gradient is announced only when noAdjointStorage is 0; otherwise the extension is told
  // that it gets objective values alone.
  problem.derivatives =
      kDoltanGivesObjective | (c.estimation.noAdjointStorage == 0 ? kDoltanGivesGradient : 0);
  problem.objective = hooks.alternative;
  problem.context = &c;
  problem.settings.technique = c.options.technique;
  problem.settings.multiStart = c.options.multiStart != 0;
  problem.settings.eightStarts = c.options.msNumStarts != 0;
  problem.settings.maxIter = c.options.maxIter;
  problem.settings.start = c.estimation.parmValue != nullptr ? search.coordinates() : nullptr;
  problem.settings.parmCount = n;
  problem.settings.history = c.estimation.itHist != 0;
  DoltanObjective objective = nullptr;
  if (const int32_t r = sspDefineDoltanSearch(s, search, problem, &objective)) return r;
  const int32_t derivatives = problem.derivatives;
  sspCheckGradientAt(c, hooks, search, false);
  // Seeded with the context's present counts, because a count whose call fails is left as it came.
  SspDoltanCounts counts{c.estimation.iterationCount, 0, c.estimation.functionCalls};
  const int32_t read =
      sspRunDoltanSearch(s, search, n, &c.estimation.optimizerStatus, counts);
  // Stored before the status is tested, so counts obtained before a later read failed are kept.
  c.estimation.iterationCount = counts.iterations;
  c.estimation.functionCalls = counts.functionCalls;
  if (read != 0) return read;
  sspCheckGradientAt(c, hooks, search, true);
  const int32_t code = counts.convergence;
  // This code is reported but does not end the routine: the convergence code is still stored and
  // both fetches are still tried.
  if (code == kDoltanStartFailed) sspMessage(c.host, kProcError, kMsgNoStart);
  c.estimation.convergenceCode = sspDoltanConvergenceCode(code);
  // Both fetches are made; the covariance's decides the result.
  if (sspFetchDoltanGradient(s, search, n, c.estimation.parmGradient) != 0)
    sspMessage(c.host, kProcError, kMsgNoGradient);
  // The second computation runs only when the extension refuses its own covariance, so the message
  // and the failure need both to fail. It takes the wrapped objective with the search's context,
  // since the point and bounds passed are search coordinates.
  if (s.service->fetchCovariance(s.instance, c.estimation.parmCovariance, n) != 0 &&
      sspDoltanHeldCovariance(s.service, objective, search.wrappedContext(), derivatives, n,
                              search.coordinates(), search.lower(), search.upper(),
                              c.estimation.parmCovariance) != 0) {
    sspMessage(c.host, kProcError, kMsgNoCovariance);
    return kSspOptCovarianceFailed;
  }
  // Must come before the conversion to the model's scale: the coordinates compared with the bounds
  // here are the search's.
  sspHoldBoundCovariance(c.estimation.parmCovariance, n, search.coordinates(), search.lower(),
                         search.upper());
  search.covarianceToModel(c.estimation.parmCovariance);
  return 0;
}

}  // namespace

// Each step is guarded, so a session opened only in part is released too. The order matters: the
// log is detached before it is released, and the instance is destroyed while the service that made
// it is still held.
SspDoltanSession::~SspDoltanSession() {
  if (attached) service->detachLog(instance);
  if (log != nullptr) log->release(log);
  if (instance != nullptr) service->destroyInstance(service, instance);
  if (service != nullptr) service->release(service);
}

int32_t sspDoltanHeldCovariance(DoltanService* service, DoltanObjective objective, void* context,
                                int32_t derivatives, int32_t n, const double* x,
                                const double* lower, const double* upper, double* packed) {
  // lower and upper are not tested here; each must hold n values.
  if (service == nullptr || objective == nullptr || x == nullptr || packed == nullptr)
    return kSspOptCovarianceFailed;
  HeldProblem p;
  p.objective = objective;
  p.context = context;
  p.full.assign(x, x + n);
  p.gradient.assign(static_cast<size_t>(n), 0.0);
  std::vector<double> start, low, high;
  for (int32_t i = 0; i < n; ++i) {
    // A coordinate on a bound stays at x[i] in full and gets no place in the reduced problem.
    if (sspAtSearchBound(x[i], lower[i], upper[i])) continue;
    p.free.push_back(i);
    start.push_back(x[i]);
    low.push_back(lower[i]);
    high.push_back(upper[i]);
  }
  const auto m = static_cast<int32_t>(p.free.size());
  // With nothing held, the reduced problem would be the full one again. packed is not yet touched
  // at this point.
  if (m == n) return kSspOptCovarianceFailed;
  // Clears the rows and columns of held parameters, which the copy at the end never writes. A
  // failure after this line leaves packed all zero.
  std::fill(packed, packed + int64_t{n} * (n + 1) / 2, 0.0);
  // With all coordinates held, the zero matrix is the answer, and no instance is needed.
  if (m == 0) return 0;
  // A run of no iteration from x: the covariance is that at x.
  DoltanInstance* instance = service->createInstance(service, kDoltanModeMinimize, nullptr);
  std::vector<double> reduced(static_cast<size_t>(m) * (m + 1) / 2);
  // The chain stops at the first refusal, and the order is required: the problem, objective, limit
  // and start must be set before the run, and the run must succeed before its covariance is
  // fetched.
  const bool formed =
      instance != nullptr &&
      service->defineProblem(instance, m, 1, derivatives, low.data(), high.data()) == 0 &&
      service->setObjective(instance, heldObjective, &p) == 0 &&
      service->setIntegerOption(instance, kDoltanOptionMaxIterations, 0) == 0 &&
      service->setArray(instance, kDoltanArrayStart, start.data(), m) == 0 &&
      service->run(instance) == 0 && service->fetchCovariance(instance, reduced.data(), m) == 0;
  // Destroyed on success and failure alike, while p, whose address the instance was given as
  // context, still exists.
  if (instance != nullptr) service->destroyInstance(service, instance);
  if (!formed) return kSspOptCovarianceFailed;
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      // free ascends, so j <= i gives k <= r and the target stays in the lower triangle. With free
      // = {0, 2}, reduced[1] (i = 1, j = 0) goes to packed[2 * 3 / 2 + 0] = packed[3].
      const int32_t r = p.free[static_cast<size_t>(i)], k = p.free[static_cast<size_t>(j)];
      packed[int64_t{r} * (r + 1) / 2 + k] = reduced[static_cast<size_t>(i) * (i + 1) / 2 + j];
    }
  return 0;
}

int32_t sspDefineDoltanSearch(const SspDoltanSession& s, SspScaledSearch& search,
                              const SspDoltanProblem& problem, DoltanObjective* wrapped) {
  if (const int32_t r = s.service->defineProblem(
          s.instance, problem.parmCount, 1, problem.derivatives, search.lower(), search.upper()))
    return r;
  *wrapped = search.wrap(problem.objective, problem.context);
  // The instance is handed the search's context, so the search must outlive the runs of this
  // session.
  if (const int32_t r = s.service->setObjective(s.instance, *wrapped, search.wrappedContext()))
    return r;
  return sspSetDoltanOptions(s, problem.settings);
}

int32_t sspReadDoltanSearch(const SspDoltanSession& s, SspScaledSearch& search, int32_t parmCount,
                            SspDoltanCounts& counts) {
  if (const int32_t r =
          s.service->integerResult(s.instance, kDoltanResultIterations, &counts.iterations))
    return r;
  if (const int32_t r =
          s.service->integerResult(s.instance, kDoltanResultConvergence, &counts.convergence))
    return r;
  // The status is deliberately not returned: without this count the solution is still usable.
  s.service->integerResult(s.instance, kDoltanResultFunctionCalls, &counts.functionCalls);
  if (const int32_t r =
          s.service->getArray(s.instance, kDoltanArraySolution, search.coordinates(), parmCount))
    return r;
  // Reached only once the solution has been read into the coordinates; an earlier failure returns
  // without it.
  search.finish();
  return 0;
}

int32_t sspSetDoltanOptions(const SspDoltanSession& s, const SspDoltanSettings& settings) {
  const auto set = [&](int32_t number, int32_t value) {
    return s.service->setIntegerOption(s.instance, number, value);
  };
  const bool truncated = settings.technique == 5 || settings.technique == 7;
  if (const int32_t r = set(kDoltanOptionTechnique, truncated ? kDoltanTechniqueTruncatedNewton
                                                              : kDoltanTechniqueQuasiNewton))
    return r;
  // Technique 7 gets 10; the others, quasi-Newton included, get 3.
  if (const int32_t r = set(kDoltanOptionUpdateMemory, settings.technique == 7 ? 10 : 3)) return r;
  if (settings.multiStart) {
    if (const int32_t r = set(kDoltanOptionMultiStart, 1)) return r;
    // eightStarts has no effect unless multiStart is set.
    if (settings.eightStarts)
      if (const int32_t r = set(kDoltanOptionStartCount, 8)) return r;
  }
  // Zero is passed on as a limit of no iterations; only a negative value becomes 200.
  if (const int32_t r =
          set(kDoltanOptionMaxIterations, settings.maxIter >= 0 ? settings.maxIter : 200))
    return r;
  // The service's own status is replaced here, so callers can tell a refused start from other
  // failures.
  if (settings.start != nullptr &&
      s.service->setArray(s.instance, kDoltanArrayStart, settings.start, settings.parmCount) != 0)
    return kSspOptStartRefused;
  return set(kDoltanOptionHistory, settings.history ? 1 : 0);
}

bool sspOpenDoltanSession(SspDoltanSession& s, HostServices* services, HostMessageSink* journal,
                          ProcHost* host, bool logRequired) {
  // An early return leaves what was already made in s, for the destructor to release.
  s.service = hostLoadService<DoltanService>(services, kHostDoltanService, journal);
  if (s.service == nullptr) return false;
  s.instance = s.service->createInstance(s.service, kDoltanModeMinimize, journal);
  if (s.instance == nullptr) return false;
  if (logRequired || host != nullptr) s.log = sspCreateLogHandler(host);
  // After a refused attachment log stays set and attached stays false, so the destructor releases
  // the handler without detaching it.
  if (s.log != nullptr) s.attached = s.service->attachLog(s.instance, s.log) == 0;
  return !logRequired || s.attached;
}

int32_t sspRunDoltanSearch(const SspDoltanSession& s, SspScaledSearch& search, int32_t parmCount,
                           int32_t* runStatus, SspDoltanCounts& counts) {
  *runStatus = s.service->run(s.instance);
  // A failed run leaves counts and the search's coordinates as they were.
  if (*runStatus != 0) return *runStatus;
  return sspReadDoltanSearch(s, search, parmCount, counts);
}

int32_t sspFetchDoltanGradient(const SspDoltanSession& s, const SspScaledSearch& search, int32_t n,
                               double* gradient) {
  // Fetched into a buffer of its own so that a failed fetch cannot overwrite the caller's
  // gradient; the conversion to the model's parameters also happens only on success.
  std::vector<double> fetched(static_cast<size_t>(n));
  const int32_t status = s.service->fetchGradient(s.instance, fetched.data(), n);
  if (status == 0 && gradient != nullptr) {
    std::copy(fetched.begin(), fetched.end(), gradient);
    search.gradientToModel(gradient);
  }
  return status;
}

int32_t sspOptimizeAlternative(SspContext& c, const SspObjectiveHooks& hooks,
                               SspScaledSearch& search) {
  SspDoltanSession s;
  // The log is required on this path, so a refused attachment gives kSspOptAltMissing just as a
  // missing extension does. The session ends with this call, after the results are stored.
  if (!sspOpenDoltanSession(s, c.host != nullptr ? c.host->services : nullptr,
                            static_cast<HostMessageSink*>(c.estimation.runJournal), c.host, true))
    return kSspOptAltMissing;
  return runAndRead(c, hooks, s, search);
}

}  // namespace ssm
