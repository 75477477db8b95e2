// Sizes and allocates the work areas of the parameter list.
#include "procs/limdep/model/parameter_work.h"

#include <algorithm>
#include <string>

#include "procs/limdep/frame/host_thunks.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "random/procedure_stream.h"

namespace limdep {
namespace {

// Turns the counts of a laid-out model into work-area sizes, then takes the matching arrays from
// the step's pool. The allocator runs the sizing function first and bases its requests on that
// result and on the setup's own counts, so equations and parameters have to be complete
// beforehand. Symmetric matrices are counted as packed triangles, 6 slots for order 3. Optional
// arrays stay null when the model or the requested output does not need them. A workspace or
// stream that cannot be created ends the step instead of returning a code.
int64_t triangle(int64_t n) { return n * (n + 1) / 2; }

// Heteroscedasticity terms of an equation: its scale list, plus the constant when kept.
int64_t heteroTerms(const EquationRecord& equation) {
  return equation.scaleParameters.count + (equation.heteroConstant ? 1 : 0);
}

// Callers use the pointer they tested without a second check, so this must not come back;
// ldvEndStep has to leave the step for the noreturn promise to hold.
[[noreturn]] void outOfMemory(ProcedureContext& context, int64_t bytes) {
  ldvMessage(context, kProcError, kLdvMessageSet, kMsgOutOfMemory, {std::to_string(bytes)});
  ldvEndStep(context, kProcStatusNoMemory);
}

// The stream's macro variables (SYSRANDOM, SYSRANEND: ASCII names and digits) through the host.
int32_t publishMacro(void* step, const char16_t* name, int64_t nameLength, const char16_t* value,
                     int64_t valueLength, int32_t, int64_t) {
  // The step argument is the context address stored last in streamHost, handed back untyped.
  ProcHost* host = static_cast<ProcedureContext*>(step)->host;
  if (host == nullptr || host->setMacroVariable == nullptr) return 0;
  const auto narrow = [](const char16_t* text, int64_t length) {
    std::string out;
    // Keeping the low seven bits leaves ASCII unchanged; any other character would turn into a
    // different one.
    for (int64_t i = 0; i < length; ++i) out.push_back(static_cast<char>(text[i] & 0x7F));
    return out;
  };
  return hostSetMacroVariable(host, narrow(name, nameLength).c_str(),
                              narrow(value, valueLength).c_str());
}

}  // namespace

WorkAreaSizes ldvWorkAreaSizes(const ProcedureContext& context, const ModelSetup& setup,
                               int64_t designColumns, const TestExtras& extras) {
  WorkAreaSizes sizes;
  const int64_t p = designColumns;
  const auto e = static_cast<int64_t>(setup.equations.size());
  const int64_t v = setup.parameters.count;
  // Logistic discrete equations do not count towards the multivariate case: three equations with
  // one of them logistic give k = 2 and skip that branch.
  const int64_t k = e - setup.logisticDiscreteCount;
  // With p = 3 and e = 1 this is 6 + 1 + 3 + 10 = 20 doubles.
  sizes.crossProducts = triangle(p) + e + p * e + triangle(p + 1);
  sizes.likelihood = v + triangle(v);
  sizes.sweepOrder = v + 1;
  const bool selection = !setup.selectRecords.empty() && setup.selectionResponse != nullptr;
  int64_t first = sizes.crossProducts;
  if (selection) {
    int64_t m = 0, sum = 0;
    // Adds the equation's own heteroscedasticity block and lets it raise the largest block size m;
    // three terms add 6 doubles.
    const auto addHetero = [&](const EquationRecord& equation) {
      if (!equation.hasHetero) return;
      const int64_t h = heteroTerms(equation);
      sum += triangle(h);
      m = std::max(m, h);
    };
    const EquationRecord& selector =
        setup.equations[static_cast<size_t>(setup.selectionResponse->equationIndex)];
    const int64_t c0 = selector.regressionParameters.count;
    m = c0;
    sum = triangle(c0 + 1);
    addHetero(selector);
    for (const SelectionRecord* record : setup.selectRecords) {
      const EquationRecord& outcome =
          setup.equations[static_cast<size_t>(record->response->equationIndex)];
      const int64_t c = outcome.regressionParameters.count;
      // Two-step outcome blocks are one column wider: c = 4 takes triangle(6) = 21 doubles instead
      // of triangle(5) = 15, and m must cover c + 1.
      if (context.twoStep) {
        sum += triangle(c + 2);
        m = std::max(m, c + 1);
      } else {
        sum += triangle(c + 1);
        m = std::max(m, c);
      }
      addHetero(outcome);
    }
    // The m extra doubles are one vector as long as the largest block. Two-step also keeps the
    // cross products beside the blocks, so they are added rather than shared.
    sizes.selectionBlocks = sum + m + (context.twoStep ? sizes.crossProducts : 0);
    first = sizes.selectionBlocks;
    if (context.twoStep) sizes.sweepOrder = m + 1;
  } else if (k > 2) {
    // c counts the equation pairs. For k = e = 3, c = 3, the likelihood grows by 27 + 18 + 18 = 63
    // doubles and the index work takes 3 + 6 + 3 = 12 slots. Selection models never get here, so
    // their index size stays 0.
    const int64_t c = k * (k - 1) / 2;
    sizes.likelihood += 9 * k + 3 * triangle(k) + c * (c + 3);
    sizes.multivariateIndex = e + 2 * k + c;
  }
  // One area serves both uses in turn, hence the larger size and not the sum.
  sizes.workBytes = 8 * std::max(first, sizes.likelihood);
  if (extras.endoTest > 0)
    sizes.workBytes += 8 * extras.endoTest * (e + 2 * p + 2 + extras.endoTest);
  if (extras.overId > 0) sizes.workBytes += 8 * extras.overId * (e + 2 * p + 2 + extras.overId);
  sizes.parameterValues = v + extras.overId + 1;
  return sizes;
}

ParameterArrays ldvAllocateParameterArrays(ProcedureContext& context, const ModelSetup& setup,
                                           int64_t designColumns, const TestExtras& extras) {
  ParameterArrays arrays;
  arrays.sizes = ldvWorkAreaSizes(context, setup, designColumns, extras);
  LdvPool& pool = *context.stepPool;
  // A count of 0 still requests one element.
  const auto doubles = [&](int64_t n) {
    return static_cast<double*>(ldvAllocZeroed(context, pool, 8 * std::max<int64_t>(n, 1)));
  };
  const auto ints = [&](int64_t n) {
    return static_cast<int32_t*>(ldvAllocZeroed(context, pool, 4 * std::max<int64_t>(n, 1)));
  };
  const int64_t v = setup.parameters.count;
  arrays.work = doubles(arrays.sizes.workBytes / 8);
  if (arrays.sizes.multivariateIndex > 0)
    arrays.multivariateIndex = ints(arrays.sizes.multivariateIndex);
  arrays.estimates = doubles(v);
  if (context.covOut || context.corrOut || context.covB || context.corrB || context.twoStep) {
    arrays.covariance = doubles(v * (v + 1) / 2);
    arrays.parameterTriples = doubles(3 * v);
  }
  arrays.equationWork = doubles(2 * static_cast<int64_t>(setup.equations.size()));
  arrays.designIndex = ints(designColumns);
  arrays.parameterValues = doubles(arrays.sizes.parameterValues);
  arrays.parameterNameList = doubles(7 * (v + extras.overId));

  int64_t sweepBytes = 0;
  arrays.sweep = ldvNewSweepWorkspace(
      pool.hostPool(), static_cast<int32_t>(arrays.sizes.sweepOrder), &sweepBytes, 0);
  if (arrays.sweep == nullptr)
    outOfMemory(context, static_cast<int64_t>(sizeof(SweepWorkspace)) +
                             25 * arrays.sizes.sweepOrder);  // flags and three doubles a pivot
  // The index size doubles as the test for needing random draws, so the stream and the index array
  // exist together.
  if (arrays.sizes.multivariateIndex > 0) {
    const ProcedureStreamHost streamHost{
        [](void* step, uint64_t bytes, uint32_t) {
          return static_cast<ProcedureContext*>(step)->stepPool->allocate(
              static_cast<int64_t>(bytes));
        },
        publishMacro, &context};
    arrays.randomStream = rngCreateProcedureStream(
        context.seedGiven != 0 ? static_cast<uint64_t>(context.seed) : 0, &streamHost);
    if (arrays.randomStream == nullptr) outOfMemory(context, sizeof(RandomStream));
    // Read back from the stream because with a seed of 0 the value in use is known only after
    // creation.
    arrays.seedUsed = arrays.randomStream->seed;
  }
  return arrays;
}

}  // namespace limdep
