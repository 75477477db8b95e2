// The predictions an ARIMA or UCM model's score keeps for the score positions before its own
// forecast origin: the positions are first = min(U, N) up to the origin, clamped to the data,
// and each kept value is the model's one-step prediction at that same position of the series.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "manager/score_document.h"
#include "manager/session_state.h"
#include "runtime/missing.h"

namespace {

struct BeforeOriginCase {
  int64_t observations;    // N
  int64_t usable;          // U
  int64_t origin;          // where the model's forecasts begin
  int64_t resultsLength;   // the model's result arrays (may stop short of N)
  std::vector<int64_t> expectedPositions;  // the series positions kept, -1 for missing
};

// The results hold position t's value as 100 + t (and 200 + t, ... for the other columns), so
// each kept value names the position it was taken from.
TEST(ScoreBeforeOrigin, KeepsThePredictionsAtThePositionsBeforeTheModelsOrigin) {
  const std::vector<BeforeOriginCase> cases = {
      // U = 5 < N = 10, origin 8: positions 5, 6, 7.
      {10, 5, 8, 12, {5, 6, 7}},
      // The origin at the first score position (the usual case with BACK): nothing kept.
      {10, 5, 5, 12, {}},
      // An origin before the first score position keeps nothing either.
      {10, 5, 3, 12, {}},
      // An origin past the data is clamped to N: positions 5 to 9.
      {10, 5, 15, 12, {5, 6, 7, 8, 9}},
      // Results shorter than the positions kept: the missing tail stays missing.
      {10, 6, 10, 8, {6, 7, -1, -1}},
      // U > N (no BACK, the usable span past the last present value): first = N, nothing kept.
      {10, 12, 12, 14, {}},
  };
  for (const auto& c : cases) {
    MgrSessionState s;
    s.series.observations = c.observations;
    s.series.usable = c.usable;
    for (const int32_t type : {kMgrNodeArima, kMgrNodeUcm}) {
      ModelNode node;
      node.type = type;
      node.score.forecastOrigin = c.origin;
      MgrResults& r = node.results;
      r.length = c.resultsLength;
      for (int64_t t = 0; t < c.resultsLength; ++t) {
        r.predicted.push_back(100.0 + double(t));
        r.standardError.push_back(200.0 + double(t));
        r.lower.push_back(300.0 + double(t));
        r.upper.push_back(400.0 + double(t));
      }
      // Without a model object no score element is written, but the kept predictions are.
      EXPECT_NE(mgrGatherScore(s, node, nullptr), 0);
      const MgrResults& kept = node.score.beforeOrigin;
      SCOPED_TRACE(testing::Message() << "N=" << c.observations << " U=" << c.usable
                                      << " origin=" << c.origin << " type=" << type);
      ASSERT_EQ(kept.length, int64_t(c.expectedPositions.size()));
      ASSERT_EQ(kept.predicted.size(), c.expectedPositions.size());
      for (size_t i = 0; i < c.expectedPositions.size(); ++i) {
        const int64_t t = c.expectedPositions[i];
        if (t < 0) {
          EXPECT_TRUE(rtIsMissing(kept.predicted[i]));
          EXPECT_TRUE(rtIsMissing(kept.upper[i]));
          continue;
        }
        EXPECT_EQ(kept.predicted[i], 100.0 + double(t));
        EXPECT_EQ(kept.standardError[i], 200.0 + double(t));
        EXPECT_EQ(kept.lower[i], 300.0 + double(t));
        EXPECT_EQ(kept.upper[i], 400.0 + double(t));
      }
    }
  }
}

}  // namespace
