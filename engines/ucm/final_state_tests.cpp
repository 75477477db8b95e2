// Final-state component tests; see final_state_tests.h.
#include "engines/ucm/final_state_tests.h"

#include <algorithm>
#include <cstring>

#include "engines/ucm/component_item.h"
#include "engines/ucm/ucm_status.h"
#include "interval/packed_index.h"
#include "runtime/missing.h"
#include "statespace/diffuse_filter.h"
#include "statespace/season_block.h"

namespace {

// A count of zero or less still requests one element, so a null result means the pool failed and
// not that there was nothing to store.
template <typename T>
T* allocate(HostPool* pool, int64_t count) {
  return static_cast<T*>(
      pool->allocate(pool, int64_t(sizeof(T)) * std::max<int64_t>(count, 1), kPoolZeroFill));
}

// Passed to the end-of-data callback through the run's userContext. `seen` stays false if the
// filter finishes without calling it.
struct FinalStateCopy {
  UcmFinalStateTests* out;
  bool seen;
};

// The first record is the collapsed state whether or not the diffuse phase ended in the data.
void keepFinalState(FilterRun* run, const FilterStateRecord* record, const FilterStateRecord*,
                    int32_t) {
  auto* c = static_cast<FinalStateCopy*>(run->userContext);
  // The smaller dimension bounds both copies, so a longer record can't overrun the buffers sized
  // from stateDim. The packed covariance takes a(a+1)/2 doubles: 6 for a = 3.
  const int32_t a = std::min(record->a, c->out->stateDim);
  std::memcpy(c->out->state, record->x, sizeof(double) * size_t(a));
  std::memcpy(c->out->packed, record->P, sizeof(double) * size_t(int64_t{a} * (a + 1) / 2));
  c->seen = true;
}

// A row starts with its numbers missing and, through the value initialization, its harmonic count
// 0 and harmonic pointers null. A component therefore sets only the fields it has.
UcmComponentTestRow blankRow(int32_t kind, int32_t instance) {
  UcmComponentTestRow r{};
  r.kind = kind;
  r.instance = instance;
  r.test = ComponentTest{kRtMissing, 0, kRtMissing};
  r.finalValue = r.finalVariance = r.amplitude = r.amplitudePercent = kRtMissing;
  return r;
}

// Turns the kept final state and covariance into one row per component. Both must be filled before
// run(), which allocates the rows and the scratch space that the tests share.
class Tester {
 public:
  Tester(const WorkModel& m, HostPool* pool, UcmFinalStateTests& out)
      : m_(m), pool_(pool), out_(out) {}

  int32_t run() {
    // The 3 covers level, slope and autoregression, which occur at most once each. add() does no
    // bounds check, so another kind of row must be counted here too.
    int32_t capacity =
        3 + m_.seasonCount + m_.harmonicSeasonCount + m_.blockSeasonCount + m_.cycleCount;
    out_.rows = allocate<UcmComponentTestRow>(pool_, capacity);
    // The scratch space is allocated once for the largest test. The floor of 2 also leaves room
    // for the cycle tests when the model has no season.
    int32_t widest = 2;
    for (int32_t i = 0; i < m_.seasonCount; ++i) widest = std::max(widest, m_.seasons[i].length);
    for (int32_t i = 0; i < m_.blockSeasonCount; ++i)
      widest = std::max(widest, m_.blockSeasons[i].blocks);
    // Sized by states, not by season length: 3 chosen harmonics count as 6.
    for (int32_t i = 0; i < m_.harmonicSeasonCount; ++i)
      widest = std::max(widest, 2 * m_.harmonicSeasons[i].harmonicCount);
    work_ = allocate<double>(pool_, ucmChiSquareWorkSize(widest));
    flags_ = allocate<char>(pool_, widest + 1);
    if (out_.rows == nullptr || work_ == nullptr || flags_ == nullptr) return kUcmNoMemory;

    if (m_.level.present) walk(kUcmSeriesLevel, m_.level.stateIndex);
    if (m_.slope.present) walk(kUcmSeriesSlope, m_.slope.stateIndex);
    if (m_.autoreg.present) {
      UcmComponentTestRow& r = add(kUcmSeriesAutoreg, 0);
      const int32_t i = m_.autoreg.stateIndex;
      r.test = ucmScalarChiSquare(x(i), var(i), kUcmStateVarianceFloor);
    }
    for (int32_t i = 0; i < m_.seasonCount; ++i) {
      if (int32_t st = season(kUcmSeriesSeason, i, m_.seasons[i]); st != 0) return st;
    }
    for (int32_t i = 0; i < m_.harmonicSeasonCount; ++i) {
      if (int32_t st = season(kUcmSeriesHarmonicSeason, i, m_.harmonicSeasons[i]); st != 0)
        return st;
    }
    // Tested jointly over blocks - 1 states, so 4 blocks use 3 consecutive states from stateIndex.
    for (int32_t i = 0; i < m_.blockSeasonCount; ++i) {
      UcmComponentTestRow& r = add(kUcmSeriesBlockSeason, i);
      r.test = ucmVectorChiSquare(out_.state, out_.packed, m_.blockSeasons[i].stateIndex,
                                  m_.blockSeasons[i].blocks - 1, work_, flags_);
    }
    // The cycle tests take the final level for the amplitude percentage; without a level component
    // they are told so and get a missing value.
    const bool hasLevel = m_.level.present != 0;
    const double level = hasLevel ? x(m_.level.stateIndex) : kRtMissing;
    for (int32_t i = 0; i < m_.cycleCount; ++i) {
      UcmComponentTestRow& r = add(kUcmSeriesCycle, i);
      const UcmCycleTest c = ucmCycleTest(out_.state, out_.packed, m_.cycles[i].stateIndex,
                                          hasLevel, level, work_, flags_);
      r.test = c.test;
      r.amplitude = c.amplitude;
      r.amplitudePercent = c.amplitudePercent;
    }
    return 0;
  }

 private:
  double x(int32_t i) const { return out_.state[i]; }
  double var(int32_t i) const { return out_.packed[ivlPackedIndex(i, i)]; }

  // The reference stays valid while later rows are added, because the row array is never
  // reallocated.
  UcmComponentTestRow& add(int32_t kind, int32_t instance) {
    UcmComponentTestRow& r = out_.rows[out_.rowCount++];
    r = blankRow(kind, instance);
    return r;
  }

  void walk(int32_t kind, int32_t i) {
    UcmComponentTestRow& r = add(kind, 0);
    r.finalValue = x(i);
    r.finalVariance = var(i);
    r.test = ucmScalarChiSquare(x(i), var(i), kUcmStateVarianceFloor);
  }

  // A dummy or all-harmonic season is tested over its length - 1 states; a season of chosen
  // harmonics over its 2 x count states (one less with the Nyquist harmonic of an even length).
  int32_t season(int32_t kind, int32_t instance, const UcmSeasonTerm& s) {
    UcmComponentTestRow& r = add(kind, instance);
    const bool listed = s.harmonicCount > 0 && s.harmonics != nullptr;
    const int32_t G = static_cast<int32_t>(ssnTrigSeasonStates(s.length, s.harmonicList()));
    r.test = ucmVectorChiSquare(out_.state, out_.packed, s.stateIndex, G, work_, flags_);
    // A dummy season has no harmonics to split into, so its row keeps only the joint test.
    if (!s.trigonometric && !listed) return 0;
    const int32_t harmonics = s.harmonicList().count;
    r.harmonicDf = allocate<int32_t>(pool_, harmonics);
    r.harmonicStatistics = allocate<double>(pool_, harmonics);
    r.harmonicPValues = allocate<double>(pool_, harmonics);
    if (r.harmonicDf == nullptr || r.harmonicStatistics == nullptr || r.harmonicPValues == nullptr)
      return kUcmNoMemory;
    // The row points at the model's own harmonic list instead of copying it, so the model's list
    // must outlive the results.
    r.harmonicNumbers = listed ? s.harmonics : nullptr;
    r.harmonicCount = ucmSeasonTests(out_.state, out_.packed, s.stateIndex, s.length,
                                     listed ? s.harmonicCount : 0, s.harmonics, r.harmonicDf,
                                     r.harmonicStatistics, r.harmonicPValues, work_, flags_);
    return 0;
  }

  const WorkModel& m_;
  HostPool* pool_;
  UcmFinalStateTests& out_;
  double* work_ = nullptr;
  char* flags_ = nullptr;
};

}  // namespace

// Expects the model's system to be current already, since nothing here refreshes it. The call
// resets the model's gradientRun and modelState and doesn't restore them.
int32_t ucmFinalStateTests(WorkModel& model, HostPool* pool, UcmFinalStateTests* out) {
  *out = UcmFinalStateTests{};
  const int32_t a = model.stateDim;
  out->stateDim = a;
  out->state = allocate<double>(pool, a);
  out->packed = allocate<double>(pool, int64_t{a} * (a + 1) / 2);
  if (out->state == nullptr || out->packed == nullptr) return kUcmNoMemory;
  FinalStateCopy copy{out, false};
  FilterRun& run = model.filterRun;
  run.gradientRun = 0;
  run.userContext = &copy;
  run.endOfData = keepFinalState;
  model.filterSystem.modelState = nullptr;
  const int32_t st = ssnDiffuseFilter(&model.filterSystem, &model.filterData, &run);
  // `copy` lives on this stack frame, so the callback and its context are cleared before the
  // status is checked; a later run of the same model would otherwise follow a dangling pointer.
  run.endOfData = nullptr;
  run.userContext = nullptr;
  if (st != 0) return st;
  // Success with rowCount 0: the state was never delivered, and testing the zero-filled buffers
  // would give meaningless rows.
  if (!copy.seen) return 0;
  return Tester(model, pool, *out).run();
}
