/*
 * Builds a row-major table of prior draws, redrawing a value that falls outside its prior's bounds
 * or breaks the order of the thresholds. bayDrawPriorSample collects the non-fixed records, opens
 * a stream and appends one complete row per iteration, taking each value from drawVariate.
 * BayesSampleStore::bind points the table's view at the stored names and values, so it has to run
 * again whenever either has changed.
 */
#include "procs/limdep/bayes/prior_sample.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "procs/limdep/bayes/random_streams.h"
#include "random/variates.h"
#include "runtime/missing.h"

namespace limdep {
namespace {

constexpr int32_t kMostRedraws = 10000;

std::string priorName(const ::PriorRecord& p) {
  return std::string(p.name, static_cast<size_t>(std::clamp(p.nameLength, 0, 256)));
}

// One draw of the prior's variate before any square root; codes 7 and 8 take the root after.
double drawVariate(RandomStream* s, const ::PriorRecord& p) {
  const double a = p.hyper1, b = p.hyper2;
  switch (p.code) {
    case kPriorGamma:
    case kPriorSqrtGamma:
      return dstDrawGamma(s, a) * b;
    case kPriorInverseGamma:
    case kPriorSqrtInverseGamma:
      // The floor keeps the quotient finite when the gamma draw is zero or tiny: with b = 1 the
      // result cannot exceed 1e11.
      return b / std::max(1e-11, dstDrawGamma(s, a));
    case kPriorNormal:
      return dstDrawNormal(s) * std::sqrt(b) + a;
    case kPriorBeta:
      return dstDrawBeta(s, a, b) * (p.upper - p.lower) + p.lower;
    case kPriorUniform:
      return dstDrawUniform(s) * (p.upper - p.lower) + p.lower;
    case kPriorT:
      return dstDrawT(s, b) + a;
    default:
      return kRtMissing;  // no prior: nothing to draw from
  }
}

}  // namespace

void BayesSampleStore::bind(int32_t chains) {
  namePointers.clear();
  for (const std::string& n : names) namePointers.push_back(n.c_str());
  table.columnCount = static_cast<int32_t>(names.size());
  // The row count follows from the sizes: 6000 values under 6 names are 1000 rows.
  table.rowCount = names.empty() ? 0 : static_cast<int64_t>(values.size() / names.size());
  table.chainCount = chains;
  table.values = values.data();
  table.columnNames = namePointers.data();
}

int32_t bayDrawPriorSample(const std::vector<::PriorRecord>& priors, int32_t draws, int32_t seed,
                           double clockSeconds, BayesSampleStore& sample) {
  sample.values.clear();
  sample.names.assign(1, "Iteration");
  std::vector<const ::PriorRecord*> active;
  for (const ::PriorRecord& p : priors)
    if (p.fixed == 0) {
      active.push_back(&p);
      std::string name = priorName(p);
      std::replace(name.begin(), name.end(), '.', '_');
      sample.names.push_back(name);
    }
  sample.bind(1);
  uint64_t streamSeed = 0;
  if (seed >= 1) {
    streamSeed = static_cast<uint64_t>(seed);
  } else {
    const double x = clockSeconds * 0.001;
    // The fraction of x gives up to nine digits, and adding 1 keeps the seed from being 0.
    streamSeed = static_cast<uint64_t>(std::floor((x - std::floor(x)) * 1e9)) + 1;
  }
  OwnedRandomStream stream = bayOpenStream(streamSeed);
  if (stream == nullptr) return 1;
  std::vector<double> row(active.size() + 1);
  for (int32_t i = 1; i <= draws; ++i) {
    row[0] = i;
    // Thresholds are ordered within one row only, so each iteration starts without a previous one.
    double previousThreshold = kRtMissing;
    for (size_t j = 0; j < active.size(); ++j) {
      const ::PriorRecord& p = *active[j];
      if (p.code == kPriorNone) {  // no prior to draw from
        row[j + 1] = kRtMissing;
        continue;
      }
      const std::string name = priorName(p);
      if (name.rfind("_Limit2", 0) == 0 && rtIsMissing(previousThreshold)) previousThreshold = 0;
      const bool ordered = p.kind == 13 && !rtIsMissing(previousThreshold);
      // Beta and uniform draws are already scaled into [lower, upper], so they need no bounds
      // test.
      const bool bounded = !ordered && p.code != kPriorBeta && p.code != kPriorUniform;
      double x = drawVariate(stream.get(), p);
      int32_t redraws = 0;
      // The negated comparisons also hold for NaN, so such a value is redrawn and not stored.
      while ((bounded && !(x >= p.lower && x <= p.upper)) ||
             (ordered && !(x >= previousThreshold))) {
        if (++redraws >= kMostRedraws) {
          // Appending rows may have moved the values, so the view is refreshed before giving up.
          // The unfinished row is dropped.
          sample.bind(1);
          return 1;
        }
        x = drawVariate(stream.get(), p);
      }
      const bool root = p.code == kPriorSqrtGamma || p.code == kPriorSqrtInverseGamma;
      row[j + 1] = root ? std::sqrt(x) : x;
      if (p.kind == 13) previousThreshold = row[j + 1];
    }
    sample.values.insert(sample.values.end(), row.begin(), row.end());
  }
  sample.bind(1);
  return 0;
}

}  // namespace limdep
