// Shaping of one STATE declaration for the state vector layout: whether a MODEL uses it, the
// classification of its transition and covariances, its transition pattern lists, and the
// width, diffuse count, non-zeros and element parameters of each kind.
#include <cmath>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/model/kind_rows.h"
#include "procs/statespace/model/state_layout.h"
#include "procs/statespace/model/state_layout_parts.h"
#include "procs/statespace/statements/declaration_records.h"
#include "runtime/missing.h"
#include "statespace/season_block.h"

namespace ssm {

using namespace layout;

namespace {

// The missing-value class of a value: 0 a number, 1 the underscore missing value, 2 the
// ordinary one, 3 to 28 the letters A to Z.
int32_t missingClass(double value) {
  if (!rtIsMissing(value)) return 0;
  const char16_t code = rtMissingCodeChar(value);
  if (code == u'_') return 1;
  // The letter C, for example, gives 3 + 2 = 5 and Z gives 28.
  if (code >= u'A' && code <= u'Z') return 3 + (code - u'A');
  return 2;
}

double currentValue(const HostProgramSymbol* symbol) {
  // A symbol without storage reads as an ordinary missing value, so callers can test the result
  // for missing and need no null check of their own.
  return symbol != nullptr && symbol->value != nullptr ? *symbol->value : rtMissingFromChar(u'.');
}

// Four int arrays of `count` entries in one zero-filled block.
void allocPatternLists(SspStateDecl& decl, SspContext& context, int32_t count) {
  // With a count of 5 the block has 20 entries and the arrays start at 0, 5, 10 and 15. Arrays 0
  // and 1 hold positions in row and in column order; arrays 2 and 3 hold the marks that belong to
  // them. The zero fill matters, because sspListFreeElements leaves some of these arrays
  // unwritten.
  int32_t* block = sspStepArray<int32_t>(context, 4 * static_cast<int64_t>(count));
  for (int32_t a = 0; a < 4; ++a) decl.listedTransitionPositions[a] = block + a * count;
}

// The COMPs that name the block and the number of (COMP, MODEL) uses.
void markUse(SspStateDecl& decl, SspContext& context) {
  // The first pass only counts, so that the reference array can be allocated at its exact size
  // before the second pass fills it with COMP indexes.
  int32_t naming = 0;
  for (int32_t c = 0; c < context.decls.compDeclCount; ++c)
    if (sspSymbolEquals(context.decls.compDecls[c].stateSymbol, decl.name)) ++naming;
  decl.compReferenceCount = naming;
  decl.compReferences = naming > 0 ? sspStepArray<int32_t>(context, naming) : nullptr;
  int32_t next = 0, uses = 0;
  for (int32_t c = 0; c < context.decls.compDeclCount; ++c) {
    const SspCompDecl& comp = context.decls.compDecls[c];
    if (!sspSymbolEquals(comp.stateSymbol, decl.name)) continue;
    decl.compReferences[next++] = c;
    // References and uses differ: if two COMPs name the block, one standing in two MODELs and the
    // other in one, there are 2 references but 3 uses. A block named by a COMP that no MODEL lists
    // ends with zero uses.
    for (int32_t m = 0; m < context.decls.modelCount; ++m)
      uses += termUses(comp.name, context.decls.modelDecls[m]);
  }
  decl.used = uses;
}

// The sparse pattern of a full transition given by T_SPARSE symbols: positions of the non-zero
// pattern values row by row and column by column, and marks for the value 101. -1 after
// messages 60 and 57.
int32_t listSparsePattern(SspStateDecl& decl, SspContext& context, int32_t* count) {
  const SspSymbolList& pattern = decl.tSparseSymbols;
  const int32_t w = decl.width;
  // The whole list is checked before anything is stored, so a refused pattern leaves no
  // half-filled position lists. The pattern may not vary because the positions are worked out
  // once, from the values the symbols hold now.
  for (int32_t k = 0; k < pattern.count; ++k) {
    HostProgramSymbol* symbol = pattern.items[k];
    if (dependsOnParms(symbol, context) || variesWithObs(symbol, context)) {
      layoutError(context, kMsgVaryingPattern, {sspSymbolName(symbol), sspSymbolName(decl.name)});
      return -1;
    }
    const double value = currentValue(symbol);
    if (rtIsMissing(value) || !std::isfinite(value)) {
      layoutError(context, kMsgBadPatternValue, {sspSymbolName(symbol), sspSymbolName(decl.name)});
      return -1;
    }
  }
  // Symbols beyond the w by w cells are ignored, and a shorter list simply leaves the last cells
  // out. The product is formed in 64 bits so that a large width cannot overflow it.
  const int32_t cells = std::min<int64_t>(pattern.count, static_cast<int64_t>(w) * w);
  int32_t c = 0;
  for (int32_t k = 0; k < cells; ++k)
    if (currentValue(pattern.items[k]) != 0.0) ++c;
  decl.listedTransitionCount = c;
  *count = c;
  // Returning here also keeps a width of zero, which gives no cells, away from the division by w
  // below. shapeGeneral turns the zero count into a zero transition.
  if (c == 0) return 0;
  allocPatternLists(decl, context, c);
  int32_t byRow = 0, byColumn = 0;
  for (int32_t k = 0; k < cells; ++k) {
    const double value = currentValue(pattern.items[k]);
    if (value == 0.0) continue;
    decl.listedTransitionPositions[0][byRow] = k;
    decl.listedTransitionPositions[2][byRow++] = value == 101.0 ? 1 : 0;
  }
  // This is the number of rows rounded up, since the last one may be incomplete. With 5 cells and
  // w = 3 there are 2 rows, and the column walk visits 0, 3, 1, 4, 2; position 5 is skipped
  // because it has no symbol. Both walks meet the same non-zero cells, so each fills exactly c
  // entries.
  const int64_t rows = (int64_t{cells} + w - 1) / w;
  for (int32_t column = 0; column < w; ++column)
    for (int64_t row = 0; row < rows; ++row) {
      const int64_t k = row * w + column;
      if (k >= cells) continue;
      const double value = currentValue(pattern.items[k]);
      if (value == 0.0) continue;
      decl.listedTransitionPositions[1][byColumn] = static_cast<int32_t>(k);
      decl.listedTransitionPositions[3][byColumn++] = value == 101.0 ? 1 : 0;
    }
  return 0;
}

// Symbols of A0=, A1=, SINPUT= and W= must not move with the parameters (nor, for the start
// values, with the observations).
void checkFixedOptions(SspStateDecl& decl, SspContext& context) {
  const std::string name = sspSymbolName(decl.name);
  auto fixedStart = [&](const SspSymbolList& list, const char* option) {
    // The first offending symbol ends the step through layoutFail, so there is no status to
    // return, unlike the pattern check, which reports -1 to its caller.
    for (int32_t k = 0; k < list.count; ++k)
      if (dependsOnParms(list.items[k], context) || variesWithObs(list.items[k], context))
        layoutFail(context, kMsgFixedOptionVaries, {option, "STATE", name});
  };
  auto parameterFree = [&](const SspSymbolList& list, const char* option) {
    for (int32_t k = 0; k < list.count; ++k)
      if (dependsOnParms(list.items[k], context))
        layoutFail(context, kMsgOptionDependsOnParms, {option, name});
  };
  fixedStart(decl.a0Symbols, "A0=");
  fixedStart(decl.a1Symbols, "A1=");
  parameterFree(decl.sinputSymbols, "SINPUT=");
  parameterFree(decl.wSymbols, "W=");
}

int32_t shapeGeneral(SspStateDecl& decl, SspContext& context) {
  // This adds to the count already in the declaration, so running the shaping twice on one
  // declaration would count the W columns twice.
  decl.diffuseCount = checkedCount(int64_t{decl.diffuseCount} + decl.wColumns);
  const int32_t w = decl.width;
  if (decl.tSymbols.count == 0) {
    decl.transitionConstant = 1;
    // With no symbols there is no program value to follow. The transition has parameters only when
    // it has elements whose values were not given.
    decl.transitionParameterFree = decl.tValuesFixed != 0 || decl.tElementCount == 0 ? 1 : 0;
  } else {
    // The flag is read before the classification, which may set it below. Otherwise a symbol list
    // that turns out to be fixed would look like given values, and its T_SPARSE pattern would be
    // passed over.
    const bool givenFixed = decl.tValuesFixed != 0;
    const ListClass t = classifyList(decl.tSymbols, context);
    decl.transitionParameterFree = t.parameterFree ? 1 : 0;
    decl.transitionConstant = t.constant ? 1 : 0;
    if (t.fixed()) {
      decl.tValues = sspStepArray<double>(context, decl.tSymbols.count);
      decl.tValuesFixed = 1;
    }
    int32_t listed = 0;
    // An empty list and no list at all both leave listed at 0. This flag tells them apart, so that
    // the transition is replaced by zero only when a list was really built.
    bool built = false;
    if (decl.tForm == kSspFormFull && !givenFixed && decl.tSparseSymbols.count > 0) {
      if (listSparsePattern(decl, context, &listed) != 0) return -1;
      built = true;
    } else if (context.model.modelNoSimpleSparse == 0) {
      sspListFreeElements(decl, context, &listed);
      built = true;
    }
    if (built && listed == 0) {
      // The program assigns no element: the transition is zero.
      decl.tValuesFixed = 1;
      decl.tForm = kSspFormNone;
      decl.tElementCount = 0;
      decl.transitionConstant = 1;
      decl.transitionParameterFree = 1;
    }
  }

  const ListClass q = classifyCovariance(decl.cov, context);
  decl.disturbanceCovParameterFree = q.parameterFree ? 1 : 0;
  decl.covariancesConstant = q.constant ? 1 : 0;
  // The initial covariance may depend on the parameters but not on the observations. Since a
  // varying symbol ends the step here, only the parameter flag of the classification below needs
  // to be kept.
  for (int32_t k = 0; k < decl.cov1.symbols.count; ++k)
    if (variesWithObs(decl.cov1.symbols.items[k], context))
      layoutFail(context, kMsgFixedOptionVaries, {"COV0=", "STATE", sspSymbolName(decl.name)});
  decl.initialCovParameterFree = classifyCovariance(decl.cov1, context).parameterFree ? 1 : 0;
  checkFixedOptions(decl, context);

  // The form is read only now because an empty list may have changed it to none above. For w = 4 a
  // full form counts 16, an identity or diagonal form 4, and none 0. A full form counts every
  // cell, even if a sparse pattern lists fewer.
  if (decl.tForm == kSspFormFull)
    decl.transitionNonZeros = checkedCount(int64_t{w} * w);
  else if (decl.tForm == kSspFormIdentity || decl.tForm == kSspFormDiagonal)
    decl.transitionNonZeros = w;
  else
    decl.transitionNonZeros = 0;
  const bool hasW = decl.wColumns > 0 || decl.wCount > 0;
  // Under these conditions the state keeps its unknown, wholly diffuse start values at every time:
  // nothing moves it, disturbs it or feeds into it. It can then be carried without state elements.
  // The comparison of width and diffuse count relies on the W columns being absent, because they
  // were added to that count above.
  if (decl.tForm == kSspFormIdentity && decl.tValuesFixed != 0 && decl.cov.form == kSspFormNone &&
      decl.cov1.form == kSspFormNone && decl.width == decl.diffuseCount && decl.sinputCount == 0 &&
      decl.regressionForm != 0 && decl.checkBreaks == 0 && !hasW) {
    decl.noStateElements = 1;
  } else if (decl.tForm == kSspFormNone && decl.sinputCount == 0 && decl.wColumns == 0) {
    decl.kindCode = 100;
  }
  decl.elementParameterCount = decl.tFreeElements + decl.cov.freeElements + decl.cov1.freeElements;
  return 0;
}

// A damping or period slot of a cycle: fixed (value stored) when its symbol moves with neither
// the parameters nor the observations; 1 when the slot is free (an element parameter).
int32_t settleCycleSlot(HostProgramSymbol* symbol, double*& value, int32_t& fixed,
                        SspContext& context) {
  // There are three outcomes. A slot with neither symbol nor usable value is free and returns 1; a
  // given value or an unmoving symbol is fixed; a symbol that moves returns 0 but leaves the fixed
  // flag alone, since the program computes it and it is no element parameter.
  if (symbol == nullptr) {
    if (value == nullptr || rtIsMissing(*value)) return 1;
    fixed = 1;
    return 0;
  }
  if (!dependsOnParms(symbol, context) && !variesWithObs(symbol, context)) {
    fixed = 1;
    // The pointer is taken by reference, so new storage reaches the declaration, while storage
    // that already exists is reused.
    if (value == nullptr) value = sspStepArray<double>(context, 1);
    *value = currentValue(symbol);
  }
  return 0;
}

int64_t predefinedStates(const SspStateDecl& decl) {
  return sspPredefinedStates(decl.kind, decl.seriesCount, decl.seasonLength, decl.harmonicCount,
                             decl.harmonics);
}

void shapePredefined(SspStateDecl& decl, SspContext& context) {
  // These are the starting settings that the cases below override. The disturbance covariance is
  // classified before the switch because several kinds copy its parameter flag to the initial
  // covariance.
  decl.transitionConstant = 1;
  const ListClass q = classifyCovariance(decl.cov, context);
  decl.disturbanceCovParameterFree = q.parameterFree ? 1 : 0;
  decl.covariancesConstant = q.constant ? 1 : 0;
  decl.initialCovParameterFree = 1;
  const int32_t w = decl.seriesCount;
  const int64_t w64 = w;
  switch (decl.kind) {
    case kSspStateWhiteNoise:
      decl.elementParameterCount = decl.cov.freeElements;
      decl.cov1.form = decl.cov.form;
      decl.initialCovParameterFree = decl.disturbanceCovParameterFree;
      break;
    case kSspStateRandomWalk:
      decl.elementParameterCount = decl.cov.freeElements;
      decl.tValuesFixed = 1;
      break;
    case kSspStateLocalLinear: {
      decl.width = decl.diffuseCount = checkedCount(predefinedStates(decl));
      decl.tForm = kSspFormFull;
      // Each series contributes a level and slope block with rows (1 1) and (0 1), which has 3
      // non-zeros; two series give 6.
      decl.tElementCount = decl.transitionNonZeros = checkedCount(3 * w64);
      decl.elementParameterCount = decl.cov.freeElements + decl.slopeCov.freeElements;
      decl.tValuesFixed = 1;
      decl.transitionParameterFree = 1;
      decl.tFreeElements = 0;
      // The flags describe the level and slope covariances together, so the slope part may only
      // clear them. Setting them here would lose what the level covariance already showed.
      if (decl.slopeCov.symbols.count == 0) {
        if (decl.slopeCov.valuesFixed == 0) decl.disturbanceCovParameterFree = 0;
      } else {
        const ListClass s = classifyCovariance(decl.slopeCov, context);
        if (!s.parameterFree) decl.disturbanceCovParameterFree = 0;
        if (!s.constant) decl.covariancesConstant = 0;
      }
      break;
    }
    case kSspStateCycle: {
      int32_t freeSlots = settleCycleSlot(decl.rhoSymbol, decl.rhoValue, decl.rhoFixed, context);
      freeSlots += settleCycleSlot(decl.periodSymbol, decl.periodValue, decl.periodFixed, context);
      // The damping must be settled first. Only a fixed value of exactly 1 counts, and the cycle
      // then has no stationary distribution to start from, so every state is diffuse; otherwise
      // none is.
      decl.dampingIsOne =
          decl.rhoFixed != 0 && decl.rhoValue != nullptr && *decl.rhoValue == 1.0 ? 1 : 0;
      decl.width = checkedCount(predefinedStates(decl));
      decl.diffuseCount = decl.dampingIsOne != 0 ? decl.width : 0;
      decl.tForm = kSspFormFull;
      // Each series has a 2 by 2 rotation block, so three series give 12 elements.
      decl.tElementCount = decl.transitionNonZeros = checkedCount(4 * w64);
      decl.elementParameterCount = decl.cov.freeElements + freeSlots;
      decl.transitionParameterFree = decl.rhoFixed != 0 && decl.periodFixed != 0 ? 1 : 0;
      // In continuous time both matrices depend on the gap between observations, so they have to
      // be rebuilt even if every parameter is fixed.
      if (decl.continuousTime != 0) decl.transitionConstant = decl.covariancesConstant = 0;
      decl.cov1.form = decl.cov.form;
      decl.initialCovParameterFree = decl.disturbanceCovParameterFree;
      decl.tFreeElements = 0;
      break;
    }
    case kSspStateSeason: {
      // Per series a harmonic's rotation has 4 entries, the Nyquist harmonic's -1 one.
      int64_t elements = 0;
      // Each harmonic adds the square of its state count per series. For season length 4,
      // harmonics 1 and 2 and two series, this is (4 + 1) * 2 = 10.
      for (int32_t h = 0; h < decl.harmonicCount; ++h) {
        const int64_t states = ssnHarmonicStates(decl.harmonics[h], decl.seasonLength);
        elements += states * states * w64;
      }
      decl.width = decl.diffuseCount = checkedCount(predefinedStates(decl));
      decl.tForm = kSspFormFull;
      decl.tElementCount = decl.transitionNonZeros = checkedCount(elements);
      decl.elementParameterCount = decl.cov.freeElements;
      decl.tValuesFixed = 1;
      decl.transitionParameterFree = 1;
      decl.tFreeElements = 0;
      break;
    }
    case kSspStateVarma: {
      SspVarmaSpec& v = *decl.varma;
      // A covariance that changes over time gives no stationary start, so the whole state is made
      // diffuse, in the declaration and in its VARMA record alike.
      if (decl.covariancesConstant == 0 && v.diffuse == 0) {
        v.diffuse = 1;
        decl.diffuseCount = v.diffuseCount = decl.width;
      }
      const int32_t n = v.seriesCount;
      const int32_t square = checkedCount(int64_t{n} * n);
      const bool ar = v.p > 0, ma = v.q > 0;
      decl.tForm = !ar && !ma              ? kSspFormNone
                   : v.pureDiagonalAr != 0 ? kSspFormDiagonal
                                           : kSspFormFull;
      if (ar) {
        // With n = 3, a full AR part and an MA part the count is 3 + 9 = 12; a diagonal AR part
        // alone gives 3.
        decl.tElementCount = decl.transitionNonZeros =
            checkedCount((ma ? int64_t{n} : 0) + (v.arDiagonal != 0 ? n : square));
      } else if (ma) {
        decl.tElementCount = decl.transitionNonZeros = n;
      }
      int64_t free = decl.cov.freeElements;
      // Identity or given coefficients add no parameters. For n = 3, 6 free covariance elements, a
      // free full AR matrix and a free diagonal MA matrix give 6 + 9 + 3 = 18.
      if (ar && v.arIdentity == 0 && v.arValuesGiven == 0) free += v.arDiagonal != 0 ? n : square;
      if (ma && v.maIdentity == 0 && v.maValuesGiven == 0) free += v.maDiagonal != 0 ? n : square;
      decl.elementParameterCount = checkedCount(free);
      decl.cov1.form = kSspFormFull;
      decl.cov1.asFactor = 0;
      decl.initialCovParameterFree = decl.disturbanceCovParameterFree;
      decl.tValuesFixed = 0;
      break;
    }
    default:
      break;
  }
  // This has to follow the switch, because several cases assign the diffuse count outright and
  // would wipe out the W columns.
  decl.diffuseCount = checkedCount(int64_t{decl.diffuseCount} + decl.wColumns);
}

}  // namespace

int32_t sspListFreeElements(SspStateDecl& decl, SspContext& context, int32_t* count) {
  // Symbols whose current value falls into this missing-value class are left out of the lists.
  // Plain numbers have class 0, so an element set to zero is still listed.
  const int32_t marker = missingClass(rtMissingFromChar(u'a'));
  const SspSymbolList& symbols = decl.tSymbols;
  int32_t c = 0;
  for (int32_t k = 0; k < symbols.count; ++k)
    if (missingClass(currentValue(symbols.items[k])) != marker) ++c;
  const bool scalarOne = decl.tForm == kSspFormIdentity && symbols.count == 1;
  // One symbol serves the whole diagonal, so a width of 4 gives 4 entries. They all point to
  // symbol 0, which the zero-filled block already says.
  if (scalarOne && c > 0) c = decl.width;
  decl.listedTransitionCount = c;
  *count = c;
  if (c == 0) return 0;
  allocPatternLists(decl, context, c);
  if (scalarOne) return 0;  // every entry is symbol 0
  const int32_t w = decl.width;
  int32_t next = 0;
  for (int32_t k = 0; k < symbols.count; ++k)
    if (missingClass(currentValue(symbols.items[k])) != marker)
      decl.listedTransitionPositions[0][next++] = k;
  // Outside the full form the symbols are taken in one and the same order by row and by column, so
  // the second list is a copy of the first.
  if (decl.tForm != kSspFormFull) {
    for (int32_t k = 0; k < c; ++k)
      decl.listedTransitionPositions[1][k] = decl.listedTransitionPositions[0][k];
    return 0;
  }
  next = 0;
  // Four symbols with w = 2 are listed as 0, 1, 2, 3 by row and 0, 2, 1, 3 by column if none is
  // left out. The bound on k skips the open end of an incomplete last row.
  const int64_t rows = (int64_t{symbols.count} + w - 1) / w;
  for (int32_t column = 0; column < w; ++column)
    for (int64_t row = 0; row < rows; ++row) {
      const int64_t k = row * w + column;
      if (k < symbols.count && missingClass(currentValue(symbols.items[k])) != marker)
        decl.listedTransitionPositions[1][next++] = static_cast<int32_t>(k);
    }
  return 0;
}

int32_t sspShapeStateDecl(SspStateDecl& decl, SspContext& context) {
  // The use count comes first because it decides whether there is anything to shape. An unused
  // block gets a warning and returns 0 with its other fields as they were; -1 comes back only from
  // a refused sparse pattern of a general block.
  markUse(decl, context);
  if (context.decls.compDeclCount == 0 || decl.used == 0) {
    decl.used = 0;
    layoutWarning(context, kMsgNotUsed, {sspSymbolName(decl.name)});
    return 0;
  }
  if (decl.kind == kSspStateGeneral) return shapeGeneral(decl, context);
  shapePredefined(decl, context);
  return 0;
}

}  // namespace ssm
