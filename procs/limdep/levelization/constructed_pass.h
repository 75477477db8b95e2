// The constructed effects inside the levelization: the pass that places spline knots from the
// continuous summaries (or from the sorted sample for percentile knots) and sizes every record,
// and the basis source through which the design rows read a record's basis for the current
// observation.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "procs/limdep/design/constructed_effect.h"
#include "procs/limdep/levelization/levelize_context.h"
#include "procs/limdep/design/spline_effect.h"
#include "tidemark/host/step_services_abi.h"

struct ProcHost;

namespace limdep {

// Records a spilled sample holds in memory at once, while it is sorted and while it is read.
inline constexpr int64_t kKnotSampleBufferRecords = 10000;

// A reader over a sorted utility file of `records` records: the value (8 bytes) and, when
// `counted`, its frequency (8 bytes). Without frequencies a position is read at its offset;
// with them the file is walked forwards in blocks of at most kKnotSampleBufferRecords records
// (a position below the walk's starts it again). The reader owns and releases the file. A read
// failure gives missing values and sets failed().
class SortedFileSample final : public SortedSampleReader {
 public:
  SortedFileSample(HostUtilityFile* file, int64_t records, bool counted, double totalFrequency);
  ~SortedFileSample() override;
  SortedFileSample(const SortedFileSample&) = delete;
  SortedFileSample& operator=(const SortedFileSample&) = delete;
  double size() const override;
  double valueAt(double position) override;
  bool failed() const { return failed_; }

 private:
  bool loadBlock(int64_t first);
  HostUtilityFile* file_;
  int64_t records_;
  bool counted_;
  double totalFrequency_;
  std::vector<double> block_;  // records [blockFirst_, blockFirst_ + block_.size() / 2)
  int64_t blockFirst_ = 0;
  int64_t walk_ = 0;     // the walk's record
  double before_ = 0.0;  // frequencies of the records before it
  bool failed_ = false;
};

// The sorted values (and frequencies) of one continuous variable over the usable observations:
// in memory, or left on a sorted utility file that the knots read back through `spilled`.
struct KnotSample {
  std::vector<double> values;
  std::vector<double> frequencies;
  std::unique_ptr<SortedFileSample> spilled;
  bool empty() const { return spilled != nullptr ? !(spilled->size() > 0) : values.empty(); }
  SortedSampleReader* reader() const { return spilled.get(); }
};

// The design's constructed records bound to a levelization context; both stay the caller's.
struct LevelizeConstructed {
  ConstructedDesign* records = nullptr;
  LevelizeContext* context = nullptr;
  ConstructedMessageSink* messages = nullptr;
  std::vector<int32_t> classLevelCounts;  // filled by the pass
  // Group trees of the lag tables (the tables point into them) and whether the design has lag
  // effects whose period tables the pass built.
  std::vector<std::unique_ptr<LagGroupLookup>> groupTrees;
  bool hasLagEffects = false;
  // Whether every BY group levelizes its own rows after the pass over the whole data set. Then
  // that pass builds no lag period tables (a subject's periods may recur in several groups, and
  // each group builds its own); without BY groups the whole data set is the one group, and its
  // pass builds them, since no later pass would.
  bool groupsLevelizeAgain = false;
  // The step's host: when set, percentile samples go through its utility files and sort service
  // (bounded memory); otherwise they are collected and sorted in memory.
  ProcHost* spillHost = nullptr;
};

// The samples of the continuous `members` over the usable observations, ascending, through the
// host's utility files and sort service; each sample stays on its sorted file (see
// SortedFileSample). A utility-file or sort failure releases every file and sets *failure to
// 1020 (no samples); no usable observation gives empty samples.
std::vector<KnotSample> effSpillKnotSamples(LevelizeConstructed* bound,
                                            const std::vector<int32_t>& members, int32_t* failure);

// Places the knots of every spline record (once per statement) and sizes every record whose
// columns follow from the level counts and the knots. Gives 0, 1 when no observation is usable
// for percentile knots, or the knot placement's failure (3, message issued, status raised).
int32_t effConstructedEffectPass(LevelizeConstructed* bound, DesignRowSpec* design,
                                 const std::vector<ContinuousSummary>& summaries);

// The data-dependent part of the pass: sums and locations and scales of standardized
// polynomials, the union of every multi-member effect's levels, and the group and period tables
// of the lag effects. Gives 0, 4 after a standardized polynomial lacks data (message 70 or 71),
// or 5 after a lag table fails (message 77-79, 82, 83 or 92).
int32_t effConstructedDataPass(LevelizeConstructed* bound, DesignRowSpec* design,
                               const std::vector<ContinuousSummary>& summaries);

// Before the data are read: a multi-member effect whose members disagree on whether missing
// values form a level gives message (174, 85) and the step status 3000; else 0.
int32_t effCheckMultiMemberMissing(const LevelizeConstructed& bound,
                                   const LevelizeContext& levelize);

// Whether every constructed member of design effect `effect` is usable for the current
// observation: 1, or 0 with status bits 0x22 added (nothing is checked, result 0, when bit 32 is
// already set). A multi-member effect whose members are all missing is usable only when it
// allows that (its first member flag), and then adds bit 64.
int32_t effCheckConstructedMembers(int32_t* status, const LevelizeConstructed& bound,
                                   const LevelizeContext& levelize, int32_t effect);

// The lagged level of every lag effect the design's active mask leaves on, kept in its LagSpec
// for the design row; gives bit 2 when one has none (-2, an earlier period than the lag count
// allows, is no failure).
int32_t effFindLaggedLevels(LevelizeConstructed* bound, const LevelizeContext& levelize);

// The checks above as the observation evaluation's hook.
ConstructedObservationHook effConstructedObservationHook(LevelizeConstructed* bound);

// The pass as the levelization's hook, and the basis source the design gets.
ConstructedPassHook effConstructedPassHook(LevelizeConstructed* bound);
ConstructedBasisSource effConstructedBasisSource(LevelizeConstructed* bound);

}  // namespace limdep
