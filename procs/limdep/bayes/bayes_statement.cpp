// The BAYES statement into the sampler settings and the posterior analysis' output requests.
// Counts and flags the statement leaves unset keep the sampler's own defaults (-1).
#include "procs/limdep/bayes/bayes_statement.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/statements/procedure_grammar.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "runtime/missing.h"
#include "tidemark/host/abi.h"

namespace limdep {
namespace {

using namespace pos;
namespace bf = bayesflag;
namespace bs = bayesslot;

// The largest 32-bit signed integer. It is both the upper clamp in count() and the limit SEED= is
// checked against, so changing it moves both.
constexpr double kLargestSeed = 2147483647.0;
// Indexed by position: entry k belongs to the flag bf::kPropCov + k and to the message
// kMsgFirstMethodUsed + k, so the three sequences must keep the same order and length. The third
// flag (k = 2), for example, stores code 4.
constexpr int32_t kMethodCodes[] = {2, 3, 4, 9, 10, 13, 14};

// Null stands for an option that was not given, which lets callers tell it from an option given as
// 0. The index is not checked against the statement's value array.
const ProcValue* slot(const ProcStatement* s, int16_t k) {
  const ProcValue& value = s->values[k];
  return value.present != 0 ? &value : nullptr;
}
// An integer option: `otherwise` when absent, and when given as 0 unless `zeroKept`.
int32_t count(const ProcStatement* s, int16_t k, int32_t otherwise, bool zeroKept) {
  const ProcValue* v = slot(s, k);
  if (v == nullptr || (!zeroKept && v->number == 0)) return otherwise;
  // The fraction is dropped toward zero and the range is limited before the cast, because
  // converting an out-of-range double to int32_t is undefined: 2.9 gives 2 and 3e9 gives
  // 2147483647.
  return static_cast<int32_t>(std::clamp(std::trunc(v->number), -2147483648.0, kLargestSeed));
}
// The counterpart of count() for real options, with the same rule for absent and zero values but
// no truncation or clamping.
double real(const ProcStatement* s, int16_t k, double otherwise, bool zeroKept) {
  const ProcValue* v = slot(s, k);
  return v == nullptr || (!zeroKept && v->number == 0) ? otherwise : v->number;
}
// The word stays owned by the statement. The step keeps this pointer, so the statement has to
// outlive the step.
const ProcWord* dataSetName(const ProcStatement* s, int16_t k) {
  const ProcValue* v = slot(s, k);
  return v != nullptr ? static_cast<const ProcWord*>(v->pointer) : nullptr;
}
template <typename T>
std::vector<T> numberList(const ProcStatement* s, int16_t k, double scale) {
  std::vector<T> out;
  const ProcValue* v = slot(s, k);
  if (v == nullptr) return out;
  if (v->kind == kProcNumberList) {
    const auto* values = static_cast<const double*>(v->pointer);
    for (int32_t i = 0; i < v->count; ++i) out.push_back(static_cast<T>(values[i] * scale));
  } else {
    out.push_back(static_cast<T>(v->number * scale));
  }
  return out;
}

// The processors the host reports ("host.cpucount"); 1 when it reports none.
int32_t hostProcessorCount(ProcedureContext& context) {
  // A missing host, a missing query function, a failed query and a value below 1 all end in 1, so
  // the thread cap made from this result is never below one.
  HostServices* host = context.host != nullptr ? context.host->services : nullptr;
  int64_t value = 0;
  int64_t size = sizeof value;
  if (host == nullptr || host->namedValue == nullptr ||
      host->namedValue(host, u"host.cpucount", 13, kNamedValueInteger, &value, &size) != 0 ||
      value < 1)
    return 1;
  // Limited while still 64 bits wide, so the narrowing cannot overflow.
  return static_cast<int32_t>(std::min<int64_t>(value, 1024));
}

// Issues the error and returns the status that ends the step, so a caller can write the refusal as
// one return statement.
int32_t reject(ProcedureContext& context, int32_t number, std::vector<std::string> args = {}) {
  ldvMessage(context, kProcError, kLdvMessageSet, number, args);
  return 1;
}

void fillOutputOptions(const ProcStatement* s, BayesOutputOptions& out) {
  // STATISTICS=: its NONE clears all; no choice at all gives the summary and the intervals.
  const int16_t statChoices[5] = {bf::kSummary, bf::kIntervals, bf::kCorr, bf::kCov, bf::kPriorSum};
  // NONE and ALL count as a choice here, which keeps the default below from being added to them.
  bool anyStat = procFlag(s, bf::kStatAll) || procFlag(s, bf::kStatNone);
  for (int16_t f : statChoices) anyStat = anyStat || procFlag(s, f);
  if (!procFlag(s, bf::kStatNone)) {
    // The position in statChoices is the position in out.statistics, so entries 0 and 1, switched
    // on by default below, are the summary and the intervals.
    for (int k = 0; k < 5; ++k)
      out.statistics[k] = procFlag(s, statChoices[k]) || procFlag(s, bf::kStatAll) ? 1 : 0;
    if (!anyStat) out.statistics[0] = out.statistics[1] = 1;
  }
  const int16_t diagChoices[7] = {bf::kAutocorr, bf::kEss,     bf::kGelman, bf::kGeweke,
                                  bf::kHeidel,   bf::kRaftery, bf::kMcError};
  // Unlike the statistics, no choice here leaves all seven off. The order matters outside this
  // function too: entry 2 (Gelman) is tested later to decide the number of chains.
  if (!procFlag(s, bf::kDiagNone))
    for (int k = 0; k < 7; ++k)
      out.diagnostics[k] = procFlag(s, diagChoices[k]) || procFlag(s, bf::kDiagAll) ? 1 : 0;
  out.automaticSummary = procFlag(s, bf::kAutoMcmcSum);
  out.alphasGiven = slot(s, bs::kStatAlpha) != nullptr;
  out.alphas = numberList<double>(s, bs::kStatAlpha, 1.0);
  out.percentsGiven = slot(s, bs::kStatPercent) != nullptr;
  // Percentages become fractions, so 2.5 is stored as 0.025. The alphas above are kept as given.
  out.percents = numberList<double>(s, bs::kStatPercent, 0.01);
}

// Reads automaticMcmc and may replace fifthSamplerCount, so the caller has to set both before this
// call.
void fillAutomaticMcmc(const ProcStatement* s, BayesSettings& settings) {
  const double missing = kRtMissing;
  const bool group = settings.automaticMcmc != 0;
  // With automatic tuning on, -1 and missing mark values the statement left open. With it off, the
  // fields get fixed values and the function returns before reading any sub-option.
  settings.automaticCount1 = group ? -1 : 1;
  settings.automaticReal1 = group ? missing : 0;
  settings.automaticCount2 = group ? -1 : 0;
  settings.automaticReal2 = group ? missing : 0;
  settings.subFlagReals[0] = settings.subFlagReals[1] = 0;
  for (double& r : settings.automaticReals) r = group ? missing : 0;
  if (!group) return;
  // The flag says the sub-option was named and the slot holds its value. A test named without a
  // value therefore gets -1 for its attempts, but 0 for its tolerance rather than the missing
  // value set above.
  if (procFlag(s, bf::kAccuracyAttempts))
    settings.automaticCount1 = count(s, bs::kAccuracyAttempts, -1, true);
  if (procFlag(s, bf::kAccuracyTol)) settings.automaticReal1 = real(s, bs::kAccuracyTol, 0, true);
  if (procFlag(s, bf::kStationarityAttempts))
    settings.automaticCount2 = count(s, bs::kStationarityAttempts, -1, true);
  if (procFlag(s, bf::kStationarityTol))
    settings.automaticReal2 = real(s, bs::kStationarityTol, 0, true);
  if (procFlag(s, bf::kRandInit)) {
    settings.automaticSubFlag = 1;
    settings.subFlagReals[0] =
        procFlag(s, bf::kRandInitMultiplier) ? real(s, bs::kRandInitMultiplier, 0, true) : missing;
    settings.subFlagReals[1] =
        procFlag(s, bf::kRandInitProportion) ? real(s, bs::kRandInitProportion, 0, true) : missing;
  }
  if (procFlag(s, bf::kTargetEss)) settings.automaticReals[0] = real(s, bs::kTargetEss, 0, true);
  // The Raftery-Lewis limits count only as a pair.
  if (slot(s, bs::kRlUpper) != nullptr && slot(s, bs::kRlLower) != nullptr) {
    settings.automaticReals[1] = real(s, bs::kRlUpper, 0, true);
    settings.automaticReals[2] = real(s, bs::kRlLower, 0, true);
  }
  if (procFlag(s, bf::kMaxSamples))
    settings.fifthSamplerCount = count(s, bs::kMaxSamples, -1, false);
}

}  // namespace

int32_t bayProcessBayesStatement(ProcedureContext& context, LdvBayesStep& step) {
  // Clears whatever an earlier call left, so a step without a BAYES statement comes back in its
  // default state.
  step = LdvBayesStep{};
  const StepStatements& st = context.statements;
  if (st.bayes.empty()) return 0;
  if (st.bayes.size() > 1) return reject(context, kMsgSecondBayes);
  // The sampler draws from the likelihood of one joint model; a two-step fit has none (its
  // second step conditions on the first step's estimates), so the step ends before any fit.
  if (context.twoStep) return reject(context, kMsgBayesWithTwoStep);
  if (!st.restricts.empty()) return reject(context, kMsgBayesWith, {"RESTRICT"});
  if (!st.bounds.empty()) return reject(context, kMsgBayesWith, {"BOUNDS"});
  if (!st.random.empty()) return reject(context, kMsgBayesWithRandom, {"RANDOM"});
  const ProcStatement* s = st.bayes.front();
  step.statement = s;

  // Threads: at most the host's processors.
  int32_t requested = count(s, bs::kThreads, 1, false);
  const int32_t processors = hostProcessorCount(context);
  // Too many threads is only a note, not an error: 16 requested on 8 processors runs with 8.
  if (requested > processors) {
    ldvMessage(context, kProcNote, kLdvMessageSet, kMsgThreadsCapped,
               {std::to_string(requested), std::to_string(processors), std::to_string(processors)});
    requested = processors;
  }
  step.threadCount = requested;

  BayesSettings& settings = step.settings;
  // The last argument tells whether 0 is a real setting. A burn-in of 0 is kept as 0, while a
  // thinning of 0 is treated as not given and becomes -1. The prior draws differ in having a
  // default of their own, 10000.
  settings.burnIn = count(s, bs::kBurnIn, -1, true);
  settings.drawsPerThread = count(s, bs::kSamples, -1, false);
  settings.priorDraws = count(s, bs::kPriorSamples, 10000, false);
  settings.thinning = count(s, bs::kThin, -1, false);
  settings.tuningLength = count(s, bs::kTuning, -1, true);
  settings.maxTuningPhases = count(s, bs::kMaxTune, -1, true);
  settings.minTuningPhases = count(s, bs::kMinTune, -1, true);
  // An unset maximum is -1 and would compare below any given minimum, so it is excluded. A maximum
  // of 5 with a minimum of 10 is noted and raised to 10.
  if (settings.maxTuningPhases < settings.minTuningPhases && settings.maxTuningPhases != -1) {
    ldvMessage(
        context, kProcNote, kLdvMessageSet, kMsgTuningPhases,
        {std::to_string(settings.maxTuningPhases), std::to_string(settings.minTuningPhases)});
    settings.maxTuningPhases = settings.minTuningPhases;
  }
  settings.threadCount = step.threadCount;
  settings.thirdSamplerCount = count(s, bs::kSteps, -1, true);
  settings.firstSamplerReal = real(s, bs::kStepSize, -1.0, true);
  settings.secondSamplerReal = real(s, bs::kDelta, -1.0, true);
  settings.fourthSamplerCount = count(s, bs::kMaxHeight, -1, true);
  if (const ProcValue* seed = slot(s, bs::kSeed)) {
    // Compared as a double, before the cast below could overflow. A seed of 0 is stored as -1, the
    // same as no seed.
    if (seed->number > kLargestSeed)
      return reject(context, kMsgValueTooLarge, {"SEED=", "2147483647"});
    settings.seed = seed->number == 0 ? -1 : static_cast<int32_t>(std::trunc(seed->number));
  } else {
    settings.seed = -1;
  }
  settings.fifthSamplerCount = -1;

  // PROPCOV=: the last of the methods given wins; more than one is noted.
  int32_t methods = 0;
  // Each hit overwrites the one before, so the last is meant in flag order, not in the order
  // written. Flags 1 and 4 together store 3, then 10, and 10 stays.
  for (int k = 0; k < 7; ++k)
    if (procFlag(s, bf::kPropCov + k)) {
      settings.methodCode = kMethodCodes[k];
      ++methods;
    }
  // Finds the winner's position from its code, which works because the codes are distinct, and
  // notes that one method.
  if (methods > 1)
    for (int k = 0; k < 7; ++k)
      if (settings.methodCode == kMethodCodes[k])
        ldvMessage(context, kProcNote, kLdvMessageSet, kMsgFirstMethodUsed + k);

  // AGGREGATION=: the weighted form only; the unweighted one is noted and not taken.
  if (const ProcValue* aggregation = slot(s, bs::kAggregation)) {
    if (aggregation->number == -1) {
      ldvMessage(context, kProcNote, kLdvMessageSet, kMsgOptionNotFullySupported, {"AGGREGATION"});
    } else if (aggregation->number == 1) {
      ldvMessage(context, kProcNote, kLdvMessageSet, kMsgOptionNotFullySupported, {"AGGREGATION"});
      settings.aggregation = 1;
    }
  }

  // Has to be set before fillAutomaticMcmc, which branches on it. The two targets exclude each
  // other only under AUTOMCMC.
  settings.automaticMcmc = procFlag(s, bf::kAutoMcmc) ? 1 : 0;
  if (settings.automaticMcmc != 0 && procFlag(s, bf::kTargetEss) && procFlag(s, bf::kTargetStats))
    return reject(context, kMsgSettingsExclusive,
                  {"TARGETESS= and TARGETSTATS of AUTOMCMC ACCURACY="});
  fillAutomaticMcmc(s, settings);
  settings.sixthSamplerFlag = procFlag(s, bf::kDebugHmc) ? 1 : 0;
  // MARGINLIKE(NSIM=): the marginal likelihood from NSIM= importance points (-1: the
  // sampler's number).
  settings.seventhSamplerFlag = procFlag(s, bf::kMarginLike) ? 1 : 0;
  if (settings.seventhSamplerFlag != 0) {
    settings.seventhFlagCount = count(s, bs::kMarginLikeSims, 0, true);
    if (settings.seventhFlagCount == 0) settings.seventhFlagCount = -1;
  }

  step.samplingCode = count(s, bs::kSampling, 0, true);
  // Variant 1 is the default for this code. The HMC flag is tested last, so it wins if both flags
  // are set.
  if (step.samplingCode == 3) {
    settings.hamiltonian = 1;
    settings.hamiltonianVariant = 1;
    if (procFlag(s, bf::kNuts)) settings.hamiltonianVariant = 1;
    if (procFlag(s, bf::kHmc)) settings.hamiltonianVariant = 0;
  }
  step.timing = procFlag(s, bf::kSimTime);

  step.posteriorDataSet = dataSetName(s, bs::kOutPost);
  step.priorDataSet = dataSetName(s, bs::kOutPrior);
  step.densityDataSet = dataSetName(s, bs::kOutDensity);
  // The prior sample is drawn for OUTPRIOR= and for PLOTS(PRIOR), whose predictive plots show
  // the prior's predictive statistics beside the posterior's.
  step.priorSampleWanted = step.priorDataSet != nullptr ||
                           (context.statements.proc != nullptr &&
                            procFlag(context.statements.proc, pos::procflag::kPlotPrior));

  BayesOutputOptions& out = step.output;
  fillOutputOptions(s, out);
  // GELMAN compares several chains: NCHAIN= of them, or one per thread when there are two or
  // more threads, else three; they are spread over the threads.
  if (out.diagnostics[2] != 0) {
    // Fewer than two chains cannot be compared, so NCHAIN=1 is replaced as if absent: 4 threads
    // give 4 chains, 1 thread gives 3.
    settings.chainCount = count(s, bs::kGelmanChains, 0, false);
    if (settings.chainCount < 2) settings.chainCount = step.threadCount >= 2 ? step.threadCount : 3;
    out.gelmanAlpha = real(s, bs::kGelmanAlpha, 0.05, false);
    // Written as a negated range test so that a NaN also falls back to 0.05.
    if (!(out.gelmanAlpha > 0 && out.gelmanAlpha < 1)) out.gelmanAlpha = 0.05;
  }
  // The lags and the diagnostics' settings matter only when some diagnostic is printed.
  const bool diagnostics = !procFlag(s, bf::kDiagNone) || settings.automaticMcmc != 0;
  for (double& r : settings.diagnosticReals) r = diagnostics ? kRtMissing : 0;
  if (diagnostics) {
    out.lagsGiven = slot(s, bs::kAutocorrLags) != nullptr;
    out.lags = numberList<int32_t>(s, bs::kAutocorrLags, 1.0);
    // Checked after truncation, so a lag of 0.5 is seen as 0 and refused.
    for (int32_t lag : out.lags)
      if (lag < 1) return reject(context, kMsgLagBelowOne, {std::to_string(lag)});
    // The order the posterior analysis reads them in.
    const int16_t reals[9] = {bs::kRafteryEpsilon,   bs::kRafteryProbability, bs::kRafteryAccuracy,
                              bs::kRafteryQuantile,  bs::kHeidelHalfwidth,    bs::kHeidelEpsilon,
                              bs::kHeidelStationary, bs::kGewekeFraction1,    bs::kGewekeFraction2};
    // The index is the contract with the readers of diagnosticReals; BayesChainDiagnosticsSource,
    // for one, takes the Raftery values from 0 to 3 and the Heidelberger values from 4 to 6. A 0
    // is stored as missing.
    for (int k = 0; k < 9; ++k) settings.diagnosticReals[k] = real(s, reals[k], kRtMissing, false);
  }
  return 0;
}

}  // namespace limdep
