// The PLOTS= request turned into per-kind flags. The default request (no named plot, or named
// plots without ONLY) always draws the predicted values; the linear predictor is computed as the
// basis of every prediction plot unless the only request is the profile likelihood.
#include "procs/limdep/output/plot_requests.h"

#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/statements/procedure_grammar.h"

namespace limdep {
namespace {

// Combines the plot words of the PROC statement with counts taken from the model into flag arrays
// that later stages can test by kind. ldvReadPlotRequests and ldvPlotModelCounts gather the two
// inputs independently, and ldvSelectPlotOutputs joins them without touching the context or the
// model. setKind turns on data, graph and statistic of a kind together; the statistic array is
// shifted by one because its slot 0 holds the unpack request, so kind 3 sets slots 3, 3 and 4. A
// kind passed to it must be below kPlotKindCount.
void setKind(PlotRequestFlags& flags, int32_t kind) {
  flags.dataWanted[kind] = flags.plotWanted[kind] = flags.statisticWanted[kind + 1] = 1;
}

bool named(const PlotRequestWords& words, int32_t kind) { return (words.named >> kind) & 1u; }

}  // namespace

PlotRequestFlags ldvSelectPlotOutputs(const PlotRequestWords& words, const PlotModelCounts& model) {
  PlotRequestFlags flags;
  // Recorded ahead of the early return, so the unpack request survives NONE or graphics being off.
  if (words.unpack) flags.statisticWanted[0] = 1;
  if (words.none || !words.graphicsOn) return flags;
  if (words.second) setKind(flags, kPlotKindSecond);
  const bool anyNotDiscrete = model.notDiscrete > 0, anyDiscrete = model.discrete > 0;
  const bool anyLimited = model.censoredOrTruncated > 0, anyMills = model.millsEligible > 0;
  const bool anyFrontier = model.frontier > 0, hetero = model.heteroParameters > 0;
  if (words.all) {
    setKind(flags, kPlotKindProfile);
    setKind(flags, kPlotKindPred);
    setKind(flags, kPlotKindXbeta);
    if (anyNotDiscrete) setKind(flags, kPlotKindResid);
    setKind(flags, kPlotKindMargn);
    if (hetero) setKind(flags, kPlotKindErrStd);
    if (anyNotDiscrete) setKind(flags, kPlotKindExpct);
    if (anyLimited) setKind(flags, kPlotKindCExpct);
    if (anyMills) setKind(flags, kPlotKindMills);
    if (anyDiscrete) {
      setKind(flags, kPlotKindProb);
      setKind(flags, kPlotKindProbAll);
    }
    if (anyFrontier) {
      setKind(flags, kPlotKindTe1);
      setKind(flags, kPlotKindTe2);
    }
    return flags;
  }
  int32_t count = 0;
  if (words.only) {
    if (named(words, kPlotKindPred)) {
      setKind(flags, kPlotKindPred);
      // With ONLY and the predicted values alone, count stays 0 and the closing block is skipped,
      // so the linear predictor's statistic is requested here. Its data and plot flags stay 0: it
      // is computed but not shown.
      flags.statisticWanted[kPlotKindXbeta + 1] = 1;
    }
  } else {
    setKind(flags, kPlotKindPred);
    count = 1;
  }
  const bool profileAsked = named(words, kPlotKindProfile);
  if (profileAsked) {
    setKind(flags, kPlotKindProfile);
    ++count;
  }
  // Each named request counts, shown or not: the linear predictor is then computed.
  auto request = [&](int32_t kind, bool shown) {
    if (!named(words, kind)) return;
    ++count;
    if (shown) setKind(flags, kind);
  };
  request(kPlotKindXbeta, true);
  if (anyNotDiscrete) request(kPlotKindResid, true);
  if (anyDiscrete) {
    request(kPlotKindProb, true);
    request(kPlotKindProbAll, true);
  }
  // Without HETERO parameters a named ErrStd draws nothing but still raises count. The kinds
  // guarded by an if are not counted when the model lacks them.
  request(kPlotKindErrStd, hetero);
  request(kPlotKindMargn, true);
  if (anyNotDiscrete) request(kPlotKindExpct, true);
  if (anyLimited) request(kPlotKindCExpct, true);
  if (anyMills) request(kPlotKindMills, true);
  if (anyFrontier) {
    request(kPlotKindTe1, true);
    request(kPlotKindTe2, true);
  }
  // ONLY with just the profile likelihood gives count 1 and switches the linear predictor off.
  // Without ONLY the default predicted values already count 1, so adding the profile gives 2 and
  // keeps it on.
  if (count > 0) {
    setKind(flags, kPlotKindAny);
    flags.statisticWanted[kPlotKindXbeta + 1] = count == 1 && profileAsked ? 0 : 1;
  }
  return flags;
}

PlotRequestWords ldvReadPlotRequests(const ProcedureContext& context) {
  namespace f = pos::procflag;
  const ProcStatement* p = context.statements.proc;
  PlotRequestWords words;
  words.graphicsOn = context.plotsOn;
  // Without a PROC statement the words keep their defaults apart from graphicsOn, which
  // ldvSelectPlotOutputs turns into the default predicted-values plot.
  if (p == nullptr) return words;
  words.given = context.plotsRequested;
  words.only = procFlag(p, f::kOnly);
  words.unpack = procFlag(p, f::kUnpackPanel);
  words.none = procFlag(p, f::kPlotNone);
  words.all = procFlag(p, f::kPlotAll);
  const struct {
    int16_t flag;
    int32_t kind;
  } kNamed[] = {{f::kPlotPredicted, kPlotKindPred},  {f::kPlotXbeta, kPlotKindXbeta},
                {f::kPlotMarginal, kPlotKindMargn},  {f::kPlotResidual, kPlotKindResid},
                {f::kPlotProb, kPlotKindProb},       {f::kPlotErrStd, kPlotKindErrStd},
                {f::kPlotExpected, kPlotKindExpct},  {f::kPlotConditional, kPlotKindCExpct},
                {f::kPlotMills, kPlotKindMills},     {f::kPlotProbAll, kPlotKindProbAll},
                {f::kPlotTe1, kPlotKindTe1},         {f::kPlotTe2, kPlotKindTe2},
                {f::kPlotProfLik, kPlotKindProfile}};
  for (const auto& n : kNamed)
    if (procFlag(p, n.flag)) words.named |= 1u << n.kind;
  // False only for ONLY with neither ALL nor a named kind, the one case in which no
  // maximum-likelihood plot is asked for.
  words.refusedByRandomFits = words.all || words.named != 0 || !words.only;
  return words;
}

PlotModelCounts ldvPlotModelCounts(const ModelSetup& setup) {
  PlotModelCounts counts;
  for (const ResponseRecord* response : setup.responses) {
    if (response == nullptr) continue;
    const bool discrete = response->kind == kResponseDiscrete;
    const bool limited =
        response->kind == kResponseCensored || response->kind == kResponseTruncated;
    counts.discrete += discrete ? 1 : 0;
    counts.notDiscrete += discrete ? 0 : 1;
    counts.censoredOrTruncated += limited ? 1 : 0;
    // A response can raise several counts: a binary one beside a censored one gives discrete 1,
    // notDiscrete 1, censoredOrTruncated 1 and millsEligible 2.
    counts.millsEligible += limited || (discrete && response->levelCount < 3) ? 1 : 0;
    counts.frontier += response->kind == kResponseFrontier ? 1 : 0;
  }
  for (const EquationRecord& equation : setup.equations)
    for (int32_t k = 0; k < equation.scaleParameters.count; ++k) {
      const ParameterRecord* p = ldvParameterAt(equation.scaleParameters, k);
      // The scale list mixes kinds, so its length cannot stand in for the number of HETERO
      // parameters.
      if (p != nullptr && p->kind == kParamHetero) ++counts.heteroParameters;
    }
  return counts;
}

}  // namespace limdep
