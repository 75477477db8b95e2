// Automatic MCMC tuning: pilot runs until the chains are stationary, then sampling runs until
// the sample meets its accuracy targets (the design is in the header).
#include "host/sampler/automatic_mcmc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runtime/missing.h"

namespace host::sampler {
namespace {

// NaN, infinities and the runtime's missing values all count as not given.
bool given(double v) { return std::isfinite(v) && !rtIsMissing(v); }

// A stream number past every chain's, for the dispersion of chain k's start.
constexpr int32_t kDispersionStream = 0x40000000;
// Bounds lengths computed in double before they are converted to int32_t.
constexpr int32_t kLargestLength = 1 << 30;

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// What the diagnostics say of one chain's draws after `skip` kept draws.
struct ChainVerdict {
  double burnInHw = kRtMissing;   // largest discard of the stationary parameters (kept draws)
  double runLength = kRtMissing;  // largest Raftery-Lewis N (kept draws)
  double minimumEss = kRtMissing;
  // The first two shares start at 0, so a chain that cannot be judged fails its targets; essShare
  // stays missing when no effective sample size is asked for.
  double stationaryShare = 0, halfwidthShare = 0, essShare = kRtMissing;
};

// Copies each parameter's column out of the chain's rows, has the caller's diagnostics judge it
// and keeps the worst case over the parameters: largest discard, longest run length, smallest
// effective sample size.
ChainVerdict judge(const SamplerOutcome& o, int32_t chain, int32_t d, int32_t skip,
                   double targetEss, const BayesChainDiagnostics& diagnostics) {
  ChainVerdict v;
  const int32_t columns = d + 3;
  const int32_t n = o.rowsPerChain - skip;
  if (n < 1 || d < 1) return v;
  std::vector<double> series(static_cast<size_t>(n));
  int32_t stationary = 0, halfwidth = 0, enough = 0;
  // A chain's rows lie together, and parameter p is in column p + 1 of its d + 3. The offset is
  // computed in 64 bits because the product of the three factors can pass int32_t.
  const double* rows = o.rows.data() + static_cast<int64_t>(chain) * o.rowsPerChain * columns;
  for (int32_t p = 0; p < d; ++p) {
    for (int32_t r = 0; r < n; ++r)
      series[r] = rows[static_cast<int64_t>(r + skip) * columns + 1 + p];
    BayesChainDiagnosis x{kRtMissing, -1, -1, kRtMissing, kRtMissing};
    // A parameter whose diagnosis fails is skipped here but still counts in the divisor d, so it
    // lowers every share.
    if (diagnostics.diagnose(diagnostics.context, series.data(), n, &x) != 0) continue;
    if (x.stationary == 1) {
      ++stationary;
      if (given(x.discarded))
        v.burnInHw = given(v.burnInHw) ? std::max(v.burnInHw, x.discarded) : x.discarded;
    }
    if (x.halfwidthTest == 1) ++halfwidth;
    if (given(x.rafteryTotal))
      v.runLength = given(v.runLength) ? std::max(v.runLength, x.rafteryTotal) : x.rafteryTotal;
    if (given(x.ess)) {
      v.minimumEss = given(v.minimumEss) ? std::min(v.minimumEss, x.ess) : x.ess;
      if (targetEss > 0 && x.ess >= targetEss) ++enough;
    }
  }
  // With the default tolerance of 0.95, 19 of 20 parameters are enough, while 18 of 19 (0.947) are
  // not.
  v.stationaryShare = static_cast<double>(stationary) / d;
  v.halfwidthShare = static_cast<double>(halfwidth) / d;
  if (targetEss > 0) v.essShare = static_cast<double>(enough) / d;
  return v;
}

int32_t clampLength(double v) {
  // Also catches NaN. Larger values are rounded up, 12.2 to 13, and the upper bound is tested
  // before the cast, which is undefined for a double outside the range of int32_t.
  if (!(v > 1)) return 1;
  return v >= kLargestLength ? kLargestLength : static_cast<int32_t>(std::ceil(v));
}

// Callers fill this by position, and since all four are int32_t, a swapped pair would compile
// unnoticed.
struct RowKey {
  int32_t tuning, sampling, burnIn, draws;
};

void addRow(std::vector<double>& summary, int32_t chain, const RowKey& key, int32_t tuned,
            const ChainVerdict& v, int32_t thinning, bool reliable) {
  // Discards and run lengths arrive in kept draws and are reported in iterations: 50 kept draws at
  // thinning 10 become 500. The effective sample size is left as it is.
  const auto iterations = [thinning](double kept) {
    return given(kept) ? kept * thinning : kRtMissing;
  };
  // Starts uninitialized, so a column added to the layout needs its own assignment below.
  double row[kAutoColumnCount];
  row[kAutoChain] = chain + 1;
  row[kAutoTuning] = key.tuning;
  row[kAutoSampling] = key.sampling;
  row[kAutoTuningLength] = tuned;
  row[kAutoBurnIn] = key.burnIn;
  row[kAutoDraws] = key.draws;
  row[kAutoBurnInHw] = iterations(v.burnInHw);
  row[kAutoRunLengthRl] = iterations(v.runLength);
  row[kAutoMinimumEss] = v.minimumEss;
  row[kAutoStationaryShare] = v.stationaryShare;
  row[kAutoHalfwidthShare] = v.halfwidthShare;
  row[kAutoEssShare] = v.essShare;
  row[kAutoReliable] = reliable ? 1 : 0;
  summary.insert(summary.end(), row, row + kAutoColumnCount);
}

}  // namespace

int32_t readAutomaticRules(const BayesSettings& s, int32_t drawsGiven, bool drawsWereGiven,
                           AutomaticRules& rules, std::string& message) {
  // Starting from the defaults means a setting that is not given needs no branch. After a failure
  // `rules` may hold some of the settings already, so callers should use it only when 0 is
  // returned.
  rules = AutomaticRules{};
  const auto fail = [&message](const std::string& text) {
    message = text;
    return 1012;
  };
  if (s.automaticCount1 != -1) {
    if (s.automaticCount1 < 1)
      return fail("AUTOMCMC: ACCURACY ATTEMPTS= must be at least 1, not " +
                  number(s.automaticCount1) + ".");
    rules.accuracyAttempts = s.automaticCount1;
  }
  if (s.automaticCount2 != -1) {
    if (s.automaticCount2 < 1)
      return fail("AUTOMCMC: STATIONARITY ATTEMPTS= must be at least 1, not " +
                  number(s.automaticCount2) + ".");
    rules.stationarityAttempts = s.automaticCount2;
  }
  if (given(s.automaticReal1)) {
    if (!(s.automaticReal1 > 0 && s.automaticReal1 <= 1))
      return fail("AUTOMCMC: ACCURACY TOL= is the share of parameters that must pass, in (0, 1]; " +
                  number(s.automaticReal1) + " is not.");
    rules.accuracyShare = s.automaticReal1;
  }
  if (given(s.automaticReal2)) {
    if (!(s.automaticReal2 > 0 && s.automaticReal2 <= 1))
      return fail(
          "AUTOMCMC: STATIONARITY TOL= is the share of parameters that must pass, in (0, 1]; " +
          number(s.automaticReal2) + " is not.");
    rules.stationarityShare = s.automaticReal2;
  }
  if (given(s.automaticReals[0])) {
    if (!(s.automaticReals[0] > 0))
      return fail("AUTOMCMC: TARGETESS= must be a positive effective sample size, not " +
                  number(s.automaticReals[0]) + ".");
    rules.targetEss = s.automaticReals[0];
  }
  // The limits are applied as a pair; when one is missing both keep their defaults. The upper
  // limit comes first in the settings.
  if (given(s.automaticReals[1]) && given(s.automaticReals[2])) {
    const double upper = s.automaticReals[1], lower = s.automaticReals[2];
    if (!(lower >= 1) || !(upper >= lower))
      return fail("AUTOMCMC: RLLIMITS= needs 1 <= LB= <= UB=; LB=" + number(lower) +
                  " and UB=" + number(upper) + " do not.");
    rules.runLengthLower = clampLength(lower);
    rules.runLengthUpper = clampLength(upper);
  }
  if (s.automaticSubFlag != 0) {
    rules.randomStarts = true;
    if (given(s.subFlagReals[0])) {
      if (!(s.subFlagReals[0] > 0))
        return fail("AUTOMCMC: RANDINIT MULTIPLIER= must be positive, not " +
                    number(s.subFlagReals[0]) + ".");
      rules.multiplier = s.subFlagReals[0];
    }
    if (given(s.subFlagReals[1])) {
      if (!(s.subFlagReals[1] >= 0 && s.subFlagReals[1] <= 1))
        return fail("AUTOMCMC: RANDINIT PROPORTION= is a share of the chains, in [0, 1]; " +
                    number(s.subFlagReals[1]) + " is not.");
      rules.proportion = s.subFlagReals[1];
    }
  }
  // The default cap rises to the draws asked for: 250000 draws lift it from 100000 to 250000. A
  // cap given explicitly replaces it below and may be smaller than the default.
  rules.maxDraws = std::max(rules.maxDraws, drawsGiven);
  if (s.fifthSamplerCount != -1) {
    if (s.fifthSamplerCount < 1)
      return fail("AUTOMCMC: MAXNMC= must be at least 1, not " + number(s.fifthSamplerCount) + ".");
    if (drawsWereGiven && s.fifthSamplerCount < drawsGiven)
      return fail("AUTOMCMC: MAXNMC=" + number(s.fifthSamplerCount) + " is below NMC=" +
                  number(drawsGiven) + "; the most draws cannot be fewer than the first.");
    rules.maxDraws = s.fifthSamplerCount;
  }
  return 0;
}

std::vector<double> dispersedStarts(const SamplerPlan& plan, const std::vector<double>& errors,
                                    const AutomaticRules& rules, const LogTarget& target) {
  const int32_t d = plan.dimension;
  std::vector<double> starts;
  // The first chains stay at the estimates when only some are dispersed.
  const auto dispersed = static_cast<int32_t>(std::floor(rules.proportion * plan.chainCount + 0.5));
  // With 4 chains and a proportion of 0.6, floor(2.4 + 0.5) = 2 chains are dispersed, so chains 0
  // and 1 keep the estimates.
  const int32_t firstDispersed = plan.chainCount - dispersed;
  std::vector<double> point(static_cast<size_t>(d) + 1);
  for (int32_t c = 0; c < plan.chainCount; ++c) {
    std::vector<double> shift(d, 0.0);
    // Without a random source, or when the stream does not open, the shift stays 0 and the chain
    // starts at the estimates.
    if (c >= firstDispersed && plan.random != nullptr) {
      void* stream =
          plan.random->openStream(plan.random->context, plan.seed, kDispersionStream + c);
      if (stream != nullptr) {
        for (int32_t i = 0; i < d; ++i)
          shift[i] = rules.multiplier * errors[i] * plan.random->normal(stream);
        plan.random->closeStream(stream);
      }
    }
    // Pulled halfway back while the log posterior cannot be evaluated there.
    bool usable = false;
    // Tries the full shift and then up to ten halvings, so the last point tried lies at 1/1024 of
    // the original distance. All parameters shrink together, which keeps the direction of the
    // shift.
    for (int pull = 0; pull <= 10 && !usable; ++pull) {
      for (int32_t i = 0; i < d; ++i) point[i] = plan.start[i] + shift[i];
      const double v = target.logPosterior(point.data(), target.argument, 1);
      // A finite value no greater than kRejectedLogPosterior counts as a refusal too.
      usable = std::isfinite(v) && v > kRejectedLogPosterior;
      if (!usable)
        for (double& s : shift) s *= 0.5;
    }
    for (int32_t i = 0; i < d; ++i)
      starts.push_back(usable ? plan.start[i] + shift[i] : plan.start[i]);
  }
  return starts;
}

// Works on its own copy of the plan, because the tuning length found in the pilot stage must carry
// over to the sampling runs. Lengths here are in iterations, while the runs are given kept draws,
// that is iterations divided by the thinning.
AutomaticOutcome runAutomatic(SamplerPlan plan, const LogTarget& target,
                              const AutomaticRules& rules,
                              const BayesChainDiagnostics& diagnostics) {
  AutomaticOutcome out;
  const int32_t d = plan.dimension;
  const int32_t thin = std::max(1, plan.thinning);
  const int32_t chains = plan.chainCount;
  // The plan counts kept draws: 1000 draws at thinning 10 are 10000 iterations, cut to maxDraws if
  // that is less.
  const int32_t firstDraws = std::min(std::max(1, plan.draws) * thin, rules.maxDraws);
  // A run of the chains that fails ends the automatic run with its status and message.
  const auto failed = [&out](const SamplerOutcome& run) {
    if (run.status == 0) return false;
    out.status = run.status;
    out.message = run.message;
    return true;
  };

  // 1. Tuning and burn-in from pilot runs.
  int32_t pilotLength = std::max(2 * thin, plan.burnIn + firstDraws);
  // Not below the first pilot, so that doubling cannot shorten it. A first pilot of 12000 under a
  // cap of 100000 grows to 24000, 48000, 96000 and then 100000.
  const int32_t longestPilot = std::max(pilotLength, rules.maxDraws);
  int32_t burnIn = 0;  // iterations
  std::vector<ChainVerdict> pilotVerdicts;
  for (int32_t attempt = 1; attempt <= rules.stationarityAttempts; ++attempt) {
    SamplerPlan pilot = plan;
    // The pilot keeps its early draws, since the discard is to be found among them.
    pilot.burnIn = 0;
    pilot.draws = pilotLength / thin;
    SamplerOutcome run = runChains(pilot, target);
    if (failed(run)) return out;
    bool stationary = true;
    int32_t found = 0;  // kept draws
    std::vector<ChainVerdict> verdicts;
    for (int32_t c = 0; c < chains; ++c) {
      ChainVerdict v = judge(run, c, d, 0, rules.targetEss, diagnostics);
      stationary = stationary && v.stationaryShare >= rules.stationarityShare;
      // One burn-in serves all chains, so the largest discard of any chain is taken.
      if (given(v.burnInHw)) found = std::max(found, static_cast<int32_t>(v.burnInHw));
      verdicts.push_back(v);
    }
    // The pilot's kept draws after the burn-in found give the run length and the effective
    // sample size the sampling runs start from. Under the statistics targets they must be
    // enough for a Raftery-Lewis run length too: a pilot too short for one is lengthened.
    pilotVerdicts.clear();
    for (int32_t c = 0; c < chains; ++c) {
      // Judged a second time without the discarded draws. The discard and stationary share of the
      // first judgement are put back, because those of the second describe a series that was
      // already shortened.
      ChainVerdict kept = judge(run, c, d, found, rules.targetEss, diagnostics);
      kept.burnInHw = verdicts[c].burnInHw;
      kept.stationaryShare = verdicts[c].stationaryShare;
      const bool met = verdicts[c].stationaryShare >= rules.stationarityShare &&
                       (rules.targetEss > 0 || given(kept.runLength));
      // Combined after `met` is known rather than by leaving the loop, so each chain gets its
      // summary row and its verdict even when an earlier one failed.
      stationary = stationary && met;
      addRow(out.summary, c, {attempt, 0, 0, pilotLength}, run.tuningIterations[c], kept, thin,
             met);
      pilotVerdicts.push_back(kept);
    }
    burnIn = found * thin;
    out.pilotBurnIn = found;
    // Moves the run away, so it must follow the last use of `run`.
    out.pilot = std::move(run);
    if (stationary) break;
    // Not stationary yet: longer tuning phases and a longer pilot.
    if (attempt == rules.stationarityAttempts) break;
    // Reached only when another pilot follows; the sampling runs therefore tune for the same
    // length as the last pilot, whose burn-in they take over.
    plan.tuningLength = std::min(plan.tuningLength * 2, kLargestLength / 64);
    pilotLength = std::min(pilotLength * 2, longestPilot);
  }
  // Each pilot added one row per chain, so rows divided by chains gives the number of attempts.
  // This holds only until the sampling runs add rows of their own.
  const int32_t tuningAttempts =
      static_cast<int32_t>(out.summary.size() / kAutoColumnCount) / std::max(1, chains);

  // 2. The sample size.
  double smallestEss = kRtMissing, longestRun = kRtMissing;
  // The chain with the fewest effective draws or the longest run length sets the size for all.
  for (const ChainVerdict& v : pilotVerdicts) {
    if (given(v.minimumEss))
      smallestEss = given(smallestEss) ? std::min(smallestEss, v.minimumEss) : v.minimumEss;
    if (given(v.runLength))
      longestRun = given(longestRun) ? std::max(longestRun, v.runLength) : v.runLength;
  }
  const int32_t pilotKept = out.pilot.rowsPerChain - out.pilotBurnIn;
  const bool essTargets = rules.targetEss > 0;
  int32_t required = 0;  // the run length the statistics targets ask for (iterations)
  // Stays 0 when no pilot chain gave a run length; the first sampling run then has the length
  // first asked for.
  if (!essTargets && given(longestRun))
    required =
        std::clamp(clampLength(longestRun * thin), rules.runLengthLower, rules.runLengthUpper);
  // For a target of 1000, a smallest effective size of 200 and 5000 kept pilot draws at thinning
  // 1, the length becomes 1.2 · 1000 / 200 · 5000 = 30000.
  int32_t draws = firstDraws;
  if (essTargets && given(smallestEss) && smallestEss > 0)
    draws = clampLength(1.2 * rules.targetEss / smallestEss * pilotKept * thin);
  else if (essTargets)
    draws = clampLength(std::max<double>(firstDraws, rules.targetEss * thin));
  else if (required > 0)
    draws = required;
  // The lower bound leaves at least one kept draw. std::clamp requires that maxDraws is not below
  // the thinning.
  draws = std::clamp(draws, thin, rules.maxDraws);

  // Each attempt runs the chains anew and replaces the sample before it; draws of different
  // attempts are not joined.
  for (int32_t attempt = 1; attempt <= rules.accuracyAttempts; ++attempt) {
    SamplerPlan sampling = plan;
    sampling.burnIn = burnIn;
    // Integer division: 1005 iterations at thinning 10 keep 100 draws.
    sampling.draws = draws / thin;
    SamplerOutcome run = runChains(sampling, target);
    if (failed(run)) return out;
    bool all = true;
    // How much longer the next run is to be: by the effective sample size's shortfall, at
    // least by half; twice as long for the half-width test, whose width falls as 1/sqrt(n).
    double shortfall = essTargets ? 1.5 : 2;
    for (int32_t c = 0; c < chains; ++c) {
      const ChainVerdict v = judge(run, c, d, 0, rules.targetEss, diagnostics);
      bool met = v.stationaryShare >= rules.stationarityShare;
      if (essTargets) {
        met = met && given(v.essShare) && v.essShare >= rules.accuracyShare;
        // A smallest effective size of 400 against a target of 1000 asks for 3 times the length;
        // one of 900 asks for 1.33, so the floor of 1.5 applies.
        if (given(v.minimumEss) && v.minimumEss > 0)
          shortfall = std::max(shortfall, 1.2 * rules.targetEss / v.minimumEss);
      } else {
        if (given(v.runLength))
          required = std::max(required, std::clamp(clampLength(v.runLength * thin),
                                                   rules.runLengthLower, rules.runLengthUpper));
        met = met && v.halfwidthShare >= rules.accuracyShare && draws >= required;
      }
      all = all && met;
      addRow(out.summary, c, {tuningAttempts, attempt, burnIn, draws}, run.tuningIterations[c], v,
             thin, met);
    }
    out.sample = std::move(run);
    out.burnIn = burnIn;
    out.draws = draws;
    // Speaks for this sampling run alone; a pilot stage that ran out of attempts does not clear
    // it.
    out.reliable = all;
    // At the cap a further run could not be longer, so the last sample is returned with `reliable`
    // telling whether it met its targets.
    if (all || draws >= rules.maxDraws) break;
    // From 20000 draws with a shortfall of 2 and a required length of 50000 the next run has
    // 50000; with 30000 required it has 40000.
    draws = std::clamp(clampLength(std::max<double>(draws * shortfall, required)), thin,
                       rules.maxDraws);
  }
  return out;
}

}  // namespace host::sampler
