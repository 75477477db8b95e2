// Rows of the states that stand for a response in a stored-model run. Per response at most two
// such states, in build order: the first lag state of a lagged response, then its response
// state. A response state's row is the signal row of its loading closed by the share 1 - w of
// its own previous value it keeps; a first lag state's row is the signal row followed by the
// lag coefficients, and its cross-block row holds the pre-sample terms of its equation; the
// response state of a lagged response repeats its first lag state's row.
#include "procs/statespace/stored/run_response_rows.h"

#include "procs/statespace/model/presample_terms.h"
#include "procs/statespace/model/signal_rows.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/model/system_at_time.h"
#include "runtime/missing.h"
#include "statespace/sparse_rows.h"
#include "statespace/vector_kernels.h"

namespace ssm {
namespace {

enum class RowKind {
  kOwn,      // signal entries, then T(r, r) = 1 - w
  kLag,      // signal entries, then the lag coefficients
  kLagCopy,  // the first lag state's entries, then T(r, r) = 1 - w
};

// A state that stands for response `response`.
struct Standing {
  int32_t response = -1;
  int32_t state = -1;
  RowKind kind = RowKind::kOwn;
};

const SspLagTable* lagTable(const SspModelPart& model) {
  const SspLagTable* x = model.deplagStructure;
  if (x == nullptr || x->n <= 0 || x->takesPart == nullptr || x->firstLagState == nullptr)
    return nullptr;
  return x;
}

bool isLagged(const SspLagTable& x, int32_t i) {
  return i < x.n && x.takesPart[i] != 0 && (x.largestLagUsed == nullptr || x.largestLagUsed[i] > 0);
}

// Candidate p of the build order: response p / 2, its first lag state (p even) or its response
// state (p odd). Without lagged responses a response has one response state: the row-state one
// when it has it, else the mode-state one. False when there is no such state.
bool standingAt(const SspModelPart& model, const SspLagTable* x, int32_t a, int32_t p,
                Standing& out) {
  const int32_t i = p / 2;
  const SspResponse& response = model.responses[i];
  out.response = i;
  if (x != nullptr) {
    if (p % 2 == 0) {
      if (!isLagged(*x, i)) return false;
      out.state = x->firstLagState[i];
      out.kind = RowKind::kLag;
    } else {
      out.state = response.responseLagStateIndex;
      out.kind = isLagged(*x, i) ? RowKind::kLagCopy : RowKind::kOwn;
    }
  } else {
    if (p % 2 == 1) return false;
    out.state = response.responseLagStateIndex >= 0 ? response.responseLagStateIndex
                                                    : response.responseStateIndex;
    out.kind = RowKind::kOwn;
  }
  return out.state >= 0 && out.state < a;
}

struct Build {
  SspModelPart& model;
  const SspRunBuildTarget& target;
  const SspRunBuildStep& step;
  SspResponseRowInputs& in;
  const SspLagTable* lags;
  int32_t u;   // the time row whose loadings are read
  int32_t t0;  // signal states

  const double* loading(int32_t i) const {
    const SspResponseTimeRows& time = *in.time;
    return time.loadings + (static_cast<int64_t>(u) * time.responseCount + i) * t0;
  }
  double keep(int32_t i) const {
    const SspResponseTimeRows& time = *in.time;
    const double* w = time.switches != nullptr ? time.switches[i] : nullptr;
    return 1.0 - (w != nullptr ? w[u] : 0.0);
  }
  // Entry `entry` of T row r and, with withTransposed, its place in T'.
  void put(int32_t r, int32_t entry, double value) const {
    sspSetRowEntry(target.transition, step.withTransposed != 0 ? target.transitionT : nullptr, r,
                   entry, value);
  }
};

// The pre-sample terms of response i's equation in the cross-block row of its first lag state
// r: term k enters time row k of the data alone.
void presampleTerms(const Build& b, int32_t i, int32_t r) {
  if (b.lags == nullptr || b.in.presampleTerms == 0 || b.in.firstLagColumns == nullptr) return;
  const int32_t D = b.target.crossColumns;
  sspWritePresampleTerms(
      sspLagShapeOf(*b.lags), i, b.u + b.in.presampleRowsBefore,
      [&](int32_t response) { return b.in.firstLagColumns[response]; },
      b.target.crossBlock + static_cast<int64_t>(r) * D, D);
}

// The state input and the cross-block row of state r for response i.
void inputRows(const Build& b, const Standing& s, const double* z) {
  const int32_t t0 = b.t0, r = s.state;
  const SspRunBuildTarget& target = b.target;
  if (target.stateInput != nullptr) target.stateInput[r] = ssnVecDot(z, target.stateInput, t0);
  if (target.crossBlock == nullptr || target.crossColumns < 1) return;
  const int32_t D = target.crossColumns;
  if (b.in.crossTermCount > 0 && b.in.signalCrossColumns >= 1)
    sspSignalCrossRow(z, t0, r, target.crossBlock, D,
                      b.in.signalCrossColumns < D ? b.in.signalCrossColumns : D);
  if (s.kind == RowKind::kLag) presampleTerms(b, s.response, r);
  const int32_t m = b.in.regressionCounts != nullptr ? b.in.regressionCounts[s.response] : 0;
  const SspResponseTimeRows& time = *b.in.time;
  if (m < 1 || time.regression == nullptr || b.in.firstRegressions == nullptr) return;
  const int32_t g = b.in.firstRegressions[s.response];
  const double* x =
      time.regression +
      (static_cast<int64_t>(b.u) * time.responseCount + s.response) * time.regressionWidth;
  double* row = target.crossBlock + static_cast<int64_t>(r) * D;
  for (int32_t j = 0; j < m && j < time.regressionWidth && g + j < D; ++j) row[g + j] = x[j];
}

// The lag coefficients of response i's first lag row from entry t0 on: per lagged pair its
// entries, from the parameters or the program symbols; constant pairs keep the layout's
// values. 0, or kSspResponseRowsMissingLag.
int32_t lagCoefficients(const Build& b, int32_t i, int32_t r) {
  const SspLagTable& x = *b.lags;
  int32_t entry = b.t0;
  for (int32_t k = 0; k < x.n; ++k) {
    const int64_t cell = static_cast<int64_t>(i) * x.n + k;
    const int32_t count = x.lagCount != nullptr ? x.lagCount[cell] : 0;
    if (count <= 0 || x.lagStateIndices == nullptr || x.lagStateIndices[cell] == nullptr) continue;
    const bool given = x.valuesGiven != nullptr && x.valuesGiven[cell] != 0;
    const bool estimated = x.estimated != nullptr && x.estimated[cell] != 0 &&
                           x.firstParm != nullptr && b.target.parmValues != nullptr;
    const bool fromSymbols =
        x.symbolsGiven != nullptr && x.symbolsGiven[cell] != 0 && x.coefficientSymbols != nullptr &&
        x.coefficientSymbols[cell] != nullptr && b.in.program.symbolValue != nullptr;
    for (int32_t l = 0; l < count; ++l, ++entry) {
      if (given) continue;
      if (estimated) {
        b.put(r, entry, b.target.parmValues[x.firstParm[cell] + l]);
      } else if (fromSymbols) {
        const SspExeSymbol* symbol = x.coefficientSymbols[cell][l];
        const double value = b.in.program.symbolValue(b.in.program.user, symbol);
        if (rtIsMissing(value)) {
          ++b.model.groupCounters[0];
          b.in.missingSymbol = symbol;
          b.in.missingResponse = i;
          return kSspResponseRowsMissingLag;
        }
        b.put(r, entry, value);
      }
    }
  }
  return 0;
}

// The transition row of one standing state.
int32_t transitionRow(const Build& b, const Standing& s, const double* z, double* zT) {
  const int32_t r = s.state, t0 = b.t0;
  const SparseRowSlot& slot = b.target.transition->rowTable[r];
  if (s.kind == RowKind::kLagCopy) {
    // The response state of a lagged response moves with its first lag state.
    const SparseRowSlot& from = b.target.transition->rowTable[b.lags->firstLagState[s.response]];
    for (int32_t e = 0; e < from.count; ++e) b.put(r, e, from.first[e].value);
    b.put(r, from.count, b.keep(s.response));
    return 0;
  }
  sspSignalTransition(z, t0, b.target.transition, zT);
  for (int32_t e = 0; e < t0 && e < slot.count; ++e) {
    const int32_t column = slot.first[e].column;
    if (column < t0) b.put(r, e, zT[column]);
  }
  if (s.kind == RowKind::kLag) return lagCoefficients(b, s.response, r);
  b.put(r, t0, b.keep(s.response));
  return 0;
}

}  // namespace

int32_t sspRunResponseRows(SspModelPart& model, const SspRunBuildTarget& target,
                           const SspRunBuildStep& step, SspResponseRowInputs& in) {
  const int32_t t0 = in.signalStates;
  const int32_t u = step.t + 1;
  const SspResponseTimeRows* time = in.time;
  if (time == nullptr || time->loadings == nullptr || model.responses == nullptr || t0 < 1 ||
      target.transition == nullptr || target.disturbanceCov == nullptr || in.work == nullptr ||
      time->signalStates != t0 || u >= time->timeCount || model.responseCount > time->responseCount)
    return 0;
  const Build b{model, target, step, in, lagTable(model), u, t0};
  double* zT = in.work;
  double* q = in.work + t0;
  const int32_t candidates = 2 * model.responseCount;
  for (int32_t p = 0; p < candidates; ++p) {
    Standing s;
    if (!standingAt(model, b.lags, target.stateDim, p, s)) continue;
    const double* z = b.loading(s.response);
    inputRows(b, s, z);
    const int32_t status = transitionRow(b, s, z, zT);
    if (status != 0) return status;
    // Q: the state's covariance with the signal states and itself, then with every later
    // state that stands for a response (each of them is z' times the signal disturbance).
    sspSignalCovariance(z, t0, s.state, target.disturbanceCov, q);
    for (int32_t later = p + 1; later < candidates; ++later) {
      Standing other;
      if (!standingAt(model, b.lags, target.stateDim, later, other)) continue;
      sspPackedAt(target.disturbanceCov, other.state, s.state) =
          sspSignalPairCovariance(q, b.loading(other.response), t0);
    }
  }
  return 0;
}

int32_t sspRunStandingStates(const SspModelPart& model, int32_t stateDim, int32_t* states,
                             int32_t* responses) {
  if (model.responses == nullptr || states == nullptr || responses == nullptr) return 0;
  const SspLagTable* lags = lagTable(model);
  int32_t count = 0;
  for (int32_t p = 0; p < 2 * model.responseCount; ++p) {
    Standing s;
    if (!standingAt(model, lags, stateDim, p, s)) continue;
    states[count] = s.state;
    responses[count] = s.response;
    ++count;
  }
  return count;
}

}  // namespace ssm
