// One BY group's fit: the stored rows are laid out as the likelihood kernels read an observation
// (response values and codes at the response table's positions), the active parameters and
// their bounds collected, the one-equation kernels handed to the optimizer server, the fit run
// with its covariance, and the estimates printed.
#include "procs/limdep/run_estimate.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "procs/limdep/ldv_prob_functions.h"
#include "procs/limdep/opt_defaults.h"
#include "procs/limdep/opt_parameters.h"
#include "procs/limdep/proc_context.h"
#include "procs/limdep/proc_grammar.h"
#include "procs/limdep/proc_messages.h"
#include "procs/limdep/proc_restrict_items.h"

namespace limdep {
namespace {

// Fits a one-equation model to one group's stored rows and logs the estimates. The responses are
// first spread out by table position, then the active parameters, bounds and constraints are
// gathered and three callbacks are handed to the optimizer. Those callbacks get only the server
// block, and reach the likelihood through the estimation that begins with it, so the likelihood
// must be attached before the fit and detached afterwards. The kernels draw their rows through a
// rewind function and a next function that share one cursor.
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

// The group's observations as the kernels read them: per kept row, the design values (in the
// stored row), and the response values and codes at the response table's positions.
struct GroupObservations {
  // Borrowed, not copied: the design rows handed to the kernels point into it, so it must outlive
  // the fit and its rows must not be resized meanwhile.
  const GroupReading* reading = nullptr;
  size_t rowDoubles = 0;
  size_t positions = 0;  // width of the response table
  std::vector<double> responseValues;
  std::vector<int32_t> responseCodes;
  int64_t count = 0, next = 0;
};

// Copies each row's packed response values and codes into two tables of count by positions cells.
// Cells that nothing fills keep a missing value and code 0.
void layOutObservations(const ModelSetup& setup, const GroupReading& reading,
                        GroupObservations& out) {
  const ObservationRowLayout& layout = reading.layout;
  out.reading = &reading;
  // The row size is in bytes while the rows are stored as doubles: an 80-byte row spans 10
  // doubles, so 500 stored doubles make 50 rows.
  out.rowDoubles = static_cast<size_t>(layout.rowSize / 8);
  // At least one position, so that the tables have a cell per row even when there are no design
  // variables.
  out.positions = std::max<size_t>(setup.designVariables.size(), 1);
  out.count = out.rowDoubles > 0 ? static_cast<int64_t>(reading.rows.size() / out.rowDoubles) : 0;
  out.responseValues.assign(static_cast<size_t>(out.count) * out.positions, kMissing);
  out.responseCodes.assign(static_cast<size_t>(out.count) * out.positions, 0);
  for (int64_t i = 0; i < out.count; ++i) {
    const double* row = reading.rows.data() + static_cast<size_t>(i) * out.rowDoubles;
    const double* values = row + layout.valuesOffset / 8;
    // The codes are 32-bit integers packed inside an array of doubles, hence the byte copy. The
    // count is capped at the buffer's 64 entries, and the loop below keeps to the same cap.
    int32_t codes[64] = {};
    const size_t responses = std::min<size_t>(static_cast<size_t>(layout.responseCount), 64);
    std::memcpy(codes, reinterpret_cast<const char*>(row) + layout.levelsOffset,
                responses * sizeof(int32_t));
    double* value = out.responseValues.data() + static_cast<size_t>(i) * out.positions;
    int32_t* code = out.responseCodes.data() + static_cast<size_t>(i) * out.positions;
    // A negative position or index marks a value the response does not have, such as a limit; its
    // cell then stays missing.
    const auto put = [&](int32_t position, int32_t index) {
      if (position >= 0 && static_cast<size_t>(position) < out.positions && index >= 0)
        value[position] = values[index];
    };
    for (size_t r = 0; r < setup.responses.size() && r < responses; ++r) {
      const ResponseRecord& response = *setup.responses[r];
      if (response.designPosition >= 0 &&
          static_cast<size_t>(response.designPosition) < out.positions)
        code[response.designPosition] = codes[r];
      put(response.designPosition, layout.valueIndex[r]);
      put(response.lowerLimitPosition, layout.lowerLimitIndex[r]);
      put(response.upperLimitPosition, layout.upperLimitIndex[r]);
    }
  }
}

// Rewinds the cursor so that the next pass starts again at row 0; the second argument is not used.
void firstObservation(LdvLikelihoodContext& context, int32_t) {
  static_cast<GroupObservations*>(context.source.state)->next = 0;
}

// Points the context at the next row and returns 1, or returns 0 at the end and leaves the context
// as it was. Nothing is copied: the pointers refer to the stored rows and to the two response
// tables.
int32_t nextObservation(LdvLikelihoodContext& context) {
  auto& data = *static_cast<GroupObservations*>(context.source.state);
  if (data.next >= data.count) return 0;
  const auto i = static_cast<size_t>(data.next++);
  const ObservationRowLayout& layout = data.reading->layout;
  const double* row = data.reading->rows.data() + i * data.rowDoubles;
  context.designRow = row;
  context.responseRow = data.responseValues.data() + i * data.positions;
  context.responseCodes = data.responseCodes.data() + i * data.positions;
  // Without a frequency or weight column the pointer goes to a shared constant, so there is a
  // value to read for every row.
  context.frequencyValue =
      layout.hasFrequency ? row + layout.frequencyOffset / 8 : &LdvLikelihoodContext::one;
  context.weightValue =
      layout.hasWeight ? row + layout.weightOffset / 8 : &LdvLikelihoodContext::one;
  context.skipObservation = 0;
  return 1;
}

// A likelihood kernel as the optimizer server calls it: the trial point is already in the
// parameters' slots; the value, gradient and outer product go to the server's records.
int32_t callKernel(OptimizerServerBlock* server, int32_t (*kernel)(LdvKernelCall&), bool gradient,
                   bool outerProduct) {
  // The block is the first word of the session, which is the first word of the estimation.
  auto& estimation = *reinterpret_cast<EstimationSession*>(server);
  // Outside a fit the likelihood is null, and the call then fails with 1 instead of running a
  // kernel.
  if (estimation.likelihood == nullptr || server->results == nullptr) return 1;
  OptimizerResultBlock& results = *server->results;
  LdvKernelCall call{estimation.likelihood};
  if (gradient && results.value != nullptr) call.gradient = results.value->gradient;
  if (outerProduct) {
    // The outer product is written straight into the server's packed matrix, so a call without
    // that storage fails before the kernel runs.
    if (results.matrix == nullptr || results.matrix->packed == nullptr) return 1;
    call.hessian = results.matrix->packed;
  }
  const int32_t status = kernel(call);
  // The objective is stored only after a successful value or gradient call; an outer product call
  // leaves the server's value untouched.
  if (status == 0 && !outerProduct && results.value != nullptr)
    results.value->objective = call.objective;
  // Evaluations are added to the running totals even when the kernel failed.
  if (results.run != nullptr) {
    results.run->objectiveCalls += call.objectiveEvaluations;
    results.run->gradientCalls += call.gradientEvaluations;
  }
  return status;
}

int32_t uniObjective(OptimizerServerBlock* server) {
  return callKernel(server, ldvUniObjective, false, false);
}
int32_t uniGradient(OptimizerServerBlock* server) {
  return callKernel(server, ldvUniGradient, true, false);
}
int32_t uniOuterProduct(OptimizerServerBlock* server) {
  return callKernel(server, ldvUniHessian, false, true);
}

// The roles of the active parameters for the default bounds and the thresholds' order.
std::vector<ParameterRole> parameterRoles(const ModelSetup& setup,
                                          const std::vector<ParameterRecord*>& active) {
  // One role per active parameter in the same order, since the bounds they are used with are
  // indexed by active position.
  std::vector<ParameterRole> roles(active.size());
  for (size_t k = 0; k < active.size(); ++k) {
    const ParameterRecord& p = *active[k];
    roles[k].name = p.name();
    // A parameter tied to no equation has a negative index and is counted with equation 0.
    roles[k].equation = std::max(p.equationIndex, 0);
    if (p.kind == kParamScale) roles[k].kind = ParameterRole::kScale;
    if (p.kind == kParamCorrelation) roles[k].kind = ParameterRole::kCorrelation;
    if (p.kind == kParamLimit) {
      roles[k].kind = ParameterRole::kLimit;
      // The flag is looked up by equation, and an index past the last equation reads as false.
      const auto e = static_cast<size_t>(roles[k].equation);
      roles[k].firstLimitEstimated =
          e < setup.equations.size() && setup.equations[e].firstLimitEstimated;
    }
  }
  return roles;
}

}  // namespace

// A single equation is not enough: sample selection must be absent, and the family chooser, which
// also sees the count of logistic and discrete models, must settle on the one-equation kernels.
bool ldvOneEquationModel(const ModelSetup& setup) {
  KernelFamilyInputs inputs;
  inputs.sampleSelection = setup.sampleSelection;
  inputs.equationCount = static_cast<int32_t>(setup.equations.size());
  inputs.logisticDiscreteCount = setup.logisticDiscreteCount;
  return setup.equations.size() == 1 && !setup.sampleSelection &&
         ldvChooseKernelFamily(inputs) == KernelFamily::kOneEquation;
}

// Returns 0 once the estimates are logged and 1 on any failure. Much of what the optimizer is
// given is the address of a local here, so the whole fit has to finish within this call.
int32_t ldvEstimateGroup(ProcedureContext& context, ModelSetup& setup, const GroupReading& reading,
                         EstimationSession& estimation) {
  // The active parameters: their slots are the optimizer's vector, which the kernels read.
  std::vector<ParameterRecord*> list;
  for (int32_t k = 0; k < setup.parameters.count; ++k) {
    ParameterRecord* p = setup.parameterAt(k);
    // Cleared for every parameter before collecting, because slots set for an earlier group
    // belonged to a vector that ended with that call.
    p->activeIndex = -1;
    p->valuePointer = nullptr;
    list.push_back(p);
  }
  RestrictionActivity activity;
  ActiveParameterVector active;
  ldvCollectActiveParameters(list, context.restrictions, activity, true, active);
  const auto n = static_cast<int32_t>(active.values.size());
  // With no active parameter there is nothing to optimize, and the group ends with 1 before any
  // table is built.
  if (n == 0) return 1;

  GroupObservations observations;
  layOutObservations(setup, reading, observations);
  std::vector<double> gradientBuffer(static_cast<size_t>(n), 0.0);
  LdvLikelihoodContext likelihood;
  // The source holds the address of the local observations, whose cursor the two functions move.
  likelihood.source = {&observations, firstObservation, nextObservation};
  likelihood.hasWeightVariable = reading.layout.hasWeight;
  const ProcStatement* weight = context.statements.weight;
  likelihood.weightNoNormalize =
      weight != nullptr && procFlag(weight, pos::weightflag::kNoNormalize);
  likelihood.usedObservationCount = static_cast<int32_t>(reading.kept());
  likelihood.sumFrequency = reading.totals.frequencySum;
  likelihood.sumWeight = reading.totals.weightSum;
  likelihood.sumWeightFrequency = reading.totals.weightFrequencySum;
  ldvSetTailGuard(1e-10, likelihood.tailGuard);
  likelihood.parameterCount = n;
  likelihood.gradientBuffer = gradientBuffer.data();
  likelihood.mainEquation = &setup.equations.front();

  // Bounds: the BOUNDS items, then the defaults of scales, correlations and thresholds.
  std::vector<double> lower(static_cast<size_t>(n), -DBL_MAX),
      upper(static_cast<size_t>(n), DBL_MAX);
  if (context.restrictions != nullptr &&
      ldvPrepareBounds(context, *context.restrictions, activity, n, lower, upper) != 0)
    return 1;
  // Order constraints between thresholds cannot be written as bounds on one parameter, so they are
  // collected here and passed on with the restrictions.
  std::vector<OrderingConstraint> ordering;
  if (ldvApplyDefaultBounds(context, parameterRoles(setup, active.records), lower, upper,
                            ordering) != 0)
    return 1;

  // The session outlives the group: the first fit loads the optimizer and later ones find it
  // loaded.
  if (!estimation.session.loaded && ldvLoadOptimizerBridge(context, estimation.session) != 0)
    return 1;
  // The RESTRICT equations and inequalities and the TEST statements over the active parameters.
  PreparedRestrictions restrictions;
  if (context.restrictions != nullptr &&
      ldvPrepareRestrictions(context, *context.restrictions, activity, restrictions) != 0)
    return 1;
  ConstraintSources constraints;
  constraints.restrictions = &restrictions;
  constraints.activity = &activity;
  constraints.ordering = &ordering;
  constraints.activeParameterCount = n;
  EstimationRequest request;
  request.fit.values = &active.values;
  request.fit.names = active.names;
  request.fit.lower = lower;
  request.fit.upper = upper;
  const bool constrained =
      !ordering.empty() || !restrictions.equalities.empty() || !restrictions.inequalities.empty();
  // Null tells the fit that it is unconstrained; an ordering, an equality or an inequality is each
  // enough to pass the sources.
  request.fit.constraints = constrained ? &constraints : nullptr;
  request.fit.kernels = {uniObjective, uniGradient, uniOuterProduct};
  // When several NLOPTIONS statements are given, the last one is used.
  request.fit.optionList =
      context.statements.nloptions.empty() ? nullptr : context.statements.nloptions.back();
  request.restrictions = &restrictions;
  request.activity = &activity;
  if (context.restrictions != nullptr)
    for (const TestRecord& test : context.restrictions->tests) request.tests.push_back(&test);

  // Attached only now, when the likelihood is fully set up; the kernel callbacks read it from
  // here.
  estimation.likelihood = &likelihood;
  EstimationResult result;
  int32_t status = ldvEstimate(context, estimation.session, request, result);
  // With TEST statements the estimation reads the covariance itself.
  if (status == 0 && request.tests.empty())
    status = ldvReadCovariance(context, estimation.session, result.fit);
  // Detached before the status is tested, so that a failed fit does not leave the session pointing
  // at a local that is about to end.
  estimation.likelihood = nullptr;
  if (status != 0) return 1;

  EstimateListing listing;
  listing.names = active.names;
  // The request was given the address of this vector, so it is read only after the fit.
  listing.estimates = active.values;
  listing.standardErrors.assign(static_cast<size_t>(n), kMissing);
  // The covariance is a packed lower triangle of n(n+1)/2 values: 6 for n = 3, where the diagonal
  // entry of k = 2 is at 2*3/2 + 2 = 5. A shorter array leaves all the standard errors missing.
  if (result.fit.covariance.size() >= static_cast<size_t>(n) * static_cast<size_t>(n + 1) / 2)
    for (int32_t k = 0; k < n; ++k) {
      const double variance = result.fit.covariance[static_cast<size_t>(k) * (k + 1) / 2 + k];
      // A negative or NaN variance fails this test, and its standard error stays missing.
      if (variance >= 0) listing.standardErrors[static_cast<size_t>(k)] = std::sqrt(variance);
    }
  listing.logLikelihood = result.fit.logLikelihood;
  listing.convergenceStatus = result.fit.convergenceStatus;
  listing.iterations = result.fit.iterationsDone;
  ldvPrintEstimates(context, listing);
  return 0;
}

// Writes the table as notes in the host's log, one call per line. The three vectors run in
// parallel, so each needs an entry for every name.
void ldvPrintEstimates(ProcedureContext& context, const EstimateListing& listing) {
  ProcHost* host = context.host;
  const auto line = [&](const std::string& text) {
    host->log(host, kProcNote, 0, 0, text.c_str());
  };
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%-24s %16s %16s", "Parameter", "Estimate", "StdErr");
  line(buffer);
  for (size_t k = 0; k < listing.names.size(); ++k) {
    // The widths match the heading's; a name longer than 24 characters is not cut but pushes its
    // numbers to the right.
    std::snprintf(buffer, sizeof buffer, "%-24s %16.9g %16.9g", listing.names[k].c_str(),
                  listing.estimates[k], listing.standardErrors[k]);
    line(buffer);
  }
  std::snprintf(buffer, sizeof buffer, "Log likelihood %.12g", listing.logLikelihood);
  line(buffer);
  static const char* const kStatus[] = {"converged", "no further progress",
                                        "an iteration or call limit was reached", "failed"};
  const int32_t s = listing.convergenceStatus;
  // Statuses 0 to 3 index the texts; another value, say 5, prints as "5 (unknown)" without reading
  // past the table.
  std::snprintf(buffer, sizeof buffer, "Convergence status %d (%s) after %d iterations", s,
                s >= 0 && s <= 3 ? kStatus[s] : "unknown", listing.iterations);
  line(buffer);
}

}  // namespace limdep
