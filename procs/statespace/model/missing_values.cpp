// The two paths' records as the views the missing-value search reads (missing_values.h).
#include "procs/statespace/model/missing_values.h"

#include "procs/statespace/model/run_model.h"
#include "procs/statespace/statements/component_records.h"

namespace ssm {
namespace {

// The view carries the list's own array and count, so it must not outlive the record it was made
// from.
SspTermSymbols<HostProgramSymbol> termsOf(const SspSymbolList& list) {
  return {list.items, list.count};
}
SspTermSymbols<KinbexSymbol> termsOf(const SspExeList& list) { return {list.entries, list.count}; }

// The fixed flag travels with the symbols because the search skips a whole covariance list on it.
SspMissingSearchList<HostProgramSymbol> listOf(const SspCovarianceSpec& spec) {
  return {termsOf(spec.symbols), spec.valuesFixed != 0};
}
SspMissingSearchList<KinbexSymbol> listOf(const SspMatrixSpec& spec) {
  return {termsOf(spec.symbols), spec.valuesFixed != 0};
}

// The fields both paths' STATE records share by name.
template <class Symbol, class Record>
void fillShared(const Record& r, SspMissingSearchBlock<Symbol>& b) {
  b.name = r.name;
  b.used = r.used != 0;
  // Both the count and the first position array must be there. Otherwise listedCount stays 0 and
  // the search walks the whole transition instead of the listed entries.
  if (r.listedTransitionCount > 0 && r.listedTransitionPositions[0] != nullptr) {
    b.listedCount = r.listedTransitionCount;
    b.listedPositions = r.listedTransitionPositions[0];
  }
  b.cov = listOf(r.cov);
  b.cov1 = listOf(r.cov1);
  b.slopeCov = listOf(r.slopeCov);
  b.inputSymbols = termsOf(r.sinputSymbols);
  b.inputCount = r.sinputCount;
  // For the input the presence of the value array is the flag, while W= has a flag of its own.
  // Either one, when set, keeps the search away from the option's symbols.
  b.inputGiven = r.sinputValues != nullptr;
  b.wSymbols = termsOf(r.wSymbols);
  b.wColumns = r.wColumns;
  b.wGiven = r.wGiven != 0;
}

}  // namespace

SspMissingSearchBlock<HostProgramSymbol> sspMissingSearchBlockOf(const SspStateDecl& decl) {
  SspMissingSearchBlock<HostProgramSymbol> b;
  fillShared(decl, b);
  // The transition is filled outside fillShared because the two records hold it differently: as
  // fields of the declaration here, as a nested matrix record in SspElement.
  b.transition = termsOf(decl.tSymbols);
  b.transitionFixed = decl.tValuesFixed != 0;
  return b;
}

SspMissingSearchBlock<KinbexSymbol> sspMissingSearchBlockOf(const SspElement& block) {
  SspMissingSearchBlock<KinbexSymbol> b;
  fillShared(block, b);
  b.transition = termsOf(block.transition.symbols);
  b.transitionFixed = block.transition.valuesFixed != 0;
  return b;
}

SspMissingSearchItem<HostProgramSymbol> sspMissingSearchItemOf(const SspCompDecl& comp) {
  SspMissingSearchItem<HostProgramSymbol> item;
  item.name = comp.name;
  // `used` keeps its default of true and the three symbol slots stay null, so the search goes
  // straight on to this list.
  item.list = termsOf(comp.coefficientSymbols);
  return item;
}

SspMissingSearchItem<KinbexSymbol> sspMissingSearchItemOf(const SspCompItem& comp) {
  SspMissingSearchItem<KinbexSymbol> item;
  item.name = comp.name;
  item.list = termsOf(comp.coefficientSymbols);
  return item;
}

SspMissingSearchItem<HostProgramSymbol> sspMissingSearchItemOf(const SspIrregDecl& irreg) {
  SspMissingSearchItem<HostProgramSymbol> item;
  item.name = irreg.name;
  item.used = irreg.used != 0;
  // Slots 1 and 2 and the list stay empty. The search takes a null symbol as not missing, so they
  // can give no finding.
  item.symbols[0] = irreg.varianceSymbol;
  return item;
}

SspMissingSearchItem<KinbexSymbol> sspMissingSearchItemOf(const SspIrregular& irreg) {
  SspMissingSearchItem<KinbexSymbol> item;
  item.name = irreg.name;
  item.used = irreg.used != 0;
  item.symbols[0] = irreg.varianceSymbol;
  return item;
}

SspMissingSearchItem<HostProgramSymbol> sspMissingSearchItemOf(const SspTrendDecl& trend) {
  SspMissingSearchItem<HostProgramSymbol> item;
  item.name = trend.name;
  item.used = trend.used != 0;
  // The slot order is the search order: when both the variance and the damping are missing, the
  // variance is named.
  item.symbols[0] = trend.varianceSymbol;
  item.symbols[1] = trend.slopeVarianceSymbol;
  item.symbols[2] = trend.dampingSymbol;
  return item;
}

SspMissingSearchItem<KinbexSymbol> sspMissingSearchItemOf(const SspTrend& trend) {
  SspMissingSearchItem<KinbexSymbol> item;
  item.name = trend.name;
  item.used = trend.used != 0;
  // The slots must be filled in the same order as for SspTrendDecl, or the two run paths would
  // name different values for the same model.
  item.symbols[0] = trend.variance.symbol;
  item.symbols[1] = trend.slopeVariance.symbol;
  item.symbols[2] = trend.damping.symbol;
  return item;
}

}  // namespace ssm
