// The RANDOM statement's set-up.
#include "procs/limdep/model/random_setup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/model/model_setup.h"

namespace limdep {
namespace {

// Prepares random parameters in two stages: the outer function loads and instantiates the
// extension, the inner one reads the first RANDOM statement into the shared state and checks it
// against the model. The regressors, responses, and frequency and weight variables must already be
// in the setup, since the checks compare against them. Some problems only warn and drop a setting
// or the whole feature, while others return 1. Releasing resets the state and also clears the
// context's randomParameters switch, so later code sees a model without random parameters.
constexpr int32_t kNoExtension = 1012;

int32_t fail(ProcedureContext& context, int32_t number,
             const std::vector<std::string>& arguments = {}) {
  ldvMessage(context, kProcError, kLdvMessageSet, number, arguments);
  return 1;
}

// Trial division up to the square root: 9 fails at d = 3, while 7 passes because 3 * 3 already
// exceeds it. Fractions and NaN fail the floor comparison, and the upper bound keeps the loop
// below about 46341 steps.
bool isPrime(double value) {
  if (value < 2 || value != std::floor(value) || value > 2147483647.0) return false;
  const auto n = static_cast<int64_t>(value);
  for (int64_t d = 2; d * d <= n; ++d)
    if (n % d == 0) return false;
  return true;
}

}  // namespace

void ldvReleaseRandomParameters(ProcedureContext& context, RandomParameterState& state) {
  // Needs the extension pointer and the loaded handle, but the instance may still be null, as it
  // is when create fails. After the reset a second call finds nothing to release.
  if (state.extension != nullptr && state.extension->release != nullptr && state.loaded != nullptr)
    state.extension->release(state.extension->context, state.loaded, state.instance);
  state = RandomParameterState{};
  context.randomParameters = 0;
}

int32_t ldvSetUpRandom(ProcedureContext& context, const RandomExtension* extension,
                       ModelSetup& setup, RandomParameterState& state,
                       const ModelVariableSource* variables) {
  if (context.randomParameters == 0 || context.statements.random.empty()) return 0;
  // Tested before loading, so this error leaves no extension to release.
  for (const ModelStatementRecord& m : context.statements.models)
    if (m.selectVar != 0) return fail(context, kMsgRandomWithSelectvar);
  state.extension = extension;
  state.loaded = extension != nullptr && extension->load != nullptr
                     ? extension->load(extension->context)
                     : nullptr;
  if (state.loaded == nullptr) {
    ldvLogLine(context, "Unable to load the VXVETCH VX Extension.");
    // The code below passes state.loaded on to create, so it relies on ldvEndStep not returning.
    ldvEndStep(context, kNoExtension);
  }
  state.instance =
      extension->create != nullptr ? extension->create(extension->context, state.loaded) : nullptr;
  // The loaded extension is released before the step ends, because nothing after ldvEndStep would
  // do it.
  if (state.instance == nullptr) {
    ldvReleaseRandomParameters(context, state);
    ldvLogLine(context, "Unable to create an instance of the VXVETCH VX Extension.");
    ldvEndStep(context, kNoExtension);
  }
  return ldvSetUpRandomParameters(context, setup, state, variables) != 0 ? 1 : 0;
}

int32_t ldvSetUpRandomParameters(ProcedureContext& context, ModelSetup& setup,
                                 RandomParameterState& state,
                                 const ModelVariableSource* variables) {
  const RandomStatementRecord& r = context.statements.random.front();
  // Without a subject the RANDOM statement is dropped with a warning, and 0 lets the model run on
  // without it.
  if (r.subject.count == 0) {
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgRandomNoSubject);
    ldvReleaseRandomParameters(context, state);
    return 0;
  }
  state.active = true;
  // The method and its settings; without METHOD= Halton draws starting at 11.
  state.method = r.method == 0 ? kRandomHalton : r.method;
  if (r.method == kRandomHermite) state.quadraturePoints = r.quadraturePoints;
  if (r.method == kRandomSimulation || r.method == kRandomHalton) {
    // The statement's own value wins over the procedure's: 200 draws here and 500 there give 200,
    // and neither gives 0.
    state.draws = r.drawsGiven ? r.draws : context.nDrawGiven != 0 ? context.nDraw : 0;
  }
  if (r.method == kRandomSimulation)
    state.seed = r.seedGiven ? r.seed : context.seedGiven != 0 ? context.seed : -1;
  if (r.method == kRandomHalton) {
    state.start = r.startGiven ? r.start : 11;
    state.primes = r.primes;
    // One bad entry discards the whole list: 2, 9, 5 stops at 9 and leaves no primes. The loop
    // walks the statement's list, so clearing the state's copy does not disturb it.
    for (double prime : r.primes)
      if (!isPrime(prime)) {
        ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgPrimeNotPrime,
                   {ldvNumberText(prime)});
        state.primes.clear();
        break;
      }
  }
  state.noCorrelation = r.noCorrelation;
  state.intercept = r.intercept;
  std::vector<const char*> names;
  for (int32_t i = 0; i < r.effects.count; ++i)
    if (r.effects.items[i].itemKind == kProcItemName) names.push_back(r.effects.items[i].text);
  ldvWarnEffectsOfSeveralVariables(context, r.effects);
  // The intercept counts as a random effect, so quadrature with an intercept and one named effect
  // is already refused.
  if (state.method == kRandomHermite && names.size() + (state.intercept ? 1 : 0) > 1)
    return fail(context, kMsgHermiteOneRandomEffect);
  for (const char* name : names) {
    NameEntry* entry = ldvFindName(context, name, static_cast<int64_t>(std::strlen(name)));
    // A name known to the procedure is not enough; the same entry must be among the model's
    // regressors.
    if (entry == nullptr || std::find(setup.regressors.begin(), setup.regressors.end(), entry) ==
                                setup.regressors.end()) {
      fail(context, kMsgRandomEffectNotRegressor, {name});
      ldvReleaseRandomParameters(context, state);
      return 1;
    }
    entry->flags |= kNameRandomEffect;
    state.effects.push_back(entry);
  }
  // Must follow the effect loop, since effectCount reads the list filled there. An intercept and
  // one effect need two primes; with three the list is cleared, with only a warning.
  if (!state.primes.empty() && static_cast<int32_t>(state.primes.size()) != state.effectCount()) {
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgPrimeCountDiffers);
    state.primes.clear();
  }
  state.label = state.intercept ? "Intercept " : "";
  for (const NameEntry* entry : state.effects)
    state.label += std::string(entry->name, static_cast<size_t>(entry->nameLength)) + " ";
  // Drops the trailing blank, "Intercept x1 " becoming "Intercept x1". The test matters because
  // pop_back on an empty string is undefined.
  if (!state.label.empty()) state.label.pop_back();
  const char* subject = r.subject.items[0].text;
  state.subjectName = subject;
  // Unlike the effects, the subject need not be known beforehand; it is added to the names when
  // absent.
  state.subject =
      ldvFindOrAddName(context, subject, static_cast<int64_t>(std::strlen(subject)), subject,
                       static_cast<int64_t>(std::strlen(subject)), kNameSubject, nullptr);
  // Its type, length, format and label go with it to the random-parameter output.
  if (variables != nullptr && variables->find != nullptr && variables->describe != nullptr) {
    const int32_t column = variables->find(variables->context, subject);
    ModelVariableAttributes attributes;
    if (column >= 0 && variables->describe(variables->context, column, &attributes))
      state.subjectAttributes = attributes;
  }
  // One equation without HETERO, FREQ or WEIGHT.
  if (setup.models.size() != 1 || setup.responses.size() != 1)
    return fail(context, kMsgRandomOneEquation);
  // Looks at the raw statements as well as the setup, so a HETERO statement is refused even if it
  // left no record in the setup.
  if (!setup.hetero.empty() || !context.statements.hetero.empty())
    return fail(context, kMsgRandomWithHetero);
  if (setup.freqVariable != nullptr) return fail(context, kMsgRandomWithFreq);
  if (setup.weightVariable != nullptr) return fail(context, kMsgRandomWithWeight);
  return 0;
}

}  // namespace limdep
