// The rows of the responses carried in the state. Such a row holds the response's signal at the
// next time point: its loading z on the base states applied to the base rows of the state input,
// the state-by-augmentation matrix, T and Q, then (DEPLAG) its lag coefficients and the
// pre-sample terms of its first observations, or (a carried response) the share of its own
// previous value that it keeps.
#include <string>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/frame/evaluation_note.h"
#include "procs/statespace/model/presample_terms.h"
#include "procs/statespace/model/signal_rows.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/model/system_at_time.h"
#include "procs/statespace/statements/declaration_records.h"
#include "runtime/missing.h"
#include "statespace/sparse_rows.h"
#include "statespace/vector_kernels.h"

namespace ssm {
namespace {

// One carried response: its MODEL, its state and whether its row ends with its own coefficient.
struct Carried {
  int32_t response;
  int32_t state;
  bool ownCoefficient;
};

bool withDeplag(const SspContext& c) {
  return c.decls.deplagIndexedCount > 0 && c.decls.deplagIndex != nullptr &&
         c.decls.deplagIndex->takesPart != nullptr && c.decls.deplagIndex->firstLagState != nullptr;
}

// The next carried response from `cursor` on, in response order (the cursor moves past it);
// false after the last. Responses whose state lies outside the state vector are passed over.
bool carriedAt(const SspContext& c, int32_t& cursor, Carried& out) {
  for (; cursor < c.decls.modelCount; ++cursor) {
    const SspModelDecl& model = c.decls.modelDecls[cursor];
    if (withDeplag(c)) {
      if (cursor >= c.decls.deplagIndex->n || c.decls.deplagIndex->takesPart[cursor] == 0) continue;
      out = {cursor, c.decls.deplagIndex->firstLagState[cursor], false};
    } else if (model.distribute != 0) {
      out = {cursor, model.responseStateIndex, true};
    } else if (model.accumulate != 0) {
      out = {cursor, model.responseLagStateIndex, true};
    } else {
      continue;
    }
    if (out.state < 0 || out.state >= c.model.stateDim) continue;
    ++cursor;
    return true;
  }
  return false;
}

// Response r's loading on the base states at observation `obs`.
const double* loadingRow(const SspContext& c, int32_t obs, int32_t r) {
  const int64_t value = static_cast<int64_t>(obs) * c.decls.modelCount + r;
  return c.model.respStateLoading + value * c.model.baseStateDim;
}

// The next stored entry of the carried row and, with withTranspose, its transposed place.
struct RowWriter {
  SspContext& c;
  int32_t row;
  int32_t withTranspose;
  int32_t next = 0;
  void put(double value) {
    sspSetRowEntry(c.model.transition, withTranspose != 0 ? c.model.transitionTransposed : nullptr,
                   row, next++, value);
  }
  void skip() { ++next; }
};

// The lag coefficients of response r's DEPLAG row, in the order of the responses it lags.
// 0, or kSspSystemMissingLag after message 229.
int32_t lagCoefficients(SspContext& c, int32_t r, int32_t t, RowWriter& writer) {
  const SspDeplagIndex& x = *c.decls.deplagIndex;
  for (int32_t q = 0; q < x.n; ++q) {
    if (x.takesPart[q] == 0) continue;
    const int64_t cell = static_cast<int64_t>(r) * x.n + q;
    for (int32_t k = 0; k < x.lagCount[cell]; ++k) {
      if (x.estimated != nullptr && x.estimated[cell] != 0) {
        writer.put(c.model.elementValues[x.firstElementParameter[cell] + k]);
      } else if (x.symbolsGiven != nullptr && x.symbolsGiven[cell] != 0) {
        const HostProgramSymbol* symbol = x.coefficientSymbols[cell][k];
        const double value = *symbol->value;
        if (rtIsMissing(value)) {
          sspMessage(c.host, sspEvaluationNoteLevel(c), kMsgMissingValue,
                     {sspSymbolName(symbol), sspSymbolName(c.decls.modelDecls[r].response),
                      std::to_string(static_cast<int64_t>(t) + 1)});
          ++c.estimation.missingNoteCount;
          return kSspSystemMissingLag;
        }
        writer.put(value);
      } else {
        writer.skip();  // a given value, written at assembly
      }
    }
  }
  return 0;
}

// Row d of the state-by-augmentation matrix: z' times its base rows, then the response's own
// regression coefficients from its first regression column.
void regressionRow(SspContext& c, const Carried& carried, const double* z, int32_t obs) {
  const int32_t L = c.model.baseStateDim, w = c.model.augDim;
  double* target = c.model.loadedAugMatrix + static_cast<int64_t>(carried.state) * w;
  sspSignalCrossRow(z, L, carried.state, c.model.loadedAugMatrix, w, w);
  const SspModelDecl& model = c.decls.modelDecls[carried.response];
  const int32_t count = model.regressionVariables.count < c.model.responseStateRegCount
                            ? model.regressionVariables.count
                            : c.model.responseStateRegCount;
  if (c.model.respStateAugLoading == nullptr || count <= 0) return;
  const int64_t value = static_cast<int64_t>(obs) * c.decls.modelCount + carried.response;
  const double* own = c.model.respStateAugLoading + value * c.model.responseStateRegCount;
  const int32_t first = model.columnAfterLagStates + (model.distribute != 0 ? 1 : 0);
  for (int32_t j = 0; j < count && first + j < w; ++j) target[first + j] = own[j];
}

// The pre-sample terms of response r's equation in its row of the state-by-augmentation
// matrix: term k enters observation k alone.
void presampleTerms(SspContext& c, const Carried& carried, int32_t obs) {
  if (!withDeplag(c)) return;
  double* target = c.model.loadedAugMatrix + static_cast<int64_t>(carried.state) * c.model.augDim;
  sspWritePresampleTerms(
      sspLagShapeOf(*c.decls.deplagIndex), carried.response, obs,
      [&](int32_t response) { return c.decls.modelDecls[response].firstAugColumn; }, target,
      c.model.augDim);
}

}  // namespace

int32_t sspCarriedRowsAtTime(int32_t t, int32_t withTranspose, SspContext& model) {
  SspContext& c = model;
  const int32_t L = c.model.baseStateDim;
  const int32_t obs = t + 1;
  // The rows hold the signal of the next observation; after the last one there is none to load,
  // and the rows keep the values of the last time point.
  if (c.decls.modelDecls == nullptr || c.model.respStateLoading == nullptr || L < 1 ||
      obs >= c.data.nObs)
    return 0;
  double* zT = sspSystemScratch(c, 0);
  double* zQ = sspSystemScratch(c, 1);
  if (zT == nullptr) return 0;
  int32_t cursor = 0;
  Carried carried{};
  while (carriedAt(c, cursor, carried)) {
    const int32_t d = carried.state;
    const double* z = loadingRow(c, obs, carried.response);
    if (c.model.stateInput != nullptr) c.model.stateInput[d] = ssnVecDot(z, c.model.stateInput, L);
    if (c.model.loadedAugMatrix != nullptr && c.model.augDim > 0) {
      regressionRow(c, carried, z, obs);
      presampleTerms(c, carried, obs);
    }

    sspSignalTransition(z, L, c.model.transition, zT);
    RowWriter writer{c, d, withTranspose};
    const SparseRowSlot& slot = c.model.transition->rowTable[d];
    for (int32_t s = 0; s < L && s < slot.count; ++s) {
      const int32_t column = slot.first[s].column;
      writer.put(column < L ? zT[column] : slot.first[s].value);
    }
    if (withDeplag(c)) {
      const int32_t status = lagCoefficients(c, carried.response, t, writer);
      if (status != 0) return status;
    }
    if (carried.ownCoefficient) {
      const double* weight = c.decls.modelDecls[carried.response].startValues;
      writer.put(1.0 - (weight != nullptr ? weight[obs] : 0.0));
    }

    // Q row d: w = z' Q over the base states; the carried states among themselves get w z_m.
    sspSignalCovariance(z, L, d, c.model.disturbanceCov, zQ);
    int32_t later = cursor;
    Carried other{};
    while (carriedAt(c, later, other))
      sspPackedAt(c.model.disturbanceCov, d, other.state) =
          sspSignalPairCovariance(zQ, loadingRow(c, obs, other.response), L);
  }
  return 0;
}

}  // namespace ssm
