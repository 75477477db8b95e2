// The Bayesian sampler extension `vxquarry`: its instance reads the model block and settings a
// procedure hands it, runs the chains of mcmc_chains with the block's log-posterior
// callbacks, and keeps the posterior sample table it delivers into the block until the
// instance is destroyed. Under AUTOMCMC the chains are run by the rules of automatic_mcmc,
// whose summary table the instance keeps as well. Its other words are the prior densities of
// prior_densities.
#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "host/platform/host_impl.h"
#include "host/sampler/automatic_mcmc.h"
#include "host/sampler/mcmc_chains.h"
#include "host/sampler/marginal_likelihood.h"
#include "host/sampler/prior_densities.h"
#include "runtime/missing.h"
#include "tidemark/host/vxquarry_abi.h"

namespace host {
namespace {

using sampler::Method;
using sampler::SamplerPlan;

// Carries one request from the model block to the posterior tables. The service factory hands out
// an extension table whose createInstance makes an InstanceObject; a run goes through instanceRun
// to runSampler, which checks the block, turns the settings into a SamplerPlan, runs the chains
// directly or under the automatic rules, and publishes the results. The block receives pointers
// into the instance's own storage, so a delivered table lasts until a later run replaces it or the
// instance is destroyed. Messages go to the instance's journal, and a nonzero status means that
// the run gave up.
struct InstanceObject {
  SamplerInstance instance{};
  std::vector<double> values;
  std::vector<std::string> names;
  // Points into the strings of `names`, so it has to be rebuilt whenever that vector changes.
  std::vector<const char*> namePointers;
  BayesSampleTable table{};
  // The log marginal likelihood and its standard error, when asked for (MARGINLIKE).
  double marginal[2] = {0, 0};
  const char* marginalNames[2] = {"LogMarginLike", "StdErr"};
  BayesSampleTable marginalTable{};
  // The automatic-MCMC summary: one row per chain and attempt.
  std::vector<double> automaticValues;
  BayesSampleTable automaticTable{};
};

// The order has to be that of the values in a summary row, because columns are matched to names by
// position alone.
constexpr const char* kAutomaticColumnNames[kAutoColumnCount] = {
    "Chain",       "Tuning",          "Sampling",        "NTU",
    "NBI",         "NMC",             "NBI_HW",          "NMC_RL",
    "MINESS_TEST", "STAT_TEST_RATIO", "MEAN_TEST_RATIO", "ESS_TEST_RATIO",
    "RELIABLE"};

// Relies on `state`, which createInstance sets to the enclosing object.
InstanceObject& objectOf(SamplerInstance* instance) {
  return *static_cast<InstanceObject*>(instance->state);
}

// A message of the run; the warnings and errors of the automatic rules lead with "WARNING: " or
// "ERROR: ", which the procedure's relay turns into the level of the line.
void report(SamplerInstance* instance, const std::string& text, int64_t level = 4) {
  std::u16string wide(text.begin(), text.end());
  sinkPrint(instance->messages, level, wide.c_str());
}

bool usableValue(double v) { return std::isfinite(v) && !rtIsMissing(v); }

// The prior records hold estimated and fixed parameters together, so loops over them need this
// count and not activeCount.
int32_t recordCount(const BayesModelBlock* block) { return block->activeCount + block->fixedCount; }

// The blocks of the Metropolis sampler: the per-block sizes when they cover the active
// parameters, one parameter at a time for block size 1, else one block of all.
std::vector<int32_t> blockLayout(const BayesModelBlock& block) {
  const int32_t d = block.activeCount;
  if (block.blockSizes != nullptr && block.blockCount > 0) {
    std::vector<int32_t> sizes;
    int32_t total = 0;
    for (int32_t b = 0; b < block.blockCount; ++b) {
      // Sizes of zero or less are skipped and do not count towards the total.
      if (block.blockSizes[b] <= 0) continue;
      sizes.push_back(block.blockSizes[b]);
      total += block.blockSizes[b];
    }
    // With five active parameters, sizes {2, 3} are taken as they are, while {2, 2} add up to 4
    // and fall through to the rules below.
    if (total == d) return sizes;
  }
  if (block.blockSize == 1) return std::vector<int32_t>(d, 1);
  return {d};
}

// The first proposal covariance: the estimates' covariance when it has a positive diagonal,
// else the squared standard errors, else the identity.
std::vector<double> firstCovariance(const BayesModelBlock& block,
                                    const std::vector<const PriorRecord*>& active) {
  const int32_t d = block.activeCount;
  std::vector<double> cov(static_cast<size_t>(d) * d, 0.0);
  if (block.estimateCovariance != nullptr) {
    bool usable = true;
    // The estimates' covariance is a packed lower triangle, row by row: k = 0 is (0,0), 1 is
    // (1,0), 2 is (1,1), 3 is (2,0). Each element is mirrored into the dense matrix.
    for (int32_t i = 0, k = 0; i < d; ++i)
      for (int32_t j = 0; j <= i; ++j, ++k) {
        const double v = block.estimateCovariance[k];
        usable = usable && usableValue(v) && (i != j || v > 0);
        cov[i * d + j] = cov[j * d + i] = v;
      }
    if (usable) return cov;
    // The loop above copies elements even after one has failed, so the leftovers must go before
    // the diagonal is filled in.
    std::fill(cov.begin(), cov.end(), 0.0);
  }
  for (int32_t i = 0; i < d; ++i) {
    const double se = active[i]->standardError;
    // A standard error of 0.5 gives a variance of 0.25; a missing, infinite or nonpositive one
    // gives 1.
    cov[i * d + i] = usableValue(se) && se > 0 ? se * se : 1.0;
  }
  return cov;
}

// Zero is a real choice for some settings and means "not given" for others: setting(0, 1000, true)
// is 0, setting(0, 10000, false) is 10000, and a negative value takes the fallback either way.
int32_t setting(int32_t value, int32_t fallback, bool zeroAllowed) {
  return value > 0 || (zeroAllowed && value == 0) ? value : fallback;
}

void publishTable(InstanceObject& o, BayesModelBlock* block,
                  const std::vector<const PriorRecord*>& active, sampler::SamplerOutcome& outcome,
                  int32_t chains) {
  // Takes the rows without copying them; the previous run's values leave with `outcome`, so
  // pointers to the old table end here.
  o.values.swap(outcome.rows);
  o.names.assign(1, "Iteration");
  for (const PriorRecord* p : active) {
    // The name is read by its length, held between 0 and 256 characters.
    std::string name(p->name, static_cast<size_t>(std::clamp(p->nameLength, 0, 256)));
    std::replace(name.begin(), name.end(), '.', '_');
    o.names.push_back(name);
  }
  o.names.push_back("LogLike");
  o.names.push_back("LogPost");
  o.namePointers.clear();
  // Taken after the last name is added: a growing vector moves its strings, which would leave
  // earlier pointers dangling.
  for (const std::string& n : o.names) o.namePointers.push_back(n.c_str());
  // The rows of all chains stand in one table: 4 chains of 1000 rows give 4000. The cast comes
  // first so that the product is formed in 64 bits.
  o.table.rowCount = static_cast<int64_t>(outcome.rowsPerChain) * chains;
  // Equals the parameter count plus three (iteration, log likelihood, log posterior), which must
  // be the width of a row from runChains.
  o.table.columnCount = static_cast<int32_t>(o.names.size());
  o.table.chainCount = chains;
  o.table.values = o.values.data();
  o.table.columnNames = o.namePointers.data();
  block->posteriorSample = &o.table;
  block->posteriorDrawCount = static_cast<int32_t>(o.table.rowCount);
}

int32_t runSampler(SamplerInstance* instance, BayesModelBlock* block) {
  InstanceObject& o = objectOf(instance);
  if (instance->messages != nullptr && instance->messages->clear != nullptr)
    instance->messages->clear(instance->messages);
  if (block == nullptr || block->settings == nullptr || block->logPosterior == nullptr ||
      block->activeCount < 0 || block->fixedCount < 0 ||
      (recordCount(block) > 0 && block->priors == nullptr)) {
    report(instance, "The sampler was handed an incomplete model block.");
    return 1012;
  }
  BayesSettings& settings = *block->settings;
  const int32_t threads = std::max(1, settings.threadCount);
  block->threadCount = threads;
  // Cleared before the later checks, so that a run that stops early does not leave an older sample
  // in the block.
  block->posteriorDrawCount = 0;
  block->posteriorSample = nullptr;
  const int32_t d = block->activeCount;
  std::vector<const PriorRecord*> active;
  for (int32_t i = 0; i < recordCount(block); ++i)
    if (block->priors[i].fixed == 0) active.push_back(&block->priors[i]);
  // Later code indexes `active` up to d, so the flags in the records must agree with the block's
  // count.
  if (static_cast<int32_t>(active.size()) != d) {
    report(instance, "The number of estimated parameters does not match the prior records.");
    return 1012;
  }
  if (d == 0) return 0;  // nothing to sample: no posterior sample
  const bool hamiltonian = settings.hamiltonian != 0;
  const BayesRandomSource* random = block->random;
  if (random == nullptr || random->openStream == nullptr || random->uniform == nullptr ||
      random->normal == nullptr || random->closeStream == nullptr || random->clockSeed == nullptr) {
    report(instance, "The sampler needs the random streams of its chains.");
    return 1012;
  }
  if (hamiltonian && block->logPosteriorGradient == nullptr) {
    report(instance, "Hamiltonian sampling needs the log posterior's gradient.");
    return 1012;
  }

  SamplerPlan plan;
  plan.dimension = d;
  plan.blockSizes = blockLayout(*block);
  // Independence moves propose all parameters at once, so they need a layout of a single block.
  plan.independenceMoves = plan.blockSizes.size() == 1;
  plan.method = !hamiltonian                       ? Method::kMetropolis
                : settings.hamiltonianVariant != 0 ? Method::kNoUTurn
                                                   : Method::kHamiltonian;
  plan.burnIn = setting(settings.burnIn, 1000, true);
  const int32_t iterations = setting(settings.drawsPerThread, 10000, false);
  plan.thinning = setting(settings.thinning, 1, false);
  // Whole division: 10000 iterations thinned by 3 keep 3333 draws. The thinning is at least 1
  // here, because its setting does not accept zero.
  plan.draws = iterations / plan.thinning;
  plan.tuningLength = setting(settings.tuningLength, 500, false);
  plan.minTuningPhases = setting(settings.minTuningPhases, 2, true);
  // The maximum is raised to the minimum when it is smaller: a minimum of 30 with no usable
  // maximum gives 30, not 24.
  plan.maxTuningPhases =
      std::max(plan.minTuningPhases, setting(settings.maxTuningPhases, 24, true));
  // Chain k draws from its own stream whichever thread runs it, so more chains than threads
  // give the same sample as one thread per chain.
  plan.chainCount = settings.chainCount > 0 ? settings.chainCount : threads;
  // A chain is not split between threads, so 8 threads with 3 chains make 3 workers.
  plan.workerCount = std::min(threads, plan.chainCount);
  plan.random = block->random;
  // A seed of zero or less asks the random source for one.
  plan.seed = settings.seed > 0 ? static_cast<uint64_t>(settings.seed)
                                : block->random->clockSeed(block->random->context);
  for (const PriorRecord* p : active) {
    // The start is the initial value when usable, else the estimate, else zero.
    const double start = usableValue(p->initialValue) ? p->initialValue : p->estimate;
    plan.start.push_back(usableValue(start) ? start : 0.0);
  }
  plan.covariance = firstCovariance(*block, active);
  // Must be read before the next statement stores the effective length, after which the setting
  // would look given every time.
  const bool drawsGiven = settings.drawsPerThread > 0;
  settings.drawsPerThread = iterations;
  settings.thinning = plan.thinning;
  block->samplerState[1] = nullptr;

  // The block itself is the callbacks' argument, and the record count includes the fixed
  // parameters.
  const sampler::LogTarget target{block->logPosterior, block->logPosteriorGradient, block,
                                  block->priors, recordCount(block)};
  sampler::SamplerOutcome outcome;
  const bool automatic = settings.automaticMcmc != 0;
  // A thinning longer than the chain keeps none of its draws: there is no sample to summarise.
  if (!automatic && plan.draws == 0) {
    report(instance, "ERROR: NMC=" + std::to_string(iterations) + " with THIN=" +
                         std::to_string(plan.thinning) +
                         " keeps no draw of the chain: give a THIN= no larger than NMC=.");
    return 1012;
  }
  // Without diagnostics the request falls back to the plain run at the end of this branch chain.
  if (automatic && (block->diagnostics == nullptr || block->diagnostics->diagnose == nullptr))
    report(instance,
           "WARNING: AUTOMCMC has no chain diagnostics to judge the sample by: the chains run "
           "with the burn-in and sample lengths given.",
           3);
  if (automatic && block->diagnostics != nullptr && block->diagnostics->diagnose != nullptr) {
    sampler::AutomaticRules rules;
    std::string problem;
    const int32_t read =
        sampler::readAutomaticRules(settings, iterations, drawsGiven, rules, problem);
    if (read != 0) {
      report(instance, "ERROR: " + problem);
      return read;
    }
    if (rules.randomStarts) {
      std::vector<double> errors;
      for (int32_t i = 0; i < d; ++i) {
        const double se = active[i]->standardError;
        const double v = plan.covariance[static_cast<size_t>(i) * d + i];
        // The fallback is positive, since firstCovariance accepts no other diagonal.
        errors.push_back(usableValue(se) && se > 0 ? se : std::sqrt(v));
      }
      plan.chainStarts = sampler::dispersedStarts(plan, errors, rules, target);
    }
    sampler::AutomaticOutcome tuned =
        sampler::runAutomatic(plan, target, rules, *block->diagnostics);
    if (tuned.status != 0) {
      report(instance, tuned.message);
      return tuned.status;
    }
    outcome = std::move(tuned.sample);
    // The rules may settle on another length than the plan's, so the later steps take the length
    // of the sample actually delivered.
    plan.draws = outcome.rowsPerChain;
    settings.drawsPerThread = tuned.draws;
    // The summary moves into the instance before the table takes its address; `tuned` ends with
    // this branch.
    o.automaticValues.swap(tuned.summary);
    o.automaticTable = BayesSampleTable{
        static_cast<int64_t>(o.automaticValues.size() / kAutoColumnCount), kAutoColumnCount,
        1, o.automaticValues.data(), kAutomaticColumnNames};
    block->samplerState[1] = &o.automaticTable;
    // Missing the targets is a warning and not a failure: the last attempt's sample is still
    // published.
    if (!tuned.reliable)
      report(instance,
             "WARNING: The automatic MCMC tuning did not meet every target within its attempts "
             "(see AutoMcmcSummary); the posterior sample is the last attempt's.",
             3);
  } else {
    outcome = sampler::runChains(plan, target);
  }
  if (outcome.status != 0) {
    report(instance, outcome.message);
    return outcome.status;
  }
  if (plan.draws > 0) publishTable(o, block, active, outcome, plan.chainCount);
  block->samplerState[0] = nullptr;
  // Has to follow publishTable, which moves the draws into o.values, where the estimate reads
  // them.
  if (plan.draws > 0 && settings.seventhSamplerFlag != 0) {
    // Proposal points from a stream of their own, after the chains'.
    const int32_t points = settings.seventhFlagCount > 0 ? settings.seventhFlagCount : 10000;
    // Chains use streams 0 to chainCount - 1, so with 4 chains the points come from stream 4.
    const sampler::MarginalLikelihood m = sampler::importanceMarginal(
        o.values, d, points, target, *random, plan.seed, plan.chainCount);
    if (m.status == 0) {
      o.marginal[0] = m.logEstimate;
      o.marginal[1] = m.standardError;
      o.marginalTable = BayesSampleTable{1, 2, 1, o.marginal, o.marginalNames};
      block->samplerState[0] = &o.marginalTable;
    } else {
      // The sample is already in place, so a failed estimate costs the marginal table but not the
      // run.
      report(instance, "The marginal likelihood could not be estimated from the posterior sample.");
    }
  }
  return 0;
}

int32_t instanceRun(SamplerInstance* instance, BayesModelBlock* block) {
  try {
    return runSampler(instance, block);
  } catch (...) {
    report(instance, "The sampler ran out of memory.");
    return 1016;
  }
}

void instanceDestroy(SamplerInstance* instance) {
  if (instance == nullptr) return;
  InstanceObject* o = &objectOf(instance);
  // The journal goes first, because the handle that points to it is part of the object deleted
  // next.
  if (instance->messages != nullptr && instance->messages->release != nullptr)
    instance->messages->release(instance->messages);
  delete o;
}

double logPriorWord(SamplerInstance*, const double* vector, const PriorRecord* priors,
                    const BayesModelBlock* block) {
  if (block == nullptr || priors == nullptr) return 0.0;
  return sampler::logPriorOfVector(vector, priors, recordCount(block));
}

void priorGradientWord(SamplerInstance*, const double* vector, double* gradient,
                       const PriorRecord* priors, const BayesModelBlock* block) {
  // With no block or priors the gradient is left as it was.
  if (block == nullptr || priors == nullptr) return;
  sampler::addPriorGradient(vector, gradient, priors, recordCount(block));
}

// Filled by position, so the order must follow the members of SamplerInstanceOps; several entries
// could be swapped without a type error.
constexpr SamplerInstanceOps kInstanceOps = {
    instanceDestroy,
    instanceRun,
    sampler::logNormalDensity,
    sampler::logGammaDensity,
    sampler::logInverseGammaDensity,
    sampler::logSqrtGammaDensity,
    sampler::logSqrtInverseGammaDensity,
    sampler::logBetaDensity,
    sampler::logUniformDensity,
    sampler::logTDensity,
    logPriorWord,
    priorGradientWord,
};

SamplerInstance* createInstance(SamplerExtension*) {
  auto* o = new (std::nothrow) InstanceObject{};
  if (o == nullptr) return nullptr;
  o->instance.ops = &kInstanceOps;
  o->instance.state = o;
  o->instance.messages = createJournal("vxquarry", false);
  // The caller holds the address of a member, so the object is freed through instanceDestroy and
  // not by deleting the handle.
  return &o->instance;
}

void serviceRelease(SamplerExtension* table) { delete table; }

void* createSamplerService(HostServices*, HostMessageSink* sink) {
  auto* table = new (std::nothrow) SamplerExtension{};
  if (table == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  fillSiblingHeader(*table, "vxquarry", serviceRelease);
  table->createInstance = createInstance;
  return table;
}

}  // namespace

void registerSamplerService(HostImpl& host) {
  host.registerSibling("vxquarry", createSamplerService);
}

}  // namespace host
