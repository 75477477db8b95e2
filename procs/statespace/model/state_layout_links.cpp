// The COMP, IRREG and MODEL steps of the state vector layout: each COMP is linked to its STATE
// block or TREND state and its coefficients checked; each IRREG is settled (use, free or
// parameter-dependent variance, carried in the state); each MODEL adds its regression columns,
// response and lag states and sorts its terms into COMP, TREND and IRREG lists.
#include <cctype>
#include <string>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/model/presample_terms.h"
#include "procs/statespace/model/state_layout_parts.h"
#include "procs/statespace/statements/declaration_records.h"
#include "runtime/missing.h"

namespace ssm::layout {

namespace {

constexpr std::string_view kTrendStateSuffix = "_STATE_";

// The TREND whose name followed by "_STATE_" (the suffix in any letter case) is `symbol`; -1.
int32_t trendOfStateName(const HostProgramSymbol* symbol, const SspStatementDecls& decls) {
  // The match needs the whole symbol: a trend LVL (3 letters) and the suffix (7) fit a symbol of
  // exactly 10 letters. The trend's part is compared as it is spelled, and only the suffix ignores
  // case.
  const size_t suffix = kTrendStateSuffix.size();
  // A symbol no longer than the suffix leaves no room for a trend name.
  if (symbol == nullptr || symbol->length <= suffix) return -1;
  for (int32_t t = 0; t < decls.trendDeclCount; ++t) {
    const HostProgramSymbol* name = decls.trendDecls[t].name;
    if (name == nullptr || name->type != symbol->type ||
        static_cast<size_t>(name->length) + suffix != symbol->length ||
        std::string_view(name->name, name->length) != std::string_view(symbol->name, name->length))
      continue;
    std::string tail(symbol->name + name->length, suffix);
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (tail == kTrendStateSuffix) return t;
  }
  return -1;
}

// The first STATE declaration with the symbol's name, or -1.
int32_t stateNamed(const HostProgramSymbol* symbol, const SspStatementDecls& decls) {
  for (int32_t s = 0; s < decls.stateDeclCount; ++s)
    if (sspSymbolEquals(decls.stateDecls[s].name, symbol)) return s;
  return -1;
}

// sspFindSymbol counts from 1 and gives 0 for no match, so the result here is a zero-based index,
// or -1 when the name is not in the list.
int32_t indexAmong(const HostProgramSymbol* symbol, const SspSymbolList& names) {
  return sspFindSymbol(symbol, names.items, names.count) - 1;
}

// Models at or beyond the index's n count as having no entry, which also keeps the read of
// takesPart in range.
bool hasDeplagEntry(const SspContext& context, int32_t model) {
  return context.decls.deplagIndex != nullptr && model < context.decls.deplagIndex->n &&
         context.decls.deplagIndex->takesPart[model] != 0;
}

}  // namespace

// Runs after the STATE and TREND shaping, since it copies their widths, diffuse counts and
// regression-form flags and tests whether a trend is used.
void linkComps(SspContext& context) {
  for (int32_t c = 0; c < context.decls.compDeclCount; ++c) {
    SspCompDecl& comp = context.decls.compDecls[c];
    const std::string name = sspSymbolName(comp.name);
    // STATE names are tried first, so a STATE block whose name also reads as a trend state takes
    // the COMP.
    if (const int32_t s = stateNamed(comp.stateSymbol, context.decls); s >= 0) {
      const SspStateDecl& state = context.decls.stateDecls[s];
      comp.blockIndex = s;
      comp.isTrend = 0;
      comp.blockWidth = state.width;
      comp.blockDiffuseCount = state.diffuseCount;
      comp.noStateCopy = state.noStateElements;
    } else if (const int32_t t = trendOfStateName(comp.stateSymbol, context.decls); t >= 0) {
      const SspTrendDecl& trend = context.decls.trendDecls[t];
      if (trend.used == 0) layoutFail(context, kMsgUnknownState, {"COMPONENT"});
      comp.blockIndex = t;
      comp.isTrend = 1;
      comp.blockWidth = trend.width;
      comp.blockDiffuseCount = trend.diffuseCount;
    } else {
      // layoutFail ends the step, so the code below can count on blockIndex and blockWidth being
      // set.
      layoutFail(context, kMsgUnknownState, {"COMPONENT"});
    }

    const std::string given = std::to_string(comp.coefficientCount);
    if (comp.blockWidth < 1)
      layoutFail(context, kMsgElementWithCoefficients,
                 {name, std::to_string(comp.blockWidth), given});
    if (comp.coefficientCount > 0) {
      // A COMP that picks one element takes one coefficient, otherwise one for each state of the
      // block. For a block of width 3 without an element, 2 coefficients are refused with 3 as the
      // expected count; giving none at all passes.
      const int32_t expected = comp.element > 0 ? 1 : comp.blockWidth;
      if (comp.coefficientCount != expected)
        layoutFail(context, kMsgElementWithCoefficients, {name, std::to_string(expected), given});
    }

    int32_t uses = 0;
    for (int32_t m = 0; m < context.decls.modelCount; ++m)
      uses += termUses(comp.name, context.decls.modelDecls[m]);
    // `used` holds the number of uses, not just 0 or 1.
    comp.used = comp.modelReferenceCount = uses;
    // A COMP on a trend state may be declared, but a MODEL may not list it.
    if (uses > 0 && comp.isTrend != 0) layoutFail(context, kMsgTrendStateUsed, {name});
    // One entry for each use, so a model can appear more than once: one use in model 0 and two in
    // model 2 give 0, 2, 2. The fill loop repeats the termUses calls that sized the array, so the
    // two loops must stay alike.
    comp.modelReferences = uses > 0 ? sspStepArray<int32_t>(context, uses) : nullptr;
    int32_t next = 0;
    for (int32_t m = 0; m < context.decls.modelCount; ++m)
      for (int32_t k = termUses(comp.name, context.decls.modelDecls[m]); k > 0; --k)
        comp.modelReferences[next++] = m;

    if (comp.coefficientSymbols.count == 0) {
      comp.coefficientsConstant = comp.coefficientsParameterFree = 1;
    } else {
      const ListClass coefficients = classifyList(comp.coefficientSymbols, context);
      comp.coefficientsParameterFree = coefficients.parameterFree ? 1 : 0;
      comp.coefficientsConstant = coefficients.constant ? 1 : 0;
      // A block in regression form carries no state elements: its elements are regression
      // coefficients, and the COMP's coefficients make their columns of the regression. Columns
      // that move with the parameters have nowhere to go (the state loading these coefficients
      // would take has no rows of the block), so such a model is refused here, with what to
      // change, instead of failing without a word when its first observation is evaluated.
      if (comp.noStateCopy != 0 && !coefficients.parameterFree) {
        if (uses > 0)
          layoutFail(context, kMsgRegformCoefficientsDependOnParms,
                     {name, sspSymbolName(context.decls.stateDecls[comp.blockIndex].name)});
        // Reached only by a COMP that no MODEL uses, as the failure above ends the step for the
        // others.
        comp.noStateCopy = 0;
      }
    }
  }
}

// Must run before walkModels, which takes the state count including the irregulars added here as
// its base.
void settleIrregs(SspContext& context, LayoutTotals& totals) {
  int32_t usedCount = 0;
  for (int32_t i = 0; i < context.decls.irregDeclCount; ++i) {
    SspIrregDecl& irreg = context.decls.irregDecls[i];
    int32_t uses = 0, models = 0, model = -1;
    for (int32_t m = 0; m < context.decls.modelCount; ++m)
      if (const int32_t k = termUses(irreg.name, context.decls.modelDecls[m]); k > 0) {
        // Repeats within one MODEL raise `uses` but not `models`. They pass the check below and
        // are refused later, by the count of IRREG terms in walkModels.
        uses += k;
        ++models;
        if (model < 0) model = m;
      }
    irreg.used = irreg.modelReferenceCount = uses;
    // An unused IRREG gets a warning and adds no state and no parameter.
    if (uses == 0) {
      layoutWarning(context, kMsgNotUsed, {sspSymbolName(irreg.name)});
      continue;
    }
    if (models > 1) layoutFail(context, kMsgIrregInTwoModels, {sspSymbolName(irreg.name)});
    ++usedCount;
    irreg.modelReference = sspStepArray<int32_t>(context, 1);
    irreg.modelReference[0] = model;
    if (irreg.varianceSymbol == nullptr) {
      if (irreg.varianceValue == nullptr || rtIsMissing(*irreg.varianceValue)) {
        irreg.freeVariance = 1;
        // The slot is the count before the increment, so it follows the element parameters of the
        // STATE and TREND blocks: with 4 counted so far the variance gets index 4 and the total
        // becomes 5.
        irreg.varianceElementParameter = checkedCount(totals.elementParms++);
      }
    } else {
      int32_t dependencies = 0;
      for (int32_t p = 0; p < context.decls.parmSymbols.count; ++p) {
        HostProgramSymbol* parm = context.decls.parmSymbols.items[p];
        // Each PARMS symbol is tested alone, so the result is how many different parameters the
        // variance refers to, however often each one occurs.
        if (sspCountSymbolRefs(irreg.varianceSymbol, &parm, 1,
                               SspCompilerRef{context.compiler, context.compilerOps}) > 0)
          ++dependencies;
      }
      irreg.dependencyCount = dependencies;
      // The two arrays are only allocated here, with one entry for each parameter found.
      if (dependencies > 0) {
        irreg.dependencies[0] = sspStepArray<int32_t>(context, dependencies);
        irreg.dependencies[1] = sspStepArray<int32_t>(context, dependencies);
      }
    }
    const SspModelDecl& owner = context.decls.modelDecls[model];
    // Without a lag index, DISTRIBUTE or ACCUMULATE in the owning model puts the irregular in the
    // state. With one, the model's own lag entry or ACCUMULATE decides, and DISTRIBUTE alone does
    // not.
    irreg.carriedInState = context.decls.deplagIndex == nullptr
                               ? (owner.distribute != 0 || owner.accumulate != 0 ? 1 : 0)
                               : (hasDeplagEntry(context, model) || owner.accumulate != 0 ? 1 : 0);
    if (irreg.carriedInState != 0) ++totals.stateElements;
  }
  context.decls.irregUsedCount = usedCount;
}

int32_t walkModels(SspContext& context, LayoutTotals& totals) {
  // Taken once before the loop: the response and lag states added below go to extraStates, so each
  // model's nonzero counts rest on the same component states.
  const int64_t base = totals.stateElements;
  for (int32_t m = 0; m < context.decls.modelCount; ++m) {
    SspModelDecl& model = context.decls.modelDecls[m];
    const int32_t r = model.regressionVariables.count;
    const bool carried = model.distribute != 0 || model.accumulate != 0;
    // One response in the state is enough to make the transition and covariance of the whole model
    // vary in time, even when each block is constant. State inputs then count as varying too,
    // which relies on addState having set hasStateInputs earlier.
    auto responseInState = [&] {
      totals.loadedAug += r;
      totals.responseStateReg += r;
      totals.allTransConstant = totals.allCovConstant = false;
      if (totals.hasStateInputs) totals.hasVaryingStateInputs = true;
      if (r > 0) totals.hasLoadedAug = true;
    };
    if (!hasDeplagEntry(context, m)) {
      if (!carried) {
        // A plain regression leaves the state alone and only adds its r columns.
        totals.regAug += r;
        totals.regressionColumns += r;
      } else {
        if (context.decls.parmSymbols.count > 0 && dependsOnParms(model.startVariable, context))
          layoutFail(context, kMsgStartDependsOnParms, {sspSymbolName(model.response)});
        ++totals.extraStates;
        responseInState();
        // One entry for each component state and one more: with base = 6 this adds 7.
        totals.transNonzeros += base + 1;
        // DISTRIBUTE brings a column of its own beyond the r regression columns, which are added
        // for each model after the branches.
        if (model.distribute != 0) ++totals.augColumns;
        if (model.accumulate != 0 && r > 0) {
          totals.regAug += r;
          totals.regressionColumns += r;
        }
      }
    } else {
      const SspDeplagIndex& index = *context.decls.deplagIndex;
      const int32_t lags = index.largestLagUsed[m];
      responseInState();
      // The equation's pre-sample terms load the state-by-augmentation matrix.
      const SspLagShape shape = sspLagShapeOf(index);
      // Pre-sample terms are counted only when sspPresampleTermsFit accepts the shape.
      if (sspPresampleTermsFit(shape)) totals.loadedAug += sspPresampleTermCount(shape, m);
      totals.elementParms += index.estimatedCount[m];
      totals.augColumns += lags;
      totals.extraStates += lags;
      // With base = 6, 2 lag terms and a largest lag of 3 this adds 6 + 2 - 1 + 3 = 10; ACCUMULATE
      // then adds 6 + 2 + 1 = 9 more and one further state.
      totals.transNonzeros += base + index.lagTermCount[m] - 1 + lags;
      if (model.accumulate != 0) {
        ++totals.extraStates;
        totals.transNonzeros += base + index.lagTermCount[m] + 1;
      }
    }
    totals.augColumns += r;

    // Terms: COMP names first, then TREND names, then IRREG names.
    int32_t comps = 0, trends = 0, irregs = 0;
    // This pass only counts, to size the arrays; the second pass below fills them. Both must skip
    // the same terms and try the name lists in the same order, or the writes could run past the
    // arrays.
    for (int32_t k = 0; k < model.terms.count; ++k) {
      const HostProgramSymbol* term = model.terms.items[k];
      // Data variables are not component terms and are passed over.
      if (term->dataVariable > 0) continue;
      if (indexAmong(term, context.decls.compNames) >= 0)
        ++comps;
      else if (indexAmong(term, context.decls.trendNames) >= 0)
        ++trends;
      else if (indexAmong(term, context.decls.irregNames) >= 0)
        ++irregs;
    }
    if (irregs > 1) {
      layoutError(context, kMsgTwoIrregTerms, {sspSymbolName(model.response)});
      // The caller returns on -1 before writeTotals, so neither the model's totals nor the offsets
      // are written.
      return -1;
    }
    model.compTermCount = comps;
    model.trendTermCount = trends;
    model.irregTermCount = irregs;
    model.compTerms = comps > 0 ? sspStepArray<int32_t>(context, comps) : nullptr;
    model.trendTerms = trends > 0 ? sspStepArray<int32_t>(context, trends) : nullptr;
    // Stays -1 for a model without an IRREG term.
    model.irregTerm = -1;
    // The counters start again as write positions for the second pass.
    comps = trends = 0;
    for (int32_t k = 0; k < model.terms.count; ++k) {
      const HostProgramSymbol* term = model.terms.items[k];
      if (term->dataVariable > 0) continue;
      if (const int32_t c = indexAmong(term, context.decls.compNames); c >= 0)
        model.compTerms[comps++] = c;
      else if (const int32_t t = indexAmong(term, context.decls.trendNames); t >= 0)
        model.trendTerms[trends++] = t;
      else if (const int32_t i = indexAmong(term, context.decls.irregNames); i >= 0)
        model.irregTerm = i;
    }
  }
  return 0;
}

}  // namespace ssm::layout
