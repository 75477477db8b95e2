// The two paths' records of a general block's transition as the view the dependency rules read.
#include "procs/statespace/model/dependent_entries.h"

#include "procs/statespace/model/run_model.h"
#include "statespace/season_block.h"

namespace ssm {
namespace {

// The symbols are tested only for a general block whose transition values are not fixed.
SspTransitionSymbolsView viewOf(int32_t kind, int32_t form, int32_t width, int32_t firstState,
                                int32_t symbolCount, int32_t valuesFixed, int32_t listedCount,
                                int32_t* const* listed) {
  SspTransitionSymbolsView t;
  t.form = form;
  t.width = width;
  t.firstState = firstState;
  t.symbolCount = kind == kSspStateGeneral && valuesFixed == 0 ? symbolCount : 0;
  // The array is read only when the count is positive. Without positions listedCount stays 0, and
  // the visit then tests the symbols in the order of the form instead of a pattern.
  if (listedCount > 0 && listed[0] != nullptr) {
    t.listedCount = listedCount;
    t.listedPositions = listed[0];
    t.listedFixed = listed[2];
  }
  return t;
}

}  // namespace

SspTransitionSymbolsView sspTransitionSymbolsViewOf(const SspStateDecl& decl) {
  return viewOf(decl.kind, decl.tForm, decl.width, decl.firstStateIndex, decl.tSymbols.count,
                decl.tValuesFixed, decl.listedTransitionCount, decl.listedTransitionPositions);
}

SspTransitionSymbolsView sspTransitionSymbolsViewOf(const SspElement& block) {
  const SspMatrixSpec& t = block.transition;
  return viewOf(block.kind, t.form, block.width, block.firstStateIndex, t.symbols.count,
                t.valuesFixed, block.listedTransitionCount, block.listedTransitionPositions);
}

SspBlockSeriesShape sspBlockSeriesShapeOf(const SspStateDecl& decl) {
  // The harmonics array is borrowed from the declaration, so the shape must not outlive it.
  return {decl.kind, decl.seriesCount, decl.seasonLength, decl.harmonicCount, decl.harmonics};
}

SspBlockSeriesShape sspBlockSeriesShapeOf(const SspElement& block) {
  return {block.kind, block.seriesCount, block.seasonLength, block.harmonicCount, block.harmonics};
}

std::vector<int32_t> sspBlockSeriesPlaces(const SspBlockSeriesShape& shape, int32_t k) {
  // Outside a season the harmonics are not touched, so they may be null.
  if (shape.kind != kSspStateSeason) return {k};
  std::vector<int32_t> places;
  int32_t offset = 0;
  for (int32_t h = 0; h < shape.harmonicCount; ++h) {
    // The offset skips the states of all series in the earlier harmonics. With 3 series and a
    // first harmonic of 2 states per series, series k = 1 is at place 1 and then at 2 * 3 + 1 = 7.
    // With no kept harmonic the result is empty.
    places.push_back(offset + k);
    offset += ssnHarmonicStates(shape.harmonics[h], shape.seasonLength) * shape.seriesCount;
  }
  return places;
}

SspLagCoefficientSymbols<HostProgramSymbol> sspLagCoefficientSymbolsOf(
    const SspDeplagIndex& index) {
  // The fields are filled by position, so this order must follow SspLagCoefficientSymbols. The
  // arrays stay those of the index; while either of the last two is null, sspLagCoefficientPlace
  // gives row -1.
  return {index.n,        index.symbolsGiven,  index.coefficientSymbols,
          index.lagCount, index.firstLagState, index.lagStateIndices};
}

SspLagCoefficientSymbols<KinbexSymbol> sspLagCoefficientSymbolsOf(const SspLagTable& table) {
  return {table.n,        table.symbolsGiven,  table.coefficientSymbols,
          table.lagCount, table.firstLagState, table.lagStateIndices};
}

}  // namespace ssm
