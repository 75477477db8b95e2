// The set-up of a multivariate fit: the joint equations, the correlation parameters, the random
// stream and the integration extension's instance; and the callbacks through which the
// extension draws its uniforms from the stream.
#include "procs/limdep/likelihood/multivariate_setup.h"

#include <algorithm>
#include <cstdlib>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/model/model_records.h"
#include "procs/limdep/likelihood/kernel_family.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "random/procedure_stream.h"
#include "random/stream_ops.h"
#include "tidemark/host/service_loading.h"

namespace limdep {
namespace {

constexpr int32_t kNoExtension = 1012;    // the step's end status without an extension

}  // namespace

LdvMultiFrame::~LdvMultiFrame() {
  if (state.instance != nullptr) state.instance->ops->destroy(state.instance);
  if (extension != nullptr) extension->release(extension);
  std::free(stream);  // made by calloc (no procedure host was given)
}

bool ldvMultivariateModel(const ModelSetup& setup, bool twoStep) {
  KernelFamilyInputs inputs;
  inputs.sampleSelection = setup.sampleSelection;
  inputs.twoStep = twoStep;
  inputs.equationCount = static_cast<int32_t>(setup.equations.size());
  inputs.logisticDiscreteCount = setup.logisticDiscreteCount;
  return !setup.sampleSelection && !twoStep &&
         ldvChooseKernelFamily(inputs) == KernelFamily::kMultivariate;
}

int32_t ldvMultiDrawUniforms(void* stream, int32_t count, double* buffer) {
  auto* s = static_cast<RandomStream*>(stream);
  if (s == nullptr || count < 1) return 1;
  s->fillCount = static_cast<uint64_t>(count);
  s->fillOut = buffer;
  rngFillBlock(s);
  return 0;
}

int32_t ldvMultiSeedDraws(void* stream, int32_t seed) {
  auto* s = static_cast<RandomStream*>(stream);
  if (s == nullptr) return 1;
  return rngInitStreamWithSeed(static_cast<uint64_t>(static_cast<int64_t>(seed)), s) == 0 ? 0 : 1;
}

int32_t ldvSetUpMultivariate(ProcedureContext& context, ModelSetup& setup,
                             LdvLikelihoodContext& likelihood, LdvMultiFrame& frame,
                             const LdvJointEquations* part) {
  if (part != nullptr) {
    frame.joint = part->joint;
    frame.logits = part->logits;
    frame.correlations = part->correlations;
  } else {
    const auto correlated =
        setup.equations.size() - static_cast<size_t>(setup.logisticDiscreteCount);
    for (size_t e = correlated; e < setup.equations.size(); ++e)
      frame.logits.push_back(&setup.equations[e]);
    for (int32_t k = 0; k < setup.correlationParameters.count; ++k)
      frame.correlations.push_back(
          static_cast<ParameterRecord*>(setup.correlationParameters.items[k]));
    for (size_t e = 0; e < correlated; ++e) frame.joint.push_back(static_cast<int32_t>(e));
  }
  const auto n = static_cast<int32_t>(frame.joint.size());
  int32_t truncated = 0, limited = 0;
  for (const int32_t e : frame.joint) {
    const ResponseRecord* response = setup.equations[static_cast<size_t>(e)].response;
    if (response != nullptr && response->kind == kResponseTruncated) ++truncated;
    if (response != nullptr &&
        (response->kind == kResponseCensored || response->kind == kResponseDiscrete))
      ++limited;
  }
  frame.state.simulated = limited >= 2 || truncated >= 3;

  HostServices* services = context.host != nullptr ? context.host->services : nullptr;
  // Without the integration extension no model of this family can be estimated in any BY
  // group, so the step ends (the frame's destructor releases what was loaded).
  frame.extension = hostLoadService<VxsorbetExtension>(services, u"vxsorbet", nullptr);
  if (frame.extension == nullptr) {
    ldvLogLine(context, "Unable to load the VXSORBET VX Extension.");
    ldvEndStep(context, kNoExtension);
  }
  frame.state.instance = frame.extension->createInstance(frame.extension);
  if (frame.state.instance == nullptr) {
    frame.extension->release(frame.extension);
    frame.extension = nullptr;
    ldvLogLine(context, "Unable to create an instance of the VXSORBET VX Extension.");
    ldvEndStep(context, kNoExtension);
  }
  // The stream of the step's SEED (0 lets the stream choose one).
  frame.stream = rngCreateProcedureStream(
      context.seedGiven != 0 ? static_cast<uint64_t>(context.seed) : 0, nullptr);
  if (frame.stream == nullptr) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgNoIntegration);
    return 1;
  }
  frame.state.instance->ops->setTailGuard(frame.state.instance, likelihood.tailGuard);
  // The observations' seeds start from the low 32 bits of the stream's seed.
  frame.state.baseSeed = static_cast<int32_t>(static_cast<uint32_t>(frame.stream->seed));

  ldvPrepareMultiState(frame.state, n);
  VxsorbetProblem& record = frame.state.record;
  record.step = context.derivativeStep;
  record.integration.fixedCount = 1;
  record.integration.pointSet = kVxsorbetPseudoRandom;
  record.integration.antithetic = 1;
  record.integration.fixedEvaluations = std::max(context.nDraw, 1);
  record.integration.drawContext = frame.stream;
  record.integration.draw = ldvMultiDrawUniforms;
  record.integration.seedDraws = ldvMultiSeedDraws;
  // Three or more truncated equations: their truncation probability is simulated on the same
  // stream, re-seeded with each observation's seed.
  MultiTruncationSettings truncation;
  truncation.truncatedCount = truncated;
  truncation.stream = frame.stream;
  truncation.draws = record.integration.fixedEvaluations;
  truncation.step = context.derivativeStep;
  ldvPrepareMultiTruncation(frame.state, truncation);

  likelihood.equations = setup.equations.data();
  likelihood.equationCount = static_cast<int32_t>(setup.equations.size());
  likelihood.jointEquations = frame.joint.data();
  likelihood.jointEquationCount = n;
  likelihood.correlationParameters = frame.correlations.data();
  likelihood.correlationParameterCount = static_cast<int32_t>(frame.correlations.size());
  likelihood.linearPredictors = frame.state.predictors.data();
  likelihood.scales = frame.state.scales.data();
  likelihood.logitEquations = frame.logits.empty() ? nullptr : frame.logits.data();
  likelihood.logitEquationCount = static_cast<int32_t>(frame.logits.size());
  likelihood.multivariate = &frame.state;
  return 0;
}

}  // namespace limdep
