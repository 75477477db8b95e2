// The comparator ranks candidates for every statistic code by the direction in which the
// statistic improves, with missing values and unknown codes as told in its header.
#include "engines/esm/selection_comparator.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "engines/esm/esm_conventions.h"

namespace {

TEST(EsmBetterCandidate, EveryCodeAndMissingValues) {
  const double missing = kRtMissing;
  const double letteredMissing = kEsmPlusInfinity;  // any of the host's missing values counts
  struct Case {
    int32_t code;
    double best, candidate;
    int32_t expected;
  };
  std::vector<Case> cases;
  // Smaller is better: errors, information criteria, error extremes and the percent, relative
  // and scaled error families.
  for (int32_t code : {1, 2, 3, 4, 5, 20, 21, 22, 23, 30, 31, 33}) {
    cases.push_back({code, 2.0, 1.0, 1});
    cases.push_back({code, 1.0, 2.0, 0});
    cases.push_back({code, 2.0, 2.0, 0});  // a tie keeps the best
  }
  for (int32_t family = 40; family <= 80; family += 10) {
    for (int32_t code = family; code <= family + 5; ++code) {
      cases.push_back({code, 2.0, 1.0, 1});
      cases.push_back({code, 1.0, 2.0, 0});
    }
    cases.push_back({family + 6, 2.0, 1.0, kEsmUnknownSelectionCode});
  }
  // Larger is better: the R-square family.
  for (int32_t code : {10, 11, 12, 13}) {
    cases.push_back({code, 0.7, 0.8, 1});
    cases.push_back({code, 0.8, 0.7, 0});
  }
  const Case special[] = {
      {32, -1.0, 0.5, 1},  // ME: the smaller magnitude
      {32, 0.5, -1.0, 0},
      {30, -1.0, 0.5, 0},
      {3, missing, 5.0, 1},  // a missing best gives way to a value
      {3, missing, missing, kEsmBothMissing},
      {22, missing, missing, kEsmBothMissing},  // APC follows the general rule
      {20, missing, missing, 1},                // AIC, SBC, AICC: even to a missing candidate
      {21, letteredMissing, missing, 1},
      {23, missing, missing, 1},
      {3, 2.0, missing, 0},  // a missing candidate never replaces a value
      {10, 2.0, letteredMissing, 0},
      {99, missing, 5.0, 1},  // the missing-value rules come before the code
      {99, 1.0, 5.0, kEsmUnknownSelectionCode},
      {0, 1.0, 5.0, kEsmUnknownSelectionCode},
      {14, 1.0, 5.0, kEsmUnknownSelectionCode},
      {34, 1.0, 5.0, kEsmUnknownSelectionCode},
      // Values within 1e-12 of their size are equal: the RMSE of the Swiss labour data's
      // number of older children under a constant mean, fitted as an ARIMA model and as a level
      // with no variance, differs in its last bits (by 1.7e-15 of it), each way in some unit.
      {3, 0.8061587342264082, 0.8061587342264068, 0},
      {3, 0.0008061587342264086, 0.0008061587342264095, 0},
      {20, 1000.0, 1000.0 - 1e-10, 0},
      {20, 1000.0, 1000.0 - 1e-8, 1},  // 1e-11 of the values: a difference
      {10, 0.8, 0.8 + 1e-13, 0},
      {10, 0.8, 0.8 + 1e-11, 1},
      {32, -1.0, 1.0 - 1e-13, 0},
      {32, -1.0, 1.0 - 1e-11, 1},
  };
  cases.insert(cases.end(), std::begin(special), std::end(special));
  for (const Case& c : cases) {
    EXPECT_EQ(esmBetterCandidate(c.best, c.candidate, c.code), c.expected)
        << "code " << c.code << " best " << c.best << " candidate " << c.candidate;
  }
  EXPECT_EQ(esmDefaultEncoding(nullptr, u"x", 1), 62);
}

}  // namespace
