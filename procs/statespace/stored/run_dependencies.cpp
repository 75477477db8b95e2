// The parameter dependency analysis of the stored-model path. Each family's dependent symbols
// are numbered (slots) in the order they are appended; after the executor prepared the family's
// derivative object, a slot becomes the symbol's position among the object's outputs (-1 when
// the executor keeps no derivative for it).
#include "procs/statespace/stored/run_dependencies.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "procs/statespace/derivatives/trend_value_deriv.h"
#include "procs/statespace/model/dependent_entries.h"
#include "procs/statespace/model/trend_loading.h"
#include "runtime/pool_array.h"

namespace ssm {
namespace {

// One dependent entry while the families are gathered.
struct Entry {
  int32_t row = 0;     // transition: row; covariance and response: position
  int32_t column = 0;  // transition only
  // Starts as an index into the family's symbol list. After remap it is the symbol's position
  // among the derivative outputs, or -1 when no output exists for it.
  int32_t slot = 0;
  // Not set by transition cells and covariance positions, whose owner is known otherwise. A lag
  // coefficient keeps its cell number here and its lag in row.
  int32_t owner = 0;  // the item's index (IRREG, response)
};

// Symbols of one derivative request. add never merges duplicates: adding the same symbol twice
// gives two slots, so a caller that wants several entries to share a derivative must add once and
// reuse the returned slot.
struct Family {
  std::vector<SspExeSymbol*> symbols;  // by slot
  int32_t add(SspExeSymbol* symbol) {
    symbols.push_back(symbol);
    return static_cast<int32_t>(symbols.size()) - 1;
  }
};

// Dependent positions of one covariance owner. ownerKind is 0 for a STATE block and 1 for a TREND,
// and ownerIndex counts within that kind.
struct OwnerEntries {
  int32_t ownerKind = 0;
  int32_t ownerIndex = 0;
  int32_t firstState = 0;
  std::vector<Entry> entries;
};

// Works through the named parameters one at a time. For each it gathers the dependent symbols into
// six families, asks the executor for one derivative per non-empty family, and stores the results
// in the parameter's record as pool arrays. Item-wise and model-wide summaries follow once the
// records exist.
class Analysis {
 public:
  Analysis(SspRunModel& run) : run_(run), model_(run.model), program_(run.program) {}

  // A null symbol means no program symbol gives the value, so nothing can depend on the parameter.
  // The parameter's own symbol counts as a reference to itself, because the counting routine
  // compares names before it asks the program.
  bool refers(const SspExeSymbol* symbol, const SspExeSymbol* parm) const {
    if (symbol == nullptr) return false;
    SspExeSymbol* list[1] = {const_cast<SspExeSymbol*>(parm)};
    return sspCountSymbolRefsB(symbol, list, 1, program_) > 0;
  }
  // Null has two meanings: a count of zero or less gives null without an error, while a failed
  // allocation also sets failed_. Callers therefore test failed_, or the count together with the
  // pointer, before they treat null as a failure.
  template <class T>
  T* make(int64_t count) {
    if (count <= 0) return nullptr;
    T* p = rtPoolArray<T>(run_.parsePool, count);
    if (p == nullptr) failed_ = true;
    return p;
  }
  // An empty vector gives null and no failure, so readers must go by the count stored beside the
  // pointer.
  template <class T>
  T* copy(const std::vector<T>& v) {
    T* p = make<T>(static_cast<int64_t>(v.size()));
    if (p != nullptr) std::copy(v.begin(), v.end(), p);
    return p;
  }
  static bool active(const SspElement& block) { return block.used != 0 && block.excluded == 0; }

  // The transition entries of a block that depend on the parameter, by the form of its T.
  void blockTransition(const SspElement& block, const SspExeSymbol* parm, Family& family,
                       std::vector<Entry>& entries) {
    const SspExeList& symbols = block.transition.symbols;
    // Kept outside the callback because a symbol can fill several cells of T. Only its first entry
    // adds it to the family, and the later ones reuse the slot. A symbol that lands in three cells
    // thus gives three entries and one derivative.
    int32_t slot = -1;
    sspForEachDependentTransitionEntry(
        sspTransitionSymbolsViewOf(block),
        [&](int32_t k) { return refers(symbols.entries[k], parm); },
        [&](const SspDependentTransitionEntry& e) {
          if (e.firstOfSymbol) slot = family.add(symbols.entries[e.symbol]);
          entries.push_back({e.row, e.column, slot, 0});
        });
  }

  // The positions of a covariance specification that depend on the parameter: the indexes of
  // its dependent symbols in the specification's list (the scalar form's one symbol stands for
  // the whole diagonal).
  static void covariancePositions(const SspMatrixSpec& spec, const SspExeSymbol* parm,
                                  const Analysis& self, Family& family, OwnerEntries& owner) {
    // The index k serves twice: it is the position stored in the entry's row and the place of the
    // symbol in the specification's list.
    sspForEachDependentCovSymbol(
        spec.form, spec.symbols.count,
        [&](int32_t k) { return self.refers(spec.symbols.entries[k], parm); },
        [&](int32_t k) {
          owner.entries.push_back({k, 0, family.add(spec.symbols.entries[k]), 0});
        });
  }

  // Asks the executor for the family's derivative; the slots' output positions (-1: none).
  std::vector<int32_t> derive(SspDerivativeFamily& target, const Family& family,
                              SspExeSymbol* parm) {
    // Set before the early return, so an empty family reads as count 0. The response block in
    // parameter and responseFlag both rely on this count to tell whether the family has anything.
    target.count = static_cast<int32_t>(family.symbols.size());
    std::vector<int32_t> position(family.symbols.size(), -1);
    if (family.symbols.empty()) return position;
    // Appending in slot order makes a symbol's place in the request's list equal to its slot,
    // provided target.symbols starts empty. The outputIndex lookup below depends on that match.
    for (SspExeSymbol* s : family.symbols) program_->ops->listAppend(program_, &target.symbols, s);
    auto* parameters = make<SspExeList>(1);
    target.request = make<KinbexDerivativeRequest>(1);
    if (parameters == nullptr || target.request == nullptr) return position;
    program_->ops->listAppend(program_, parameters, parm);
    KinbexDerivativeRequest& request = *target.request;
    request.symbols = &target.symbols;
    request.parameters = parameters;
    request.kind = kKinbexFirstDerivatives;
    request.parameterCount = 1;
    // Only a non-empty family takes a number, and the counter runs on across families and
    // parameters, so no two requests of one analysis share an id.
    request.id = run_.derivativeId++;
    if (program_->ops->deriveProgram(program_, &request, 0) != 0) {
      failed_ = true;
      return position;
    }
    // Inverts the executor's list, which names the input symbol of each output. With three symbols
    // and outputIndex {2, 0}, output 0 belongs to slot 2 and output 1 to slot 0, so position
    // becomes {1, -1, 0}. Indexes outside the list are ignored.
    for (int32_t k = 0; k < request.result.outputCount; ++k) {
      const int32_t at = request.result.outputIndex[k];
      if (at >= 0 && static_cast<size_t>(at) < position.size()) position[at] = k;
    }
    return position;
  }

  // Must run exactly once on a list: it reads slot as an index into position and overwrites it
  // with the output position. A second pass would look up the wrong element, or index with -1.
  static void remap(std::vector<Entry>& entries, const std::vector<int32_t>& position) {
    for (Entry& e : entries) e.slot = position[static_cast<size_t>(e.slot)];
  }

  // Writes one record per owner that has dependent positions and drops the others. Owners with 0,
  // 2 and 1 entries give two records, with counts 2 and 1, so a record's index is not the item's
  // index; ownerKind and ownerIndex identify the item.
  void covarianceRecords(SspDependentEntry*& out, int32_t& outCount,
                         std::vector<OwnerEntries>& owners, const std::vector<int32_t>& position) {
    std::vector<OwnerEntries*> kept;
    for (OwnerEntries& o : owners)
      if (!o.entries.empty()) kept.push_back(&o);
    outCount = static_cast<int32_t>(kept.size());
    out = make<SspDependentEntry>(outCount);
    if (out == nullptr) return;
    for (size_t k = 0; k < kept.size(); ++k) {
      OwnerEntries& o = *kept[k];
      remap(o.entries, position);
      SspDependentEntry& e = out[k];
      e.firstState = o.firstState;
      e.ownerKind = o.ownerKind;
      e.ownerIndex = o.ownerIndex;
      e.count = static_cast<int32_t>(o.entries.size());
      e.positions = make<int32_t>(e.count);
      e.slots = make<int32_t>(e.count);
      e.extraSymbol = -1;
      // A failed allocation has already set failed_, so the remaining records can be left
      // unfilled: run reports the whole analysis as failed.
      if (e.positions == nullptr || e.slots == nullptr) return;
      for (int32_t i = 0; i < e.count; ++i) {
        e.positions[i] = o.entries[static_cast<size_t>(i)].row;
        e.slots[i] = o.entries[static_cast<size_t>(i)].slot;
      }
    }
  }

  // Fills the record of named parameter j in two stages. The first only collects symbols and
  // provisional slots; the second requests the derivatives and converts the slots. A family must
  // be complete before derive is called on it, since a symbol added later would have no element in
  // the position vector.
  void parameter(int32_t j) {
    SspNamedParm& record = model_.namedParmRecords[j];
    SspExeSymbol* parm = model_.namedParmSymbols.entries[j];
    record.responseCount = model_.responseCount;
    record.parameter = parm;
    record.index = j;

    // Transition family, numbered as on the main path (model/deriv_blocks_trans): block by block
    // its own entries or a cycle's damping and period symbols, then the TREND items, then the
    // DEPLAG lag coefficients.
    Family transition;
    std::vector<Entry> entries;
    record.transitionBlocks = make<uint8_t>(model_.stateCount);
    std::vector<SspCycleDependence> cycles;
    for (int32_t b = 0; b < model_.stateCount; ++b) {
      const SspElement& block = model_.stateRecords[b];
      if (!active(block)) continue;
      // The entry count before the block's own symbols are examined; a larger count afterwards
      // means that the block's T depends on the parameter.
      const size_t before = entries.size();
      blockTransition(block, parm, transition, entries);
      bool contributes = entries.size() != before;
      if (block.kind == kSspStateCycle) {
        // A cycle's cells are computed from damping and period together, so the dependence is kept
        // on these two symbols and not on single cells. The last two values are the slots, and -1
        // stays for a symbol that does not depend on the parameter.
        SspCycleDependence c{b, refers(block.rhoSymbol, parm) ? 1 : 0,
                             refers(block.periodSymbol, parm) ? 1 : 0, -1, -1};
        if (c.damping != 0 || c.period != 0) {
          if (c.damping != 0) c.dampingSlot = transition.add(block.rhoSymbol);
          if (c.period != 0) c.periodSlot = transition.add(block.periodSymbol);
          cycles.push_back(c);
          contributes = true;
        }
      }
      if (contributes && record.transitionBlocks != nullptr) record.transitionBlocks[b] = 1;
    }
    std::vector<Entry> rateTrends;
    for (int32_t t = 0; t < model_.trendCount; ++t) {
      const SspTrend& trend = model_.trendRecords[t];
      if (trend.used == 0 || !sspTrendDampingInTransition(trend.kind) ||
          !refers(trend.damping.symbol, parm))
        continue;
      // Row and column stay 0 here: only the slot and the trend's index are used later, since the
      // record names the trend and not a cell of T.
      rateTrends.push_back({0, 0, transition.add(trend.damping.symbol), t});
    }
    std::vector<Entry> lagEntries = deplagCoefficients(parm, transition);

    // Covariance families: per owner its dependent positions.
    Family cov1, cov2, cov3;
    std::vector<OwnerEntries> owners1, owners2, owners3;
    for (int32_t b = 0; b < model_.stateCount; ++b) {
      const SspElement& block = model_.stateRecords[b];
      if (!active(block)) continue;
      OwnerEntries o1{0, b, block.firstStateIndex, {}}, o2 = o1, o3 = o1;
      // The numbering crosses over: the block's cov1 specification goes to the second family, its
      // cov to the first and its slopeCov to the third. The second family is also the one that
      // takes the trends' initial variances below.
      covariancePositions(block.cov1, parm, *this, cov2, o2);
      covariancePositions(block.cov, parm, *this, cov1, o1);
      covariancePositions(block.slopeCov, parm, *this, cov3, o3);
      // Owners are added even when they have no dependent position; covarianceRecords leaves those
      // out.
      owners1.push_back(std::move(o1));
      owners2.push_back(std::move(o2));
      owners3.push_back(std::move(o3));
    }
    for (int32_t t = 0; t < model_.trendCount; ++t) {
      const SspTrend& trend = model_.trendRecords[t];
      if (trend.used == 0) continue;
      // Both disturbance variances of a trend share one owner, and the stored position tells them
      // apart. If only the slope variance depends on the parameter, the owner has one entry,
      // marked kSspTrendValueSecond.
      OwnerEntries o{1, t, trend.firstStateIndex, {}};
      // The entries' positions are the values they stand for (kSspTrendValue*).
      if (refers(trend.variance.symbol, parm))
        o.entries.push_back({kSspTrendValueFirst, 0, cov1.add(trend.variance.symbol), 0});
      if (refers(trend.slopeVariance.symbol, parm))
        o.entries.push_back({kSspTrendValueSecond, 0, cov1.add(trend.slopeVariance.symbol), 0});
      owners1.push_back(std::move(o));
      // Initial variances given by symbols enter P* only: the second family, the first and the
      // second given variance.
      if (trend.initialVarianceGiven == 0) continue;
      OwnerEntries initial{1, t, trend.firstStateIndex, {}};
      if (refers(trend.initialVariance.symbol, parm))
        initial.entries.push_back(
            {kSspTrendValueFirst, 0, cov2.add(trend.initialVariance.symbol), 0});
      if (refers(trend.secondInitialVariance.symbol, parm))
        initial.entries.push_back(
            {kSspTrendValueSecond, 0, cov2.add(trend.secondInitialVariance.symbol), 0});
      owners2.push_back(std::move(initial));
    }

    // IRREG family.
    Family irreg;
    std::vector<Entry> irregEntries;
    for (int32_t i = 0; i < model_.irregCount; ++i) {
      const SspIrregular& item = model_.irregRecords[i];
      if (item.used == 0 || item.varianceSymbol == nullptr || item.varianceConstant != 0 ||
          !refers(item.varianceSymbol, parm))
        continue;
      irregEntries.push_back({0, 0, irreg.add(item.varianceSymbol), i});
      // A flag for the whole model, raised as soon as one parameter reaches one irregular
      // variance; later parameters do not clear it.
      model_.irregDependence = 1;
    }

    // Response-element family: the programmed loadings of each response's COMP and TREND items.
    Family response;
    // Entries are kept per response but their symbols go to one shared family, so the slots run on
    // from one response to the next and a single derivative request covers them all.
    std::vector<std::vector<Entry>> perResponse(static_cast<size_t>(model_.responseCount));
    for (int32_t r = 0; r < model_.responseCount; ++r) {
      const SspResponse& resp = model_.responses[r];
      for (int32_t c = 0; c < resp.compCount; ++c) {
        const SspCompItem* comp = resp.comps[c];
        // Coefficients free of the parameters have no derivative; those that depend on one
        // do, also where they are the same at every observation.
        if (comp == nullptr || comp->coefficientCount <= 0 || comp->coefficientsParameterFree != 0)
          continue;
        const SspExeList& symbols = comp->coefficientSymbols;
        SspCompCoefficientsView view;
        view.element = comp->element;
        view.symbolCount = symbols.count;
        // Without a valid block index the view keeps its default first state and block shape, and
        // no STATE record is read.
        if (comp->blockIndex >= 0 && comp->blockIndex < model_.stateCount) {
          const SspElement& block = model_.stateRecords[comp->blockIndex];
          view.firstState = block.firstStateIndex;
          view.block = sspBlockSeriesShapeOf(block);
        }
        // The position stored is the state that the coefficient loads on. The symbol is added at
        // each call, so a coefficient reported for two states takes two slots, unlike a trend
        // loading, which shares one.
        sspForEachDependentCompCoefficient(
            view, [&](int32_t k) { return refers(symbols.entries[k], parm); },
            [&](int32_t k, int32_t state) {
              perResponse[static_cast<size_t>(r)].push_back(
                  {state, 0, response.add(symbols.entries[k]), r});
            });
      }
      for (int32_t c = 0; c < resp.trendCount; ++c)
        if (resp.trends[c] != nullptr)
          trendLoadings(*resp.trends[c], parm, r, response, perResponse[static_cast<size_t>(r)]);
    }

    // The derivative requests, family by family, and the slots remapped to output positions.
    const std::vector<int32_t> tPos = derive(record.transition, transition, parm);
    remap(entries, tPos);
    remap(lagEntries, tPos);
    remap(rateTrends, tPos);
    const auto nt = static_cast<int32_t>(rateTrends.size());
    // From here on the counts are stored before the arrays are allocated. When an allocation fails
    // the count can be positive beside a null pointer, and the analysis then returns -1.
    record.rateTrendCount = nt;
    record.rateTrends = make<int32_t>(nt);
    record.rateTrendSlots = make<int32_t>(nt);
    if (record.rateTrends != nullptr && record.rateTrendSlots != nullptr)
      for (int32_t k = 0; k < nt; ++k) {
        record.rateTrends[k] = rateTrends[static_cast<size_t>(k)].owner;
        record.rateTrendSlots[k] = rateTrends[static_cast<size_t>(k)].slot;
      }
    const auto nl = static_cast<int32_t>(lagEntries.size());
    record.deplagEntryCount = nl;
    record.deplagCells = make<int32_t>(nl);
    record.deplagLags = make<int32_t>(nl);
    record.deplagSlots = make<int32_t>(nl);
    if (record.deplagCells != nullptr && record.deplagLags != nullptr &&
        record.deplagSlots != nullptr)
      for (int32_t k = 0; k < nl; ++k) {
        record.deplagCells[k] = lagEntries[static_cast<size_t>(k)].owner;
        record.deplagLags[k] = lagEntries[static_cast<size_t>(k)].row;
        record.deplagSlots[k] = lagEntries[static_cast<size_t>(k)].slot;
      }
    // The test keeps -1 from being used as an index. After the conversion -1 can also mean that
    // the executor kept no derivative, so the damping and period flags, not the slots, tell
    // whether the cycle depends on the parameter.
    for (SspCycleDependence& c : cycles) {
      if (c.dampingSlot >= 0) c.dampingSlot = tPos[static_cast<size_t>(c.dampingSlot)];
      if (c.periodSlot >= 0) c.periodSlot = tPos[static_cast<size_t>(c.periodSlot)];
    }
    const int32_t n = static_cast<int32_t>(entries.size());
    record.transitionEntryCount = n;
    record.transitionRows = make<int32_t>(n);
    record.transitionColumns = make<int32_t>(n);
    record.transitionSlots = make<int32_t>(n);
    if (n > 0 && record.transitionSlots != nullptr && record.transitionRows != nullptr &&
        record.transitionColumns != nullptr)
      for (int32_t k = 0; k < n; ++k) {
        record.transitionRows[k] = entries[static_cast<size_t>(k)].row;
        record.transitionColumns[k] = entries[static_cast<size_t>(k)].column;
        record.transitionSlots[k] = entries[static_cast<size_t>(k)].slot;
      }
    record.cycleCount = static_cast<int32_t>(cycles.size());
    // The copy has to come after the slot conversion above, because the record gets its own array
    // and would otherwise hold the provisional slots.
    record.cycles = copy(cycles);

    // The second family is requested before the first, which fixes the request ids. For the first
    // parameter with all six families non-empty, transition gets 1, cov2 2, cov1 3, cov3 4, irreg
    // 5 and response 6.
    covarianceRecords(record.cov2Entries, record.cov2EntryCount, owners2,
                      derive(record.cov2, cov2, parm));
    covarianceRecords(record.cov1Entries, record.cov1EntryCount, owners1,
                      derive(record.cov1, cov1, parm));
    covarianceRecords(record.cov3Entries, record.cov3EntryCount, owners3,
                      derive(record.cov3, cov3, parm));

    // Each dependent item added exactly one symbol, so irreg.count equals the length of irregItems
    // and irregSlots; irregParameters uses it as that length.
    const std::vector<int32_t> iPos = derive(record.irreg, irreg, parm);
    remap(irregEntries, iPos);
    const auto ni = static_cast<int32_t>(irregEntries.size());
    record.irregItems = make<int32_t>(ni);
    record.irregSlots = make<int32_t>(ni);
    if (record.irregItems != nullptr && record.irregSlots != nullptr)
      for (int32_t k = 0; k < ni; ++k) {
        record.irregItems[k] = irregEntries[static_cast<size_t>(k)].owner;
        record.irregSlots[k] = irregEntries[static_cast<size_t>(k)].slot;
      }

    const std::vector<int32_t> rPos = derive(record.response, response, parm);
    // The per-response arrays are written only when some loading depends on the parameter, so a
    // reader must check response.count first.
    if (record.response.count > 0) {
      record.responseCounts = make<int32_t>(model_.responseCount);
      record.responsePositions = make<int32_t*>(model_.responseCount);
      record.responseSlots = make<int32_t*>(model_.responseCount);
      if (record.responseCounts == nullptr || record.responsePositions == nullptr ||
          record.responseSlots == nullptr)
        return;
      for (int32_t r = 0; r < model_.responseCount; ++r) {
        std::vector<Entry>& list = perResponse[static_cast<size_t>(r)];
        remap(list, rPos);
        const auto count = static_cast<int32_t>(list.size());
        record.responseCounts[r] = count;
        record.responsePositions[r] = make<int32_t>(count);
        record.responseSlots[r] = make<int32_t>(count);
        // A response without dependent loadings has count 0 and null arrays, which is valid; null
        // is a failure only when there was something to store.
        if (count > 0 &&
            (record.responsePositions[r] == nullptr || record.responseSlots[r] == nullptr))
          return;
        for (int32_t k = 0; k < count; ++k) {
          record.responsePositions[r][k] = list[static_cast<size_t>(k)].row;
          record.responseSlots[r][k] = list[static_cast<size_t>(k)].slot;
        }
      }
    }
  }

  // A TREND's loadings given by program symbols: the states where the loading of series k
  // lands (the kind's loading pattern of a unit coefficient), each with the symbol's slot.
  void trendLoadings(const SspTrend& trend, const SspExeSymbol* parm, int32_t r, Family& family,
                     std::vector<Entry>& out) const {
    // A trend without cross-sections still has one series. Symbols beyond the number of series are
    // ignored, because they have no element in the unit vector.
    const int32_t series = std::max(trend.seriesCount, 1);
    const int32_t count = std::min(trend.crossSymbols.count, series);
    if (count <= 0 || trend.width <= 0) return;
    const SspTrendLoadingShape shape = sspTrendLoadingShapeOf(trend, sspFirstArmaTerm(trend));
    std::vector<double> unit(static_cast<size_t>(series)), row(static_cast<size_t>(trend.width));
    for (int32_t k = 0; k < count; ++k) {
      SspExeSymbol* s = trend.crossSymbols.entries[k];
      if (!refers(s, parm)) continue;
      // Both vectors are cleared for each series; otherwise the loadings of an earlier series
      // would be reported again under this symbol.
      std::fill(unit.begin(), unit.end(), 0.0);
      std::fill(row.begin(), row.end(), 0.0);
      unit[static_cast<size_t>(k)] = 1.0;
      sspWriteTrendLoading(shape, unit.data(), row.data());
      const int32_t slot = family.add(s);
      // A nonzero element marks a state that this series' coefficient reaches. With
      // firstStateIndex 4, width 3 and a row of {0, 1, 0}, the only entry is state 5. The values
      // themselves are not kept, only where they land.
      for (int32_t at = 0; at < trend.width; ++at)
        if (row[static_cast<size_t>(at)] != 0.0)
          out.push_back({trend.firstStateIndex + at, 0, slot, r});
    }
  }
  // The DEPLAG lag coefficients that program symbols give and that depend on the parameter, in
  // cell and lag order (so that each lagged response's entries come out in column order).
  std::vector<Entry> deplagCoefficients(const SspExeSymbol* parm, Family& family) {
    std::vector<Entry> out;
    if (model_.deplagCount <= 0 || model_.deplagStructure == nullptr) return out;
    sspForEachDependentLagCoefficient(
        sspLagCoefficientSymbolsOf(*model_.deplagStructure),
        [&](const SspExeSymbol* s) { return refers(s, parm); },
        [&](int64_t cell, int32_t lag, SspExeSymbol* s) {
          // The lag goes into row and the cell into owner; parameter unpacks them in the same way
          // into deplagLags and deplagCells.
          out.push_back({lag, 0, family.add(s), static_cast<int32_t>(cell)});
        });
    return out;
  }

  // Each IRREG item's parameters and their slots, in parameter order.
  void irregParameters() {
    // Turns the parameter-to-items lists around. If parameter 0 reaches item 2 and parameter 1
    // reaches items 0 and 2, item 2 gets parms {0, 1}, item 0 gets {1} and item 1 gets none. The
    // slot beside each parameter refers to that parameter's own irreg request.
    const auto byItem = sspParmsByItem(model_.namedParmCount, model_.irregCount, [&](int32_t j) {
      const SspNamedParm& record = model_.namedParmRecords[j];
      return SspParmItems{record.irregItems, record.irregSlots, record.irreg.count};
    });
    for (int32_t i = 0; i < model_.irregCount; ++i) {
      SspIrregular& item = model_.irregRecords[i];
      std::vector<int32_t> parms, slots;
      for (const SspItemParm& p : byItem[static_cast<size_t>(i)]) {
        parms.push_back(p.parm);
        slots.push_back(p.slot);
      }
      item.parmCount = static_cast<int32_t>(parms.size());
      item.parms = copy(parms);
      item.parmSlots = copy(slots);
    }
  }

  // Whether some named parameter reaches a response element.
  void responseFlag() {
    // Looks at the symbols requested, not at the outputs obtained, so the flag is raised even when
    // the executor kept no derivative for them.
    bool any = false;
    for (int32_t j = 0; j < model_.namedParmCount; ++j)
      any = any || model_.namedParmRecords[j].response.count > 0;
    model_.responseDerivative = any ? 1 : 0;
  }

  // The id counter restarts at 1 even when there are no named parameters. In that case the method
  // returns 0 at once and leaves the IRREG items' parameter lists and the response flag as they
  // were.
  int32_t run() {
    run_.derivativeId = 1;
    const int32_t p = model_.namedParmCount;
    if (p == 0) return 0;
    // With parameters present, the records, a symbol for each of them and a program are required,
    // since parameter uses all three without testing them.
    if (model_.namedParmRecords == nullptr || model_.namedParmSymbols.count < p ||
        program_ == nullptr)
      return -1;
    // Stops after the first parameter that fails. The two summaries must come after this loop
    // because they read the records it fills.
    for (int32_t j = 0; j < p && !failed_; ++j) parameter(j);
    irregParameters();
    responseFlag();
    return failed_ ? -1 : 0;
  }

 private:
  SspRunModel& run_;
  SspModelPart& model_;
  KinbexProgram* program_;
  // Once set it stays set. Allocation and derivation failures are collected here, so most steps
  // need no status of their own and run turns the flag into -1 at the end.
  bool failed_ = false;
};

}  // namespace

// Counts list elements, not distinct variables: for a symbol named a and the list {a, null, a} the
// result is 2. Null elements are skipped, and a null s gives 0.
int32_t sspCountSymbolRefsB(const SspExeSymbol* s, SspExeSymbol* const* symbols, int32_t count,
                            KinbexProgram* program) {
  if (s == nullptr) return 0;
  int32_t refs = 0;
  for (int32_t k = 0; k < count; ++k) {
    const SspExeSymbol* v = symbols[k];
    if (v == nullptr) continue;
    // Length and type are compared first, so memcmp reads only as many bytes as both names have,
    // and it is not called for empty names. Two empty names of the same type count as equal.
    const bool sameName = s->length == v->length && s->type == v->type &&
                          (s->length == 0 || std::memcmp(s->name, v->name, s->length) == 0);
    // A name match settles the question without asking the program. With a null program only
    // direct name matches are counted, and references made through program statements are not
    // found.
    if (sameName || (program != nullptr && program->ops->symbolRefers(program, s, v, 0, 1) != 0))
      ++refs;
  }
  return refs;
}

// The analysis object lives only for this call; what it leaves behind is in the run model and in
// arrays from the run's parse pool.
int32_t sspAnalyseDependencies(SspRunModel& run) { return Analysis(run).run(); }

}  // namespace ssm
