// The search for a model value that the programming statements leave missing, for both run
// paths: after a run of the program the filter may read only values that are there, so the
// first missing one is named (which value, of which item) and the evaluation stops. Each path
// describes its items in views of its own records (sspMissingSearch*Of) and says through its
// reader (frame/program_symbols.h) where a symbol's current value is.
//
// What is searched: the values the program may still move once the model is built. A list
// whose values are fixed (neither the parameters nor the observations move them) was read
// once when the model was assembled, where a missing value already stopped the step (message
// 236); so were A0= and A1=, which the layout allows only as fixed values. A STATE, IRREG or
// TREND that no MODEL statement uses takes no part in the model, and its values are not searched.
//
// The order, which decides the value named when several are missing: the used STATE blocks in
// the order of their statements, each with its transition (only the listed entries when the
// program assigns some of them, or a T_SPARSE$ pattern lists them), disturbance covariance,
// initial covariance, slope covariance, state input and W= columns; then the COMP coefficients
// (of every COMP: a COMP is searched whether a MODEL statement names it or not), the used IRREG
// variances and the used TRENDs' variance, slope variance and damping.
#pragma once

#include <cstdint>

#include "procs/statespace/model/term_symbols.h"
#include "runtime/missing.h"
#include "tidemark/host/kinbex_abi.h"
#include "tidemark/host/program_compiler_abi.h"

namespace ssm {

struct SspCompDecl;
struct SspCompItem;
struct SspElement;
struct SspIrregDecl;
struct SspIrregular;
struct SspStateDecl;
struct SspTrend;
struct SspTrendDecl;

// Which kind of value is missing.
enum class SspMissingKind : int32_t {
  kNone = 0,
  kComp = 1,               // a COMP coefficient
  kTransition = 2,         // a transition entry
  kCovariance = 3,         // a disturbance (COV=) or slope (SLOPECOV=) covariance entry
  kInitialCovariance = 4,  // an initial covariance (COV1=) entry
  kVariance = 5,           // an IRREG or TREND variance, slope variance or damping
  kStateOption = 6,        // a state input (SINPUT=) or W= value
};

// The finding: the missing value's symbol and the name of the item that holds it.
template <class Symbol>
struct SspMissingValue {
  SspMissingKind kind = SspMissingKind::kNone;
  Symbol* item = nullptr;
  Symbol* symbol = nullptr;
  bool found() const { return kind != SspMissingKind::kNone; }
};

// A covariance option's symbols; `fixed`: its values are fixed.
template <class Symbol>
struct SspMissingSearchList {
  SspTermSymbols<Symbol> symbols;
  bool fixed = false;
};

// A STATE block as the search reads it.
template <class Symbol>
struct SspMissingSearchBlock {
  Symbol* name = nullptr;
  bool used = false;
  SspTermSymbols<Symbol> transition;
  bool transitionFixed = false;
  // The listed transition entries (their positions in `transition`), when there are any.
  int32_t listedCount = 0;
  const int32_t* listedPositions = nullptr;
  SspMissingSearchList<Symbol> cov, cov1, slopeCov;
  SspTermSymbols<Symbol> inputSymbols;
  int32_t inputCount = 0;
  bool inputGiven = false;  // the state input's values are given
  SspTermSymbols<Symbol> wSymbols;
  int32_t wColumns = 0;
  bool wGiven = false;  // the W= values are given
};

// A COMP, an IRREG or a TREND: its name and the symbols searched, in order.
template <class Symbol>
struct SspMissingSearchItem {
  Symbol* name = nullptr;
  bool used = true;  // a COMP counts as used
  Symbol* symbols[3] = {nullptr, nullptr, nullptr};  // an IRREG's or TREND's slots
  SspTermSymbols<Symbol> list;                       // a COMP's coefficients
};

// The views of both paths' records.
SspMissingSearchBlock<HostProgramSymbol> sspMissingSearchBlockOf(const SspStateDecl& decl);
SspMissingSearchBlock<KinbexSymbol> sspMissingSearchBlockOf(const SspElement& block);
SspMissingSearchItem<HostProgramSymbol> sspMissingSearchItemOf(const SspCompDecl& comp);
SspMissingSearchItem<KinbexSymbol> sspMissingSearchItemOf(const SspCompItem& comp);
SspMissingSearchItem<HostProgramSymbol> sspMissingSearchItemOf(const SspIrregDecl& irreg);
SspMissingSearchItem<KinbexSymbol> sspMissingSearchItemOf(const SspIrregular& irreg);
SspMissingSearchItem<HostProgramSymbol> sspMissingSearchItemOf(const SspTrendDecl& trend);
SspMissingSearchItem<KinbexSymbol> sspMissingSearchItemOf(const SspTrend& trend);

// A path's records, as arrays with their lengths.
template <class Block, class Comp, class Irreg, class Trend>
struct SspMissingSearchRecords {
  const Block* blocks = nullptr;
  int32_t blockCount = 0;
  const Comp* comps = nullptr;
  int32_t compCount = 0;
  const Irreg* irregs = nullptr;
  int32_t irregCount = 0;
  const Trend* trends = nullptr;
  int32_t trendCount = 0;
};

namespace missing_detail {

template <class Symbol, class Reader>
bool isMissing(const Symbol* symbol, Reader& valueOf) {
  if (symbol == nullptr) return false;
  const double* value = valueOf(symbol);
  return value != nullptr && rtIsMissing(*value);
}

template <class Symbol, class Reader>
Symbol* firstMissing(const SspTermSymbols<Symbol>& list, Reader& valueOf) {
  for (int32_t k = 0; k < list.count; ++k)
    if (isMissing<Symbol>(list.items[k], valueOf)) return list.items[k];
  return nullptr;
}

template <class Symbol, class Reader>
SspMissingValue<Symbol> inBlock(const SspMissingSearchBlock<Symbol>& b, Reader& valueOf) {
  const auto at = [&](SspMissingKind kind, Symbol* symbol) {
    return symbol != nullptr ? SspMissingValue<Symbol>{kind, b.name, symbol}
                             : SspMissingValue<Symbol>{};
  };
  if (!b.transitionFixed) {
    // An entry the program does not assign is no value of the transition.
    if (b.listedCount > 0 && b.listedPositions != nullptr) {
      for (int32_t k = 0; k < b.listedCount; ++k) {
        const int32_t position = b.listedPositions[k];
        if (position >= 0 && position < b.transition.count &&
            isMissing<Symbol>(b.transition.items[position], valueOf))
          return at(SspMissingKind::kTransition, b.transition.items[position]);
      }
    } else if (Symbol* s = firstMissing(b.transition, valueOf)) {
      return at(SspMissingKind::kTransition, s);
    }
  }
  const struct {
    const SspMissingSearchList<Symbol>& list;
    SspMissingKind kind;
  } covariances[] = {{b.cov, SspMissingKind::kCovariance},
                     {b.cov1, SspMissingKind::kInitialCovariance},
                     {b.slopeCov, SspMissingKind::kCovariance}};
  for (const auto& c : covariances)
    if (!c.list.fixed)
      if (Symbol* s = firstMissing(c.list.symbols, valueOf)) return at(c.kind, s);
  if (b.inputCount > 0 && !b.inputGiven)
    if (Symbol* s = firstMissing(b.inputSymbols, valueOf))
      return at(SspMissingKind::kStateOption, s);
  if (b.wColumns > 0 && !b.wGiven)
    if (Symbol* s = firstMissing(b.wSymbols, valueOf)) return at(SspMissingKind::kStateOption, s);
  return {};
}

template <class Symbol, class Reader>
SspMissingValue<Symbol> inItem(const SspMissingSearchItem<Symbol>& item, SspMissingKind kind,
                               Reader& valueOf) {
  if (!item.used) return {};
  for (Symbol* s : item.symbols)
    if (isMissing<Symbol>(s, valueOf)) return {kind, item.name, s};
  if (Symbol* s = firstMissing(item.list, valueOf)) return {kind, item.name, s};
  return {};
}

}  // namespace missing_detail

// The first missing value in the order above; kind kNone when every value is there. valueOf
// gives the address of a symbol's current value (null: the symbol has no numeric value).
template <class Symbol, class Block, class Comp, class Irreg, class Trend, class Reader>
SspMissingValue<Symbol> sspFindMissingValue(
    const SspMissingSearchRecords<Block, Comp, Irreg, Trend>& records, Reader valueOf) {
  using namespace missing_detail;
  for (int32_t b = 0; b < records.blockCount; ++b) {
    const SspMissingSearchBlock<Symbol> block = sspMissingSearchBlockOf(records.blocks[b]);
    if (!block.used) continue;
    if (auto found = inBlock(block, valueOf); found.found()) return found;
  }
  for (int32_t c = 0; c < records.compCount; ++c)
    if (auto found =
            inItem(sspMissingSearchItemOf(records.comps[c]), SspMissingKind::kComp, valueOf);
        found.found())
      return found;
  for (int32_t i = 0; i < records.irregCount; ++i)
    if (auto found =
            inItem(sspMissingSearchItemOf(records.irregs[i]), SspMissingKind::kVariance, valueOf);
        found.found())
      return found;
  for (int32_t t = 0; t < records.trendCount; ++t)
    if (auto found =
            inItem(sspMissingSearchItemOf(records.trends[t]), SspMissingKind::kVariance, valueOf);
        found.found())
      return found;
  return {};
}

}  // namespace ssm
