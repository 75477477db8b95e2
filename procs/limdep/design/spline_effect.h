// Spline effects: the checks made while counting a statement's records, the set-up that makes
// its options consistent, the records of a split statement and their names, knot placement from
// the data's range or sample, and the basis values (B-spline, truncated power functions and the
// natural cubic) of one observation.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "procs/limdep/design/constructed_effect.h"

namespace limdep {

// Checks of the counting pass: scale order, percentage list (sorted and reduced in place in
// `options`), and that some column remains. Returns 0, or 1 when the build must stop.
int32_t effCheckSplineCounting(EffectStatementOptions& options, ConstructedMessageSink* messages,
                               int32_t& status);

// Makes the statement's spline options consistent into `spec` for u variables. `designPerColumn`
// is the design's own one-record-per-column option. Returns 0, 1 after an error, 3 after a
// percentage outside 0 to 100.
int32_t effSetUpSpline(SplineSpec& spec, int32_t variableCount, bool designPerColumn,
                       EffectStatementOptions& options, ConstructedMessageSink* messages,
                       int32_t& status);

// Records per group (one entry per scale) of a split spline statement: the number of basis
// columns when one record is made per column, else 1.
std::vector<int32_t> effSplineGroupColumns(const SplineSpec& spec);

// Appends the records of one spline statement (u = continuous.size() variables) to `records`,
// named from the effect name and the variable names. `spec` goes to the first record.
void effMakeSplineRecords(std::vector<ConstructedEffect>& records, std::shared_ptr<SplineSpec> spec,
                          bool keepWhole, const std::string& effectName,
                          std::span<const int32_t> continuous, std::span<const std::string> names);

// The sorted sample of one variable as percentile knots read it: its size N (the total
// frequency, or the number of values without frequencies) and the value at a 1-based position
// of the sample with every value repeated by its frequency. Readers over a file read forwards,
// so positions asked in ascending order (as the knots ask for them) cost one walk.
class SortedSampleReader {
 public:
  virtual ~SortedSampleReader() = default;
  virtual double size() const = 0;
  // The value at `position`, taken into 1 .. size(); missing after a read failure.
  virtual double valueAt(double position) = 0;
};

// A reader over a sorted sample held in memory (empty frequencies: every value once).
class SpanSampleReader final : public SortedSampleReader {
 public:
  SpanSampleReader(std::span<const double> sorted, std::span<const double> frequencies);
  double size() const override { return size_; }
  double valueAt(double position) override;

 private:
  std::span<const double> sorted_, frequencies_;
  double size_ = 0.0;
};

// What knot placement needs of one spline variable: its centre and half range (the data's
// midpoint and half width) and, for percentile knots, its sorted sample: through `sample` when
// set, else the values in `sorted` with their `frequencies` (empty: every value once).
struct KnotVariableData {
  double centre = 0.0;
  double halfRange = 0.0;
  std::span<const double> sorted;
  std::span<const double> frequencies;
  SortedSampleReader* sample = nullptr;
  std::string name;
};

// The percentile p (0 to 1) of a sorted sample: at position P = p N, the mean of the two values
// around a whole P, else the next value above P.
double effPercentileKnot(SortedSampleReader& sample, double p);
double effPercentileKnot(std::span<const double> sorted, std::span<const double> frequencies,
                         double p);

// Places the knots of a spline record's variables (one entry per continuous member) and sets its
// knot vectors, knot counts, columns per variable and work arrays. B-spline bases get the full
// knot vector (degree left boundary knots, the interior knots, max(degree, 1) right ones).
// Returns 0, or 3 after a knot-range or equal-knot failure (message issued, status raised).
int32_t effPlaceSplineKnots(SplineSpec& spec, std::span<const KnotVariableData> variables,
                            ConstructedMessageSink* messages, int32_t& status);

// Writes one variable's block of columns-per-variable basis values at x into `block` (zeroed by
// the caller). `knots` is that variable's knot vector. A missing x leaves the block as it is.
void effSplineBlock(SplineSpec& spec, std::span<const double> knots, double x, double* block);

}  // namespace limdep
